// The component's visible window, scroll bar operations, pixel mappings, the
// marker hover test and the keys and wheel that reach the scroll bars.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/ZoomSteps.h"
#include "render/FrameBands.h"

namespace {

using Bar = TSondrelScrollBarType;

//! A component inside a host window with one active item; the view is 402 x 400
//! pixels, so that pixel columns 0 ... 400 span the window.
struct Fixture {
    // The bar type is set before the item is added, and active index 0 makes that item the one
    // every window, mapping and key call acts on. The component is owned by the host through Qt
    // parenting, so the fixture never deletes it.
    explicit Fixture(Bar type = Bar::sdsbtWindows, double length = 1000)
    {
        component = new TSondrel3D(&host);
        component->Animate = false;
        component->SetScrollBarType(type);
        item = component->Items()->Add();
        item->SetLength(length);
        component->SetActiveIndex(0);
        component->PanelSample->resize(402, 400);
    }
    //! Zoom as the zoom commands leave it: the item's Zoom, then the bar's range.
    void SetZoom(double zoom)
    {
        item->Zoom = zoom;
        component->SetScrollBar();
    }
    //! Raw position of the bar in use, as the user would move it.
    void MoveBar(int position)
    {
        if (component->ScrollBarType() == Bar::sdsbtFlat)
            component->FlatScrollBarSample->SetPosition(position);
        else
            component->ScrollBarSample->SetPosition(position);
    }
    // Reads the raw position of the bar currently in use. For the flat bar this differs from
    // GetScrollBarPosition, which reports the logical position.
    int RawPosition() const
    {
        return component->ScrollBarType() == Bar::sdsbtFlat ? component->FlatScrollBarSample->Position()
                                                            : component->ScrollBarSample->Position();
    }
    // The host is declared first, so it exists before the constructor body creates the component
    // as its child.
    QWidget host;
    TSondrel3D* component = nullptr;
    TSondrelItem* item = nullptr;
};

// Zoom 1 gives range 10000 (10000 per zoom unit, as the later cases show). Returning from zoom 2
// to 1 must reset both the raw and the logical position to 0. The 400 columns then span 0 ...
// 1000, so column 200 maps to 500, and column 401 is clamped to the length.
TEST(ComponentScroll, ZoomOneShowsEverything)
{
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        SCOPED_TRACE(int(type));
        Fixture f(type);
        f.SetZoom(2);
        f.MoveBar(4000);
        f.SetZoom(1);
        EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
        EXPECT_EQ(f.RawPosition(), 0);
        EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
        EXPECT_DOUBLE_EQ(f.component->VisibleLength(), 1000);
        EXPECT_DOUBLE_EQ(f.item->FPosition, 0);
        EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(0), 0);
        EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(400), 1000);
        EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(401), 1000) << "limited to the length";
    }
}

//! World x at which the samples transform of Graph places the data value Value
//! (line vertices half a model unit apart over M vertices), in doubles.
double WorldXOf(const TSondrelItem& item, const TSondrelGraphItem& graph, double value)
{
    // With 1000 vertices, a value v of a length-L item sits at model x = v / L x 1000 / 2, half a
    // unit per vertex. For example, 500 of 1000 lands at model x 250, which the band terms then
    // scale and shift into world x.
    TBandTransformInput in = BandInput(item, graph, 400);
    in.MaximumVertexCount = 1000;
    const TBandTransformTerms terms = BandTransformTerms(in, TBandTransformKind::Samples);
    return terms.ScaleX * (value / item.Length() * 1000 / 2) + terms.ShiftX;
}

// The expected Max after each step depends on which bar is in use. A Max set on the unused bar
// only shows once that bar is back in use: 70000 after switching back. From zoom 10^7 on, the
// range exceeds what an int can hold, and the bar reports 2147483647.
TEST(ComponentScroll, FramesDrawTheWindowStartAtTheLeftEdge)
{
    // Frames read the window from the item (its start and its zoom), never the
    // bar: however the bar in use or its range changes, the window start is
    // drawn where the whole item's start is drawn at zoom 1, at the left edge.
    Fixture f;
    TSondrelGraphItem* graph = f.item->GraphItems->Add();
    struct Step {
        const char* name;
        std::function<void(Fixture&)> change;
        int max;
    } const steps[] = {
        { "created", [](Fixture&) {}, 10000 },
        { "zoomed", [](Fixture& f) { f.SetZoom(3); }, 30000 },
        { "flat bar in use", [](Fixture& f) { f.component->SetScrollBarType(Bar::sdsbtFlat); }, 10000 },
        { "flat bar zoomed", [](Fixture& f) { f.SetZoom(5); }, 50000 },
        { "host sets the flat bar's Max", [](Fixture& f) { f.component->FlatScrollBar()->SetMax(60000); }, 60000 },
        { "host sets the unused bar's Max", [](Fixture& f) { f.component->ScrollBarSample->SetMax(70000); }, 60000 },
        { "standard bar in use again", [](Fixture& f) { f.component->SetScrollBarType(Bar::sdsbtWindows); }, 70000 },
        // These two move the position too, and the component then sets the
        // range from the zoom again.
        { "Min pushes Max up", [](Fixture& f) { f.component->ScrollBarSample->SetMin(80000); }, 50000 },
        { "SetScrollBarMax", [](Fixture& f) { f.component->SetScrollBarMax(20000); }, 50000 },
        { "zoom 10^4", [](Fixture& f) { f.SetZoom(1e4); }, 100000000 },
        { "zoom 10^7, a scaled bar", [](Fixture& f) { f.SetZoom(1e7); }, 2147483647 },
        { "zoom 10^9", [](Fixture& f) { f.SetZoom(1e9); }, 2147483647 },
        { "zoom 1", [](Fixture& f) { f.SetZoom(1); }, 10000 },
    };
    f.item->FPosition = 0;
    // The reference is the world x of value 0 at zoom 1 with start 0, which is where every later
    // window start must land.
    const double leftEdge = WorldXOf(*f.item, *graph, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(f);
        EXPECT_EQ(f.component->GetScrollBarMax(), step.max);
        for (const double start : { 250.0, 999.0 }) {
            // The window start is kept within length - visible: at zoom 3, 250 becomes 250 x 2/3 =
            // 166.7. At zoom 1 the factor is 0, so the start is 0.
            f.item->FPosition = start * std::min(1.0, 1 - 1 / f.item->Zoom);
            // A hundredth of a world unit is about a seventieth of a pixel.
            EXPECT_NEAR(WorldXOf(*f.item, *graph, f.item->FPosition), leftEdge, 1e-2);
        }
    }
}

// At zoom 2 the range is 20000. Moving the bar to 5000 puts the window start at 1000 x 5000 /
// 20000 = 250 with a visible length of 500, and OnScroll fires exactly once with the component as
// sender.
TEST(ComponentScroll, MovingTheStandardBarMovesTheWindow)
{
    Fixture f;
    int scrolls = 0;
    f.component->OnScroll = [&](QObject* sender) {
        EXPECT_EQ(sender, f.component);
        ++scrolls;
    };
    f.SetZoom(2);
    EXPECT_EQ(f.component->GetScrollBarMax(), 20000);
    f.MoveBar(5000);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(f.component->GetScrollBarMax(), 20000);
    EXPECT_EQ(f.component->GetScrollBarPosition(), 5000);
    EXPECT_EQ(f.component->GetScrollBarTag(), 0);
    EXPECT_DOUBLE_EQ(f.item->FPosition, 250);
    EXPECT_DOUBLE_EQ(f.component->VisibleLength(), 500);
    EXPECT_DOUBLE_EQ(f.component->VisiblePosition(), 250);
}

// A zoom change applied after the bar was moved. The last three fields are the expected Max, raw
// position and logical position afterwards.
struct RatioCase {
    const char* name;
    Bar type;
    double fromZoom;
    int rawPosition;
    double toZoom;
    int max, raw, logical;
};

TEST(ComponentScroll, ZoomKeepsTheScrollRatio)
{
    // The standard bar keeps position / Max but stops at Max - page: 30000 of 40000 would be 15000
    // of 20000 and is held at 10000. The flat bar keeps raw / Max, with logical = raw x (Max -
    // 10000) / Max. For example, raw 10000 of 20000 becomes raw 20000 of 40000, which is logical
    // 20000 x 30000 / 40000 = 15000, giving a window start of 375.
    const RatioCase cases[] = {
        { "standard 2 to 4", Bar::sdsbtWindows, 2, 5000, 4, 40000, 10000, 10000 },
        { "standard 4 to 2 at the end", Bar::sdsbtWindows, 4, 30000, 2, 20000, 10000, 10000 },
        { "standard position 1 stays", Bar::sdsbtWindows, 2, 1, 4, 40000, 1, 1 },
        { "standard 2 to 2.5", Bar::sdsbtWindows, 2, 10000, 2.5, 25000, 12500, 12500 },
        { "flat 2 to 4", Bar::sdsbtFlat, 2, 10000, 4, 40000, 20000, 15000 },
        { "flat 2 to 4 at the end", Bar::sdsbtFlat, 2, 20000, 4, 40000, 40000, 30000 },
        { "flat 4 to 2", Bar::sdsbtFlat, 4, 20000, 2, 20000, 10000, 5000 },
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.type);
        f.SetZoom(c.fromZoom);
        f.MoveBar(c.rawPosition);
        ASSERT_EQ(f.RawPosition(), c.rawPosition);
        f.SetZoom(c.toZoom);
        EXPECT_EQ(f.component->GetScrollBarMax(), c.max);
        EXPECT_EQ(f.RawPosition(), c.raw);
        EXPECT_EQ(f.component->GetScrollBarPosition(), c.logical);
        EXPECT_EQ(f.component->GetScrollBarTag(), 0);
        // The window start follows the bar through its change notification only.
        if (c.raw != c.rawPosition) {
            EXPECT_NEAR(f.item->FPosition, 1000.0 * c.logical / c.max, 1e-9);
        }
    }
}

// At zoom 2 the standard bar clamps writes into 0 ... 10000. The flat bar scales a logical write
// to its own range (5000 becomes raw 10000) and ignores a write beyond Max - page, leaving the raw
// position at 0.
TEST(ComponentScroll, SetScrollBarPosition)
{
    struct Case {
        const char* name;
        Bar type;
        int write;
        int raw;
        int logical;
    } const cases[] = {
        { "standard beyond the end", Bar::sdsbtWindows, 30000, 10000, 10000 },
        { "standard inside", Bar::sdsbtWindows, 2500, 2500, 2500 },
        { "standard below the start", Bar::sdsbtWindows, -5000, 0, 0 },
        { "flat scaled to its own range", Bar::sdsbtFlat, 10000, 20000, 10000 },
        { "flat inside", Bar::sdsbtFlat, 5000, 10000, 5000 },
        { "flat beyond the end is ignored", Bar::sdsbtFlat, 15000, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.type);
        f.SetZoom(2);
        f.component->SetScrollBarPosition(c.write);
        EXPECT_EQ(f.RawPosition(), c.raw);
        EXPECT_EQ(f.component->GetScrollBarPosition(), c.logical);
    }
    Fixture flat(Bar::sdsbtFlat);
    // At zoom 1 the flat bar's Max of 10000 equals its page, so any position maps to the start.
    flat.component->SetScrollBarPosition(3000); // Max equals the page: the start
    EXPECT_EQ(flat.RawPosition(), 0);
}

// The flat bar's raw 20000 of Max 20000 is logical 20000 x 10000 / 20000 = 10000. That puts the
// window start at 1000 x 10000 / 20000 = 500, and columns 0 ... 400 map to 500 ... 1000.
TEST(ComponentScroll, FlatBarWindowStart)
{
    Fixture f(Bar::sdsbtFlat);
    f.SetZoom(2);
    f.MoveBar(20000); // the flat bar runs to its Max
    EXPECT_EQ(f.component->GetScrollBarPosition(), 10000);
    EXPECT_DOUBLE_EQ(f.item->FPosition, 500);
    EXPECT_DOUBLE_EQ(f.component->VisiblePosition(), 500) << "agrees with the window start";
    EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(0), 500);
    EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(400), 1000);
}

// Without an item, every query returns 0 (Max keeps its default of 10000), and neither
// SetScrollBar nor a bar change raises OnScroll.
TEST(ComponentScroll, WithoutActiveItem)
{
    TSondrel3D component;
    int scrolls = 0;
    component.OnScroll = [&](QObject*) { ++scrolls; };
    component.SetScrollBar();
    component.OnScrollBarChange(component.ScrollBarSample);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(component.GetScrollBarMax(), 10000);
    EXPECT_EQ(component.MousePosition2XValue(10), 0);
    EXPECT_EQ(component.XPercentValue2ViewPercent(0.5), 0);
    EXPECT_EQ(component.MousePosition2Index(10), 0);
    EXPECT_EQ(component.VisibleLength(), 0);
    EXPECT_EQ(component.VisiblePosition(), 0);
}

// Bar type 7 is neither known type. Reads return 0, writes are dropped, and SetScrollBar leaves
// both bars at Max 10000 even at zoom 3.
TEST(ComponentScroll, UnknownBarTypeReadsZeroAndIgnoresWrites)
{
    Fixture f;
    f.component->SetScrollBarType(static_cast<Bar>(7));
    EXPECT_EQ(f.component->GetScrollBarMax(), 0);
    EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
    EXPECT_EQ(f.component->GetScrollBarPageSize(), 0);
    EXPECT_EQ(f.component->GetScrollBarTag(), 0);
    f.component->SetScrollBarMax(30000);
    f.component->SetScrollBarPosition(500);
    f.item->Zoom = 3;
    f.component->SetScrollBar();
    for (int max : { f.component->ScrollBarSample->Max(), f.component->FlatScrollBarSample->Max() })
        EXPECT_EQ(max, 10000);
    EXPECT_EQ(f.component->MousePosition2XValue(100), 0);
    EXPECT_EQ(f.component->XPercentValue2ViewPercent(0.5), 0);
    EXPECT_EQ(f.component->VisiblePosition(), 0);
}

// A column maps to start + x / (width - 2) x visible. For example, at zoom 2 and raw 5000: 250 +
// 200 / 400 x 500 = 500. Views 2 pixels wide or less, and a zero length, must give the window
// start or 0 rather than NaN.
TEST(ComponentScroll, PixelToValue)
{
    struct Case {
        const char* name;
        double length;
        double zoom;
        int rawPosition;
        int viewWidth;
        std::uint32_t x;
        double expected;
    } const cases[] = {
        { "zoom 1 middle", 1000, 1, 0, 402, 200, 500 },
        { "zoom 2 left edge is the window start", 1000, 2, 5000, 402, 0, 250 },
        { "zoom 2 middle", 1000, 2, 5000, 402, 200, 500 },
        { "zoom 2 right edge is the window end", 1000, 2, 5000, 402, 400, 750 },
        { "length 0", 0, 1, 0, 402, 200, 0 },
        { "view 2 pixels wide: window start", 1000, 2, 5000, 2, 1, 250 },
        { "view 0 pixels wide: window start", 1000, 2, 5000, 0, 7, 250 },
        { "view 1 pixel wide at zoom 1", 1000, 1, 0, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(Bar::sdsbtWindows, c.length);
        f.SetZoom(c.zoom);
        f.MoveBar(c.rawPosition);
        f.component->PanelSample->resize(c.viewWidth, 400);
        const double value = f.component->MousePosition2XValue(c.x);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_DOUBLE_EQ(value, c.expected);
    }
}

TEST(ComponentScroll, WholeFractionToViewFraction)
{
    Fixture f;
    f.SetZoom(2);
    f.MoveBar(5000); // the window is 250 ... 750 of 1000
    // The whole-item fraction f maps to (f x 1000 - 250) / 500: 0.25 gives 0, and 0 gives -0.5,
    // which lies outside the view.
    struct { double whole, view; } const cases[] = { { 0.25, 0 }, { 0.5, 0.5 }, { 0.75, 1 }, { 0, -0.5 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(f.component->XPercentValue2ViewPercent(c.whole), c.view) << c.whole;
    Fixture empty(Bar::sdsbtWindows, 0);
    EXPECT_EQ(empty.component->XPercentValue2ViewPercent(0.5), 0);
}

// Four lanes over 400 rows give 100 rows per lane, so row 199 falls in lane 1 and row 200 in lane
// 2.
TEST(ComponentScroll, PixelRowToLane)
{
    Fixture f;
    f.item->MultiCount = 4;
    struct { std::uint32_t y; int lane; } const cases[] = { { 0, 0 }, { 99, 0 }, { 100, 1 }, { 199, 1 }, { 200, 2 }, { 399, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ(f.component->MousePosition2Index(c.y), c.lane) << c.y;
    f.component->PanelSample->resize(402, 0);
    EXPECT_EQ(f.component->MousePosition2Index(10), 0) << "a view without height";
}

TEST(ComponentScroll, ScrollBarHeightSetsBothBars)
{
    Fixture f;
    f.component->SetScrollBarHeight(21);
    EXPECT_EQ(f.component->ScrollBarHeight(), 21);
    EXPECT_EQ(f.component->ScrollBarSample->height(), 21);
    EXPECT_EQ(f.component->FlatScrollBarSample->height(), 21);
}

//! Records the hover events as (marker index, type) pairs.
struct HoverLog {
    // Logs every OnMarkerChange and answers with allowHover, so a test can refuse the hover.
    explicit HoverLog(Fixture& f)
    {
        f.component->OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* marker,
                                             TSondrelMarkerChangeType type, bool& allow) {
            events.push_back({ marker->Index, type });
            allow = allowHover;
        };
    }
    struct Event {
        std::int32_t marker;
        TSondrelMarkerChangeType type;
        bool operator==(const Event&) const = default;
    };
    // Returns the events logged so far and empties the log, so each check sees only the events of
    // the calls since the previous one.
    std::vector<Event> Take() { return std::exchange(events, {}); }
    std::vector<Event> events;
    bool allowHover = true;
};

constexpr auto Hover = TSondrelMarkerChangeType::sdmctHover;
constexpr auto Leave = TSondrelMarkerChangeType::sdmctLeave;

//! An item of length 1000 over 400 pixel columns, markers at 100 and 600.
struct MarkerFixture : Fixture {
    MarkerFixture()
    {
        for (double position : { 100.0, 600.0 }) {
            TSondrelMarker* marker = item->Markers->Add();
            marker->Position = position;
        }
    }
    Qt::CursorShape Cursor() const { return component->PanelSample->cursor().shape(); }
};

// Column 240 maps to 1000 x 240 / 400 = 600, which lands on marker 1, sets the split cursor, and
// later leaves with the arrow cursor restored.
TEST(ComponentScroll, MarkerHoverSecondMarker)
{
    MarkerFixture f;
    HoverLog log(f);
    f.component->MousePosition2XValue(240); // over the marker at 600
    EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 1, Hover } }));
    EXPECT_EQ(f.Cursor(), Qt::SplitHCursor);
    // Marker 0 misses first on every further run, which reports the active one as left.
    f.component->MousePosition2XValue(241);
    EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 1, Leave }, { 1, Hover } }));
    EXPECT_EQ(f.Cursor(), Qt::SplitHCursor);
    f.component->MousePosition2XValue(300); // away from both
    EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 1, Leave } }));
    EXPECT_EQ(f.Cursor(), Qt::ArrowCursor);
}

// Columns 40, 41 and 39 map to 100, 102.5 and 97.5, all within reach of marker 0. Each call
// reports Hover again, and no Leave comes in between.
TEST(ComponentScroll, MarkerHoverFirstMarkerRepeatsHoverOnly)
{
    MarkerFixture f;
    HoverLog log(f);
    for (std::uint32_t x : { 40u, 41u, 39u })
        f.component->MousePosition2XValue(x);
    EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 0, Hover }, { 0, Hover }, { 0, Hover } }));
}

TEST(ComponentScroll, MarkerHoverTolerance)
{
    // At column 240 (value 600) the hit window reaches 1000 x 245 / 402 - 600 = 9.45 to either side.
    struct { double marker; bool hit; } const cases[] = {
        { 600, true }, { 609, true }, { 591, true }, { 610, false }, { 590, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        // Each case gets a fresh fixture holding a single marker, so that marker is always index
        // 0.
        Fixture f;
        f.item->Markers->Add()->Position = c.marker;
        HoverLog log(f);
        f.component->MousePosition2XValue(240);
        EXPECT_EQ(!log.Take().empty(), c.hit);
    }
}

// A refused hover is still reported but leaves the arrow cursor. Hidden markers raise no events.
// During a marker or selection drag, the mapping still returns 600 but raises no hover events.
TEST(ComponentScroll, MarkerHoverRefusedOrSkipped)
{
    {
        SCOPED_TRACE("refused hover keeps the cursor");
        MarkerFixture f;
        HoverLog log(f);
        log.allowHover = false;
        f.component->MousePosition2XValue(240);
        EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 1, Hover } }));
        EXPECT_EQ(f.Cursor(), Qt::ArrowCursor);
    }
    {
        SCOPED_TRACE("markers hidden");
        MarkerFixture f;
        HoverLog log(f);
        f.component->ShowMarkers = false;
        f.component->MousePosition2XValue(240);
        EXPECT_TRUE(log.Take().empty());
    }
    // A pointer to member picks which drag flag of the view to set, so both drags share one body.
    for (bool TPanelSample::*flag : { &TPanelSample::FMovingMarker, &TPanelSample::FMovingSelection }) {
        SCOPED_TRACE("during a drag");
        MarkerFixture f;
        HoverLog log(f);
        f.component->PanelSample->*flag = true;
        EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(240), 600);
        EXPECT_TRUE(log.Take().empty());
    }
}

// At width 0 nothing is hovered and ActiveMarker stays -1. At widths 1 and 2, column 0 maps to
// value 0, and the wide hit window still catches marker 0 at 100.
TEST(ComponentScroll, MarkerHoverOnNarrowViews)
{
    // At most 2 pixels wide every column maps to the window start (0); the hit
    // window, measured over the full width, spans thousands of units.
    struct { int width; std::vector<HoverLog::Event> events; std::int64_t active; } const cases[] = {
        { 0, {}, -1 }, // no columns: nothing is under the mouse
        { 1, { { 0, Hover } }, 0 },
        { 2, { { 0, Hover } }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        MarkerFixture f;
        f.component->PanelSample->resize(c.width, 400);
        HoverLog log(f);
        EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(0), 0);
        EXPECT_EQ(log.Take(), c.events);
        EXPECT_EQ(f.component->ActiveMarker(), c.active);
    }
}

TEST(ComponentScroll, MarkerHoverAtZeroLengthMissesEveryMarker)
{
    MarkerFixture f;
    HoverLog log(f);
    f.component->MousePosition2XValue(240); // over the marker at 600
    ASSERT_EQ(f.component->ActiveMarker(), 1);
    ASSERT_EQ(f.Cursor(), Qt::SplitHCursor);
    log.Take();
    // At length 0 every column maps to 0. The active marker is then reported as left, and the
    // cursor returns to the arrow.
    f.item->SetLength(0);
    EXPECT_DOUBLE_EQ(f.component->MousePosition2XValue(240), 0);
    EXPECT_EQ(log.Take(), (std::vector<HoverLog::Event> { { 1, Leave } }));
    EXPECT_EQ(f.Cursor(), Qt::ArrowCursor);
    EXPECT_EQ(f.component->ActiveMarker(), -1);
    // A marker at 0 is not hit either: the hit window 0 ... 0 is empty.
    f.item->Markers->Items(0)->Position = 0;
    f.component->MousePosition2XValue(0);
    EXPECT_TRUE(log.Take().empty());
}

//! What the host saw of the play keys.
struct PlayLog {
    // Logs OnPlay positions, counts OnPause calls and keeps the sender of both in call order.
    explicit PlayLog(Fixture& f)
    {
        f.component->OnPlay = [this](QObject* sender, TSondrelItem*, double position) {
            plays.push_back(position);
            senders.push_back(sender);
        };
        f.component->OnPause = [this](QObject* sender, TSondrelItem*) {
            ++pauses;
            senders.push_back(sender);
        };
    }
    std::vector<double> plays;
    int pauses = 0;
    std::vector<QObject*> senders;
};

// Keypad minus and plus change SampleAmplitude by 0.2 from 1.0. Six minus presses reach -0.2,
// since nothing stops at zero. Disabling the key or using the main keyboard's minus leaves 1.0.
// The tolerance absorbs the float error of repeated steps.
TEST(ComponentScrollKeys, AmplitudeKeys)
{
    struct Case {
        const char* name;
        bool allow;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
        float expected;
    } const cases[] = {
        { "keypad minus", true, Qt::Key_Minus, Qt::KeypadModifier, 1, 0.8f },
        { "keypad plus", true, Qt::Key_Plus, Qt::KeypadModifier, 2, 1.4f },
        { "six times minus goes negative", true, Qt::Key_Minus, Qt::KeypadModifier, 6, -0.2f },
        { "not allowed", false, Qt::Key_Minus, Qt::KeypadModifier, 1, 1.0f },
        { "the main keyboard's minus", true, Qt::Key_Minus, Qt::NoModifier, 1, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.component->AllowAmplitudeChangeWithKey = c.allow;
        for (int i = 0; i < c.presses; ++i)
            QTest::keyClick(f.component->ScrollBarSample, c.key, c.modifiers);
        EXPECT_NEAR(f.item->SampleAmplitude, c.expected, 1e-5);
    }
}

// Space asks OnNeedPlayStatus for the status, and without a handler it acts as if stopped. Stopped
// plays from SelectionStart, playing or paused pauses, and recording does nothing. With
// AllowQuickPlay off, nothing happens and the status is never asked for. The scroll bar itself is
// the sender of every call.
TEST(ComponentScrollKeys, SpacePlaysOrPauses)
{
    using Status = TSondrelPlayStatus;
    struct Case {
        const char* name;
        bool assigned;
        Status status;
        bool allowQuickPlay;
        int plays, pauses;
    } const cases[] = {
        { "no status handler: stopped", false, Status::sdpsStoped, true, 1, 0 },
        { "stopped", true, Status::sdpsStoped, true, 1, 0 },
        { "playing", true, Status::sdpsPlaying, true, 0, 1 },
        { "paused", true, Status::sdpsPaused, true, 0, 1 },
        { "recording", true, Status::sdpsRecording, true, 0, 0 },
        { "quick play off", false, Status::sdpsStoped, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.item->SelectionStart = 123.5;
        f.component->AllowQuickPlay = c.allowQuickPlay;
        QObject* statusSender = nullptr;
        if (c.assigned)
            f.component->OnNeedPlayStatus = [&](QObject* sender, TSondrelItem* item) {
                statusSender = sender;
                EXPECT_EQ(item, f.item);
                return c.status;
            };
        PlayLog log(f);
        QTest::keyClick(f.component->ScrollBarSample, Qt::Key_Space);
        EXPECT_EQ(int(log.plays.size()), c.plays);
        EXPECT_EQ(log.pauses, c.pauses);
        if (c.plays == 1) {
            EXPECT_EQ(log.plays[0], 123.5) << "plays from the selection start";
        }
        for (QObject* sender : log.senders)
            EXPECT_EQ(sender, f.component->ScrollBarSample);
        if (c.assigned && c.allowQuickPlay) {
            EXPECT_EQ(statusSender, f.component->ScrollBarSample);
        }
    }
}

// OnKeyDown sees the key as 0x41 with the host as sender and may rewrite it. 0x20 then acts as
// space and plays, 0 swallows the key, and 0x27 moves the bar like the right arrow. At zoom 4 one
// SmallChange of 5000 of 40000 moves the window start to 1000 x 5000 / 40000 = 125.
TEST(ComponentScrollKeys, HostChangesTheKey)
{
    Fixture f;
    f.SetZoom(4); // room for the arrow keys to move the bar
    PlayLog log(f);
    std::vector<std::uint16_t> seen;
    std::uint16_t replacement = 0x20;
    QObject* keySender = nullptr;
    f.component->OnKeyDown = [&](QObject* sender, std::uint16_t& key) {
        keySender = sender;
        seen.push_back(key);
        key = replacement;
    };
    QTest::keyClick(f.component->ScrollBarSample, Qt::Key_A); // turned into space
    EXPECT_EQ(seen, (std::vector<std::uint16_t> { 0x41 }));
    EXPECT_EQ(keySender, &f.host) << "the component's own parent";
    EXPECT_EQ(log.plays.size(), 1u);

    replacement = 0; // swallowed: the bar does not move
    QTest::keyClick(f.component->ScrollBarSample, Qt::Key_Right);
    EXPECT_EQ(f.RawPosition(), 0);

    replacement = 0x27; // any key becomes the right arrow: one SmallChange
    QTest::keyClick(f.component->ScrollBarSample, Qt::Key_B);
    EXPECT_EQ(f.RawPosition(), 5000);
    EXPECT_DOUBLE_EQ(f.item->FPosition, 125) << "the bar's change moved the window";
}

// A throwing OnKeyDown must not stop the key: PageDown still moves the bar by one LargeChange,
// 10000.
TEST(ComponentScrollKeys, FailingHostHandlerStillMovesTheBar)
{
    Fixture f;
    f.SetZoom(4);
    f.component->OnKeyDown = [](QObject*, std::uint16_t&) { throw std::runtime_error("host failure"); };
    QTest::keyClick(f.component->ScrollBarSample, Qt::Key_PageDown);
    EXPECT_EQ(f.RawPosition(), 10000);
}

TEST(ComponentScrollKeys, FailingScrollHandlerEndsInTheBar)
{
    // The host's OnScroll fails, with a standard or any other exception, while
    // a key or a click moves a bar: the failure ends in the bar's handler.
    struct Case {
        const char* name;
        Bar type;
        bool click; // a click on the second arrow instead of the right arrow key
        bool standardException;
    } const cases[] = {
        { "standard bar, key", Bar::sdsbtWindows, false, true },
        { "standard bar, key, non-standard exception", Bar::sdsbtWindows, false, false },
        { "standard bar, click", Bar::sdsbtWindows, true, false },
        { "flat bar, key", Bar::sdsbtFlat, false, true },
        { "flat bar, key, non-standard exception", Bar::sdsbtFlat, false, false },
        { "flat bar, click", Bar::sdsbtFlat, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.type);
        // The widget is made large enough for the bar to have room for its arrow areas before the
        // click case.
        f.host.resize(500, 300);
        f.component->resize(500, 300);
        f.SetZoom(4);
        int scrolls = 0;
        f.component->OnScroll = [&](QObject*) {
            ++scrolls;
            if (c.standardException)
                throw std::runtime_error("host failure");
            throw 7;
        };
        QWidget* bar = c.type == Bar::sdsbtFlat ? static_cast<QWidget*>(f.component->FlatScrollBarSample)
                                                : static_cast<QWidget*>(f.component->ScrollBarSample);
        if (c.click) {
            f.host.show(); // the flat bar lays out its areas when it is shown
            QCoreApplication::processEvents();
            // The click lands 4 pixels in from the bar's right end at mid height, which the test
            // takes to be the second arrow.
            const QPoint secondArrow(bar->width() - 4, bar->height() / 2);
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, secondArrow);
            // The flat bar steps on its repeat timer: let it fire (bounded).
            QElapsedTimer waited;
            waited.start();
            // The wait ends at the first OnScroll or after 5 seconds, so a repeat timer that never
            // fires cannot hang the test.
            while (scrolls == 0 && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, secondArrow);
        } else {
            QTest::keyClick(bar, Qt::Key_Right);
        }
        EXPECT_GE(scrolls, 1);
        EXPECT_GT(f.RawPosition(), 0) << "the bar moved";
        EXPECT_GT(f.item->FPosition, 0) << "and the window with it";
    }
}

// Without an active item, OnKeyDown is never called, yet the right arrow still moves the bar by
// its SmallChange of 5000.
TEST(ComponentScrollKeys, NoActiveItemOnlyMovesTheBar)
{
    TSondrel3D component;
    int keys = 0;
    component.OnKeyDown = [&](QObject*, std::uint16_t&) { ++keys; };
    component.ScrollBarSample->SetMax(30000);
    QTest::keyClick(component.ScrollBarSample, Qt::Key_Right);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(component.ScrollBarSample->Position(), 5000);
}

// Keys on the flat bar reach the component with the flat bar as sender. PageDown moves raw 10000,
// which at zoom 2 is logical 10000 x 10000 / 20000 = 5000.
TEST(ComponentScrollKeys, FlatBarKeysReachTheComponent)
{
    Fixture f(Bar::sdsbtFlat);
    f.SetZoom(2);
    PlayLog log(f);
    QTest::keyClick(f.component->FlatScrollBarSample, Qt::Key_Space);
    ASSERT_EQ(log.plays.size(), 1u);
    EXPECT_EQ(log.senders[0], f.component->FlatScrollBarSample);
    QTest::keyClick(f.component->FlatScrollBarSample, Qt::Key_PageDown);
    EXPECT_EQ(f.RawPosition(), 10000);
    EXPECT_EQ(f.component->GetScrollBarPosition(), 5000);
}

// A wheel event on either bar must reach OnMouseWheel exactly once, with the component as sender
// and the delta unchanged.
TEST(ComponentScrollKeys, WheelOnEitherBarReachesTheHostOnce)
{
    Fixture f;
    std::vector<std::int16_t> deltas;
    f.component->OnMouseWheel = [&](QObject* sender, std::int16_t& delta) {
        EXPECT_EQ(sender, f.component);
        deltas.push_back(delta);
    };
    for (QWidget* bar : { static_cast<QWidget*>(f.component->ScrollBarSample),
                          static_cast<QWidget*>(f.component->FlatScrollBarSample) }) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
    }
    EXPECT_EQ(deltas, (std::vector<std::int16_t> { -120, -120 }));
}

struct ImageCase {
    const char* name;
    Bar type;
    double zoom;
    bool scaled;
};

// Zoom 214748.3 needs a range of about 2147483000, which an int holds. At 214748.4 the range
// passes 2147483647, so the bar switches to a scaled range. Zooms beyond MaximumZoom are capped
// for the visible length, as the test computes it.
const ImageCase kImageCases[] = {
    { "near the last zoom the bar holds itself", Bar::sdsbtWindows, 214748.3, false },
    { "just past it", Bar::sdsbtWindows, 214748.4, true },
    { "zoom 10^6", Bar::sdsbtWindows, 1e6, true },
    { "deepest zoom", Bar::sdsbtWindows, MaximumZoom, true },
    { "host's zoom beyond the deepest", Bar::sdsbtWindows, 1e15, true },
    { "flat, zoom 10^6", Bar::sdsbtFlat, 1e6, true },
    { "flat, deepest zoom", Bar::sdsbtFlat, MaximumZoom, true },
};

TEST(ComponentScrollImage, WindowKeepsItsPlaceAndTheBarShowsIt)
{
    // A length of 1.27e10 makes one bar unit of a scaled bar worth thousands of data units.
    constexpr double length = 1.27e10;
    for (const ImageCase& c : kImageCases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.type, length);
        f.SetZoom(c.zoom);
        const double range = ScrollRangeOf(c.zoom);
        const double visible = length / std::min(c.zoom, MaximumZoom);
        EXPECT_EQ(f.component->ScrollBarScaled(), c.scaled);
        EXPECT_EQ(f.component->GetScrollBarMax(), c.scaled ? 2147483647 : std::int32_t(range));
        EXPECT_EQ(f.component->LogicalScrollMax(), range);
        EXPECT_DOUBLE_EQ(f.component->VisibleLength(), visible);
        // A window start that whole bar units could not hold.
        const double start = 0.61803398875 * length;
        f.component->MoveWindowTo(start / length * range);
        EXPECT_NEAR(f.item->FPosition, start, c.scaled ? visible * 1e-6 : length / range);
        EXPECT_NEAR(f.component->LogicalScrollPosition() / range * length, f.item->FPosition, visible * 1e-6);
        EXPECT_NEAR(f.component->VisiblePosition(), f.item->FPosition, visible * 1e-6);
        // The bar's thumb stands where the window stands, to a bar unit.
        const double travel = double(f.component->GetScrollBarMax()) - f.component->GetScrollBarPageSize();
        EXPECT_NEAR(f.component->GetScrollBarPosition() / travel, f.item->FPosition / (length - visible), 2 / travel);
        // The mouse maps the same window: its first and last columns.
        EXPECT_NEAR(f.component->MousePosition2XValue(0), f.item->FPosition, visible * 1e-6);
        EXPECT_NEAR(f.component->MousePosition2XValue(400), f.item->FPosition + visible, visible * 1e-6);
        // A zoom change keeps the window start in the data.
        f.SetZoom(c.zoom * 2);
        EXPECT_NEAR(f.item->FPosition, start, c.scaled ? visible * 1e-6 : 2 * length / range);
    }
}

TEST(ComponentScrollImage, MovingTheScaledBarMovesTheWindow)
{
    constexpr double length = 1.27e10;
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        SCOPED_TRACE(int(type));
        Fixture f(type, length);
        int scrolls = 0;
        f.component->OnScroll = [&](QObject*) { ++scrolls; };
        f.SetZoom(1e6);
        ASSERT_TRUE(f.component->ScrollBarScaled());
        // The standard bar's last position is Max minus its 10000 page, while the flat bar runs to
        // its Max.
        const int last = type == Bar::sdsbtFlat ? 2147483647 : 2147483647 - 10000;
        struct { int raw; double start; } const moves[] = {
            { last, length - length / 1e6 }, { 0, 0 }, { last / 2, (length - length / 1e6) / 2 },
        };
        for (const auto& move : moves) {
            scrolls = 0;
            f.MoveBar(move.raw);
            // A move is allowed two bar units of data, 2 x length / 2147483647, and must leave the
            // raw position exactly as set.
            EXPECT_NEAR(f.item->FPosition, move.start, length / 2147483647.0 * 2) << move.raw;
            EXPECT_EQ(scrolls, 1);
            EXPECT_EQ(f.RawPosition(), move.raw) << "the bar stays where it was put";
        }
    }
}

TEST(ComponentScrollImage, StepsStayHalfAPageAndAPage)
{
    constexpr double length = 1.27e10;
    Fixture f(Bar::sdsbtWindows, length);
    TSampleScrollBar* bar = f.component->ScrollBarSample;
    f.SetZoom(1e7);
    const double travel = 2147483647.0 - 10000;
    // This converts bar units back into window units, so a scaled step can be compared with the
    // unscaled steps of 5000 (half a page) and 10000 (a page).
    const double unit = (ScrollRangeOf(1e7) - 10000) / travel; // window units per bar unit
    EXPECT_NEAR(bar->SmallChange() * unit, 5000, unit);
    EXPECT_NEAR(bar->LargeChange() * unit, 10000, unit);
    f.component->MoveWindowTo(ScrollRangeOf(1e7) / 2);
    const double before = f.item->FPosition;
    QTest::keyClick(bar, Qt::Key_Right);
    // One right arrow at the window's midpoint moves the start by half the visible length, to
    // within a hundredth of it.
    EXPECT_NEAR(f.item->FPosition - before, f.component->VisibleLength() / 2, f.component->VisibleLength() / 100);
    // Back within the bar's own range, the steps are the bar's own again.
    f.SetZoom(2);
    EXPECT_FALSE(f.component->ScrollBarScaled());
    EXPECT_EQ(bar->SmallChange(), 5000);
    EXPECT_EQ(bar->LargeChange(), 10000);
    f.SetZoom(1e7);
    // Switching to the flat bar while scaled gives the standard bar back its own steps of 5000 and
    // 10000.
    f.component->SetScrollBarType(Bar::sdsbtFlat);
    EXPECT_EQ(bar->SmallChange(), 5000) << "a bar no longer in use gets its steps back";
}

} // namespace

// Regions under the mouse in a real window on the X server: hover and leave, dragging edges and
// bodies, deleting with the right button, what the host may refuse, and which of overlapping
// regions takes a press.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "interaction/ViewFixture.h"

namespace {

using Log = std::vector<std::string>;

//! Region 0 over 200..400, region 1 over 500..700 and region 2 over 600..800 (on top of 1), all at
//! exact columns; a fixed region 3 over 850..950.
struct RegionView : ViewFixture {
    RegionView()
    {
        component->OnRegionChange = [this](QObject*, TSondrelItem*, TSondrelRegion* r, TSondrelRegionChangeType type, bool& allow) {
            static const char* const names[] = { "region add", "region delete", "region move", "region hover", "region leave" };
            log.push_back(std::string(names[int(type)]) + " " + std::to_string(r->Index()));
            if (type == TSondrelRegionChangeType::sdrctMove)
                allow = allowRegionMove;
            if (type == TSondrelRegionChangeType::sdrctDelete)
                allow = allowRegionDelete;
            if (type == TSondrelRegionChangeType::sdrctHover)
                allow = allowRegionHover;
        };
        const double spans[][2] = { { 200, 400 }, { 500, 700 }, { 600, 800 }, { 850, 950 } };
        for (const auto& span : spans) {
            TSondrelRegionData data;
            data.Start = At(span[0]);
            data.End = At(span[1]);
            data.Movable = span[0] != 850;
            item->Regions->Add(data);
        }
        item->SelectionStart = 100;
        item->SelectionEnd = 120;
        Take();
    }
    double At(double value) const { return ValueAt(ColumnOf(value)); }
    TSondrelRegion* Region(int i) const { return item->Regions->Items(i); }
    std::pair<double, double> Span(int i) const { return { Region(i)->Start(), Region(i)->End() }; }
    Qt::CursorShape Cursor() const { return View()->cursor().shape(); }
    bool allowRegionMove = true;
    bool allowRegionDelete = true;
    bool allowRegionHover = true;
};

TEST(MouseRegions, HoverShowsWhatAPressWouldDo)
{
    RegionView f;
    struct {
        double value;
        Log events;
        Qt::CursorShape cursor;
        int hovered; // region index, -1 for none
    } const steps[] = {
        { 100, {}, Qt::ArrowCursor, -1 },
        { 300, { "region hover 0" }, Qt::OpenHandCursor, 0 },
        { 200, {}, Qt::SizeHorCursor, 0 }, // the start edge
        { 400, {}, Qt::SizeHorCursor, 0 }, // the end edge
        { 450, { "region leave 0" }, Qt::ArrowCursor, -1 },
        { 550, { "region hover 1" }, Qt::OpenHandCursor, 1 },
        { 650, { "region leave 1", "region hover 2" }, Qt::OpenHandCursor, 2 }, // region 2 lies on top
        { 900, { "region leave 2", "region hover 3" }, Qt::ArrowCursor, 3 }, // a fixed region: a press would select
        { 100, { "region leave 3" }, Qt::ArrowCursor, -1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        f.Move(f.ColumnOf(step.value));
        EXPECT_EQ(f.Take(), step.events);
        EXPECT_EQ(f.Cursor(), step.cursor);
        EXPECT_EQ(f.component->HoveredRegion(), step.hovered < 0 ? 0u : f.Region(step.hovered)->Key());
    }
    f.Move(f.ColumnOf(300));
    f.Take();
    f.Leave();
    EXPECT_EQ(f.Take(), (Log { "region leave 0" })) << "leaving the view leaves the region";
    EXPECT_EQ(f.component->HoveredRegion(), 0u);
}

TEST(MouseRegions, RefusedHoverHighlightsNothing)
{
    RegionView f;
    f.allowRegionHover = false;
    f.Move(f.ColumnOf(300));
    EXPECT_EQ(f.Take(), (Log { "region hover 0" }));
    EXPECT_EQ(f.component->HoveredRegion(), 0u);
    EXPECT_EQ(f.Cursor(), Qt::ArrowCursor);
}

TEST(MouseRegions, GesturesChangeTheModelAndTellTheHost)
{
    struct TCase {
        const char* name;
        Qt::MouseButton button;
        double press, to; // data values at exact columns
        int region; // the region that changes
        std::pair<double, double> span; // its span after the gesture (before the column rounding)
        Log events; // after the hover of the press
        std::int32_t count; // regions left
    };
    const TCase cases[] = {
        { "start edge", Qt::LeftButton, 200, 250, 0, { 250, 400 }, { "region move 0", "region move 0" }, 4 },
        { "end edge", Qt::LeftButton, 400, 460, 0, { 200, 460 }, { "region move 0", "region move 0" }, 4 },
        { "start edge stops at the end", Qt::LeftButton, 200, 480, 0, { 400, 400 }, { "region move 0", "region move 0" }, 4 },
        { "body", Qt::LeftButton, 300, 350, 0, { 250, 450 }, { "region move 0", "region move 0" }, 4 },
        { "body stays within the item", Qt::LeftButton, 300, 0, 0, { 0, 200 }, { "region move 0", "region move 0" }, 4 },
        { "top of two overlapping", Qt::LeftButton, 650, 700, 2, { 650, 850 }, { "region move 2", "region move 2" }, 4 },
        { "right click deletes", Qt::RightButton, 300, 300, -1, {}, { "region delete 0" }, 3 },
        { "right click deletes the top one", Qt::RightButton, 650, 650, -1, {}, { "region delete 2" }, 3 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegionView f;
        QSignalSpy spy(f.component, &TSondrel3D::RegionChanged);
        f.Move(f.ColumnOf(c.press));
        f.Take();
        spy.clear();
        f.Press(c.button, f.ColumnOf(c.press));
        if (c.button == Qt::LeftButton) {
            // Half way, then the end: each step is one move event.
            f.Move(f.ColumnOf((c.press + c.to) / 2), ViewFixture::kMiddleRow, Qt::LeftButton);
            f.Move(f.ColumnOf(c.to), ViewFixture::kMiddleRow, Qt::LeftButton);
        }
        f.Release(c.button, f.ColumnOf(c.to));
        Log events;
        for (const std::string& line : f.Take())
            if (line.rfind("region", 0) == 0)
                events.push_back(line);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(f.item->Regions->Count(), c.count);
        if (c.region >= 0) {
            // A body moves by the difference of two column values: within a column and a half of the span.
            const double column = 1.5 * f.item->Length() / (f.Width() - 2);
            EXPECT_NEAR(f.Span(c.region).first, f.At(c.span.first), column);
            EXPECT_NEAR(f.Span(c.region).second, f.At(c.span.second), column);
            EXPECT_NEAR(f.Span(c.region).second - f.Span(c.region).first, f.At(c.span.second) - f.At(c.span.first), column);
            EXPECT_EQ(f.component->DraggedRegion(), 0u) << "the release ends the drag";
        }
        EXPECT_DOUBLE_EQ(f.item->SelectionStart, 100) << "a press on a region selects nothing";
        EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 120);
        // The Qt signal follows every event the host allowed.
        EXPECT_EQ(spy.count(), static_cast<int>(c.events.size()));
        if (!spy.isEmpty()) {
            EXPECT_EQ(spy.first().at(2).toInt(), c.button == Qt::LeftButton ? int(TSondrelRegionChangeType::sdrctMove)
                                                                             : int(TSondrelRegionChangeType::sdrctDelete));
        }
    }
}

TEST(MouseRegions, RefusedChangesPutTheRegionBack)
{
    RegionView f;
    f.allowRegionMove = false;
    f.allowRegionDelete = false;
    const auto before = f.Span(0);
    for (const auto& [press, to] : { std::pair { 200.0, 260.0 }, { 400.0, 340.0 }, { 300.0, 500.0 } }) {
        SCOPED_TRACE(press);
        f.Move(f.ColumnOf(press));
        f.Press(Qt::LeftButton, f.ColumnOf(press));
        f.Move(f.ColumnOf(to), ViewFixture::kMiddleRow, Qt::LeftButton);
        EXPECT_EQ(f.Span(0), before) << "each refused step puts it back";
        f.Release(Qt::LeftButton, f.ColumnOf(to));
    }
    f.Move(f.ColumnOf(300));
    f.Click(Qt::RightButton, f.ColumnOf(300));
    EXPECT_EQ(f.item->Regions->Count(), 4);
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 120) << "a refused deletion selects nothing either";
}

TEST(MouseRegions, FixedRegionsAndMarkersLeaveThePressToOthers)
{
    RegionView f;
    f.item->SelectionEnd = 1000;
    // A press on a fixed region sets the selection start as anywhere else.
    f.Move(f.ColumnOf(900));
    f.Press(Qt::LeftButton, f.ColumnOf(900));
    f.Release(Qt::LeftButton, f.ColumnOf(900));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.At(900));
    EXPECT_EQ(f.Span(3), std::make_pair(f.At(850), f.At(950)));
    // A marker inside a region takes the press: the marker moves, the region stays.
    TSondrelMarker* marker = f.item->Markers->Add();
    marker->Position = f.At(300);
    const auto before = f.Span(0);
    f.Move(f.ColumnOf(300));
    EXPECT_EQ(f.component->ActiveMarker(), 0);
    EXPECT_EQ(f.component->HoveredRegion(), 0u);
    f.Press(Qt::LeftButton, f.ColumnOf(300));
    f.Move(f.ColumnOf(330), ViewFixture::kMiddleRow, Qt::LeftButton);
    f.Release(Qt::LeftButton, f.ColumnOf(330));
    EXPECT_DOUBLE_EQ(marker->Position, f.At(330));
    EXPECT_EQ(f.Span(0), before);
}

TEST(MouseRegions, CommandMakesARegionOfTheSelection)
{
    RegionView f;
    f.item->SelectionStart = 40;
    f.item->SelectionEnd = 90;
    TSondrelRegion* made = f.component->RegionFromSelection(QStringLiteral("take 2"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(f.Take(), (Log { "region add 4" }));
    EXPECT_EQ(made->Start(), 40);
    EXPECT_EQ(made->End(), 90);
    EXPECT_EQ(made->Name(), QStringLiteral("take 2"));
    // A refused addition leaves nothing behind.
    f.component->OnRegionChange = [](QObject*, TSondrelItem*, TSondrelRegion*, TSondrelRegionChangeType, bool& allow) { allow = false; };
    EXPECT_EQ(f.component->RegionFromSelection(QStringLiteral("no")), nullptr);
    EXPECT_EQ(f.item->Regions->Count(), 5);
}

} // namespace

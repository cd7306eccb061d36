// The wheel over the view: zoom around the mouse, the host's delta, the animation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "interaction/ViewFixture.h"

namespace {

TEST(MouseWheel, NotchZoomsByTheItemsMultipliers)
{
    struct { const char* name; double z0; int delta; double expected; } const cases[] = {
        { "zoom out stops at 1.0", 1.2, -120, 1.0 },
        { "zoom in", 1.0, 120, 1.25 },
        { "zoom out", 4.0, -120, 3.0 },
        { "already whole", 1.0, -120, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        f.item->Zoom = c.z0;
        // Zoom was written directly, so SetScrollBar brings the bar's range in line with it before
        // the wheel turns.
        f.component->SetScrollBar();
        // The move comes first so the component knows the column the notch is turned over.
        f.Move(f.ColumnOf(500));
        f.Wheel(f.View(), f.ColumnOf(500), c.delta);
        EXPECT_DOUBLE_EQ(f.item->Zoom, c.expected);
        // The bar's maximum is the zoom times 10000, so 1.25 gives 12500 and 3.0 gives 30000; at
        // zoom 1 it stays 10000.
        EXPECT_EQ(f.component->GetScrollBarMax(), c.expected > 1 ? int(c.expected * 10000) : 10000);
        // An unanimated notch reports its final zoom once to OnZoom and once to OnZoomAfter, even
        // when the clamp leaves the zoom at 1.0.
        EXPECT_EQ(f.zooms, (std::vector<double> { c.expected }));
        EXPECT_EQ(f.zoomsAfter, (std::vector<double> { c.expected }));
    }
}

// The host may rewrite the delta in OnMouseWheel, and the zoom follows the rewritten value: from
// zoom 2, -120 gives 2 × 0.75 = 1.5 and 120 gives 2 × 1.25 = 2.5.
TEST(MouseWheel, HostChangesTheDelta)
{
    struct { int delta, hostDelta; double expected; } const cases[] = {
        { -120, 0, 1.25 }, // a delta of 0 zooms in
        { 120, -120, 0.75 * 2 },
        { -120, 120, 1.25 * 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostDelta);
        ViewFixture f;
        // The zero case keeps zoom 1, so the 1.25 it expects is one notch in from 1 even though
        // the turn was downwards.
        if (c.hostDelta != 0) {
            f.item->Zoom = 2;
            f.component->SetScrollBar();
        }
        std::vector<int> seen;
        f.component->OnMouseWheel = [&](QObject*, std::int16_t& delta) {
            seen.push_back(delta);
            // The cast narrows to the handler's 16-bit delta type.
            delta = static_cast<std::int16_t>(c.hostDelta);
        };
        f.Wheel(f.View(), 100, c.delta);
        // The handler sees the delta as sent, and only once, although the view panel and the
        // component both take part in the turn.
        EXPECT_EQ(seen, (std::vector<int> { c.delta })) << "the view handles the turn once";
        EXPECT_DOUBLE_EQ(f.item->Zoom, c.expected);
    }
}

// For each start column, five notches each zoom in by 1.25. After every notch, the data value
// under that column must stay where it was before the first notch, within one pixel's worth of
// data.
TEST(MouseWheel, DataUnderTheMouseStaysUnderIt)
{
    for (int column : { 0, 60, 250, 400 }) {
        SCOPED_TRACE(column);
        ViewFixture f;
        f.Move(column);
        const double before = f.component->MousePosition2XValue(column);
        for (int notch = 0; notch < 5; ++notch) {
            f.Wheel(f.View(), column, 120);
            // Within a pixel of the zoomed view (the bar's whole units round the window start).
            const double pixel = f.component->VisibleLength() / (f.Width() - 2);
            EXPECT_NEAR(f.component->MousePosition2XValue(column), before, pixel) << "notch " << notch;
        }
        // Unanimated notches compound: 1.25^5 is about 3.05.
        EXPECT_NEAR(f.item->Zoom, std::pow(1.25, 5), 1e-12);
    }
}

// The expected step counts match the duration divided by 45, rounded down, with a 10 ms pause
// after each step. So 500 gives 11 steps, 90 gives 2 and 45 gives 1, while 44 and 0 give none and
// leave the zoom at 1.0.
TEST(MouseWheel, AnimatedStepsAndDurations)
{
    struct { std::int32_t duration; std::size_t steps; double expected; } const cases[] = {
        { 500, 11, 1.25 }, { 90, 2, 1.25 }, { 45, 1, 1.25 }, { 44, 0, 1.0 }, { 0, 0, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        ViewFixture f;
        f.component->Animate = true;
        f.component->Animations = TSondrelAnimations().With(TSondrelAnimation::sdaMouseWheelZoom);
        f.component->AnimationDuration = c.duration;
        f.Wheel(f.View(), 100, 120);
        EXPECT_EQ(f.zooms.size(), c.steps);
        EXPECT_EQ(f.pauses, std::vector<std::int32_t>(c.steps, 10));
        if (!f.zooms.empty()) {
            // The steps rise evenly: the first of n steps adds a 1/n share of the 0.25 rise, so
            // with 2 steps it is 1.125.
            EXPECT_DOUBLE_EQ(f.zooms.front(), 1 + 0.25 / c.steps);
        }
        EXPECT_DOUBLE_EQ(f.item->Zoom, c.expected);
        // Even when no step ran, OnZoomAfter still reports the unchanged zoom once.
        EXPECT_EQ(f.zoomsAfter, (std::vector<double> { c.expected }));
    }
}

// Each case blocks the zoom in a different way. In every case the wheel still reaches OnMouseWheel
// exactly once, while the zoom, OnZoom and OnZoomAfter stay untouched.
TEST(MouseWheel, OnlyTheHostHearsWhenZoomCannotRun)
{
    struct { const char* name; bool allow; double length; bool active; } const cases[] = {
        { "wheel zoom off", false, 1000, true },
        { "zero length", true, 0, true },
        { "no active item", true, 1000, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f(c.length);
        f.component->AllowWheelZoom = c.allow;
        if (!c.active)
            f.component->SetActiveIndex(-1);
        int wheels = 0;
        f.component->OnMouseWheel = [&](QObject*, std::int16_t&) { ++wheels; };
        f.Wheel(f.View(), 100, 120);
        EXPECT_EQ(wheels, 1);
        EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
        EXPECT_TRUE(f.zooms.empty());
        EXPECT_TRUE(f.zoomsAfter.empty());
    }
}

// With SampleScroll on and the host reporting playback, the notch still zooms and widens the bar's
// range. The window is not moved towards the mouse, though: the position stays 0 and OnZoom is not
// raised, only OnZoomAfter.
TEST(MouseWheel, FollowingThePlaybackLeavesTheWindow)
{
    ViewFixture f;
    f.component->SampleScroll = true;
    f.component->OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return TSondrelPlayStatus::sdpsPlaying; };
    f.Move(f.ColumnOf(900));
    f.Wheel(f.View(), f.ColumnOf(900), 120);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1.25);
    EXPECT_EQ(f.component->GetScrollBarMax(), 12500) << "the range still follows the zoom";
    EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
    EXPECT_TRUE(f.zooms.empty());
    EXPECT_EQ(f.zoomsAfter, (std::vector<double> { 1.25 }));
}

// OnZoom throws while the notch is handled, and the exception does not reach the test. The zoom
// written before the throw stays at 1.25, and OnZoomAfter is never reached.
TEST(MouseWheel, FailingHostHandlerHoldsNoLock)
{
    ViewFixture f;
    f.component->OnZoom = [](QObject*, TSondrelItem*, double) -> QString { throw std::runtime_error("host"); };
    f.Wheel(f.View(), 100, 120);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1.25) << "what changed before the failure stays";
    EXPECT_TRUE(f.zoomsAfter.empty()) << "the rest is skipped";
    bool locked = false;
    // The lock is tried from a second thread, so a hold left over on the test thread also reads as
    // taken and fails the check.
    std::thread other([&] {
        std::unique_lock render(f.item->RenderCriticalSection, std::try_to_lock);
        locked = render.owns_lock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

// Only the vertical part of a turn zooms. A purely sideways turn reaches neither OnMouseWheel nor
// the zoom, over the view, the component or either bar. A vertical delta beyond the 16-bit range
// is clamped to 32767 or -32768 and still counts as one notch, so from zoom 2 it gives 2.5 or 1.5.
TEST(MouseWheel, OnlyVerticalTurnsZoomAndLargeDeltasKeepTheirSign)
{
    using Target = QWidget* (*)(ViewFixture&);
    const Target view = [](ViewFixture& f) -> QWidget* { return f.View(); };
    const Target component = [](ViewFixture& f) -> QWidget* { return f.component; };
    const Target standardBar = [](ViewFixture& f) -> QWidget* { return f.component->ScrollBarSample; };
    const Target flatBar = [](ViewFixture& f) -> QWidget* {
        // The flat bar type is set before its widget is returned, so the turn goes to the bar in
        // use.
        f.component->SetScrollBarType(TSondrelScrollBarType::sdsbtFlat);
        return f.component->FlatScrollBarSample;
    };
    struct {
        const char* name;
        Target target;
        QPoint angle;
        std::vector<int> heard; // deltas OnMouseWheel hears
        double zoom; // from 2
    } const cases[] = {
        { "sideways over the view", view, { 120, 0 }, {}, 2 },
        { "sideways over the component", component, { 120, 0 }, {}, 2 },
        { "sideways over the standard bar", standardBar, { -120, 0 }, {}, 2 },
        { "sideways over the flat bar", flatBar, { 120, 0 }, {}, 2 },
        { "beyond +32767 over the component", component, { 0, 40000 }, { 32767 }, 2.5 },
        { "beyond -32768 over the component", component, { 0, -40000 }, { -32768 }, 1.5 },
        { "beyond +32767 over the view", view, { 0, 70000 }, { 32767 }, 2.5 },
        { "beyond +32767 over the standard bar", standardBar, { 0, 40000 }, { 32767 }, 2.5 },
        { "up and sideways over the component", component, { 120, 120 }, { 120 }, 2.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        f.item->Zoom = 2;
        f.component->SetScrollBar();
        QWidget* target = c.target(f);
        std::vector<int> heard;
        f.component->OnMouseWheel = [&](QObject*, std::int16_t& delta) { heard.push_back(delta); };
        // The turn is sent at column 10, halfway down the target.
        const QPointF at(10, target->height() / 2);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), c.angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marking the event spontaneous makes Qt treat it as input from the window system rather
        // than one the application sent itself.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
        EXPECT_EQ(heard, c.heard);
        EXPECT_DOUBLE_EQ(f.item->Zoom, c.zoom);
    }
}

// With no active item, a hover move still reaches OnMouseMove and still hands the keyboard focus
// to the standard scroll bar, but no cursor position text is asked for.
TEST(MouseFocus, MoveWithoutAnActiveItemStillGivesTheBarTheKeys)
{
    ViewFixture f;
    f.host.activateWindow();
    f.component->CaptureMouseOnHover = true;
    f.component->ShowControls = true;
    int texts = 0;
    f.component->OnCursorPositionTextNeeded = [&](QObject*, TSondrelItem*, TSondrelGraphItem*, double, QString&) { ++texts; };
    std::vector<std::string> moves;
    f.component->OnMouseMove = [&](QObject*, int x, int) { moves.push_back(std::to_string(x)); };
    f.component->SetActiveIndex(-1);
    f.host.setFocus();
    f.Move(100);
    // Processing pending events lets queued work, such as the focus change, finish before the
    // checks.
    QApplication::processEvents();
    EXPECT_EQ(moves, (std::vector<std::string> { "100" }));
    EXPECT_EQ(texts, 0) << "no item, no position to tell";
    EXPECT_EQ(f.host.focusWidget(), f.component->ScrollBarSample);
}

TEST(MouseFocus, MovesGiveTheStandardBarTheKeys)
{
    for (TSondrelScrollBarType type : { TSondrelScrollBarType::sdsbtWindows, TSondrelScrollBarType::sdsbtFlat }) {
        for (bool capture : { true, false }) {
            SCOPED_TRACE(testing::Message() << int(type) << " capture " << capture);
            ViewFixture f;
            f.host.activateWindow();
            f.component->SetScrollBarType(type);
            f.component->CaptureMouseOnHover = capture;
            f.host.setFocus();
            f.Move(100);
            QApplication::processEvents();
            // A hidden bar cannot hold the focus; a visible one gets it.
            const bool expected = capture && type == TSondrelScrollBarType::sdsbtWindows;
            EXPECT_EQ(f.host.focusWidget() == f.component->ScrollBarSample, expected);
        }
    }
}

// A hover move over the view asks the host for the text once. It hands over the active item, no
// graph item, an empty string and the data value under the column at zoom 1.
TEST(MouseFocus, CursorPositionTextGoesToTheControlsBar)
{
    ViewFixture f;
    f.component->ShowControls = true;
    std::vector<double> asked;
    f.component->OnCursorPositionTextNeeded = [&](QObject*, TSondrelItem* item, TSondrelGraphItem* graph, double position, QString& text) {
        EXPECT_EQ(item, f.item);
        EXPECT_EQ(graph, nullptr);
        EXPECT_TRUE(text.isEmpty());
        asked.push_back(position);
        text = QStringLiteral("at %1").arg(position);
    };
    f.Move(f.ColumnOf(250));
    // ColumnOf rounds 250 to a whole pixel, so the expected value is recomputed from that column
    // rather than taken as 250.
    EXPECT_EQ(asked, (std::vector<double> { f.ValueAt(f.ColumnOf(250)) }));
}

} // namespace

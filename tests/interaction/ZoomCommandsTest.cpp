// Zoom to the selection and show-all on the component and on a graph item.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "component/ZoomSteps.h"
#include "interaction/CommandFixture.h"

namespace {

using Bar = TSondrelScrollBarType;
// Used as a selection edge in NothingToZoom, where a NaN edge must block the zoom.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Selecting 250 ... 500 of 1000 asks for zoom 1000 / 250 = 4. The bar's maximum becomes 4 × 10000
// = 40000, and the window start of 250 sits at 250 / 1000 × 40000 = 10000 on the bar. Without
// animation there are no pauses, and each zoom event fires once.
TEST(ZoomCommand, UnanimatedZoomToAQuarter)
{
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        SCOPED_TRACE(int(type));
        CommandFixture f(type);
        f.Select(250, 500);
        f.component->Zoom();
        EXPECT_DOUBLE_EQ(f.item->Zoom, 4);
        EXPECT_EQ(f.component->GetScrollBarMax(), 40000);
        if (type == Bar::sdsbtWindows) {
            EXPECT_EQ(f.component->GetScrollBarPosition(), 10000);
            EXPECT_DOUBLE_EQ(f.item->FPosition, 250);
        } else { // the flat bar's own scale rounds 10000 of 40000 down by one unit
            EXPECT_NEAR(f.component->GetScrollBarPosition(), 10000, 1);
            EXPECT_NEAR(f.item->FPosition, 250, 0.03);
        }
        EXPECT_EQ(f.zooms, (std::vector<double> { 4 }));
        EXPECT_EQ(f.zoomsAfter, (std::vector<double> { 4 }));
        EXPECT_TRUE(f.pauses.empty());
    }
}

// The animated zoom from 1 to 4 eases out: step i of 16 sets 1 + (1 - (1 - i/16)^2) × 3. The first
// step is about 1.176, and every step is larger than the one before. A 10 ms pause follows each
// step, while OnZoomAfter fires only once at the end.
TEST(ZoomCommand, AnimatedZoomTakesSixteenStepsWithTheDefaultDuration)
{
    CommandFixture f;
    f.Animated(TSondrelAnimation::sdaZoomSelection);
    f.Select(250, 500);
    f.component->Zoom();
    ASSERT_EQ(f.zooms.size(), 16u);
    EXPECT_DOUBLE_EQ(f.zooms.back(), 4);
    EXPECT_DOUBLE_EQ(f.zooms.front(), 1 + (1 - (15.0 / 16) * (15.0 / 16)) * 3);
    for (std::size_t i = 1; i < f.zooms.size(); ++i)
        EXPECT_GT(f.zooms[i], f.zooms[i - 1]);
    EXPECT_EQ(f.zoomsAfter, (std::vector<double> { 4 }));
    EXPECT_EQ(f.pauses, std::vector<std::int32_t>(16, 10));
    EXPECT_EQ(f.mismatchedSteps, 0);
    // The animation ends where the unanimated zoom goes.
    EXPECT_NEAR(f.component->GetScrollBarPosition(), 10000, 1);
    EXPECT_NEAR(f.item->FPosition, 250, 0.03);
}

// For each start zoom and bar position, the same selection is zoomed once without and once with
// animation. The final zoom must match exactly, and the bar positions may differ by one unit. For
// example, zoom 8 at raw 70000 shows a window from 70000 / 80000 × 1000 = 875.
TEST(ZoomCommand, AnimatedAndUnanimatedEndAlike)
{
    struct { double z0; int raw; double start, end; } const cases[] = {
        { 1, 0, 250, 500 }, { 1, 0, 0, 10 }, { 1, 0, 990, 1000 }, { 4, 30000, 0, 500 }, { 8, 20000, 600, 700 }, { 2, 0, 100, 900 },
        { 8, 70000, 0, 1000 - 1e-9 },
    };
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << int(type) << ": zoom " << c.z0 << " to " << c.start << " ... " << c.end);
            // Each run builds its own fixture, so the two runs share no state.
            auto run = [&](bool animated) {
                CommandFixture f(type);
                if (animated)
                    f.Animated(TSondrelAnimation::sdaZoomSelection);
                f.item->Zoom = c.z0;
                f.component->SetScrollBar();
                f.component->SetScrollBarPosition(c.raw);
                f.Select(c.start, c.end);
                f.component->Zoom();
                EXPECT_EQ(f.mismatchedSteps, 0);
                return std::pair(f.component->GetScrollBarPosition(), double(f.item->Zoom));
            };
            const auto [plainPosition, plainZoom] = run(false);
            const auto [animatedPosition, animatedZoom] = run(true);
            EXPECT_DOUBLE_EQ(animatedZoom, plainZoom);
            EXPECT_NEAR(animatedPosition, plainPosition, 1);
        }
    }
}

// No case here gives a zoomable span: the whole item, an empty span, a zero length or a NaN edge.
// The component's and the graph item's zoom then change nothing and raise no events or pauses,
// animated or not.
TEST(ZoomCommand, NothingToZoom)
{
    struct { const char* name; double length, start, end; } const cases[] = {
        { "whole item selected", 1000, 0, 1000 },
        { "empty selection", 1000, 300, 300 },
        { "zero length", 0, 0, 0 },
        { "zero length, selection set", 0, 10, 20 },
        { "selection not a number", 1000, NaN, 500 },
    };
    for (bool animated : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (animated ? ", animated" : ""));
            CommandFixture f(Bar::sdsbtWindows, c.length);
            if (animated)
                f.Animated(TSondrelAnimation::sdaZoomSelection);
            f.Select(c.start, c.end);
            f.component->Zoom();
            f.item->GraphItems->Items(0)->SelectionStart = c.start;
            f.item->GraphItems->Items(0)->SelectionEnd = c.end;
            f.item->GraphItems->Items(0)->Zoom();
            EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
            EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
            EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
            EXPECT_TRUE(f.zooms.empty());
            EXPECT_TRUE(f.zoomsAfter.empty());
            EXPECT_TRUE(f.pauses.empty());
        }
    }
}

// A duration under 30, including 0 and negative values, makes the animated zoom to the selection
// skip every step and leave the zoom at 1. OnZoomAfter still reports 1, and show-all with the same
// duration still lands on zoom 1 at position 0.
TEST(ZoomCommand, DurationBelowThirtyLeavesTheZoom)
{
    for (std::int32_t duration : { 29, 0, -500 }) {
        SCOPED_TRACE(duration);
        CommandFixture f;
        f.Animated(TSondrelAnimation::sdaZoomSelection, duration);
        f.Select(250, 500);
        f.component->Zoom();
        EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
        EXPECT_TRUE(f.zooms.empty());
        EXPECT_EQ(f.zoomsAfter, (std::vector<double> { 1 }));
        // Show-all still ends at 1.
        f.item->Zoom = 3;
        f.component->SetScrollBar();
        f.component->SetScrollBarPosition(5000);
        f.Animated(TSondrelAnimation::sdaShowAll, duration);
        f.component->ShowAll();
        EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
        EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
        EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
    }
}

// Zooming again to a selection already filling the window still runs all 16 steps, but it ends on
// the same zoom, bar position and window start.
TEST(ZoomCommand, SecondZoomOnTheSameSelectionKeepsTheWindow)
{
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        SCOPED_TRACE(int(type));
        CommandFixture f(type);
        f.Animated(TSondrelAnimation::sdaZoomSelection);
        f.Select(250, 500);
        f.component->Zoom();
        const int position = f.component->GetScrollBarPosition();
        const double windowStart = f.item->FPosition;
        f.zooms.clear();
        f.component->Zoom();
        EXPECT_EQ(f.zooms.size(), 16u);
        EXPECT_DOUBLE_EQ(f.item->Zoom, 4);
        EXPECT_EQ(f.component->GetScrollBarPosition(), position);
        EXPECT_DOUBLE_EQ(f.item->FPosition, windowStart);
    }
}

// At zoom 4 the window 0 ... 250 is as wide as the selection 600 ... 850, so the zoom stays 4 and
// only the window moves. The bar position never goes back during the 16 steps and ends at 600 /
// 1000 × 40000 = 24000.
TEST(ZoomCommand, WindowAsWideAsTheSelectionSlidesToIt)
{
    CommandFixture f;
    f.Animated(TSondrelAnimation::sdaZoomSelection);
    f.item->Zoom = 4;
    f.component->SetScrollBar();
    f.component->SetScrollBarPosition(0); // window 0 ... 250
    f.Select(600, 850);
    std::vector<int> positions;
    f.component->OnZoom = [&](QObject*, TSondrelItem*, double) {
        positions.push_back(f.component->GetScrollBarPosition());
        return QString();
    };
    f.component->Zoom();
    ASSERT_EQ(positions.size(), 16u);
    for (std::size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]);
    EXPECT_EQ(positions.back(), 24000);
    EXPECT_DOUBLE_EQ(f.item->FPosition, 600);
}

// The zoom keeps the window at position 0 only while SampleScroll is on and the host reports
// playing. When paused, or with SampleScroll off, the window moves to 10000 as usual, and the zoom
// reaches 4 in every case.
TEST(ZoomCommand, FollowingThePlaybackLeavesTheWindowAlone)
{
    struct { bool sampleScroll; TSondrelPlayStatus status; int expectedPosition; } const cases[] = {
        { true, TSondrelPlayStatus::sdpsPlaying, 0 },
        { true, TSondrelPlayStatus::sdpsPaused, 10000 },
        { false, TSondrelPlayStatus::sdpsPlaying, 10000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleScroll << " " << int(c.status));
        CommandFixture f;
        f.Animated(TSondrelAnimation::sdaZoomSelection);
        f.component->SampleScroll = c.sampleScroll;
        f.component->OnNeedPlayStatus = [&](QObject*, TSondrelItem*) { return c.status; };
        f.Select(250, 500);
        f.component->Zoom();
        EXPECT_DOUBLE_EQ(f.item->Zoom, 4);
        EXPECT_NEAR(f.component->GetScrollBarPosition(), c.expectedPosition, 1);
    }
}

// Graph item 1's selection 500 ... 1000 zooms the item to 2 with the window at 500, which is bar
// 10000 of 20000. This holds animated (with 16 pauses) or not, yet neither OnZoom nor OnZoomAfter
// is raised.
TEST(ZoomCommand, GraphItemZoomRaisesNoZoomEvents)
{
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated);
        CommandFixture f;
        if (animated)
            f.Animated(TSondrelAnimation::sdaZoomSelection);
        TSondrelGraphItem* graph = f.item->GraphItems->Items(1);
        graph->SelectionStart = 500;
        graph->SelectionEnd = 1000;
        graph->Zoom();
        EXPECT_DOUBLE_EQ(f.item->Zoom, 2);
        EXPECT_EQ(f.component->GetScrollBarMax(), 20000);
        EXPECT_NEAR(f.component->GetScrollBarPosition(), 10000, 1);
        EXPECT_TRUE(f.zooms.empty());
        EXPECT_TRUE(f.zoomsAfter.empty());
        EXPECT_EQ(f.pauses.size(), animated ? 16u : 0u);
    }
}

// A graph item of an item other than the active one changes neither item's zoom nor the bar's
// range.
TEST(ZoomCommand, GraphItemOfAnotherItemLeavesTheView)
{
    CommandFixture f;
    TSondrelItem* other = f.component->Items()->Add();
    TSondrelGraphItem* graph = other->GraphItems->Add();
    other->SetLength(1000);
    graph->SelectionStart = 0;
    graph->SelectionEnd = 100;
    graph->Zoom();
    EXPECT_DOUBLE_EQ(other->Zoom, 1);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
    EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
}

// From any zoom, position and selection, show-all returns to zoom 1 with the window and the bar at
// 0 of 10000, on both bar types. For example, zoom 16 at raw 150000 starts at 937.5. It raises no
// zoom events, and when animated it takes 16 pauses.
TEST(ShowAllCommand, EndsAtTheWholeItemWithoutZoomEvents)
{
    struct { double zoom; int raw; double start, end; } const cases[] = {
        { 4, 10000, 250, 500 }, { 4, 30000, 0, 1000 }, { 2, 5000, 300, 300 }, { 1.5, 0, 0, 10 }, { 16, 150000, 990, 1000 },
    };
    for (Bar type : { Bar::sdsbtWindows, Bar::sdsbtFlat }) {
        for (bool animated : { false, true }) {
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << int(type) << " animated " << animated << " zoom " << c.zoom);
                CommandFixture f(type);
                if (animated)
                    f.Animated(TSondrelAnimation::sdaShowAll);
                f.item->Zoom = c.zoom;
                f.component->SetScrollBar();
                f.component->SetScrollBarPosition(c.raw);
                f.Select(c.start, c.end);
                f.component->ShowAll();
                EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
                EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
                EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
                EXPECT_DOUBLE_EQ(f.item->FPosition, 0);
                EXPECT_TRUE(f.zooms.empty());
                EXPECT_TRUE(f.zoomsAfter.empty());
                EXPECT_EQ(f.pauses.size(), animated ? 16u : 0u);
            }
        }
    }
}

// At zoom 1 there is nothing to animate, so show-all makes no pause.
TEST(ShowAllCommand, NothingToDoAtTheWholeItem)
{
    CommandFixture f;
    f.Animated(TSondrelAnimation::sdaShowAll);
    f.component->ShowAll();
    EXPECT_TRUE(f.pauses.empty());
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
}

// With length 0 and zoom 3, show-all still resets to zoom 1 at position 0, but without animating.
TEST(ShowAllCommand, ZeroLengthStillShowsEverything)
{
    CommandFixture f(Bar::sdsbtWindows, 0);
    f.Animated(TSondrelAnimation::sdaShowAll);
    f.item->Zoom = 3;
    f.component->SetScrollBar();
    f.component->SetScrollBarPosition(5000);
    f.component->ShowAll();
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
    EXPECT_EQ(f.component->GetScrollBarPosition(), 0);
    EXPECT_TRUE(f.pauses.empty());
}

// Without an active item, each of the five commands throws ESondrelListIndexError. The item's zoom
// and selection are left as they were, and OnSelection is never raised.
TEST(ZoomCommand, WithoutAnActiveItemTheCommandsFail)
{
    CommandFixture f;
    f.component->SetActiveIndex(-1);
    f.Select(250, 500);
    for (void (TSondrel3D::*command)() : { &TSondrel3D::Zoom, &TSondrel3D::ShowAll, &TSondrel3D::SelectAll,
                                           &TSondrel3D::SelectFromBeginning, &TSondrel3D::SelectToEnd }) {
        EXPECT_THROW((f.component->*command)(), ESondrelListIndexError);
    }
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 250);
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 500);
    EXPECT_TRUE(f.selections.empty());
}

// A selection whose start lies after its end, here 500 ... 250, zooms as 250 ... 500: zoom 4, bar
// maximum 40000, and 250 of the length visible from 250 on.
TEST(ZoomCommand, ReversedSelectionIsTheIntervalBetweenItsEnds)
{
    struct {
        const char* name;
        bool animated;
        bool graphItem;
        Bar type;
    } const cases[] = {
        { "unanimated", false, false, Bar::sdsbtWindows },
        { "animated", true, false, Bar::sdsbtWindows },
        { "flat bar", false, false, Bar::sdsbtFlat },
        { "graph item", false, true, Bar::sdsbtWindows },
        { "graph item animated", true, true, Bar::sdsbtWindows },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f(c.type);
        if (c.animated)
            f.Animated(TSondrelAnimation::sdaZoomSelection);
        std::vector<double> steps; // the zoom after each animation step, also where no event tells it
        // Replacing SleepMs records the zoom at every animation pause, including graph item zooms
        // that raise no OnZoom.
        f.component->SleepMs = [&](std::int32_t) { steps.push_back(f.item->Zoom); };
        if (c.graphItem) {
            TSondrelGraphItem* graph = f.item->GraphItems->Items(1);
            graph->SelectionStart = 500;
            graph->SelectionEnd = 250;
            graph->Zoom();
        } else {
            f.Select(500, 250); // as a host may hand them over
            f.component->Zoom();
        }
        EXPECT_DOUBLE_EQ(f.item->Zoom, 4);
        EXPECT_EQ(f.component->GetScrollBarMax(), 40000);
        EXPECT_NEAR(f.item->FPosition, 250, 0.03);
        EXPECT_DOUBLE_EQ(f.component->VisibleLength(), 250);
        // Every step seen on the way: one without the animation, sixteen with it
        // (a graph item's zoom raises no zoom events).
        EXPECT_EQ(f.zooms.size(), c.graphItem ? 0u : c.animated ? 16u : 1u);
        EXPECT_EQ(steps.size(), c.animated ? 16u : 0u);
        for (double zoom : f.zooms)
            EXPECT_GE(zoom, 1);
        for (double zoom : steps)
            EXPECT_GE(zoom, 1);
    }
}

// On an item of length 1e12, a span of 1e-3 would need zoom 1e15. The zoom stops at MaximumZoom,
// the bar switches to its scaled mode, and the window shows 1e12 / MaximumZoom of the length
// starting at the selection.
TEST(ZoomCommand, ZoomStopsAtTheDeepestZoom)
{
    CommandFixture f(Bar::sdsbtWindows, 1e12);
    f.Select(5e11, 5e11 + 1e-3); // a zoom of 10^15 asked for
    f.component->Zoom();
    EXPECT_DOUBLE_EQ(f.item->Zoom, MaximumZoom);
    EXPECT_TRUE(f.component->ScrollBarScaled());
    EXPECT_DOUBLE_EQ(f.component->VisibleLength(), 1e12 / MaximumZoom);
    EXPECT_NEAR(f.item->FPosition, 5e11, 1e-3);
    EXPECT_EQ(f.zooms, (std::vector<double> { MaximumZoom })); // the step that the range was checked against
    EXPECT_EQ(f.mismatchedSteps, 0);
}

//! True when another thread can take the item's render lock at this moment.
bool RenderLockFree(TSondrelItem* item)
{
    // The lock is tried from a second thread, so any hold, including one by the calling thread,
    // reads as taken.
    bool free = false;
    std::thread other([&] {
        std::unique_lock lock(item->RenderCriticalSection, std::try_to_lock);
        free = lock.owns_lock();
    });
    other.join();
    return free;
}

// OnScroll and OnNeedPlayStatus must run while the item's render lock is free, on every zoom path
// that calls them, and each call checks the lock from another thread. Play status is asked for on
// the animated and wheel paths, but not on the unanimated zoom or the one past the bar's range.
TEST(HostHandlers, ScrollAndPlayStatusRunOutsideTheItemsLock)
{
    using Run = std::function<void(CommandFixture&)>;
    const Run zoom = [](CommandFixture& f) {
        f.Select(250, 500);
        f.component->Zoom();
    };
    struct {
        const char* name;
        Run run;
        bool asksPlayStatus;
    } const cases[] = {
        { "unanimated zoom", zoom, false },
        { "animated zoom",
          [&](CommandFixture& f) {
              f.Animated(TSondrelAnimation::sdaZoomSelection);
              zoom(f);
          },
          true },
        { "animated show all",
          [&](CommandFixture& f) {
              zoom(f);
              f.Animated(TSondrelAnimation::sdaShowAll);
              f.component->ShowAll();
          },
          true },
        { "wheel notch",
          [](CommandFixture& f) {
              f.component->PanelMouseMove(300, 10); // off the left edge: the window moves
              std::int16_t delta = 120;
              f.component->MouseWheelZoom(delta);
          },
          true },
        { "animated wheel notch",
          [](CommandFixture& f) {
              f.Animated(TSondrelAnimation::sdaMouseWheelZoom);
              f.component->PanelMouseMove(300, 10);
              std::int16_t delta = 120;
              f.component->MouseWheelZoom(delta);
          },
          true },
        { "zoom past the bar's 32 bits",
          [](CommandFixture& f) {
              // A span of 1e-3 of 1000 asks for zoom 1e6, and 1e6 × 10000 = 1e10 is more than a
              // 32-bit bar position holds.
              f.Select(400, 400 + 1e-3);
              f.component->Zoom();
          },
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        f.component->SampleScroll = true;
        int scrolls = 0, statuses = 0, underLock = 0;
        f.component->OnScroll = [&](QObject*) {
            ++scrolls;
            underLock += !RenderLockFree(f.item);
        };
        f.component->OnNeedPlayStatus = [&](QObject*, TSondrelItem*) {
            ++statuses;
            underLock += !RenderLockFree(f.item);
            // Reporting stopped keeps SampleScroll from holding the window, so the paths that
            // scroll still raise OnScroll.
            return TSondrelPlayStatus::sdpsStoped;
        };
        c.run(f);
        EXPECT_GT(scrolls, 0);
        EXPECT_EQ(statuses > 0, c.asksPlayStatus);
        // underLock counts handler calls made while another thread could not take the item's lock.
        EXPECT_EQ(underLock, 0);
    }
}

} // namespace

// Selections with the left and right buttons on the view, pressed and dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "interaction/ViewFixture.h"

namespace {

using Log = std::vector<std::string>;

// Pairs a start and an end so that one equality check covers both edges.
struct Edges {
    double start, end;
    bool operator==(const Edges&) const = default;
};
// Lets gtest print a failed Edges as "start ... end".
std::ostream& operator<<(std::ostream& out, const Edges& e) { return out << e.start << " ... " << e.end; }

TEST(MouseSelection, PressesSetOneEdgeAndCollapseAtTheOther)
{
    ViewFixture f;
    // Values of the columns nearest to 200, 300, 600 and 900.
    const int c200 = f.ColumnOf(200), c300 = f.ColumnOf(300), c600 = f.ColumnOf(600), c900 = f.ColumnOf(900);
    // Expectations use the columns' values rather than the round numbers, because a press sets an
    // edge to its column's value.
    const double v200 = f.ValueAt(c200), v300 = f.ValueAt(c300), v600 = f.ValueAt(c600), v900 = f.ValueAt(c900);
    // A left press sets the start, but a press after the end collapses the selection at the end. A
    // right press sets the end, but a press before the start collapses it at the start. For
    // example, a left press at 900 on 200..600 gives 600..600.
    struct { const char* name; Qt::MouseButton button; int column; Edges before, after; } const cases[] = {
        { "left inside", Qt::LeftButton, c300, { v200, v600 }, { v300, v600 } },
        { "left before", Qt::LeftButton, c200, { v300, v600 }, { v200, v600 } },
        { "left after the end collapses at the end", Qt::LeftButton, c900, { v200, v600 }, { v600, v600 } },
        { "left on the end", Qt::LeftButton, c600, { v200, v600 }, { v600, v600 } },
        { "right inside", Qt::RightButton, c300, { v200, v600 }, { v200, v300 } },
        { "right after", Qt::RightButton, c900, { v200, v600 }, { v200, v900 } },
        { "right before the start collapses at the start", Qt::RightButton, c200, { v300, v600 }, { v300, v300 } },
        { "right on the start", Qt::RightButton, c300, { v300, v600 }, { v300, v300 } },
    };
    // One view serves every case, so each case restores its own edges and empties the log first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.item->SelectionStart = c.before.start;
        f.item->SelectionEnd = c.before.end;
        f.Take();
        f.Click(c.button, c.column);
        EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), c.after);
        // The button index in the logged text is 0 for left and 1 for right.
        const int b = c.button == Qt::LeftButton ? 0 : 1;
        const int y = f.MiddleRow();
        // The order is fixed: down, click, selection, then up.
        EXPECT_EQ(f.Take(), (Log { ViewFixture::Text("down", b, c.column, y), "click", "selection",
                                   ViewFixture::Text("up", b, c.column, y) }));
    }
}

TEST(MouseSelection, DragsMoveTheEdgeUntilRelease)
{
    for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
        SCOPED_TRACE(button);
        ViewFixture f;
        f.item->SelectionStart = 0;
        f.item->SelectionEnd = 1000;
        // Refers to whichever edge this button edits, so one loop checks both.
        RelaxedAtomic<double>& edge = button == Qt::LeftButton ? f.item->SelectionStart : f.item->SelectionEnd;
        f.Press(button, f.ColumnOf(400));
        // A press alone sets the edge but does not start a drag.
        EXPECT_FALSE(f.View()->FMovingSelection);
        // The last step moves back, which shows that a drag follows the mouse in both directions.
        for (int column : { f.ColumnOf(450), f.ColumnOf(500), f.ColumnOf(350) }) {
            f.Move(column, -1, button);
            EXPECT_TRUE(f.View()->FMovingSelection);
            EXPECT_DOUBLE_EQ(edge, f.ValueAt(column));
        }
        f.Release(button, f.ColumnOf(350));
        EXPECT_FALSE(f.View()->FMovingSelection);
        EXPECT_FALSE(f.View()->FMouseButtonLeft);
        EXPECT_FALSE(f.View()->FMouseButtonRight);
        f.Move(f.ColumnOf(800));
        // After release, a plain move leaves the edge where the drag ended.
        EXPECT_DOUBLE_EQ(edge, f.ValueAt(f.ColumnOf(350))) << "a move without the button changes nothing";
    }
}

TEST(MouseSelection, BothButtonsMoveStartThenEnd)
{
    ViewFixture f;
    f.item->SelectionStart = 0;
    f.item->SelectionEnd = 1000;
    f.Press(Qt::LeftButton, f.ColumnOf(100));
    f.Press(Qt::RightButton, f.ColumnOf(900));
    f.Take();
    // One move with both buttons held edits both edges in turn, logging two selection events.
    f.Move(f.ColumnOf(500), ViewFixture::kMiddleRow, Qt::LeftButton | Qt::RightButton);
    // The start moves first (up to the end at 900), then the end onto the start.
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(500)));
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, f.ValueAt(f.ColumnOf(500)));
    EXPECT_EQ(f.Take(), (Log { "selection", "selection" }));
}

TEST(MouseSelection, LeavingTheViewEndsTheDrag)
{
    ViewFixture f;
    f.item->SelectionStart = 0;
    f.item->SelectionEnd = 1000;
    f.Press(Qt::LeftButton, f.ColumnOf(200));
    f.Move(f.ColumnOf(300), ViewFixture::kMiddleRow, Qt::LeftButton);
    ASSERT_TRUE(f.View()->FMovingSelection);
    // Leaving the view clears every button and drag flag and drops the active marker.
    f.Leave();
    for (bool TPanelSample::*flag : { &TPanelSample::FMovingMarker, &TPanelSample::FMovingSelection, &TPanelSample::FMouseButtonLeft,
                                      &TPanelSample::FMouseButtonRight, &TPanelSample::FMouseButtonMiddle })
        EXPECT_FALSE(f.View()->*flag);
    EXPECT_EQ(f.component->ActiveMarker(), -1);
    // A move with the left button held after leaving changes nothing, because no press is on
    // record any more.
    f.Move(f.ColumnOf(700), ViewFixture::kMiddleRow, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(300))) << "the drag is over";
    // Pressing again starts afresh.
    f.Press(Qt::LeftButton, f.ColumnOf(100));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(100)));
    f.Move(f.ColumnOf(150), ViewFixture::kMiddleRow, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(150)));
    f.Release(Qt::LeftButton, f.ColumnOf(150));
}

TEST(MouseSelection, SingleModeEditsTheLaneUnderTheMouse)
{
    struct { bool linked; Edges graph0, graph1; } const cases[] = {
        { false, { 100, 900 }, { 500, 800 } },
        { true, { 500, 800 }, { 500, 800 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        ViewFixture f;
        // A two-lane display in single mode: a press edits the graph under the mouse, not the
        // item.
        f.item->DisplayType = TSondrelType::sdtMulti;
        f.item->MultiCount = 2;
        f.item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
        f.item->SelectionMultiLinked = c.linked;
        TSondrelGraphItem* g0 = f.item->GraphItems->Items(0);
        TSondrelGraphItem* g1 = f.item->GraphItems->Items(1);
        for (TSondrelGraphItem* g : { g0, g1 }) {
            g->SelectionStart = 100;
            g->SelectionEnd = 900;
        }
        // Three quarters of the height lies in the lower lane, which belongs to graph 1.
        const int lowerLane = f.View()->height() * 3 / 4;
        // Saved to show that single mode leaves the item's own edges alone.
        const double item0 = f.item->SelectionStart, item1 = f.item->SelectionEnd;
        f.Take();
        const int c500 = f.ColumnOf(500), c800 = f.ColumnOf(800);
        f.Click(Qt::LeftButton, c500, lowerLane);
        f.Click(Qt::RightButton, c800, lowerLane);
        const Edges expected1 { f.ValueAt(c500), f.ValueAt(c800) };
        EXPECT_EQ((Edges { g1->SelectionStart, g1->SelectionEnd }), expected1);
        // When lanes are linked, graph 0 takes graph 1's new edges. Otherwise it keeps 100..900.
        EXPECT_EQ((Edges { g0->SelectionStart, g0->SelectionEnd }), (c.linked ? expected1 : Edges { 100, 900 }));
        EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), (Edges { item0, item1 }));
        const Log log = f.Take();
        // Each of the two clicks reports one selection for graph 1.
        EXPECT_EQ(std::count(log.begin(), log.end(), "selection 1"), 2);
    }
}

TEST(MouseSelection, NoSelectionWhenNotAllowed)
{
    ViewFixture f;
    // With selection off, the presses are still reported as clicks, but no edge changes.
    f.component->AllowSelect = false;
    f.item->SelectionStart = 200;
    f.item->SelectionEnd = 600;
    f.Take();
    f.Click(Qt::LeftButton, f.ColumnOf(300));
    f.Press(Qt::RightButton, f.ColumnOf(400));
    f.Move(f.ColumnOf(500), ViewFixture::kMiddleRow, Qt::RightButton);
    f.Release(Qt::RightButton, f.ColumnOf(500));
    EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), (Edges { 200, 600 }));
    const Log log = f.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "selection"), 0);
    // The left click and the right press and release make two clicks. The move in between adds
    // none.
    EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 2);
}

TEST(MouseSelection, CoordinatesAreSignedSixteenBitValues)
{
    ViewFixture f;
    f.item->SelectionStart = 300;
    f.item->SelectionEnd = 1000;
    std::vector<std::pair<int, int>> moves;
    f.component->OnMouseMove = [&](QObject*, int x, int y) { moves.emplace_back(x, y); };
    f.Press(Qt::LeftButton, f.ColumnOf(300));
    // Dragged out of the view to the left: negative columns count as column 0.
    f.Move(-20, -3, Qt::LeftButton);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>> { { -20, -3 } }));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 0);
    // A coordinate beyond 16 bits wraps as the message's word does.
    moves.clear();
    // Each coordinate is taken as a signed 16-bit word: 65536 + 40 becomes 40, and 65535 becomes
    // -1.
    f.Move(65536 + 40, 65536 - 1, Qt::LeftButton);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>> { { 40, -1 } }));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(40));
    f.Release(Qt::LeftButton, 40);
}

TEST(MouseSelection, FailingHostHandlerEndsThePressAndHoldsNoLock)
{
    ViewFixture f;
    f.item->SelectionStart = 200;
    f.item->SelectionEnd = 600;
    // The handler throws a non-standard type, to check that any exception ends the press.
    f.component->OnMouseDown = [](QObject*, int, int, int) { throw 42; };
    bool clicked = false;
    f.component->OnClick = [&](QObject*) { clicked = true; };
    f.Press(Qt::LeftButton, f.ColumnOf(300));
    EXPECT_FALSE(clicked);
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 200) << "the rest of the press is skipped";
    // A selection handler that throws after the edit: the edit stays, no lock stays held.
    f.component->OnMouseDown = nullptr;
    f.component->OnSelection = [](QObject*, TSondrelItem*, TSondrelGraphItem*) { throw std::runtime_error("host"); };
    f.Press(Qt::LeftButton, f.ColumnOf(300));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(300)));
    bool locked = false;
    // The locks are tried from another thread. The locks that are recursive would let the main
    // thread take them again even while it still held them.
    std::thread other([&] {
        std::unique_lock render(f.item->RenderCriticalSection, std::try_to_lock);
        std::unique_lock selection(f.item->SelectionCriticalSection, std::try_to_lock);
        std::unique_lock initialization(f.component->InitializationCriticalSection, std::try_to_lock);
        locked = render.owns_lock() && selection.owns_lock() && initialization.owns_lock();
    });
    other.join();
    EXPECT_TRUE(locked);
    // Releases the press so the view ends with no button held.
    f.Release(Qt::LeftButton, f.ColumnOf(300));
}

} // namespace

// Markers under the mouse: hover and leave, drag, delete, quick play, double click.
#include <gtest/gtest.h>

#include "interaction/ViewFixture.h"

namespace {

using Log = std::vector<std::string>;

//! Markers at 300 and 700 (at exact columns).
struct MarkerView : ViewFixture {
    // Each marker is placed at the value of its nearest column rather than at 300 or 700
    // themselves, so the mouse on that column lands exactly on the marker.
    MarkerView()
    {
        for (double value : { 300.0, 700.0 }) {
            TSondrelMarker* marker = item->Markers->Add();
            marker->Position = ValueAt(ColumnOf(value));
        }
        // A selection from 100 to 900 lets the tests check that pressing on a marker leaves it
        // untouched.
        item->SelectionStart = 100;
        item->SelectionEnd = 900;
        // Throws away the events logged during setup, so each test's first Take sees only its own
        // events.
        Take();
    }
    // Markers are indexed in the order they were added: 0 is near 300 and 1 is near 700.
    TSondrelMarker* Marker(int i) const { return item->Markers->Items(i); }
    Qt::CursorShape Cursor() const { return View()->cursor().shape(); }
};

TEST(MouseMarkers, HoverAndLeaveWithTwoMarkers)
{
    MarkerView f;
    const int first = f.ColumnOf(300), second = f.ColumnOf(700);
    // Each row gives the column to move to, the exact events logged by that move, the cursor
    // shape, and the active marker index, where -1 means none.
    struct { int column; Log events; Qt::CursorShape cursor; std::int64_t active; } const steps[] = {
        { f.ColumnOf(500), {}, Qt::ArrowCursor, -1 },
        { second, { "hover 1" }, Qt::SplitHCursor, 1 },
        // Marker 0 misses first on every further run: the active marker is left, then found again.
        { second + 1, { "leave 1", "hover 1" }, Qt::SplitHCursor, 1 },
        { second, { "leave 1", "hover 1" }, Qt::SplitHCursor, 1 },
        { f.ColumnOf(500), { "leave 1" }, Qt::ArrowCursor, -1 },
        { first, { "hover 0" }, Qt::SplitHCursor, 0 },
        { first + 1, { "hover 0" }, Qt::SplitHCursor, 0 }, // the first marker only repeats its hover
        { f.ColumnOf(500), { "leave 0" }, Qt::ArrowCursor, -1 },
    };
    // The rows run in order on one view, so each row's expected events depend on the hover state
    // the row before it left behind.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.column);
        f.Move(step.column);
        EXPECT_EQ(f.Take(), step.events);
        EXPECT_EQ(f.Cursor(), step.cursor);
        EXPECT_EQ(f.component->ActiveMarker(), step.active);
    }
}

TEST(MouseMarkers, DragMovesTheMarkerOrSnapsBack)
{
    // allow is the host's answer to a move. When it refuses, the marker stays at its starting
    // value, yet every step still logs "move 1".
    for (bool allow : { true, false }) {
        SCOPED_TRACE(allow);
        MarkerView f;
        f.allowMove = allow;
        const int start = f.ColumnOf(700);
        // Hovering first makes marker 1 active, so the press that follows grabs the marker instead
        // of editing the selection.
        f.Move(start);
        f.Press(Qt::LeftButton, start);
        EXPECT_DOUBLE_EQ(f.item->SelectionStart, 100) << "a press on a marker selects nothing";
        f.Take();
        // However far the first step goes, the drag keeps its marker.
        for (int column : { f.ColumnOf(850), f.ColumnOf(800), f.ColumnOf(200) }) {
            f.Move(column, ViewFixture::kMiddleRow, Qt::LeftButton);
            EXPECT_TRUE(f.View()->FMovingMarker);
            EXPECT_EQ(f.component->ActiveMarker(), 1) << "the drag keeps its marker";
            EXPECT_DOUBLE_EQ(f.Marker(1)->Position, allow ? f.ValueAt(column) : f.ValueAt(start));
            EXPECT_EQ(f.Take(), (Log { "move 1" }));
        }
        // Releasing ends the drag without touching either edge of the selection.
        f.Release(Qt::LeftButton, f.ColumnOf(200));
        EXPECT_FALSE(f.View()->FMovingMarker);
        EXPECT_DOUBLE_EQ(f.item->SelectionStart, 100);
        EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 900);
    }
}

TEST(MouseMarkers, MarkerThatCannotMoveStaysAndSelectsNothing)
{
    MarkerView f;
    // A marker that cannot move must neither move nor fall back to editing the selection while it
    // is dragged.
    f.Marker(1)->Movable = false;
    const int start = f.ColumnOf(700);
    f.Move(start);
    f.Press(Qt::LeftButton, start);
    for (int column : { start + 1, start + 2 })
        f.Move(column, ViewFixture::kMiddleRow, Qt::LeftButton);
    f.Release(Qt::LeftButton, start + 2);
    EXPECT_DOUBLE_EQ(f.Marker(1)->Position, f.ValueAt(start));
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 100);
    const Log log = f.Take();
    // Neither the host's move query nor a selection event appears for the two one-column steps.
    EXPECT_EQ(std::count(log.begin(), log.end(), "move 1"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "selection"), 0);
}

TEST(MouseMarkers, RightPressDeletes)
{
    // Each case gives: whether the marker is deletable, the host's answer, the marker count and
    // active index afterwards, and whether the host was asked (a "delete 1" in the log).
    struct { const char* name; bool deletable, allow; int markersAfter; std::int64_t activeAfter; bool asked; } const cases[] = {
        { "deleted", true, true, 1, -1, true },
        { "refused by the host", true, false, 2, 1, true },
        { "not deletable", false, true, 2, 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerView f;
        f.Marker(1)->Deletable = c.deletable;
        f.allowDelete = c.allow;
        const int column = f.ColumnOf(700);
        f.Move(column);
        f.Take();
        // A right press on the hovered marker takes the delete path. Even when the delete is
        // refused, it does not become a selection press.
        f.Press(Qt::RightButton, column);
        EXPECT_EQ(f.item->Markers->Count(), c.markersAfter);
        EXPECT_EQ(f.component->ActiveMarker(), c.activeAfter);
        EXPECT_FALSE(f.View()->FMouseButtonRight) << "no selection drag follows";
        EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 900);
        const Log log = f.Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "delete 1"), c.asked ? 1 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "selection"), 0);
        // Dragging afterwards with the right button still held leaves the selection end at 900.
        f.Move(f.ColumnOf(800), ViewFixture::kMiddleRow, Qt::RightButton);
        EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 900);
        f.Release(Qt::RightButton, f.ColumnOf(800));
    }
}

TEST(MouseMarkers, MiddlePressPlays)
{
    // In these cases, 701 is not a column. It marks a press one column to the right of the
    // marker's column, which is still close enough to reach the marker.
    struct { const char* name; bool allowQuickPlay; double hover; int column; bool plays; bool fromMarker; } const cases[] = {
        { "from the marker's exact position", true, 700, 701, true, true },
        { "from the pressed column", true, 500, 500, true, false },
        { "quick play off", false, 700, 701, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerView f;
        f.component->AllowQuickPlay = c.allowQuickPlay;
        // A marker just off its column, so that its position differs from any column's value.
        f.Marker(1)->Position = f.ValueAt(f.ColumnOf(700)) + 0.3;
        const int column = c.column == 701 ? f.ColumnOf(700) + 1 : f.ColumnOf(500);
        f.Move(column);
        f.Take();
        f.Press(Qt::MiddleButton, column);
        f.Release(Qt::MiddleButton, column);
        const Log log = f.Take();
        // The middle button is reported as button 2, after left 0 and right 1.
        EXPECT_EQ(log.front(), ViewFixture::Text("down", 2, column, f.MiddleRow()));
        EXPECT_EQ(log.at(1), "click");
        EXPECT_EQ(std::count(log.begin(), log.end(), "play"), c.plays ? 1 : 0);
        if (c.plays) {
            // plays records the start value handed to the host: the marker's own position when the
            // press is on the marker, otherwise the pressed column's value.
            EXPECT_DOUBLE_EQ(f.plays.at(0), c.fromMarker ? f.Marker(1)->Position.Load() : f.ValueAt(column));
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), ViewFixture::Text("up", 2, column, f.MiddleRow())), 0)
            << "the middle button's release is not reported";
    }
}

TEST(MouseMarkers, DoubleClickReportsItemAndMarker)
{
    MarkerView f;
    struct Seen {
        int x;
        TSondrelItem* item;
        TSondrelMarker* marker;
    };
    std::vector<Seen> seen;
    f.component->OnDblClick = [&](QObject*, int x, int, TSondrelItem* item, TSondrelMarker* marker) { seen.push_back({ x, item, marker }); };
    // The first double click lands on marker 1 and the second on plain data at 500, so the reports
    // should show the marker and then nullptr.
    for (int column : { f.ColumnOf(700), f.ColumnOf(500) }) {
        f.Move(column);
        f.Click(Qt::LeftButton, column);
        const double start = f.item->SelectionStart;
        // The double click is sent at row 10, not the middle row, while the left button is still
        // held from the click before.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(column, 10), f.View()->mapToGlobal(QPointF(column, 10)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.View(), &doubleClick);
        EXPECT_DOUBLE_EQ(f.item->SelectionStart, start) << "the second press edits nothing";
        f.Release(Qt::LeftButton, column);
    }
    // There must be one report per double click, in the order they were made.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].item, f.item);
    EXPECT_EQ(seen[0].marker, f.Marker(1));
    EXPECT_EQ(seen[1].item, f.item);
    EXPECT_EQ(seen[1].marker, nullptr);
}

TEST(MouseMarkers, MarkersDeletedByTheHostLeaveNoActiveMarker)
{
    MarkerView f;
    f.Move(f.ColumnOf(700));
    ASSERT_EQ(f.component->ActiveMarker(), 1);
    // The host empties the list while hover still holds index 1 as the active marker.
    f.item->Markers->Clear();
    f.Click(Qt::LeftButton, f.ColumnOf(400));
    // The click must select normally instead of reaching for the vanished marker.
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, f.ValueAt(f.ColumnOf(400))) << "an index that names no marker is no marker";
}

} // namespace

// Select all, from the beginning and to the end, on the component and on a graph item.
#include <gtest/gtest.h>

#include "interaction/CommandFixture.h"

namespace {

// Holds both edges of a selection, so the defaulted equality compares them in one check.
struct Edges {
    double start, end;
    bool operator==(const Edges&) const = default;
};

// The item has length 1000 with 300 ... 600 selected. Select all gives 0 ... 1000, from beginning
// moves only the start to 0, and to end moves only the end to 1000. The graph item's own 400 ...
// 500 stays, and OnSelection is raised once, for the item with no graph item.
TEST(SelectionCommand, ComponentCommandsSetTheItemsSelection)
{
    // A member function pointer lets one loop run each of the three commands.
    struct { const char* name; void (TSondrel3D::*command)(); Edges expected; } const cases[] = {
        { "all", &TSondrel3D::SelectAll, { 0, 1000 } },
        { "from beginning", &TSondrel3D::SelectFromBeginning, { 0, 600 } },
        { "to end", &TSondrel3D::SelectToEnd, { 300, 1000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        // The item's selection changes whatever the selection mode says.
        f.item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
        f.Select(300, 600);
        TSondrelGraphItem* graph = f.item->GraphItems->Items(0);
        graph->SelectionStart = 400;
        graph->SelectionEnd = 500;
        (f.component->*c.command)();
        EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), c.expected);
        EXPECT_EQ((Edges { graph->SelectionStart, graph->SelectionEnd }), (Edges { 400, 500 }));
        EXPECT_EQ(f.selections, (std::vector<CommandFixture::Selection> { { f.item, nullptr } }));
    }
}

// The command runs on the second graph item (300 ... 400). Unlinked, the first graph item keeps
// 100 ... 200. Linked, it takes only the edge the command moved: from beginning gives it 0 ... 200
// and to end gives 100 ... 1000. The item's own selection is never touched, and OnSelection names
// the second graph item.
TEST(SelectionCommand, GraphItemCommandsAndLinking)
{
    struct { const char* name; void (TSondrelGraphItem::*command)(); bool linked; Edges graph0, graph1; } const cases[] = {
        { "all", &TSondrelGraphItem::SelectAll, false, { 100, 200 }, { 0, 1000 } },
        { "all, linked", &TSondrelGraphItem::SelectAll, true, { 0, 1000 }, { 0, 1000 } },
        { "from beginning", &TSondrelGraphItem::SelectFromBeginning, false, { 100, 200 }, { 0, 400 } },
        { "from beginning, linked", &TSondrelGraphItem::SelectFromBeginning, true, { 0, 200 }, { 0, 400 } },
        { "to end", &TSondrelGraphItem::SelectToEnd, false, { 100, 200 }, { 300, 1000 } },
        { "to end, linked", &TSondrelGraphItem::SelectToEnd, true, { 100, 1000 }, { 300, 1000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        f.item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
        f.item->SelectionMultiLinked = c.linked;
        f.Select(300, 600);
        TSondrelGraphItem* g0 = f.item->GraphItems->Items(0);
        TSondrelGraphItem* g1 = f.item->GraphItems->Items(1);
        g0->SelectionStart = 100;
        g0->SelectionEnd = 200;
        g1->SelectionStart = 300;
        g1->SelectionEnd = 400;
        (g1->*c.command)();
        EXPECT_EQ((Edges { g0->SelectionStart, g0->SelectionEnd }), c.graph0);
        EXPECT_EQ((Edges { g1->SelectionStart, g1->SelectionEnd }), c.graph1);
        EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), (Edges { 300, 600 }));
        EXPECT_EQ(f.selections, (std::vector<CommandFixture::Selection> { { f.item, g1 } }));
    }
}

// With length 0 both commands leave every edge at 0, yet each one still raises OnSelection, which
// gives two events.
TEST(SelectionCommand, ZeroLengthSelectsNothing)
{
    CommandFixture f(TSondrelScrollBarType::sdsbtWindows, 0);
    f.Select(0, 0);
    f.component->SelectAll();
    f.item->GraphItems->Items(0)->SelectToEnd();
    EXPECT_EQ((Edges { f.item->SelectionStart, f.item->SelectionEnd }), (Edges { 0, 0 }));
    EXPECT_DOUBLE_EQ(f.item->GraphItems->Items(0)->SelectionEnd, 0);
    EXPECT_EQ(f.selections.size(), 2u);
}

// A graph item made without an owner sets its selection to 0 ... 0 on select all, and its Zoom
// returns without any effect.
TEST(SelectionCommand, GraphItemOutsideAComponentOnlySetsItsNumbers)
{
    TSondrelGraphItem alone(nullptr);
    TSondrelGraphItem* graph = &alone;
    graph->SelectionStart = 5;
    graph->SelectionEnd = 6;
    graph->SelectAll();
    EXPECT_DOUBLE_EQ(graph->SelectionStart, 0);
    EXPECT_DOUBLE_EQ(graph->SelectionEnd, 0);
    graph->Zoom(); // no item, no view: nothing happens
}

} // namespace

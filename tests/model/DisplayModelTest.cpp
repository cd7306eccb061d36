// Items, graph items and markers: defaults, list operations, amplitude queries.
#include <gtest/gtest.h>

#include <vector>

#include "component/Sondrel3D.h"

namespace {

// Fixture that gives each test a new component. Items is bound to the component's item list when
// the fixture is built, so Component must stay declared before it.
class DisplayModel : public ::testing::Test {
protected:
    TSondrel3D Component;
    TSondrelItems& Items = *Component.Items();
};

// Checks the defaults of a new item and of its axes, legend and caption, then of a graph item and
// a marker added under it.
TEST_F(DisplayModel, NewItemAndGraphItemDefaults)
{
    TSondrelItem* item = Items.Add();
    EXPECT_EQ(item->Length(), 1.0);
    EXPECT_EQ(item->SelectionStart, 0.0);
    EXPECT_EQ(item->SelectionEnd, 1.0);
    EXPECT_EQ(item->Zoom, 1.0);
    EXPECT_EQ(item->ZoomInMultiplier, 1.25);
    EXPECT_EQ(item->ZoomOutMultiplier, 0.75);
    EXPECT_EQ(item->SelectionColor, 0xCCCCCCu);
    EXPECT_EQ(item->SelectionLineColor, 0xCCCCCCu);
    EXPECT_EQ(item->DisplayType, TSondrelType::sdtMono);
    EXPECT_EQ(item->SampleAmplitude, 1.0f);
    EXPECT_EQ(item->Axis->AxisY.GridCount, 10);
    EXPECT_EQ(item->Axis->AxisY.GridColor, 0x303030u);
    EXPECT_EQ(item->Axis->AxisY.Font.Size, 8);
    EXPECT_EQ(item->Axis->AxisY.RangeType, TSondrelItemAxisRangeType::sdiartAutomaticMaximum);
    EXPECT_EQ(item->Axis->AxisX.Position, TSondrelItemAxisXPosition::sdiapxBoth);
    EXPECT_EQ(item->Legend->Font.Size, 12);
    EXPECT_EQ(item->Caption->Font.Size, 14);
    EXPECT_TRUE(item->Axis->CenterLine);

    // A graph item added after the length was set does not follow it until the next write.
    TSondrelGraphItem* graph = item->GraphItems->Add();
    EXPECT_EQ(graph->SelectionEnd, 0.0);
    EXPECT_EQ(graph->Color, 0x00BB00u);
    EXPECT_EQ(graph->D3DVertexType, 3u);
    EXPECT_EQ(graph->DisplayType, TSondrelType::sdtAsParent);
    EXPECT_EQ(graph->GraphDataType, TGraphDataType::sdgdtSample);
    EXPECT_TRUE(graph->Visible);
    EXPECT_EQ(graph->Samples, nullptr);
    EXPECT_EQ(graph->SampleCount, 0u);
    // SetLength(1000) moves both the item's and the graph's selection end to the new length and
    // leaves the selection start at 0.
    item->SetLength(1000);
    EXPECT_EQ(graph->SelectionEnd, 1000.0);
    EXPECT_EQ(item->SelectionEnd, 1000.0);
    EXPECT_EQ(item->SelectionStart, 0.0);

    TSondrelMarker* marker = item->Markers->Add();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Color, 0xC0C0C0u);
    EXPECT_TRUE(marker->Movable);
    EXPECT_TRUE(marker->Deletable);
    // The marker list's Owner leads back to the item, and the graph item reaches the fixture's
    // component through its item.
    EXPECT_EQ(marker->Owner->Owner, item);
    EXPECT_EQ(graph->Item()->Component(), &Component);
}

// Each graph item reads the component's AllowSelect at the moment it is added, so the two adds
// here get opposite values.
TEST_F(DisplayModel, GraphItemTakesAllowSelectOfTheComponentAtCreation)
{
    TSondrelItem* item = Items.Add();
    Component.AllowSelect = false;
    EXPECT_FALSE(item->GraphItems->Add()->AllowSelection);
    Component.AllowSelect = true;
    EXPECT_TRUE(item->GraphItems->Add()->AllowSelection);
}

// ActiveIndex is -1 with no items and becomes 0 on the first add. Later adds and deleting item 0
// leave it at 0, and only Clear sets it back to -1.
TEST_F(DisplayModel, ActiveIndexFollowsFirstAddAndClearOnly)
{
    EXPECT_EQ(Component.ActiveIndex(), -1);
    Items.Add();
    EXPECT_EQ(Component.ActiveIndex(), 0);
    Items.Add();
    Items.Add();
    EXPECT_EQ(Component.ActiveIndex(), 0);
    Items.Delete(0);
    EXPECT_EQ(Component.ActiveIndex(), 0);
    Items.Clear();
    EXPECT_EQ(Component.ActiveIndex(), -1);
    EXPECT_EQ(Items.Count(), 0);
}

TEST_F(DisplayModel, DeletionRenumbersEveryList)
{
    TSondrelItem* first = Items.Add();
    Items.Add()->Name = "b";
    Items.Add()->Name = "c";
    // An item's own Delete removes it from the list, and the items after it move down with their
    // Index fields renumbered to 0 and 1.
    first->Delete();
    ASSERT_EQ(Items.Count(), 2);
    EXPECT_EQ(Items[0]->Name, "b");
    EXPECT_EQ(Items[0]->Index, 0);
    EXPECT_EQ(Items[1]->Index, 1);

    TSondrelItem* item = Items[0];
    for (int i = 0; i < 3; ++i)
        item->GraphItems->Add();
    // Deleting the middle of three graph items makes the former third one report index 1.
    item->GraphItems->Delete(1);
    EXPECT_EQ(item->GraphItems->Items(1)->Index, 1);

    for (int i = 0; i < 3; ++i)
        item->Markers->Add()->Position = i;
    // The markers' Delete returns whether it removed the marker. Markers at positions 0, 1 and 2
    // lose the first, so position 1 moves to the front.
    EXPECT_TRUE(item->Markers->Delete(0));
    ASSERT_EQ(item->Markers->Count(), 2);
    EXPECT_EQ(item->Markers->Items(0)->Position, 1.0);
    EXPECT_EQ(item->Markers->Items(0)->Index, 0);
    EXPECT_EQ(item->Markers->Items(1)->Index, 1);
}

// Each out-of-range get or delete, on any of the three lists, throws ESondrelListIndexError with
// the bad index and the list's count, which is 1 in every list here. Afterwards all counts must be
// unchanged.
TEST_F(DisplayModel, ListIndexErrorsNameIndexAndCountAndChangeNothing)
{
    TSondrelItem* item = Items.Add();
    item->GraphItems->Add();
    item->Markers->Add();
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int64_t index;
    };
    const std::vector<Case> cases = {
        { "items get -1", [&] { Items.Items(-1); }, -1 },
        { "items get count", [&] { Items.Items(1); }, 1 },
        { "items delete", [&] { Items.Delete(5); }, 5 },
        { "graph items get", [&] { item->GraphItems->Items(1); }, 1 },
        { "graph items delete", [&] { item->GraphItems->Delete(-2); }, -2 },
        { "markers get", [&] { item->Markers->Items(3); }, 3 },
        { "markers delete", [&] { item->Markers->Delete(1); }, 1 },
    };
    // ADD_FAILURE runs only if the call returns normally. Any other exception type escapes the
    // loop and fails the test.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ESondrelListIndexError& e) {
            EXPECT_EQ(e.Index, c.index) << c.what;
            EXPECT_EQ(e.Count, 1) << c.what;
            // The message must contain the index as decimal text, such as "-2", together with the
            // phrase "1 item".
            EXPECT_TRUE(e.Message().contains(QString::number(c.index))) << c.what;
            EXPECT_TRUE(e.Message().contains("1 item")) << c.what;
        }
    }
    EXPECT_EQ(Items.Count(), 1);
    EXPECT_EQ(item->GraphItems->Count(), 1);
    EXPECT_EQ(item->Markers->Count(), 1);
}

// The host handler can refuse a change by setting its bool out-parameter to false. A refused Add
// returns nullptr and a refused Delete returns false, and neither changes the list or its indices.
TEST_F(DisplayModel, HostCanRefuseMarkerAdditionAndDeletion)
{
    TSondrelItem* item = Items.Add();
    std::vector<TSondrelMarkerChangeType> seen;
    bool allow = true;
    // The handler also checks that the sender is the component and that the item is the one whose
    // markers change.
    Component.OnMarkerChange = [&](QObject* sender, TSondrelItem* changedItem, TSondrelMarker*, TSondrelMarkerChangeType type, bool& a) {
        EXPECT_EQ(sender, &Component);
        EXPECT_EQ(changedItem, item);
        seen.push_back(type);
        a = allow;
    };
    ASSERT_NE(item->Markers->Add(), nullptr);
    ASSERT_NE(item->Markers->Add(), nullptr);
    allow = false;
    EXPECT_EQ(item->Markers->Add(), nullptr);
    EXPECT_EQ(item->Markers->Count(), 2);
    EXPECT_FALSE(item->Markers->Delete(0));
    EXPECT_EQ(item->Markers->Count(), 2);
    EXPECT_EQ(item->Markers->Items(0)->Index, 0);
    EXPECT_EQ(item->Markers->Items(1)->Index, 1);
    allow = true;
    EXPECT_TRUE(item->Markers->Delete(0));
    EXPECT_EQ(item->Markers->Count(), 1);
    using T = TSondrelMarkerChangeType;
    // Refused requests are reported too: three adds (one refused) and two deletes (one refused).
    EXPECT_EQ(seen, (std::vector<T> { T::sdmctAdd, T::sdmctAdd, T::sdmctAdd, T::sdmctDelete, T::sdmctDelete }));
}

TEST_F(DisplayModel, PositionsConvertBetweenUnits)
{
    TSondrelItem* item = Items.Add();
    TSondrelGraphItem* graph = item->GraphItems->Add();
    // The graph stores position 1.5 as FPosition -900 and returns 1.5 again through Position().
    graph->SetPosition(1.5);
    EXPECT_EQ(graph->FPosition, -900.0);
    EXPECT_EQ(graph->Position(), 1.5);

    item->SetLength(1000);
    Component.SetScrollBarMax(20000);
    // The item's stored position scales by length over scroll-bar maximum: 5000 × 1000 / 20000 =
    // 250, and Position() converts it back to 5000.
    item->SetPosition(5000);
    EXPECT_EQ(item->FPosition, 250.0);
    EXPECT_EQ(item->Position(), 5000.0);
}

// With no graph items, the vertex count is 1, the maximum amplitude is 0, both minimums are
// 3.402823e38, and no graph index is found.
TEST_F(DisplayModel, AmplitudeQueries)
{
    TSondrelItem* item = Items.Add();
    EXPECT_EQ(item->MaximumVertexCount(), 1u);
    EXPECT_EQ(item->MaximumAmplitude(), 0.0);
    EXPECT_EQ(item->MinimumAmplitude(), 3.402823e38);
    EXPECT_EQ(item->MinimumAmplitudeValue(), 3.402823e38);
    EXPECT_EQ(item->MaximumAmplitudeGraph(), -1);
    EXPECT_EQ(item->MinimumAmplitudeGraph(), -1);

    struct Graph {
        float amplitude;
        std::uint32_t vertices;
        std::uint32_t topology;
        double minimumValue;
    };
    // Each entry sets a graph's amplitude, vertex count, topology value and minimum amplitude
    // value, in that order.
    const std::vector<Graph> graphs = { { 0.5f, 900, 4, -2 }, { 2.0f, 400, 3, 1 }, { 2.0f, 100, 3, 0 }, { 0.25f, 0, 3, 5 } };
    for (const Graph& g : graphs) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->SampleAmplitude = g.amplitude;
        graph->VertexCountSamples = g.vertices;
        graph->D3DVertexType = g.topology;
        graph->MinimumAmplitudeValue = g.minimumValue;
    }
    // 900 triangle vertices count as 300 points, then 400 line vertices are larger.
    EXPECT_EQ(item->MaximumVertexCount(), 400u);
    // The maximum of 2.0 comes from graphs 1 and 2, the minimum of 0.25 from graph 3, and the
    // minimum value of -2 from graph 0.
    EXPECT_EQ(item->MaximumAmplitude(), 2.0);
    EXPECT_EQ(item->MinimumAmplitude(), 0.25);
    EXPECT_EQ(item->MinimumAmplitudeValue(), -2.0);
    EXPECT_EQ(item->MaximumAmplitudeGraph(), 1); // the first of the two largest
    EXPECT_EQ(item->MinimumAmplitudeGraph(), 3);

    // Once every amplitude is 0, no graph is reported as the maximum, while the first graph is
    // reported as the minimum.
    for (int i = 0; i < item->GraphItems->Count(); ++i)
        item->GraphItems->Items(i)->SampleAmplitude = 0.0f;
    EXPECT_EQ(item->MaximumAmplitudeGraph(), -1);
    EXPECT_EQ(item->MinimumAmplitudeGraph(), 0);
}

// Raw counts are compared before the division by three. 600 beats 500, so the result is 600 / 3 =
// 200, even though 200 is less than the other graph's 500.
TEST_F(DisplayModel, MaximumVertexCountComparesBeforeDividingTriangleCounts)
{
    TSondrelItem* item = Items.Add();
    TSondrelGraphItem* lines = item->GraphItems->Add();
    lines->VertexCountSamples = 500;
    TSondrelGraphItem* bars = item->GraphItems->Add();
    bars->D3DVertexType = 4;
    bars->VertexCountSamples = 600; // larger than 500, so the result becomes 600 / 3
    EXPECT_EQ(item->MaximumVertexCount(), 200u);
}

// FindItem returns the first exact, case-sensitive match. The two "left" items give 1, while the
// empty string, other casing and a prefix all give -1.
TEST_F(DisplayModel, FindItemIsExactAndCaseSensitive)
{
    EXPECT_EQ(Component.FindItem("a"), -1);
    Items.Add()->Name = "Left";
    Items.Add()->Name = "left";
    Items.Add()->Name = "left";
    EXPECT_EQ(Component.FindItem(""), -1);
    EXPECT_EQ(Component.FindItem("left"), 1);
    EXPECT_EQ(Component.FindItem("Left"), 0);
    EXPECT_EQ(Component.FindItem("LEFT"), -1);
    EXPECT_EQ(Component.FindItem("lef"), -1);
}

} // namespace

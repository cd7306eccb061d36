// The regions of an item: the list and its events, and the search that finds the regions over a
// point or a window (checked against looking at every region).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "component/Sondrel3D.h"
#include "render/RegionBands.h"

namespace {

// Fixture with one item of length 1000. The component's region handler records each event as its
// type and the region's key (0 when no region is passed), then answers with the opposite of
// refuse, so a test can switch refusal on and off between calls.
struct Model : ::testing::Test {
    Model()
    {
        item = component.Items()->Add();
        item->SetLength(1000);
        // The event is logged before the answer is set, so refused changes still appear in events.
        component.OnRegionChange = [this](QObject*, TSondrelItem*, TSondrelRegion* region, TSondrelRegionChangeType type, bool& allow) {
            events.push_back({ type, region ? region->Key() : 0 });
            allow = !refuse;
        };
    }
    // Returns whatever Regions->Add returns; the tests below expect nullptr for a refused addition
    // and for a NaN end.
    TSondrelRegion* Add(double start, double end, const char* name = "")
    {
        TSondrelRegionData data;
        data.Start = start;
        data.End = end;
        data.Name = QString::fromUtf8(name);
        return item->Regions->Add(data);
    }
    TSondrel3D component;
    TSondrelItem* item = nullptr;
    std::vector<std::pair<TSondrelRegionChangeType, std::uint64_t>> events;
    bool refuse = false;
};

TEST_F(Model, ListKeysAndEvents)
{
    TSondrelRegion* a = Add(10, 20, "a");
    TSondrelRegion* b = Add(50, 30, "b"); // ends put in order
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Start(), 30);
    EXPECT_EQ(b->End(), 50);
    // A NaN start is turned down without asking the handler: events still holds only the two
    // additions at the check below.
    EXPECT_EQ(Add(NAN, 3), nullptr);
    EXPECT_EQ(item->Regions->Count(), 2);
    EXPECT_NE(a->Key(), b->Key());
    EXPECT_EQ(item->Regions->Find(b->Key()), b);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].first, TSondrelRegionChangeType::sdrctAdd);
    // While refuse is set, Add, Delete and MoveByUser each report failure and leave the list and
    // the region's span as they were.
    refuse = true;
    EXPECT_EQ(Add(1, 2), nullptr) << "refused";
    EXPECT_EQ(item->Regions->Count(), 2);
    EXPECT_FALSE(item->Regions->Delete(a)) << "refused";
    EXPECT_FALSE(item->Regions->MoveByUser(a, 100, 200));
    EXPECT_EQ(a->Start(), 10) << "a refused move puts it back";
    refuse = false;
    // The key is read before Delete, since a must not be used afterwards.
    const std::uint64_t gone = a->Key();
    EXPECT_TRUE(item->Regions->Delete(a));
    EXPECT_EQ(item->Regions->Find(gone), nullptr);
    // Deleting index 0 moves b down to index 0, so index 1 is now out of range and throws.
    EXPECT_EQ(item->Regions->Items(0), b);
    EXPECT_EQ(b->Index(), 0);
    EXPECT_THROW(item->Regions->Items(1), ESondrelListIndexError);
    // Keys are never reused.
    TSondrelRegion* c = Add(1, 2);
    EXPECT_GT(c->Key(), b->Key());
    // Start 9 and End 4 come in reversed and are stored as 4..9, the same ordering Add applies.
    item->Regions->Change(c, { 9, 4, QStringLiteral("c"), 0xFF, false, 7, {}, {} });
    EXPECT_EQ(c->Start(), 4);
    EXPECT_EQ(c->End(), 9);
    EXPECT_EQ(c->User(), 7);
    events.clear();
    // Bulk Append raises no handler events. The count goes from 2 to 4.
    item->Regions->Append({ { 1, 2, {}, 0, true, 0, {}, {} }, { 3, 4, {}, 0, true, 0, {}, {} } });
    EXPECT_EQ(item->Regions->Count(), 4);
    EXPECT_TRUE(events.empty()) << "an import asks nothing";
    item->Regions->Clear();
    EXPECT_EQ(item->Regions->Count(), 0);
}

TEST_F(Model, SearchFindsWhatAScanFinds)
{
    // The fixed seed makes the 3000 regions and 400 queries the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(0, 1000);
    std::exponential_distribution<double> length(1 / 20.0);
    for (int i = 0; i < 3000; ++i) {
        const double start = position(random);
        // Some points, some long ranges, many short ones.
        const double end = i % 50 == 0 ? start : start + (i % 97 == 0 ? 400 : length(random));
        Add(start, end);
    }
    for (int q = 0; q < 400; ++q) {
        // to equals from when q % 4 == 0, and also when q % 3 == 0 because the length is
        // multiplied by 0. For example, q = 5 uses twice a drawn length.
        double from = position(random), to = from + (q % 4 == 0 ? 0 : length(random) * (q % 3));
        // These overrides run after the line above. With q % 37 last, q = 0 ends up as an empty
        // window.
        if (q % 5 == 1)
            to = from + 300; // a wide window holds much of the list
        if (q % 37 == 0)
            to = from - 1; // an empty window
        std::vector<const TSondrelRegion*> scan;
        for (std::int32_t i = 0; i < item->Regions->Count(); ++i) {
            const TSondrelRegion* r = item->Regions->Items(i);
            // The reference scan uses closed intervals, so touching ends count, and it runs in
            // list order. Overlapping must therefore return the same regions in index order. A
            // reversed window matches nothing.
            if (from <= to && r->Start() <= to && r->End() >= from)
                scan.push_back(r);
        }
        ASSERT_EQ(item->Regions->Overlapping(from, to), scan) << from << " .. " << to;
        const TSondrelRegion* top = item->Regions->TopAt(from, 0);
        std::vector<const TSondrelRegion*> at;
        for (std::int32_t i = 0; i < item->Regions->Count(); ++i)
            if (item->Regions->Items(i)->Start() <= from && item->Regions->Items(i)->End() >= from)
                at.push_back(item->Regions->Items(i));
        // The expected top region at a point is the one with the highest index among those
        // covering it.
        EXPECT_EQ(top, at.empty() ? nullptr : at.back()) << "the last added lies on top";
    }
    // A change is seen by the next search.
    TSondrelRegion* first = item->Regions->Items(0);
    // The new span lies beyond the item's length of 1000 and is still accepted. TopAt finds it
    // there only if the search sees the change.
    item->Regions->Change(first, { 2000, 2001, {}, 0, true, 0, {}, {} });
    EXPECT_EQ(item->Regions->TopAt(2000.5, 0), first);
}

TEST(RegionCover, EachColumnShowsOnlyTheTopRegion)
{
    // Colours name the regions: 1 under 2, 3 narrower than a column, 4 partly outside the view.
    const std::vector<TRegionSpan> spans = {
        { 10, 60, 1, false }, { 40, 80, 2, true }, { 100.2, 100.7, 3, false }, { 180, 400, 4, false },
    };
    // 200 is the view width in columns. Span 1 is cut at 40 where later span 2 starts. Span 3
    // (100.2..100.7) widens to whole column 100..101. Span 4's run keeps Right 400.
    const TRegionCover cover = CoverRegionColumns(spans, 200);
    struct TRun {
        double Left, Right;
        TColor Color;
    };
    const std::vector<TRun> expected = { { 10, 40, 1 }, { 40, 80, 2 }, { 100, 101, 3 }, { 180, 400, 4 } };
    ASSERT_EQ(cover.Runs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cover.Runs[i].Left, expected[i].Left);
        EXPECT_EQ(cover.Runs[i].Right, expected[i].Right);
        EXPECT_EQ(cover.Runs[i].Color, expected[i].Color);
    }
    // The fourth field of span 2 comes through as the run's Hovered flag.
    EXPECT_TRUE(cover.Runs[1].Hovered);
    // Edges where their region is on top: 1's left, 2's both, 4's left (its right is outside).
    std::vector<std::pair<double, TColor>> edges;
    for (const TRegionRun& edge : cover.Edges)
        edges.push_back({ edge.Left, edge.Color });
    // Edges sit at column centres. An edge at 80 gives its last column's centre, 79.5. Span 1 has
    // no right edge because span 2 covers 60.
    EXPECT_EQ(edges, (std::vector<std::pair<double, TColor>> { { 10.5, 1 }, { 40.5, 2 }, { 79.5, 2 }, { 180.5, 4 } }));
    // However many regions lie on each other, each column is covered once.
    std::vector<TRegionSpan> stacked(500, TRegionSpan { 0, 200, 5, false });
    EXPECT_EQ(CoverRegionColumns(stacked, 200).Runs.size(), 1u);
    EXPECT_TRUE(CoverRegionColumns({}, 200).Runs.empty());
}

TEST(RegionNames, PlacedWithoutOverlapAndShortenedToFit)
{
    // Each character is 7 pixels; shortening keeps whole characters and adds "~".
    auto width = [](const QString& text) { return static_cast<std::int32_t>(text.size()) * 7; };
    // Keeps room / 7 - 1 characters plus "~". For example, room 30 gives 4 - 1 = 3 characters, "a
    // n~". Any room under 14 gives an empty string.
    auto elide = [](const QString& text, std::int32_t room) {
        const auto keep = room / 7 - 1;
        return keep <= 0 ? QString() : text.left(keep) + QStringLiteral("~");
    };
    const std::vector<TRegionNameInput> names = {
        { 10, 300, QStringLiteral("wide enough"), 1 },
        { 20, 400, QStringLiteral("second row"), 2 },
        { 30, 500, QStringLiteral("third row"), 3 },
        { 40, 120, QStringLiteral("no row is free at its left"), 4 },
        { 600, 640, QStringLiteral("a name far too long for its band"), 5 },
        { 700, 705, QStringLiteral("tiny"), 6 },
        { 740, 900, QStringLiteral("past the view's right end"), 7 },
        { -50, 60, QStringLiteral("from the left"), 8 },
    };
    // 800 is the view width that the bounds check below uses, and 3 is the number of rows.
    const auto placed = PlaceRegionNames(names, 800, 14, 3, width, elide);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const TRegionNamePlacement& p = placed[i];
        SCOPED_TRACE(p.Text.toStdString());
        // Colour doubles as a 1-based index into names.
        const TRegionNameInput& input = names[p.Color - 1];
        EXPECT_GE(p.Left, std::max(0.0, input.Left));
        EXPECT_LE(p.Left + p.Width, std::min(800.0, input.Right)) << "inside its band and the view";
        EXPECT_TRUE(p.Text == input.Name || p.Text.endsWith(QStringLiteral("~")));
        for (std::size_t j = 0; j < i; ++j) {
            const TRegionNamePlacement& q = placed[j];
            // Two placements are apart when they are on different rows or do not share any
            // horizontal pixels.
            const bool apart = p.Top != q.Top || p.Left >= q.Left + q.Width || q.Left >= p.Left + p.Width;
            EXPECT_TRUE(apart) << "overlaps " << q.Text.toStdString();
        }
    }
    auto find = [&](TColor color) -> const TRegionNamePlacement* {
        for (const auto& p : placed)
            if (p.Color == color)
                return &p;
        return nullptr;
    };
    ASSERT_NE(find(8), nullptr);
    // The band starting at -50 still has its name inside the view, at Left 1.
    EXPECT_EQ(find(8)->Left, 1);
    ASSERT_NE(find(1), nullptr);
    EXPECT_EQ(find(1)->Text, QStringLiteral("wide enough"));
    ASSERT_NE(find(5), nullptr);
    EXPECT_EQ(find(5)->Text, QStringLiteral("a n~")) << "shortened";
    EXPECT_EQ(find(6), nullptr) << "too narrow for any text";
    ASSERT_NE(find(7), nullptr);
    EXPECT_TRUE(find(7)->Text.endsWith(QStringLiteral("~")));
    // Three rows: the fourth name of the crowded start waits for a free place in a row or goes.
    const auto* crowded = find(4);
    // The crowded fourth name may be dropped entirely. If it is placed, it must end by its band's
    // right, 120.
    if (crowded) {
        EXPECT_LE(crowded->Left + crowded->Width, 120);
    }
}

TEST(RegionNames, CrowdedNamesLeftOutUnmeasured)
{
    // A thousand bands over the same columns: the three rows fill up after a few names, the rest
    // have no room and must not cost a text measurement each frame.
    std::int32_t measured = 0;
    // Counts each text measurement.
    auto width = [&](const QString& text) {
        ++measured;
        return static_cast<std::int32_t>(text.size()) * 7;
    };
    auto elide = [](const QString& text, std::int32_t room) { return text.left(std::max(0, room / 7)); };
    std::vector<TRegionNameInput> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back({ 10, 200, QStringLiteral("region %1").arg(i), static_cast<TColor>(i) });
    const auto placed = PlaceRegionNames(names, 800, 14, 3, width, elide);
    ASSERT_FALSE(placed.empty());
    EXPECT_LT(placed.size(), 20u);
    // With fewer than 20 of 1000 names placed and at most two measurements per placed name, names
    // that get no row are never measured.
    EXPECT_LE(measured, static_cast<std::int32_t>(2 * placed.size())) << "a name and its shortened text at most";
}

} // namespace

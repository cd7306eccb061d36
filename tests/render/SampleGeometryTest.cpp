// The sample geometry builders through the component, with an offscreen
// renderer: upload under the item's render lock, flushing, the reports of a
// refused buffer and the memory errors.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "component/Sondrel3D.h"
#include "render/PeakGeometry.h"
#include "render/PreparedSonogramGeometry.h"
#include "render/SD3DRenderer.h"

namespace {

// Selects which of the three component builders Build calls.
enum class Builder { Lines, Triangles, Sonogram };

// Each test gets a fresh component with a one-sample 64 × 64 offscreen renderer, one item and one
// graph item in that item. Both are addressed as index 0 by the builders.
struct BuilderFixture : testing::Test {
    TSondrel3D Component;
    TSondrelItem* Item = nullptr;
    TSondrelGraphItem* Graph = nullptr;
    // Collects every message passed to the error reporter, so tests can check what was reported
    // and what was kept quiet.
    QStringList Reports;

    void SetUp() override
    {
        // The reporter captures this fixture, which is why TearDown clears it before the fixture
        // goes away.
        SetErrorReporter([this](const QString& message) { Reports << message; });
        // Window 0 gives an offscreen renderer.
        Component.AttachRenderer(std::make_shared<TDXRenderer>(0, 64, 64, 1));
        Item = Component.Items()->Add();
        Graph = Item->GraphItems->Add();
    }
    void TearDown() override { SetErrorReporter(nullptr); }

    // The values cycle through -3 to 3 (i mod 7 minus 3), so the largest magnitude is 3, the
    // SampleAmplitude the tests expect.
    void FillValues(std::uint32_t count)
    {
        Graph->GraphDataType = TGraphDataType::sdgdtSample;
        Graph->SetSamplesLength(count);
        auto* values = static_cast<float*>(Graph->Samples);
        for (std::uint32_t i = 0; i < count; ++i)
            values[i] = static_cast<float>(i % 7) - 3.0f;
    }

    void FillSonogram(std::uint32_t columns, std::uint32_t rows)
    {
        Graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        // The row count is set before SetSamplesLength, and the loop below writes columns × rows
        // cells. This relies on the allocation taking the row count into account.
        Graph->SonogramRowCount = rows;
        Graph->SetSamplesLength(columns);
        auto* cells = static_cast<std::uint32_t*>(Graph->Samples);
        // Each cell gets an opaque top byte and its index in the low bits, so every cell differs.
        for (std::uint32_t i = 0; i < columns * rows; ++i)
            cells[i] = 0xFF000000u | i;
    }

    //! Runs a builder; the vertex count it returns (lines: 1 for True, 0 for False).
    std::int32_t Build(Builder builder)
    {
        // The line builder returns a bool, mapped here to 1 or 0; the other two return vertex
        // counts. The -1 is reached only for a value outside the enum.
        switch (builder) {
        case Builder::Lines: return Component.InitSamplesGeometryLines(0, 0) ? 1 : 0;
        case Builder::Triangles: return Component.InitSamplesGeometryTriangles(0, 0);
        case Builder::Sonogram: return Component.InitSamplesGeometrySonogramTriangles(0, 0);
        }
        return -1;
    }
};

} // namespace

TEST_F(BuilderFixture, UploadsTheVerticesAndStatistics)
{
    FillValues(100);
    EXPECT_TRUE(Component.InitSamplesGeometryLines(0, 0));
    // 100 samples give 100 line vertices; at 28 bytes each the buffer is 2,800 bytes.
    EXPECT_EQ(Graph->VertexCountSamples, 100u);
    ASSERT_NE(Graph->VertexBufferSamples, nullptr);
    EXPECT_EQ(Graph->VertexBufferSamples->ByteWidth(), 100u * 28u);
    EXPECT_EQ(Graph->SampleAmplitude, 3.0f);
    EXPECT_EQ(Graph->MinimumAmplitudeValue, 0.0);

    const TVertexBufferRef lines = Graph->VertexBufferSamples;
    // The triangle build of the same 100 samples gives 600 vertices, six per sample.
    EXPECT_EQ(Component.InitSamplesGeometryTriangles(0, 0), 600);
    EXPECT_EQ(Graph->VertexCountSamples, 600u);
    EXPECT_NE(Graph->VertexBufferSamples, lines) << "each build replaces the buffer";

    // This is a 10-column, 3-row sonogram built under a vertex budget of 14; the test expects 54
    // vertices.
    FillSonogram(10, 3);
    Component.MaximumVertexCount = 14;
    EXPECT_EQ(Component.InitSamplesGeometrySonogramTriangles(0, 0), 54);
    EXPECT_EQ(Graph->VertexBufferSamples->ByteWidth(), 54u * 28u);
    EXPECT_EQ(Graph->SampleAmplitude, 3.0f);
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(BuilderFixture, ReplacesTheBufferOnlyUnderTheRenderLock)
{
    FillValues(1000);
    ASSERT_TRUE(Component.InitSamplesGeometryLines(0, 0));
    const TVertexBufferRef before = Graph->VertexBufferSamples;
    // These sentinels show, while the builder runs, which of the two fields it has already
    // written.
    Graph->SampleAmplitude = -1.0f;
    Graph->VertexCountSamples = 12345;

    std::atomic<bool> built = false;
    std::thread builder;
    {
        // Hold the device: a builder that reaches the upload stops there.
        TDXContextScope device(*Component.RendererObject()->Device()->SharedCore());
        builder = std::thread([&] {
            Component.InitSamplesGeometryLines(0, 0);
            built = true;
        });
        // Wait (bounded, only as a guard) until the builder holds the render lock.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool lockedByBuilder = false;
        while (!lockedByBuilder && std::chrono::steady_clock::now() < guard) {
            // Once the amplitude is no longer -1, the builder has passed its statistics step. A
            // failed try_lock then means the builder holds the render lock. A successful one is
            // released at once and the polling goes on.
            if (Graph->SampleAmplitude.Load() != -1.0f) {
                if (Item->RenderCriticalSection.try_lock())
                    Item->RenderCriticalSection.unlock();
                else
                    lockedByBuilder = true;
            }
            std::this_thread::yield();
        }
        // If the builder never took the lock within 30 seconds, the checks below would be
        // meaningless, so the test stops here.
        ASSERT_TRUE(lockedByBuilder) << "the builder never took the item's render lock";
        EXPECT_EQ(Graph->SampleAmplitude, 3.0f) << "statistics are written before the lock";
        EXPECT_EQ(Graph->VertexCountSamples, 12345u) << "count changes only with the buffer";
        EXPECT_FALSE(built);
    }
    // The join comes only after the device scope above is released. Joining inside it would wait
    // on a builder that is waiting for the device.
    builder.join();
    // The count changes to 1,000 together with the new buffer once the upload completes.
    EXPECT_EQ(Graph->VertexCountSamples, 1000u);
    EXPECT_NE(Graph->VertexBufferSamples, before);
    // The lock is free again.
    ASSERT_TRUE(Item->RenderCriticalSection.try_lock());
    Item->RenderCriticalSection.unlock();
}

TEST_F(BuilderFixture, FlushFreesTheSamplesAfterTheLineBuilderOnly)
{
    struct Case {
        Builder builder;
        TSondrelSamplesManagement management;
        std::uint32_t countAfter;
    };
    // Only the line builder under sdsmFlush frees the samples. Keeping them, or building
    // triangles, leaves all 50.
    const Case cases[] = {
        { Builder::Lines, TSondrelSamplesManagement::sdsmFlush, 0 },
        { Builder::Lines, TSondrelSamplesManagement::sdsmKeep, 50 },
        { Builder::Triangles, TSondrelSamplesManagement::sdsmFlush, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.builder));
        // The samples are refilled in each case, because an earlier flush frees them.
        FillValues(50);
        Component.SamplesManagement = c.management;
        EXPECT_GT(Build(c.builder), 0);
        EXPECT_EQ(Graph->SampleCount, c.countAfter);
        // Samples must be null exactly when the count is 0.
        EXPECT_EQ(Graph->Samples == nullptr, c.countAfter == 0);
        EXPECT_NE(Graph->VertexBufferSamples, nullptr) << "the geometry stays";
    }
}

TEST_F(BuilderFixture, ZeroVertexGeometryReportsTheRefusedBuffer)
{
    struct Case {
        Builder builder;
        bool sonogramData;
        std::int32_t result;
        const char* message;
    };
    // The line builder still returns true, counted as 1, after the buffer is refused. The other
    // two builders return 0.
    const Case cases[] = {
        { Builder::Lines, true, 1, "Error: CreateBuffer() InitSamplesGeometryLines." },
        { Builder::Triangles, true, 0, "Error: CreateBuffer() InitSamplesGeometryTriangles." },
        { Builder::Sonogram, false, 0, "Error: CreateBuffer() InitSamplesGeometrySonogramTriangles." },
    };
    for (const bool suppress : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message);
            Reports.clear();
            Component.SuppressErrors = suppress;
            FillValues(30);
            // A buffer is built first, so the test shows it is cleared to null, not left in place,
            // when the new one is refused.
            ASSERT_TRUE(Component.InitSamplesGeometryLines(0, 0)); // a buffer to replace
            // Each case pairs a builder with data it yields no vertices from. The sample builders
            // get sonogram cells; the sonogram builder gets plain samples with rows set.
            if (c.sonogramData)
                FillSonogram(10, 3);
            else
                Graph->SonogramRowCount = 3;
            EXPECT_EQ(Build(c.builder), c.result);
            EXPECT_EQ(Graph->VertexBufferSamples, nullptr);
            EXPECT_EQ(Graph->VertexCountSamples, 0u);
            // Suppression drops the report without changing the outcome: the same result, a null
            // buffer and a zero count.
            EXPECT_EQ(Reports, suppress ? QStringList() : QStringList { QString::fromLatin1(c.message) });
        }
}

TEST_F(BuilderFixture, SonogramWithFewerCellsThanRowsBuildsOneColumnQuietly)
{
    for (const bool suppress : { false, true }) {
        SCOPED_TRACE(suppress);
        Reports.clear();
        Component.SuppressErrors = suppress;
        // This allocates three cells; setting the row count to 8 afterwards leaves fewer cells
        // than one column needs.
        FillSonogram(3, 1); // 3 cells ...
        Graph->SonogramRowCount = 8; // ... of a column of 8
        // The test expects 18 vertices and no report, with or without suppression.
        EXPECT_EQ(Build(Builder::Sonogram), 18);
        EXPECT_EQ(Graph->VertexCountSamples, 18u);
        ASSERT_NE(Graph->VertexBufferSamples, nullptr);
        EXPECT_EQ(Graph->VertexBufferSamples->ByteWidth(), 18u * 28u);
        EXPECT_TRUE(Reports.isEmpty()) << Reports.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(BuilderFixture, NothingIsBuiltWithoutSamplesRowsOrRenderer)
{
    FillValues(20);
    ASSERT_TRUE(Component.InitSamplesGeometryLines(0, 0));
    const TVertexBufferRef kept = Graph->VertexBufferSamples;

    // With no samples, every builder returns 0.
    Graph->SetSamplesLength(0);
    for (const Builder builder : { Builder::Lines, Builder::Triangles, Builder::Sonogram })
        EXPECT_EQ(Build(builder), 0);

    FillSonogram(4, 2);
    Graph->SonogramRowCount = 0;
    EXPECT_EQ(Build(Builder::Sonogram), 0);

    Graph->SonogramRowCount = 2;
    // With no renderer attached, every builder returns 0 as well.
    Component.AttachRenderer(nullptr);
    for (const Builder builder : { Builder::Lines, Builder::Triangles, Builder::Sonogram })
        EXPECT_EQ(Build(builder), 0);

    // None of these refusals touches the buffer built at the start or reports anything.
    EXPECT_EQ(Graph->VertexBufferSamples, kept);
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(BuilderFixture, MemoryFailuresRaiseTheirMessagesOrKeepTheBuffer)
{
    struct Case {
        Builder builder;
        TGraphDataType type;
        const char* message;
    };
    // 2^32 - 1 samples at step 1: 112 GiB of lines, six times that of bars or cells.
    const Case cases[] = {
        { Builder::Lines, TGraphDataType::sdgdtSample, "Error: Not enough memory to create vertex buffer for samples." },
        { Builder::Triangles, TGraphDataType::sdgdtSample,
          "Error: Not enough memory to create vertex buffer 672.00 GB for samples." },
        { Builder::Sonogram, TGraphDataType::sdgdtSampleSonogram,
          "Error: Not enough continuous memory to create vertex buffer 672.00 GB for samples." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FillValues(16);
        Component.SuppressErrors = false;
        ASSERT_TRUE(Component.InitSamplesGeometryLines(0, 0));
        const TVertexBufferRef kept = Graph->VertexBufferSamples;
        Graph->GraphDataType = c.type;
        Graph->SonogramRowCount = 1;
        Graph->SampleCount = 0xFFFFFFFFu; // refused before a sample is read
        // The maximum budget keeps the vertex count from being cut, so the size check sees the
        // full count.
        Component.MaximumVertexCount = std::numeric_limits<std::int64_t>::max();
        try {
            Build(c.builder);
            ADD_FAILURE() << "no error";
        } catch (const ESondrelOutOfMemory& error) {
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
        }
        // With suppression, the same failure returns 0 and keeps the earlier buffer and its count
        // of 16, instead of clearing them as a refused buffer does.
        Component.SuppressErrors = true;
        EXPECT_EQ(Build(c.builder), 0);
        EXPECT_EQ(Graph->VertexBufferSamples, kept);
        EXPECT_EQ(Graph->VertexCountSamples, 16u);
        // The real count, type and budget are restored, so the next iteration's FillValues and
        // line build run on an actual 16-sample array.
        Graph->SampleCount = 16;
        Graph->GraphDataType = TGraphDataType::sdgdtSample;
        Component.MaximumVertexCount = 500000;
    }
    EXPECT_TRUE(Reports.isEmpty()) << "memory errors are raised, not reported";
}

TEST_F(BuilderFixture, ZeroBudgetAndBadIndicesRaise)
{
    FillValues(16);
    // A budget of 0 must raise ESondrelArithmeticError from each builder.
    Component.MaximumVertexCount = 0;
    for (const Builder builder : { Builder::Lines, Builder::Triangles })
        EXPECT_THROW(Build(builder), ESondrelArithmeticError);
    FillSonogram(4, 4);
    EXPECT_THROW(Build(Builder::Sonogram), ESondrelArithmeticError);
    // No buffer was built on these failing paths, and the fixture started with none.
    EXPECT_EQ(Graph->VertexBufferSamples, nullptr);

    Component.MaximumVertexCount = 500000;
    // Each call passes an index of 1 in one position, one past the single item or graph item the
    // fixture adds, and must raise ESondrelListIndexError.
    EXPECT_THROW(Component.InitSamplesGeometryLines(0, 1), ESondrelListIndexError);
    EXPECT_THROW(Component.InitSamplesGeometryTriangles(1, 0), ESondrelListIndexError);
}

namespace {

//! Cells of every colour component, from a fixed seed.
void FillRandomSonogram(TSondrelGraphItem& graph, std::uint32_t columns, std::uint32_t seed)
{
    // 256 rows, with random full 32-bit cells, so every colour channel varies.
    graph.GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph.SonogramRowCount = 256;
    graph.SetSamplesLength(columns);
    auto* cells = static_cast<std::uint32_t*>(graph.Samples);
    std::mt19937 random(seed);
    // The counter is 64-bit, because columns × 256 exceeds 32 bits from 2^24 columns on.
    for (std::uint64_t i = 0; i < std::uint64_t { columns } * 256; ++i)
        cells[i] = static_cast<std::uint32_t>(random());
}

} // namespace

TEST_F(BuilderFixture, PreparedSonogramVerticesEqualThePlainBuild)
{
    // Steps of 1 (every column), fractional steps, and budgets that end the loop on the array's size.
    const struct {
        std::uint32_t columns;
        std::int64_t budget;
    } cases[] = { { 1, 500000 }, { 3, 500000 }, { 1000, 100000 }, { 977, 7777 }, { 5000, 3000000 }, { 4096, 1536 * 2 } };
    // One generator, seeded with 7, lays out the blocks. The cells are seeded with the case's
    // column count, so every case can be reproduced alone.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, budget " << c.budget);
        Component.MaximumVertexCount = c.budget;
        FillRandomSonogram(*Graph, c.columns, c.columns);
        // For must return prepared geometry for the current settings and cells; the next test
        // shows cases where it returns null.
        const auto prepared = TPreparedSonogramGeometry::For(Component, *Item, *Graph);
        ASSERT_NE(prepared, nullptr);
        // Blocks of columns in any order, some never announced (Complete makes those).
        std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
        // The columns are split into blocks of 1 to 150. About one block in four is never
        // announced and is left to Complete.
        for (std::uint64_t first = 0; first < c.columns;) {
            const std::uint64_t count = std::min<std::uint64_t>(c.columns - first, 1 + random() % 150);
            if (random() % 4 != 0)
                blocks.emplace_back(first, count);
            first += count;
        }
        // The shuffle makes ColumnsReady calls arrive in any order.
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (const auto& [first, count] : blocks)
            prepared->ColumnsReady(first, count);
        prepared->Complete();

        const TSampleGeometry plain = BuildSampleGeometry(TSampleGeometryKind::Sonogram, SampleGeometryInputOf(Component, *Item, *Graph));
        ASSERT_EQ(prepared->VertexCount(), plain.Vertices.size());
        // The vertices must be identical byte for byte, not just equal in count.
        EXPECT_EQ(std::memcmp(prepared->Vertices(), plain.Vertices.data(), plain.Vertices.size() * sizeof(TDXVertex)), 0);
    }
}

TEST_F(BuilderFixture, PreparedSonogramGeometryServesOnlyTheBuildItWasMadeFor)
{
    FillRandomSonogram(*Graph, 1200, 1);
    Component.MaximumVertexCount = 100000;
    // The plain build's count is the baseline that a matching prepared geometry must reproduce.
    const std::int32_t plainCount = Build(Builder::Sonogram);
    ASSERT_GT(plainCount, 0);

    // Made for this build: taken, with the plain build's count and statistics.
    auto prepared = TPreparedSonogramGeometry::For(Component, *Item, *Graph);
    ASSERT_NE(prepared, nullptr);
    prepared->Complete();
    // The prepared geometry is handed to the graph, where the next sonogram build takes it instead
    // of building its own.
    Graph->PreparedGeometry = prepared;
    EXPECT_EQ(Build(Builder::Sonogram), plainCount);
    EXPECT_EQ(Graph->PreparedGeometry, nullptr) << "taken once";
    EXPECT_EQ(Graph->SampleAmplitude, 256.0f);

    // Settings or cells changed since: dropped, and the plain build runs for what stands now.
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        { "budget", [&] { Component.MaximumVertexCount = 50000; } },
        { "cells resized", [&] { Graph->SetSamplesLength(600); } },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        prepared = TPreparedSonogramGeometry::For(Component, *Item, *Graph);
        ASSERT_NE(prepared, nullptr);
        prepared->Complete();
        Graph->PreparedGeometry = prepared;
        // The change is applied after preparing, so the prepared geometry no longer matches the
        // current settings or cells.
        c.apply();
        // The expected count is computed from the state after the change, that is, from the plain
        // build that must run instead.
        const std::uint64_t expected = CountSampleGeometryVertices(TSampleGeometryKind::Sonogram, SampleGeometryInputOf(Component, *Item, *Graph));
        EXPECT_EQ(Build(Builder::Sonogram), static_cast<std::int32_t>(expected));
        EXPECT_EQ(Graph->PreparedGeometry, nullptr);
    }

    // Made for the other drawing mode: dropped, and the peaks build summarises the cells itself.
    prepared = TPreparedSonogramGeometry::For(Component, *Item, *Graph);
    ASSERT_NE(prepared, nullptr);
    prepared->Complete();
    Graph->PreparedGeometry = prepared;
    // In peaks mode the sonogram build must drop the prepared geometry and build a summary from
    // the cells itself.
    Component.DetailMode = TSondrelDetailMode::sddmPeaks;
    EXPECT_GT(Build(Builder::Sonogram), 0);
    EXPECT_EQ(Graph->PreparedGeometry, nullptr);
    ASSERT_NE(Graph->PeakState, nullptr);
    // 600 columns come from the last resize in the loop above.
    EXPECT_EQ(Graph->PeakState->Sonogram.ColumnCount(), 600u);

    // Nothing is prepared where the plain build has to run anyway.
    Component.DetailMode = TSondrelDetailMode::sddmDecimated;
    // With a budget of 0 the plain build runs anyway and raises an error, so nothing is prepared.
    Component.MaximumVertexCount = 0;
    EXPECT_EQ(TPreparedSonogramGeometry::For(Component, *Item, *Graph), nullptr);
    Component.MaximumVertexCount = 100000;
    // For this 10 × 3 sonogram the test expects no preparation either.
    FillSonogram(10, 3);
    EXPECT_EQ(TPreparedSonogramGeometry::For(Component, *Item, *Graph), nullptr);
}

TEST_F(BuilderFixture, PreparedSonogramSummaryEqualsThePlainSummary)
{
    Component.DetailMode = TSondrelDetailMode::sddmPeaks;
    std::mt19937 random(11);
    for (const std::uint32_t columns : { 1u, 15u, 16u, 17u, 1000u, 4099u }) {
        SCOPED_TRACE(testing::Message() << columns << " columns");
        FillRandomSonogram(*Graph, columns, columns + 1);
        const auto prepared = TPreparedSonogramGeometry::For(Component, *Item, *Graph);
        ASSERT_NE(prepared, nullptr);
        EXPECT_EQ(prepared->Mode(), TSondrelDetailMode::sddmPeaks);
        // Runs starting on multiples of the alignment, in any order, some left to Complete.
        const std::uint64_t alignment = TPreparedSonogramGeometry::ColumnAlignment;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        for (std::uint64_t first = 0; first < columns;) {
            const std::uint64_t count = std::min<std::uint64_t>(columns - first, alignment * (1 + random() % 9));
            if (random() % 4 != 0)
                runs.emplace_back(first, count);
            first += count;
        }
        std::shuffle(runs.begin(), runs.end(), random);
        for (const auto& [first, count] : runs)
            prepared->ColumnsReady(first, count);
        prepared->Complete();
        const TSonogramSummary summary = prepared->TakeSummary();
        // The reference summary is built directly from the same cells.
        const TSonogramSummary plain(static_cast<const std::uint32_t*>(Graph->Samples), columns, 256);
        ASSERT_EQ(summary.ColumnCount(), plain.ColumnCount());
        EXPECT_EQ(summary.MemoryBytes(), plain.MemoryBytes());
        std::vector<std::uint32_t> reduced(256), expected(256);
        for (int i = 0; i < 40; ++i) {
            // The first range covers every column. The others are random, with last allowed to
            // equal the column count, and are swapped into order when needed.
            std::uint64_t first = random() % columns, last = random() % (columns + 1);
            if (i == 0)
                first = 0, last = columns;
            if (first > last)
                std::swap(first, last);
            // Without the cells, only whole blocks of the pyramid are read.
            summary.Reduce(first, last, nullptr, reduced.data());
            plain.Reduce(first, last, nullptr, expected.data());
            ASSERT_EQ(reduced, expected) << "columns " << first << " to " << last;
        }
    }
}

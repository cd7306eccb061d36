// The sample geometry builders through the component, with an offscreen
// renderer: upload under the item's render lock, flushing, the reports of a
// refused buffer and the memory errors.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "component/Sondrel3D.h"
#include "render/SD3DRenderer.h"

namespace {

enum class Builder { Lines, Triangles, Sonogram };

struct BuilderFixture : testing::Test {
    TSondrel3D Component;
    TSondrelItem* Item = nullptr;
    TSondrelGraphItem* Graph = nullptr;
    QStringList Reports;

    void SetUp() override
    {
        SetErrorReporter([this](const QString& message) { Reports << message; });
        Component.AttachRenderer(std::make_shared<TDXRenderer>(0, 64, 64, 1));
        Item = Component.Items()->Add();
        Graph = Item->GraphItems->Add();
    }
    void TearDown() override { SetErrorReporter(nullptr); }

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
        Graph->SonogramRowCount = rows;
        Graph->SetSamplesLength(columns);
        auto* cells = static_cast<std::uint32_t*>(Graph->Samples);
        for (std::uint32_t i = 0; i < columns * rows; ++i)
            cells[i] = 0xFF000000u | i;
    }

    //! Runs a builder; the vertex count it returns (lines: 1 for True, 0 for False).
    std::int32_t Build(Builder builder)
    {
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
    EXPECT_EQ(Graph->VertexCountSamples, 100u);
    ASSERT_NE(Graph->VertexBufferSamples, nullptr);
    EXPECT_EQ(Graph->VertexBufferSamples->ByteWidth(), 100u * 28u);
    EXPECT_EQ(Graph->SampleAmplitude, 3.0f);
    EXPECT_EQ(Graph->MinimumAmplitudeValue, 0.0);

    const TVertexBufferRef lines = Graph->VertexBufferSamples;
    EXPECT_EQ(Component.InitSamplesGeometryTriangles(0, 0), 600);
    EXPECT_EQ(Graph->VertexCountSamples, 600u);
    EXPECT_NE(Graph->VertexBufferSamples, lines) << "each build replaces the buffer";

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
            if (Graph->SampleAmplitude.Load() != -1.0f) {
                if (Item->RenderCriticalSection.try_lock())
                    Item->RenderCriticalSection.unlock();
                else
                    lockedByBuilder = true;
            }
            std::this_thread::yield();
        }
        ASSERT_TRUE(lockedByBuilder) << "the builder never took the item's render lock";
        EXPECT_EQ(Graph->SampleAmplitude, 3.0f) << "statistics are written before the lock";
        EXPECT_EQ(Graph->VertexCountSamples, 12345u) << "count changes only with the buffer";
        EXPECT_FALSE(built);
    }
    builder.join();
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
    const Case cases[] = {
        { Builder::Lines, TSondrelSamplesManagement::sdsmFlush, 0 },
        { Builder::Lines, TSondrelSamplesManagement::sdsmKeep, 50 },
        { Builder::Triangles, TSondrelSamplesManagement::sdsmFlush, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.builder));
        FillValues(50);
        Component.SamplesManagement = c.management;
        EXPECT_GT(Build(c.builder), 0);
        EXPECT_EQ(Graph->SampleCount, c.countAfter);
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
            ASSERT_TRUE(Component.InitSamplesGeometryLines(0, 0)); // a buffer to replace
            if (c.sonogramData)
                FillSonogram(10, 3);
            else
                Graph->SonogramRowCount = 3;
            EXPECT_EQ(Build(c.builder), c.result);
            EXPECT_EQ(Graph->VertexBufferSamples, nullptr);
            EXPECT_EQ(Graph->VertexCountSamples, 0u);
            EXPECT_EQ(Reports, suppress ? QStringList() : QStringList { QString::fromLatin1(c.message) });
        }
}

TEST_F(BuilderFixture, SonogramWithFewerCellsThanRowsBuildsOneColumnQuietly)
{
    for (const bool suppress : { false, true }) {
        SCOPED_TRACE(suppress);
        Reports.clear();
        Component.SuppressErrors = suppress;
        FillSonogram(3, 1); // 3 cells ...
        Graph->SonogramRowCount = 8; // ... of a column of 8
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

    Graph->SetSamplesLength(0);
    for (const Builder builder : { Builder::Lines, Builder::Triangles, Builder::Sonogram })
        EXPECT_EQ(Build(builder), 0);

    FillSonogram(4, 2);
    Graph->SonogramRowCount = 0;
    EXPECT_EQ(Build(Builder::Sonogram), 0);

    Graph->SonogramRowCount = 2;
    Component.AttachRenderer(nullptr);
    for (const Builder builder : { Builder::Lines, Builder::Triangles, Builder::Sonogram })
        EXPECT_EQ(Build(builder), 0);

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
        Component.MaximumVertexCount = std::numeric_limits<std::int64_t>::max();
        try {
            Build(c.builder);
            ADD_FAILURE() << "no error";
        } catch (const ESondrelOutOfMemory& error) {
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
        }
        Component.SuppressErrors = true;
        EXPECT_EQ(Build(c.builder), 0);
        EXPECT_EQ(Graph->VertexBufferSamples, kept);
        EXPECT_EQ(Graph->VertexCountSamples, 16u);
        Graph->SampleCount = 16;
        Graph->GraphDataType = TGraphDataType::sdgdtSample;
        Component.MaximumVertexCount = 500000;
    }
    EXPECT_TRUE(Reports.isEmpty()) << "memory errors are raised, not reported";
}

TEST_F(BuilderFixture, ZeroBudgetAndBadIndicesRaise)
{
    FillValues(16);
    Component.MaximumVertexCount = 0;
    for (const Builder builder : { Builder::Lines, Builder::Triangles })
        EXPECT_THROW(Build(builder), ESondrelArithmeticError);
    FillSonogram(4, 4);
    EXPECT_THROW(Build(Builder::Sonogram), ESondrelArithmeticError);
    EXPECT_EQ(Graph->VertexBufferSamples, nullptr);

    Component.MaximumVertexCount = 500000;
    EXPECT_THROW(Component.InitSamplesGeometryLines(0, 1), ESondrelListIndexError);
    EXPECT_THROW(Component.InitSamplesGeometryTriangles(1, 0), ESondrelListIndexError);
}

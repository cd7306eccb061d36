// Columns of samples and the per-frame vertices of the peaks mode, without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/PeakVertices.h"
#include "render/SampleVertices.h"

namespace {

// Fills the four fields the tests use: a sample s sits at model x = s * ModelPerSample, and a
// model x at pixel PixelOffset + PixelPerModel * x, as the checks below compute it.
TColumnMapping Mapping(double modelPerSample, double offset, double perModel, int width)
{
    TColumnMapping mapping;
    mapping.ModelPerSample = modelPerSample;
    mapping.PixelOffset = offset;
    mapping.PixelPerModel = perModel;
    mapping.ViewWidth = width;
    return mapping;
}

} // namespace

// FirstSampleOfColumn must return the first sample whose column is at or right of the given
// column, so the sample before it must lie strictly left; columns from -2 to width+2 also test
// columns outside the view.
TEST(PeakColumns, FirstSampleOfColumnAgreesWithColumnOfSample)
{
    const TColumnMapping cases[] = {
        Mapping(0.5, 0, 0.01, 700), // many samples a column
        Mapping(0.125, -3'000.25, 0.0731, 700), // window far into the data
        Mapping(0.5, 10.5, 3.7, 700), // fewer samples than columns
        Mapping(1.0 / 3.0, -0.3, 1.0, 50), // one sample a column, fractional
    };
    constexpr std::uint64_t count = 100'000;
    for (const TColumnMapping& m : cases) {
        SCOPED_TRACE(testing::Message() << m.PixelOffset << " " << m.PixelPerModel);
        for (std::int64_t column = -2; column <= m.ViewWidth + 2; ++column) {
            const std::uint64_t s = FirstSampleOfColumn(m, column, count);
            // A result equal to count means no sample reaches that column, so there is no sample
            // to check on the right.
            if (s < count) {
                ASSERT_GE(ColumnOfSample(m, s), column);
            }
            if (s > 0) {
                ASSERT_LT(ColumnOfSample(m, s - 1), column);
            }
        }
    }
}

TEST(PeakVertices, LineSpansCoverEachColumnsExtremes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> values(50'000);
    for (float& v : values)
        v = value(random);
    values[12'345] = 0.95f;
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    struct Case {
        const char* name;
        TColumnMapping mapping;
        bool bars;
    };
    // In the first case 50'000 samples span 25'000 model units, and 700 / 25'000 pixels per unit
    // puts them across exactly 700 pixels; the other two cases leave the start and end outside the
    // view.
    const Case cases[] = {
        { "lines, all in view", Mapping(0.5, 0, 700.0 / 25'000, 700), false },
        { "lines, zoomed and shifted", Mapping(0.5, -3'000, 0.37, 700), false },
        { "bars, zoomed", Mapping(1.0, -1'500, 0.21, 700), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeakVertexInput input;
        input.Mapping = c.mapping;
        input.Summary = &summary;
        input.Samples = &samples;
        input.Bars = c.bars;
        // Every expected y is the sample minus this minimum, so 0.95 is drawn at 0.7.
        input.Minimum = 0.25f;
        const TPeakVertices peaks = BuildPeakVertices(input);
        ASSERT_FALSE(peaks.PlainSamples);
        ASSERT_FALSE(peaks.Vertices.empty());
        // The output is bounded by 2 vertices per view column for lines and 12 for bars.
        EXPECT_LE(peaks.Vertices.size(), static_cast<std::size_t>(c.mapping.ViewWidth) * (c.bars ? 12 : 2));
        // Per column: the vertices' y extent is exactly the samples' (shifted by the minimum; bars from 0).
        std::vector<float> low(c.mapping.ViewWidth, 1e9f), high(c.mapping.ViewWidth, -1e9f);
        for (std::size_t i = 0; i < peaks.Vertices.size(); ++i) {
            const TDXVertex& v = peaks.Vertices[i];
            // Line spans sit at a column's centre; a bar quad's first vertex on its left edge.
            const TDXVertex& placed = c.bars ? peaks.Vertices[i - i % 6] : v;
            const double pixel = c.mapping.PixelOffset + c.mapping.PixelPerModel * placed.x;
            // The 0.01 nudge lets a bar's left edge that is computed a hair below a whole pixel
            // floor into its own column rather than the one before.
            const auto column = static_cast<std::int64_t>(std::floor(pixel + (c.bars ? 0.01 : 0)));
            ASSERT_GE(column, 0);
            ASSERT_LT(column, c.mapping.ViewWidth);
            low[column] = std::min(low[column], v.y);
            high[column] = std::max(high[column], v.y);
        }
        std::vector<float> expectedLow(c.mapping.ViewWidth, 1e9f), expectedHigh(c.mapping.ViewWidth, -1e9f);
        // The expectation scans every sample, keeps only those whose column is in view, and for
        // bars widens each column's extent to reach 0, since bars are drawn from 0.
        for (std::uint64_t s = 0; s < values.size(); ++s) {
            const std::int64_t column = ColumnOfSample(c.mapping, s);
            if (column < 0 || column >= c.mapping.ViewWidth)
                continue;
            const float y = values[s] - 0.25f;
            expectedLow[column] = std::min(expectedLow[column], c.bars ? std::min(y, 0.0f) : y);
            expectedHigh[column] = std::max(expectedHigh[column], c.bars ? std::max(y, 0.0f) : y);
        }
        for (int column = 0; column < c.mapping.ViewWidth; ++column) {
            ASSERT_EQ(low[column], expectedLow[column]) << "column " << column;
            ASSERT_EQ(high[column], expectedHigh[column]) << "column " << column;
        }
    }
}

TEST(PeakVertices, FewerSamplesThanColumnsDrawTheSamplesThemselves)
{
    std::vector<float> values(1'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 7) / 10.0f;
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    TPeakVertexInput input;
    // Sample s lands at pixel -100 + 2.5 * s, so pixels 0..699 hold samples 40..319, which is 280
    // samples; the plain strip adds one more on each side to reach the edges.
    input.Mapping = Mapping(0.5, -100.0, 5.0, 700); // samples 40 to 319 in view
    input.Summary = &summary;
    input.Samples = &samples;
    const TPeakVertices peaks = BuildPeakVertices(input);
    ASSERT_TRUE(peaks.PlainSamples);
    EXPECT_EQ(peaks.Topology, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
    ASSERT_EQ(peaks.Vertices.size(), 282u); // 40..319 and one beyond each side
    for (const TDXVertex& v : peaks.Vertices) {
        // With 0.5 model units a sample, x / 0.5 recovers the sample index, so each vertex is
        // checked against its own sample.
        const auto s = static_cast<std::size_t>(std::lround(v.x / 0.5));
        EXPECT_FLOAT_EQ(v.y, values[s]);
    }
    // The strip starts at sample 39, the one just left of the view.
    EXPECT_FLOAT_EQ(peaks.Vertices.front().x, 39 * 0.5f);
    // Without the samples (flushed), the summary's blocks are drawn instead.
    input.Samples = nullptr;
    const TPeakVertices blocks = BuildPeakVertices(input);
    EXPECT_FALSE(blocks.PlainSamples);
    EXPECT_FALSE(blocks.Vertices.empty());
}

TEST(SonogramTexture, ReducesToTheViewOrKeepsColumnsWhenZoomedIn)
{
    constexpr std::uint32_t rows = 3;
    constexpr std::uint64_t columns = 10'000;
    std::vector<std::uint32_t> cells(columns * rows, 0x00101010);
    cells[4'321 * rows + 1] = 0x00FFFFFF;
    const TSonogramSummary summary(cells.data(), columns, rows);
    struct Case {
        const char* name;
        TColumnMapping mapping;
        bool plain;
        std::uint32_t textureColumns;
    };
    // 10'000 columns at 0.05 pixels each fill 500 pixels, one texture column a pixel; at 4 pixels
    // a column with offset -17'200, columns 4'300..4'399 fill the 400 pixels, and the expected 102
    // is two more than those 100.
    const Case cases[] = {
        { "all columns in 500 pixels", Mapping(1.0, 0, 0.05, 500), false, 500 },
        { "zoomed in past one column a pixel", Mapping(1.0, -4'300 * 4.0, 4.0, 400), true, 102 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSonogramTextureCells texture = ReduceSonogram(c.mapping, summary, cells.data());
        EXPECT_EQ(texture.PlainColumns, c.plain);
        ASSERT_EQ(texture.Columns, c.textureColumns);
        ASSERT_EQ(texture.Cells.size(), static_cast<std::size_t>(texture.Columns) * rows);
        // The loud cell is in exactly one texture column, in its row.
        int loud = 0;
        for (std::uint32_t column = 0; column < texture.Columns; ++column)
            for (std::uint32_t r = 0; r < rows; ++r)
                if (texture.Cells[column * rows + r] == 0x00FFFFFF) {
                    ++loud;
                    EXPECT_EQ(r, 1u);
                    // The centre of texture column `column` in model units; the loud cell's centre
                    // is 4'321.5 columns in, allowed to be off by one pixel when columns are
                    // reduced and by almost nothing when kept plain.
                    const double modelX = texture.ModelLeft
                        + (texture.ModelRight - texture.ModelLeft) * (column + 0.5) / texture.Columns;
                    EXPECT_NEAR(modelX, 4'321.5 * c.mapping.ModelPerSample, c.plain ? 0.01 : 1.0 / c.mapping.PixelPerModel);
                }
        EXPECT_EQ(loud, 1);
        const auto quad = SonogramQuad(texture);
        // One quad as two triangles of three vertices; its top edge sits at y = rows, one unit a
        // row.
        ASSERT_EQ(quad.size(), 6u);
        EXPECT_FLOAT_EQ(quad[1].y, static_cast<float>(rows));
    }
}

// For each kind and budget the counting function must predict exactly the vertices that building
// produces, including a bars budget far below the sample count and a sonogram of 30 cells in 3
// rows, which is 10 columns.
TEST(SampleVertices, CountingMatchesGeneration)
{
    std::vector<float> values(1'000'001, 0.5f);
    std::vector<std::uint32_t> cells(30, 0x00FF00);
    struct Case {
        TSampleGeometryKind kind;
        const void* samples;
        std::uint32_t count;
        std::uint32_t rows;
        std::int64_t budget;
    };
    const Case cases[] = {
        { TSampleGeometryKind::Lines, values.data(), 10, 0, 500'000 },
        { TSampleGeometryKind::Lines, values.data(), 1'000'001, 0, 500'000 },
        { TSampleGeometryKind::Bars, values.data(), 1'000'001, 0, 333'333 },
        { TSampleGeometryKind::Bars, values.data(), 77, 0, 13 },
        { TSampleGeometryKind::Sonogram, cells.data(), 30, 3, 14 },
    };
    for (const Case& c : cases) {
        TSampleGeometryInput input;
        input.Samples = c.samples;
        input.SampleCount = c.count;
        input.SonogramRowCount = c.rows;
        input.MaximumVertexCount = c.budget;
        if (c.kind == TSampleGeometryKind::Sonogram)
            input.GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        EXPECT_EQ(CountSampleGeometryVertices(c.kind, input), BuildSampleGeometry(c.kind, input).Vertices.size())
            << static_cast<int>(c.kind) << " " << c.count;
    }
}

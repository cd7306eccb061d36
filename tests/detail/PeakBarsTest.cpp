// The bars of the peaks mode as entries and wide quads, without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/PeakVertices.h"

namespace {

// Sets only these four fields; any other field of TColumnMapping keeps its default.
TColumnMapping Mapping(double modelPerSample, double offset, double perModel, int width)
{
    TColumnMapping mapping;
    mapping.ModelPerSample = modelPerSample;
    mapping.PixelOffset = offset;
    mapping.PixelPerModel = perModel;
    mapping.ViewWidth = width;
    return mapping;
}

// Pairs a mapping with the name shown by SCOPED_TRACE.
struct BarCase {
    const char* name;
    TColumnMapping mapping;
};

// Filled bars of Samples (summarised by Summary) in Mapping.
TPeakVertexInput BarsInput(const TPeakSummary& summary, const TSampleValues& samples, const TColumnMapping& mapping = {})
{
    // Stores pointers only, so summary and samples must outlive the input; Minimum keeps its
    // default.
    TPeakVertexInput input;
    input.Summary = &summary;
    input.Samples = &samples;
    input.Bars = true;
    input.Mapping = mapping;
    return input;
}

} // namespace

TEST(PeakBars, EntriesHoldEachColumnsBarAndQuadsHoldTheEntries)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> values(40'000);
    for (float& v : values)
        v = value(random);
    // A spike far above the others and a NaN, which both BuildPeakBars and the brute force below
    // must skip.
    values[23'456] = 0.95f;
    values[30'001] = std::numeric_limits<float>::quiet_NaN();
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    // Pixel of sample s is offset + perModel × modelPerSample × s. The first case spreads all
    // 40,000 samples over 700 columns; the third starts the data at pixel 93.7; the fourth ends it
    // at −242.3 + 0.0371 × 0.5 × 40,000 = 499.7.
    const BarCase cases[] = {
        { "all in view", Mapping(1.0, 0, 700.0 / 40'000, 700) },
        { "zoomed and shifted", Mapping(1.0, -3'000.4, 0.31, 700) },
        { "data starting inside the view", Mapping(1.0, 93.7, 0.05, 700) },
        { "data ending inside the view", Mapping(0.5, -242.3, 0.0371, 700) },
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPeakVertexInput input;
        input.Mapping = c.mapping;
        input.Summary = &summary;
        input.Samples = &samples;
        input.Bars = true;
        // Ends are measured from Minimum, so the brute force subtracts the same 0.25.
        input.Minimum = 0.25f;
        const TPeakBars bars = BuildPeakBars(input);
        ASSERT_FALSE(bars.PlainSamples);
        // Ends holds two floats per entry, its lower end and then its upper end.
        ASSERT_EQ(bars.Ends.size() % 2, 0u);
        const std::size_t entries = bars.Ends.size() / 2;
        ASSERT_GT(entries, 0u);

        // Brute force: each column's bar from the samples.
        std::vector<float> lower(entries, 0), upper(entries, 0);
        // Entry e is column firstEntry + e; columns left of the data have no entry, and data
        // starting left of the view starts the entries at column 0.
        const std::int64_t firstEntry = std::max<std::int64_t>(0, ColumnOfSample(c.mapping, 0)); // its column
        std::vector<bool> seen(entries, false);
        for (std::uint64_t s = 0; s < values.size(); ++s) {
            const std::int64_t column = ColumnOfSample(c.mapping, s);
            // Samples left of the first entry, right of the view or NaN add to no bar.
            if (column < firstEntry || column >= c.mapping.ViewWidth || std::isnan(values[s]))
                continue;
            const auto e = static_cast<std::size_t>(column - firstEntry);
            ASSERT_LT(e, entries);
            const float y = values[s] - 0.25f;
            // Both ends start at 0, so every bar reaches the Minimum line: a sample of 0.5 alone
            // gives y 0.25, so lower 0 and upper 0.25.
            lower[e] = std::min(lower[e], y);
            upper[e] = std::max(upper[e], y);
            seen[e] = true;
        }
        // Every entry holds at least one sample, so there are no empty columns between the first
        // entry and the last.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<std::ptrdiff_t>(entries));
        for (std::size_t e = 0; e < entries; ++e) {
            // Compared with ASSERT_EQ rather than a tolerance: the ends must be the very floats
            // the samples give.
            ASSERT_EQ(bars.Ends[2 * e], lower[e]) << "entry " << e;
            ASSERT_EQ(bars.Ends[2 * e + 1], upper[e]) << "entry " << e;
        }

        // Quads: two triangles each, x and the entry coordinate in step, each
        // entry with a bar inside exactly one quad that reaches its ends.
        ASSERT_FALSE(bars.Quads.empty());
        ASSERT_EQ(bars.Quads.size() % 6, 0u);
        std::vector<int> holders(entries, 0);
        auto pixelOf = [&](float x) { return c.mapping.PixelOffset + c.mapping.PixelPerModel * x; };
        for (std::size_t q = 0; q < bars.Quads.size(); q += 6) {
            // The quad's bounding box in model x and y, and the range of its entry coordinate.
            float left = 1e30f, right = -1e30f, bottom = 1e30f, top = -1e30f, u0 = 1e30f, u1 = -1e30f;
            for (std::size_t i = q; i < q + 6; ++i) {
                const TDXVertex& v = bars.Quads[i];
                left = std::min(left, v.x);
                right = std::max(right, v.x);
                bottom = std::min(bottom, v.y);
                top = std::max(top, v.y);
                u0 = std::min(u0, v.color[0]);
                u1 = std::max(u1, v.color[0]);
                // The entry coordinate is linear in x: entry e starts where its column starts.
                ASSERT_NEAR(pixelOf(v.x), firstEntry + v.color[0], 1e-2);
            }
            // Quads start and end on whole entries.
            ASSERT_EQ(u0, std::floor(u0));
            ASSERT_EQ(u1, std::floor(u1));
            // Quads span at most BarQuadPixels columns and, inside, end on their multiples.
            EXPECT_LE(u1 - u0, static_cast<float>(BarQuadPixels));
            // Only the last quad may end off the grid, at the entries' end, which is where the
            // data or the view ends.
            if (u1 < entries) {
                EXPECT_EQ(static_cast<std::int64_t>(firstEntry + u1) % static_cast<std::int64_t>(BarQuadPixels), 0);
            }
            bool holdsABar = false;
            // Entries u0 up to but not including u1 lie in this quad, which must reach both of
            // their ends.
            for (auto e = static_cast<std::size_t>(u0); e < static_cast<std::size_t>(u1); ++e) {
                ++holders[e];
                EXPECT_LE(bottom, lower[e]);
                EXPECT_GE(top, upper[e]);
                holdsABar = holdsABar || lower[e] < upper[e];
            }
            // A quad holding only flat entries (lower equal to upper) would draw nothing.
            EXPECT_TRUE(holdsABar) << "a quad without bars";
        }
        for (std::size_t e = 0; e < entries; ++e)
            if (lower[e] < upper[e]) {
                // A bar with height lies in one quad only, so none is drawn twice; flat entries
                // may lie in none.
                ASSERT_EQ(holders[e], 1) << "entry " << e;
            }
    }
}

TEST(PeakBars, SamplesWiderThanAPixelAreLeftToQuads)
{
    std::vector<float> values(5'000, 0.5f);
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    // At 2.3 pixels per sample, the data runs from −6,000.5 to 5,499.5, so it fills the view with
    // samples wider than a pixel.
    const TPeakVertexInput input = BarsInput(summary, samples, Mapping(1.0, -6'000.5, 2.3, 700));
    const TPeakBars bars = BuildPeakBars(input);
    EXPECT_TRUE(bars.PlainSamples);
    EXPECT_TRUE(bars.Ends.empty());
    EXPECT_TRUE(bars.Quads.empty());
    // BuildPeakVertices makes the same choice for the same input.
    EXPECT_TRUE(BuildPeakVertices(input).PlainSamples);
}

TEST(PeakBars, NothingInViewGivesNoBars)
{
    const std::vector<float> values(1'000, 0.5f);
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    TPeakVertexInput input = BarsInput(summary, samples);
    // The data starts at pixel 900, right of the 700-column view; it ends at −5,000 + 2 × 1,000 =
    // −3,000, left of the view; the view is zero columns wide.
    for (const TColumnMapping& mapping : { Mapping(1.0, 900, 0.5, 700), Mapping(1.0, -5'000, 2.0, 700), Mapping(1.0, 0, 1.0, 0) }) {
        input.Mapping = mapping;
        const TPeakBars bars = BuildPeakBars(input);
        EXPECT_TRUE(bars.Ends.empty());
        EXPECT_TRUE(bars.Quads.empty());
    }
}

// Cutting bars to what later bars leave visible keeps every point the cut
// quads leave out at least the margin inside the later bars of its column,
// and adds nothing outside the whole quads.
TEST(PeakBars, CutsLeaveOutOnlyWhatLaterBarsCoverWithAMarginToSpare)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    auto barsOf = [&random, &value](float reach, double offset) {
        std::vector<float> values(30'000);
        for (float& v : values)
            v = reach * value(random);
        const TSampleValues samples { values.data(), sizeof(float), values.size() };
        const TPeakSummary summary(samples);
        const TPeakVertexInput input = BarsInput(summary, samples, Mapping(1.0, offset, 0.05, 700));
        return BuildPeakBars(input);
    };
    // The later bars start further right than the earlier ones: columns without cover stay whole.
    const TPeakBars later = barsOf(0.6f, 180.3);
    const TPeakBars whole = barsOf(0.9f, 0);
    ASSERT_GT(later.FirstColumn, 100);
    // Low and High per view column, filled from the later bars' ends.
    TBarCover cover(700);
    AddBarCover(cover, later);
    const float margin = 0.01f;
    TPeakBars cut = whole;
    CutCoveredBars(cut, cover, margin);
    // Cutting may split quads, but the vertex count stays under twice the whole count.
    ASSERT_LT(cut.Quads.size(), whole.Quads.size() * 2);

    // Which quads of a list hold point (column, y).
    auto inside = [](const std::vector<TDXVertex>& quads, std::int64_t firstColumn, std::int64_t column, float y) {
        for (std::size_t q = 0; q + 6 <= quads.size(); q += 6) {
            const std::int64_t from = firstColumn + static_cast<std::int64_t>(quads[q].color[0]);
            const std::int64_t to = firstColumn + static_cast<std::int64_t>(quads[q + 4].color[0]);
            if (column >= from && column < to && y >= quads[q + 1].y && y <= quads[q].y)
                return true;
        }
        return false;
    };
    double wholeArea = 0, cutArea = 0;
    for (std::int64_t column = 0; column < 700; ++column)
        for (float y = -0.95f; y <= 0.95f; y += 0.0037f) {
            const bool inWhole = inside(whole.Quads, whole.FirstColumn, column, y);
            const bool inCut = inside(cut.Quads, cut.FirstColumn, column, y);
            wholeArea += inWhole;
            cutArea += inCut;
            // The cut quads never reach a point the whole quads do not.
            EXPECT_FALSE(inCut && !inWhole) << column << ", " << y;
            if (inWhole && !inCut) {
                const auto c = static_cast<std::size_t>(column);
                // A removed point lies at least the margin inside the cover; 0.99 allows for float
                // rounding.
                EXPECT_GE(y, cover.Low[c] + margin * 0.99f) << column << ", " << y;
                EXPECT_LE(y, cover.High[c] - margin * 0.99f) << column << ", " << y;
            }
        }
    // Most of what the later bars reach over is left out.
    EXPECT_LT(cutArea, wholeArea * 0.75);
}

// Bars of plain samples cover, in each column, what every bar touching it
// reaches; a column beside a gap (a NaN sample, the data's end) is not covered.
TEST(PeakBars, PlainBarsCoverWhatEveryBarTouchingAColumnReaches)
{
    std::vector<float> values(1'000);
    // Values cycle 0.2, 0.7 and 1.2, so neighbouring bars differ in height.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.2f + 0.5f * static_cast<float>(i % 3);
    values[510] = std::numeric_limits<float>::quiet_NaN();
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    TPeakVertexInput input = BarsInput(summary, samples);
    // Sample s spans pixels 2.5 s - 1'000.3 .. 2.5 (s + 1) - 1'000.3: 400 to 1000 fill the view.
    input.Mapping = Mapping(1.0, -1'000.3, 2.5, 1'400);
    const TPeakVertices plain = BuildPeakVertices(input);
    ASSERT_TRUE(plain.PlainSamples);
    TBarCover cover(1'400);
    // Fills each column's Low and High from the plain bars under the same mapping.
    AddPlainBarCover(cover, plain, input.Mapping);
    for (std::int64_t c = 0; c < 1'400; ++c) {
        SCOPED_TRACE(c);
        // Column c spans sample coordinates from to to: for c = 0, 400.12 to 400.52, so first and
        // last are both sample 400.
        const double from = (static_cast<double>(c) + 1'000.3) / 2.5, to = (static_cast<double>(c) + 1.0 + 1'000.3) / 2.5;
        const auto first = static_cast<std::int64_t>(std::floor(from)), last = static_cast<std::int64_t>(std::ceil(to)) - 1;
        const auto i = static_cast<std::size_t>(c);
        // All values are positive, so the cover always starts at the baseline.
        EXPECT_EQ(cover.Low[i], 0.0f);
        // The data reaches pixel 1,499.7, beyond the view, so only the NaN makes gaps: sample 510
        // spans pixels 274.7 to 277.2, so columns 274 to 277 have no cover.
        bool gap = first < 0 || last >= 1'000;
        float reach = std::numeric_limits<float>::infinity();
        for (std::int64_t s = std::max<std::int64_t>(first, 0); s <= std::min<std::int64_t>(last, 999); ++s) {
            gap = gap || std::isnan(values[static_cast<std::size_t>(s)]);
            reach = std::min(reach, values[static_cast<std::size_t>(s)]);
        }
        if (gap) {
            EXPECT_EQ(cover.High[i], 0.0f);
        } else {
            // The cover rises no higher than the lowest bar touching the column: a column touching
            // samples of 0.7 and 1.2 gets a High of at most 0.7.
            EXPECT_LE(cover.High[i], reach);
            EXPECT_GT(cover.High[i], 0.0f);
        }
    }
}

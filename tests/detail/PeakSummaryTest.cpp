// Min/max summaries against a brute-force scan of the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/PeakSummary.h"

namespace {

// Scans the half-open stretch first..last one value at a time, stopping at the end of the vector,
// so a stretch that starts at or past the end, or has first equal to last, takes no value and
// keeps the range as it was constructed, which the cases expect to compare as Empty.
TPeakRange BruteRange(const std::vector<float>& values, std::uint64_t first, std::uint64_t last)
{
    TPeakRange range;
    for (std::uint64_t i = first; i < last && i < values.size(); ++i)
        range.Take(values[i]);
    return range;
}

// The seed makes every run draw the same values, and all of them lie in -0.5..0.5, so a spike
// written afterwards at ±0.9 or more is always the strict extreme of its block.
std::vector<float> RandomValues(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// The view keeps values.data() with a stride of one float and the element count, so the vector
// must outlive every summary and range built from it and must not be resized while they are used.
TSampleValues Values(const std::vector<float>& values)
{
    return { values.data(), sizeof(float), values.size() };
}

} // namespace

// With blocks of 32 samples, 10'007 values make 312 whole blocks (9'984 samples) and one partial
// block of 23, so the cases cover whole blocks, the partial tail and stretches that cut through
// blocks.
TEST(PeakSummary, RangesMatchABruteForceScan)
{
    std::vector<float> values = RandomValues(10'007, 7);
    // Sample 5'000 sits inside block 156 (4'992..5'023), sample 31 is the last of block 0 and
    // sample 10'006 is the last sample of the partial block.
    values[5'000] = 0.97f; // single-sample spikes inside blocks and at block edges
    values[31] = -0.99f;
    values[10'006] = 0.9f;
    const TPeakSummary summary(Values(values));
    struct Case {
        std::uint64_t first, last;
    };
    // Single samples, exact block bounds ({ 32, 64 }), stretches that straddle bounds ({ 30, 65
    // }), an empty stretch ({ 3'000, 3'000 }) and one wholly past the end ({ 10'007, 20'000 }),
    // which must come out Empty.
    const Case cases[] = {
        { 0, 1 }, { 0, 32 }, { 0, 33 }, { 31, 32 }, { 30, 65 }, { 32, 64 }, { 4'990, 5'001 }, { 5'000, 5'001 },
        { 5'001, 10'006 }, { 1, 10'007 }, { 0, 10'007 }, { 9'999, 10'007 }, { 10'006, 10'007 }, { 100, 9'000 },
        { 64, 4'096 }, { 17, 18 }, { 3'000, 3'000 }, { 10'007, 20'000 },
    };
    const TSampleValues samples = Values(values);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        const TPeakRange expected = BruteRange(values, c.first, c.last);
        // With the samples given, the partial blocks at each end are scanned exactly, so the
        // result must equal the brute-force scan bit for bit; min and max only pick values, so
        // exact equality is right.
        const TPeakRange actual = summary.Range(c.first, c.last, &samples);
        ASSERT_EQ(actual.Empty, expected.Empty);
        if (!expected.Empty) {
            EXPECT_EQ(actual.Minimum, expected.Minimum);
            EXPECT_EQ(actual.Maximum, expected.Maximum);
        }
    }
    // Random stretches, short and long.
    std::mt19937 random(11);
    for (int i = 0; i < 2'000; ++i) {
        // a lies in 0..size-1 and b in 0..size; on odd rounds b is moved to at most 69 samples
        // past a and clipped to the size, so short stretches inside one or two blocks are drawn as
        // often as long ones, and a equal to b yields an empty stretch.
        std::uint64_t a = random() % values.size(), b = random() % (values.size() + 1);
        if (i % 2)
            b = std::min<std::uint64_t>(values.size(), a + random() % 70);
        if (a > b)
            std::swap(a, b);
        const TPeakRange expected = BruteRange(values, a, b);
        const TPeakRange actual = summary.Range(a, b, &samples);
        ASSERT_EQ(actual.Empty, expected.Empty) << a << ".." << b;
        if (!expected.Empty) {
            ASSERT_EQ(actual.Minimum, expected.Minimum) << a << ".." << b;
            ASSERT_EQ(actual.Maximum, expected.Maximum) << a << ".." << b;
        }
    }
}

// Without the samples, a stretch that only partly covers a block takes that block's whole min and
// max, so the answer can be wider than the exact one but never narrower.
TEST(PeakSummary, WithoutSamplesWholeBlocksCoverTheStretch)
{
    std::vector<float> values = RandomValues(1'000, 3);
    values[40] = 0.95f; // in block 1 (32..63)
    const TPeakSummary summary(Values(values));
    // A stretch touching block 1 only at 60..61 takes the whole block, spike included.
    const TPeakRange widened = summary.Range(60, 61, nullptr);
    EXPECT_EQ(widened.Maximum, 0.95f);
    const TSampleValues samples = Values(values);
    // Given the samples, the one-sample stretch 60..61 is read exactly, so both extremes are that
    // single value and the spike at 40 is left out.
    const TPeakRange exact = summary.Range(60, 61, &samples);
    EXPECT_EQ(exact.Maximum, values[60]);
    EXPECT_EQ(exact.Minimum, values[60]);
}

// Each element is eight bytes with the value first, so the summary has to step by sizeof(Coloured)
// and read only the Value field; reading the colour words as floats would break the expected
// extremes.
TEST(PeakSummary, SkipsNaNAndKeepsStrideOfColouredSamples)
{
    struct Coloured {
        float Value;
        std::uint32_t Color;
    };
    std::vector<Coloured> elements(100, { 0.25f, 0xFFFFFFFF });
    elements[3].Value = std::numeric_limits<float>::quiet_NaN();
    elements[70].Value = -0.75f;
    const TSampleValues values { elements.data(), sizeof(Coloured), elements.size() };
    const TPeakSummary summary(values);
    // The NaN at element 3 is skipped rather than spread, so the whole range is -0.75 from element
    // 70 and 0.25 from all the others.
    const TPeakRange all = summary.Range(0, 100, &values);
    EXPECT_EQ(all.Minimum, -0.75f);
    EXPECT_EQ(all.Maximum, 0.25f);
    // A stretch holding nothing but the NaN takes no value and so must report Empty.
    const TPeakRange nanOnly = summary.Range(3, 4, &values);
    EXPECT_TRUE(nanOnly.Empty);
}

TEST(PeakSummary, TakesAtMostAQuarterOfTheSamplesMemory)
{
    for (std::size_t count : { std::size_t(1'000), std::size_t(4'096), std::size_t(1'000'003) }) {
        const std::vector<float> values(count, 0.5f);
        const TPeakSummary summary(Values(values));
        // Four bytes per float: for 1'000 values the data takes 4'000 bytes, so the summary may
        // use at most 1'000; 1'000'003 also checks a count that ends in a partial block.
        EXPECT_LE(summary.MemoryBytes() * 4, count * sizeof(float)) << count;
    }
}

// The loader summarises interleaved frames many values at a time; what it
// builds must be what taking each value in order builds, bit for bit, also for
// the values whose order matters: NaN (skipped), infinities and the two zeros
// (equal, yet different bits: the first one met stays).
TEST(PeakSummary, InterleavedBuilderEqualsTakingEachValueInOrder)
{
    std::mt19937 random(11);
    const float specials[] = { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e-40f };
    // The first summarised channels of each interleaved frame are summarised (value f * channels +
    // s), so summarised never exceeds channels; the cases include a partial single block (3
    // frames), no frames at all, blocks of one sample and an all-special run.
    const struct {
        std::uint32_t channels, summarised;
        std::uint64_t frames, blockLength;
        int specialsPerMille; //!< 0: plain noise; 1000: nothing but special values
    } cases[] = {
        { 2, 2, 100'000, 32, 0 },   { 2, 2, 100'003, 128, 5 }, { 1, 1, 77'777, 64, 20 }, { 4, 3, 50'001, 32, 1 },
        { 3, 3, 40'000, 32, 5 },    { 6, 2, 30'000, 256, 5 },  { 8, 8, 20'000, 32, 0 },  { 16, 16, 9'000, 32, 3 },
        { 2, 2, 20'000, 32, 1000 }, { 2, 1, 3, 32, 0 },        { 2, 2, 0, 32, 0 },       { 5, 5, 10'000, 1, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames, blocks of " << c.blockLength
                                        << ", " << c.specialsPerMille << " special values in 1000");
        std::vector<float> frames(c.frames * c.channels);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        std::uniform_int_distribution<int> mille(0, 999);
        std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
        // Each value is special with a chance of specialsPerMille in 1000, picked evenly from the
        // six specials, and otherwise uniform noise.
        for (float& v : frames)
            v = mille(random) < c.specialsPerMille ? specials[special(random)] : value(random);
        // Silence in whole blocks, of both zeros: the fast path for plain zeros, the slow one for negative ones.
        for (std::size_t i = 0; i < std::min<std::size_t>(frames.size(), 4096); ++i)
            frames[i] = 0.0f;
        // The negative zeros are written only when there are more than 8'192 values, so they
        // always fill values 4'096..8'191 completely.
        if (frames.size() > 8192)
            std::fill(frames.begin() + 4096, frames.begin() + 8192, -0.0f);

        // The reference summaries: one block builder per summarised channel, each fed its
        // channel's values one at a time in frame order.
        std::vector<TPeakBlockBuilder> oneByOne;
        for (std::uint32_t s = 0; s < c.summarised; ++s)
            oneByOne.emplace_back(c.blockLength, c.frames);
        for (std::uint64_t f = 0; f < c.frames; ++f)
            for (std::uint32_t s = 0; s < c.summarised; ++s)
                oneByOne[s].Add(frames[f * c.channels + s]);

        // Pieces of odd sizes, so that blocks start and end inside them.
        TInterleavedPeakBuilder interleaved(c.channels, c.summarised, c.blockLength, c.frames);
        // Pieces of 1 to 5'000 frames, with the last one cut to the frames left, so piece edges
        // fall at random points relative to block edges.
        std::uniform_int_distribution<std::uint64_t> pieceSize(1, 5000);
        for (std::uint64_t f = 0; f < c.frames;) {
            const std::uint64_t count = std::min(c.frames - f, pieceSize(random));
            interleaved.Add(frames.data() + f * c.channels, count);
            f += count;
        }
        // Finish must give exactly one summary per summarised channel, in channel order, each
        // holding every frame.
        const std::vector<TPeakSummary> built = interleaved.Finish();
        ASSERT_EQ(built.size(), c.summarised);
        for (std::uint32_t s = 0; s < c.summarised; ++s) {
            const TPeakSummary expected = oneByOne[s].Finish();
            EXPECT_EQ(built[s].SampleCount(), c.frames);
            // SameAs compares the built summary with the reference bit for bit, so a first-met
            // zero of the other sign or a NaN that was not skipped shows up here.
            EXPECT_TRUE(built[s].SameAs(expected)) << "channel " << s;
        }
    }
}

// Cells are stored column by column (column * rows + row); every dim cell is a grey below 120 in
// each component, so the one full-white cell is the loudest in its row.
TEST(SonogramSummary, ReducesEachRowToItsLoudestCell)
{
    constexpr std::uint32_t rows = 5;
    constexpr std::uint64_t columns = 1'000;
    std::mt19937 random(5);
    std::vector<std::uint32_t> cells(columns * rows);
    for (auto& cell : cells) {
        const std::uint32_t level = random() % 120; // dim cells
        cell = (level << 16) | (level << 8) | level;
    }
    cells[617 * rows + 2] = 0x00FFFFFF; // one loud cell
    const TSonogramSummary summary(cells.data(), columns, rows);
    // The summary may take at most a quarter of the cells' memory plus a small fixed allowance per
    // row.
    EXPECT_LE(summary.MemoryBytes() * 4, cells.size() * sizeof(std::uint32_t) + 4 * 8 * rows * 2);
    struct Case {
        std::uint64_t first, last;
    };
    const Case cases[] = { { 0, 1000 }, { 600, 620 }, { 617, 618 }, { 618, 1000 }, { 0, 617 }, { 15, 17 }, { 1, 999 } };
    // With cells the reduction must be exact; with nullptr only whole blocks are used, so each row
    // may come out louder than the exact answer but never softer.
    for (const bool withCells : { true, false }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << (withCells ? " exact" : " blocks"));
            std::uint32_t out[rows];
            summary.Reduce(c.first, c.last, withCells ? cells.data() : nullptr, out);
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::uint32_t expected = 0;
                for (std::uint64_t column = c.first; column < c.last; ++column)
                    expected = LouderCell(expected, cells[column * rows + r]);
                if (withCells)
                    EXPECT_EQ(out[r], expected) << "row " << r;
                else // whole blocks: at least as loud as the exact answer
                    EXPECT_GE(CellKey(out[r]), CellKey(expected)) << "row " << r;
            }
        }
    }
}

// Each pair is checked in both orders, so LouderCell must give the same winner whichever argument
// comes first, ties included.
TEST(SonogramSummary, LoudnessOrdersCellsByLightness)
{
    struct Case {
        std::uint32_t a, b, louder;
    };
    const Case cases[] = {
        { 0x00000000, 0x00FFFFFF, 0x00FFFFFF },
        { 0x000DF20D, 0x0071F8E0, 0x0071F8E0 }, // the colours of magnitudes 0.0625 and 0.25
        { 0x00FF0000, 0x00808080, 0x00808080 }, // pure red is lightness 1/2, grey 0x80 slightly more
        { 0xFF101010, 0x00101010, 0xFF101010 }, // ties keep the larger word
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LouderCell(c.a, c.b), c.louder) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(LouderCell(c.b, c.a), c.louder) << std::hex << c.b << " " << c.a;
    }
}

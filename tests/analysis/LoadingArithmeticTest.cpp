// The reading arithmetic of the loaders, as tables: step, capacity, the countdown across blocks,
// sonogram bins and columns, cell colours, progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "LoadingArithmetic.h"
#include "SonogramBatchColourer.h"
#include "RGBHSLUtils.h"

namespace sondrel::library {
namespace {

// One row of the waveform plan table; the rows expect frames to be the whole 4-byte-per-channel
// frames in the bytes, e.g. 8,000,000 / (2 × 4) = 1,000,000, and 10 / 4 = 2.
struct PlanCase {
    std::uint64_t totalBytes;
    std::uint32_t channels;
    std::int64_t budget;
    std::uint64_t frames, step, capacity;
};

TEST(WaveformPlan, StepAndCapacity)
{
    const PlanCase cases[] = {
        {8'000'000, 2, 250'000, 1'000'000, 4, 300'000}, // 4.5 rounds to even
        {400, 1, 500'000, 100, 1, 120},                 // 0.5002 rounds to 1
        {2000, 1, 100, 500, 6, 100},                    // 5.5 rounds to even
        {1600, 1, 100, 400, 4, 120},                    // 4.5 rounds to even
        {40, 1, 4, 10, 3, 4},                           // 3.6 rounds up
        {4000, 1, 0, 1000, 1, 1200},                    // no budget: every frame
        {4000, 1, -5, 1000, 1, 1200},
        {0, 2, 500'000, 0, 1, 0},
        {10, 1, 100, 2, 1, 2},                          // a partial frame is no frame
        {100, 0, 100, 0, 1, 0},                         // no channels: nothing to read
        {24, 3, 1, 2, 2, 1},                            // 2.5 rounds to even, 1 x 1.2 to 1
    };
    // Each row is checked on its own, and every message names the bytes and budget, so a failing
    // row can be found.
    for (const PlanCase& c : cases) {
        const TWaveformPlan plan = PlanWaveform(c.totalBytes, c.channels, c.budget);
        EXPECT_EQ(plan.Frames, c.frames) << c.totalBytes << " bytes";
        EXPECT_EQ(plan.Step, c.step) << c.totalBytes << " bytes, budget " << c.budget;
        EXPECT_EQ(plan.Capacity, c.capacity) << c.totalBytes << " bytes, budget " << c.budget;
    }
}

// One decimator run: a stretch of frames fed in blocks, and the expected count of kept frames
// (taken) and of those that found no room (dropped).
struct DecimatorCase {
    std::uint64_t frames;
    std::uint32_t channels;
    std::uint64_t step, capacity;
    std::uint64_t blockFrames; //!< the stretch arrives in blocks of this size
    std::uint32_t destinations;
    std::uint64_t taken, dropped;
};

// The kept frames are step − 1, 2·step − 1, and so on. With 10 frames at step 3 these are 2, 5 and
// 8, and with capacity 2 frame 8 is dropped. With 9 frames at step 2, frames 1, 3, 5 and 7 are
// kept, and only the first two of three channels have a destination.
TEST(WaveformDecimator, KeepsFramesStepMinusOneApartAcrossBlocksAndNeverWritesPastCapacity)
{
    const DecimatorCase cases[] = {
        {1'000'000, 2, 4, 300'000, 1 << 20, 2, 250'000, 0},
        {1'000'000, 2, 4, 300'000, 4096, 2, 250'000, 0},
        {1'000'000, 2, 4, 300'000, 1001, 2, 250'000, 0}, // blocks that split the runs
        {100, 1, 1, 120, 7, 1, 100, 0},
        {10, 1, 3, 2, 1, 1, 2, 1},                       // frames 2, 5 kept; 8 has no room
        {8, 1, 1, 5, 3, 1, 5, 3},
        {9, 3, 2, 10, 2, 2, 4, 0},                       // three channels into two graph items
        {5, 1, 7, 10, 5, 1, 0, 0},                       // shorter than a step
    };
    for (const DecimatorCase& c : cases) {
        // Frame f of channel k holds f + k / 4; destinations carry a guard after the capacity.
        std::vector<float> source(c.frames * c.channels);
        // Each value names its frame and channel (f + k/4), so a wrong frame or a swapped channel
        // shows up as a wrong number.
        for (std::uint64_t f = 0; f < c.frames; ++f)
            for (std::uint32_t k = 0; k < c.channels; ++k)
                source[f * c.channels + k] = static_cast<float>(f) + k / 4.0f;
        // The guard is negative and the source never is, so any write past the kept samples
        // changes a guard cell.
        const float guard = -7.0f;
        // Eight guard cells follow the capacity, so a write just past the end is caught.
        std::vector<std::vector<float>> memory(c.destinations, std::vector<float>(c.capacity + 8, guard));
        std::vector<float*> destinations;
        for (auto& m : memory)
            destinations.push_back(m.data());

        TWaveformDecimator decimator(c.step, c.capacity);
        // The last block may be shorter; blocks of 1001 or 7 frames make the step's count run
        // across block edges.
        for (std::uint64_t start = 0; start < c.frames; start += c.blockFrames) {
            const std::uint64_t frames = std::min(c.blockFrames, c.frames - start);
            decimator.Consume(source.data() + start * c.channels, frames, c.channels, destinations.data(), c.destinations);
        }
        // The trace covers only the assertions after it; feeding the decimator does not assert.
        SCOPED_TRACE(testing::Message() << c.frames << " frames, step " << c.step << ", blocks of " << c.blockFrames);
        // This is ASSERT, not EXPECT, because the loops below index by the expected count.
        ASSERT_EQ(decimator.Taken(), c.taken);
        EXPECT_EQ(decimator.Dropped(), c.dropped);
        for (std::uint32_t k = 0; k < c.destinations; ++k) {
            for (std::uint64_t i = 0; i < c.taken; ++i)
                ASSERT_EQ(memory[k][i], static_cast<float>((i + 1) * c.step - 1) + k / 4.0f) << "sample " << i << " of channel " << k;
            for (std::uint64_t i = c.taken; i < memory[k].size(); ++i)
                ASSERT_EQ(memory[k][i], guard) << "written past the samples kept, at " << i;
        }
    }
}

// A byte count and channels against the expected bins and columns.
struct SonogramSizeCase {
    std::uint64_t totalBytes;
    std::uint32_t channels;
    std::uint64_t bins, columns;
};

// The rows expect bins = bytes / (8 × channels) and columns = bins / 256 + 1. For example 4096
// bytes in mono give 512 bins and 3 columns, 255 bins give 1 column, and no channels give 0 bins.
TEST(SonogramSize, BinsAndColumns)
{
    const SonogramSizeCase cases[] = {
        {1024 * 4, 1, 512, 3},
        {1000 * 4, 1, 500, 2},
        {1024 * 8, 2, 512, 3},
        {0, 1, 0, 1},
        {255 * 8, 1, 255, 1},
        {256 * 8, 1, 256, 2},
        {100, 0, 0, 1},
    };
    for (const SonogramSizeCase& c : cases) {
        EXPECT_EQ(SonogramBinCount(c.totalBytes, c.channels), c.bins) << c.totalBytes;
        EXPECT_EQ(SonogramColumnCount(c.bins), c.columns) << c.bins;
    }
}

// Packs red into the low byte, green into the next and blue into the third, the layout the
// expected colours are compared in.
std::uint32_t RGB(std::uint32_t red, std::uint32_t green, std::uint32_t blue) { return red + green * 256 + blue * 65536; }

// A cell takes hue t / 1.5, saturation 0.9 and lightness t, with t the fourth root. For example
// 0.0625 gives t = 0.5: hue 1/3 (green), with 0.95 × 255 = 242.25 → 242 and 0.05 × 255 = 12.75 →
// 13. Negative and NaN give black.
TEST(SonogramCellColor, FourthRootThroughHSL)
{
    const struct {
        float v;
        std::uint32_t color;
    } cases[] = {
        {0.0f, RGB(0, 0, 0)},
        {0.0625f, RGB(13, 242, 13)},
        {0.25f, RGB(113, 248, 224)},
        {1.0f, RGB(255, 255, 255)},
        {-1.0f, RGB(0, 0, 0)},
        {std::numeric_limits<float>::quiet_NaN(), RGB(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SonogramCellColor(c.v), c.color) << c.v;
}

// Each component is rounded from 0..255 space; the last row shows that a lightness above 1 is not
// clamped (1.2 × 255 = 306, and 306 − 256 = 50).
TEST(HSLToColor, ComponentsHuesAndWrapping)
{
    const struct {
        double h, s, l;
        std::uint32_t color;
    } cases[] = {
        {0, 0, 0.5, RGB(128, 128, 128)},       // 127.5 rounds to even
        {0, 1, 0.5, RGB(255, 0, 0)},
        {1.0 / 3, 1, 0.5, RGB(0, 255, 0)},
        {2.0 / 3, 1, 0.5, RGB(0, 0, 255)},
        {0, 1, 0.25, RGB(128, 0, 0)},          // 127.5 again
        {1.0 / 6, 1, 0.5, RGB(255, 255, 0)},
        {0, 0, 1.2, RGB(50, 50, 50)},          // 306 keeps its low 8 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(HSLToColor(c.h, c.s, c.l), c.color) << c.h << " " << c.s << " " << c.l;
}

// The column is a ramp 0..1 so that each cell's expected colour differs by position.
TEST(SonogramCellWriter, FillsInOrderAndDropsWhatFindsNoRoom)
{
    std::vector<float> column(256);
    for (int i = 0; i < 256; ++i)
        column[i] = i / 255.0f;
    const std::uint32_t guard = 0xDEADBEEF;
    std::vector<std::uint32_t> cells(300 + 4, guard);
    TSonogramCellWriter writer(cells.data(), 300);
    // The first write fills 256 of the 300 cells. The second fills 44 and drops the other 212,
    // which is why cell i shows the colour of column[i % 256].
    writer.Write(column.data(), 256);
    writer.Write(column.data(), 256);
    EXPECT_EQ(writer.Written(), 300u);
    EXPECT_EQ(writer.Dropped(), 212u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(cells[i], SonogramCellColor(column[i % 256])) << i;
    for (std::size_t i = 300; i < cells.size(); ++i)
        EXPECT_EQ(cells[i], guard);
}

// The writer, SonogramCellColors and the formula must give the same word for every magnitude.
TEST(SonogramCellWriter, ColoursOfWholeColumnsEqualTheColourOfEachMagnitude)
{
    // Columns are coloured many at a time; each cell must equal HSLToColor of its own fourth root,
    // over magnitudes from the smallest to the largest a float holds, and the odd ones.
    std::vector<float> magnitudes;
    // Geometric steps of 0.07% span roughly the whole positive float range; the 4097 steps after
    // them cover 0..1 evenly.
    for (double v = 1e-30; v < 3e38; v *= 1.0007)
        magnitudes.push_back(static_cast<float>(v));
    for (int i = 0; i <= 4096; ++i)
        magnitudes.push_back(static_cast<float>(i) / 4096.0f);
    magnitudes.insert(magnitudes.end(), {0.0f, -0.0f, -1.0f, 1e20f, 1.0000001e20f, std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::denorm_min()});
    std::vector<std::uint32_t> cells(magnitudes.size());
    // A fresh writer of exactly the chunk's size per 256 magnitudes, so nothing is dropped and
    // each chunk lands at its own offset.
    for (std::size_t start = 0; start < magnitudes.size(); start += 256) {
        const std::size_t count = std::min<std::size_t>(256, magnitudes.size() - start);
        TSonogramCellWriter writer(cells.data() + start, count);
        writer.Write(magnitudes.data() + start, count);
    }
    std::vector<std::uint32_t> byFormula(magnitudes.size());
    for (std::size_t start = 0; start < magnitudes.size(); start += 256)
        SonogramCellColors(magnitudes.data() + start, byFormula.data() + start, std::min<std::size_t>(256, magnitudes.size() - start));
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        const double v = magnitudes[i];
        // v > 0 is false for zero, negatives and NaN, so all of these take t = 0, which is black.
        const double t = v > 0 ? std::sqrt(std::sqrt(v)) : 0.0;
        ASSERT_EQ(cells[i], HSLToColor(t / 1.5, 0.9, t)) << "magnitude " << v;
        ASSERT_EQ(byFormula[i], cells[i]) << "magnitude " << v;
    }
}

//! Colours of the floats from bit pattern first up to (not including) end, stride apart, by look-up
//! and by the formula; the first float where they differ, or nothing.
std::optional<float> FirstDifference(std::uint64_t first, std::uint64_t end, std::uint64_t stride)
{
    const TSonogramColorTable& table = TSonogramColorTable::Instance();
    constexpr std::size_t chunk = std::size_t {1} << 16;
    std::vector<float> magnitudes(chunk);
    std::vector<std::uint32_t> looked(chunk), formula(chunk);
    for (std::uint64_t bits = first; bits < end;) {
        std::size_t n = 0;
        // A chunk ends early when the range runs out, and only its n entries are coloured and
        // compared.
        for (; n < chunk && bits < end; ++n, bits += stride)
            magnitudes[n] = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        table.Colors(magnitudes.data(), looked.data(), n);
        SonogramCellColors(magnitudes.data(), formula.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            if (looked[i] != formula[i])
                return magnitudes[i];
    }
    return std::nullopt;
}

// Stride 1 checks every bit pattern the table covers, not a sample of them.
TEST(SonogramColorTable, EveryFloatOfTheTableHasTheFormulasColour)
{
    // Every float the table covers, one by one: the proof that looking up changes no colour.
    const std::optional<float> difference = FirstDifference(TSonogramColorTable::LowestBits, TSonogramColorTable::EndBits, 1);
    EXPECT_FALSE(difference.has_value()) << "magnitude " << difference.value_or(0) << " bits " << std::hex
                                         << std::bit_cast<std::uint32_t>(difference.value_or(0));
    // Most buckets hold their colour (else looking up would save nothing).
    EXPECT_LT(TSonogramColorTable::Instance().FormulaShare(), 0.1);
}

// Floats outside the table must take the formula's colour too, including the patterns at each edge
// of it.
TEST(SonogramColorTable, FloatsAroundTheTableHaveTheFormulasColour)
{
    const struct {
        const char* name;
        std::uint64_t first, end, stride;
    } ranges[] = {
        {"below the table, every 97th", 0, TSonogramColorTable::LowestBits, 97},
        {"just below the table", TSonogramColorTable::LowestBits - 100000, TSonogramColorTable::LowestBits, 1},
        {"just above the table", TSonogramColorTable::EndBits, TSonogramColorTable::EndBits + 100000, 1},
        {"above the table to infinity and the NaNs, every 97th", TSonogramColorTable::EndBits, 0x80000000u, 97},
        {"negative numbers and NaNs, every 997th", 0x80000000u, 0x100000000u, 997},
        {"largest floats, infinity, first NaNs", 0x7F7FFF00u, 0x7F800100u, 1},
        {"negative zero and smallest negatives", 0x80000000u, 0x80000100u, 1},
    };
    for (const auto& range : ranges) {
        const std::optional<float> difference = FirstDifference(range.first, range.end, range.stride);
        EXPECT_FALSE(difference.has_value()) << range.name << ": magnitude " << difference.value_or(0);
    }
}

// Batch counts cycle through 301, 201 and 101, 8140 magnitudes in all. "Room for part" holds 4007
// of them, so the cut falls inside a batch.
TEST(SonogramBatchColourer, BatchesFromReusedBuffersArriveInOrder)
{
    // As the reader hands them over: two buffers taking turns, each refilled as soon as Colour returns.
    const struct {
        const char* name;
        std::uint64_t capacity;
    } cases[] = {{"room for all", 40 * 300}, {"room for part", 40 * 300 / 3 + 7}, {"no room", 0}};
    for (const auto& c : cases) {
        std::vector<float> expectedMagnitudes;
        std::vector<std::uint32_t> cells(c.capacity + 1, 0xDEADBEEF);
        TSonogramCellWriter writer(cells.data(), c.capacity);
        {
            TSonogramBatchColourer colourer(writer);
            std::vector<float> buffers[2] = {std::vector<float>(300), std::vector<float>(300)};
            for (int batch = 0; batch < 40; ++batch) {
                // Each buffer is refilled two batches later. If a batch were coloured from the
                // buffer after Colour returned, its cells would show the newer values.
                std::vector<float>& buffer = buffers[batch % 2];
                const std::size_t count = 300 - static_cast<std::size_t>(batch % 3) * 100 + 1;
                buffer.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    buffer[i] = static_cast<float>(((batch * 7919 + static_cast<int>(i) * 104729) % 10007) / 10007.0);
                expectedMagnitudes.insert(expectedMagnitudes.end(), buffer.begin(), buffer.end());
                colourer.Colour(buffer.data(), buffer.size());
            }
            colourer.Finish();
        }
        // The writer keeps what fits and counts the rest as dropped; with no room, every magnitude
        // is dropped.
        const std::uint64_t written = std::min<std::uint64_t>(c.capacity, expectedMagnitudes.size());
        EXPECT_EQ(writer.Written(), written) << c.name;
        EXPECT_EQ(writer.Dropped(), expectedMagnitudes.size() - written) << c.name;
        for (std::uint64_t i = 0; i < written; ++i)
            ASSERT_EQ(cells[i], SonogramCellColor(expectedMagnitudes[i])) << c.name << ", cell " << i;
        // The cell just past the capacity must keep its guard; with no room this is cell 0.
        EXPECT_EQ(cells[c.capacity], 0xDEADBEEFu) << c.name;
    }
}

TEST(Progress, PercentAndInterval)
{
    // All ones stands for a failed size or position; the percent must then be 0, not a huge or
    // negative number.
    const std::uint64_t failed = ~std::uint64_t {0};
    const struct {
        std::uint64_t part, whole;
        std::int32_t percent;
    } percents[] = {{50, 200, 25}, {1, 3, 33}, {2, 3, 66}, {200, 200, 100}, {0, 0, 0}, {5, 0, 0}, {failed, 10, 0}, {5, failed, 0}};
    for (const auto& c : percents)
        EXPECT_EQ(ProgressPercent(c.part, c.whole), c.percent) << c.part << " of " << c.whole;

    // The rows expect a report only once more than 250 has passed since 1000 or since the last due
    // time: 1251 is due, 1501 is exactly 250 after it and is not, and 1502 is.
    TProgressGate gate(1000);
    const struct {
        std::int64_t now;
        bool due;
    } checks[] = {{1100, false}, {1250, false}, {1251, true}, {1400, false}, {1501, false}, {1502, true}, {5000, true}};
    for (const auto& c : checks)
        EXPECT_EQ(gate.Due(c.now), c.due) << c.now;
}

} // namespace
} // namespace sondrel::library

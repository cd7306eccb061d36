/*
 * Keeps min/max summaries of float samples and loudest-cell summaries of sonogram columns as
 * pyramids of levels, so any stretch is answered from a few entries. TPeakSummary holds one range
 * per block at level 0 and pairs levels upward to a single entry. Range combines whole blocks
 * through BlockRange with, when exact samples cover the stretch, the partial blocks at its ends
 * read sample by sample. Blocks come from the samples themselves, from TPeakBlockBuilder, or from
 * TInterleavedPeakBuilder, which splits interleaved frames by channel with 16-lane loops and
 * builds the channels' pyramids on two threads. TSonogramSummary does the same for columns of
 * cells, keeping per row the cell of largest key; its builder's Take fills level 0 column by
 * column before Finish stacks the levels.
 */
#include "analysis/PeakSummary.h"

#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/VectorClones.h"

// Asks the kernel for huge pages only over the whole 2 MiB pages inside the buffer, rounding the
// start up and the end down. A buffer that starts 1 MiB past a boundary and is 5 MiB long gets the
// 4 MiB from 2 to 6 MiB. A null buffer, or one without a whole huge page inside it, gets nothing.
void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t {2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (data != nullptr && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void TPeakRange::Take(float value)
{
    // NaN never enters a range, so a range that saw only NaNs stays empty.
    if (std::isnan(value))
        return;
    if (Empty) {
        Minimum = Maximum = value;
        Empty = false;
        return;
    }
    // Strict comparisons keep the earlier of two equal values, so the order of arrival decides
    // between -0 and +0.
    Minimum = value < Minimum ? value : Minimum;
    Maximum = value > Maximum ? value : Maximum;
}

void TPeakRange::Take(const TPeakRange& other)
{
    if (other.Empty)
        return;
    // Taking other's two extremes widens this range exactly as far as taking all of other's values
    // would.
    Take(other.Minimum);
    Take(other.Maximum);
}

TPeakSummary::TPeakSummary(const TSampleValues& samples) : FSampleCount(samples.Count)
{
    // With no samples or no data, no level is built, and Range answers every stretch with an empty
    // range.
    if (samples.Count == 0 || !samples.First)
        return;
    // The last block may be partial: 1000 samples in blocks of 256 would give 4 blocks, the last
    // holding 232.
    const std::uint64_t blocks = (samples.Count + BlockSize - 1) / BlockSize;
    std::vector<TPeakRange> level(blocks);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t end = std::min(samples.Count, (b + 1) * BlockSize);
        TPeakRange range;
        for (std::uint64_t i = b * BlockSize; i < end; ++i)
            range.Take(samples.At(samples.Offset + i));
        level[b] = range;
    }
    FLevels.push_back(std::move(level));
    BuildLevelsAbove();
}

TPeakSummary::TPeakSummary(std::vector<TPeakRange> blocks, std::uint64_t sampleCount, std::uint64_t blockLength)
    : FSampleCount(sampleCount), FBlockLength(std::max<std::uint64_t>(1, blockLength))
{
    // Blocks beyond the samples would answer for samples that do not exist.
    blocks.resize(std::min<std::uint64_t>(blocks.size(), (sampleCount + FBlockLength - 1) / FBlockLength));
    // An empty block list builds no levels, as with the sample constructor's empty case.
    if (blocks.empty())
        return;
    FLevels.push_back(std::move(blocks));
    BuildLevelsAbove();
}

std::uint64_t TPeakSummary::BlockLengthFor(std::uint64_t sampleCount, std::uint64_t maximumBlocks)
{
    std::uint64_t length = BlockSize;
    // The length doubles until the block count is at most maximumBlocks (treated as at least 1) or
    // the length reaches 2^40, so the result is BlockSize times a power of two.
    while (length < (std::uint64_t {1} << 40) && (sampleCount + length - 1) / length > std::max<std::uint64_t>(1, maximumBlocks))
        length *= 2;
    return length;
}

namespace {
//! A then B taken into one range, as TPeakRange::Take(B) on A gives it: the earlier of equal
//! extremes stays (B's extremes are themselves its first of their values).
inline TPeakRange Merged(const TPeakRange& a, const TPeakRange& b)
{
    if (b.Empty)
        return a;
    if (a.Empty)
        return b;
    return { b.Minimum < a.Minimum ? b.Minimum : a.Minimum, b.Maximum > a.Maximum ? b.Maximum : a.Maximum, false };
}
} // namespace

void TPeakSummary::BuildLevelsAbove()
{
    // Each pass halves the entry count, rounding up, until one entry is left: 5 entries give 3,
    // then 2, then 1.
    while (FLevels.back().size() > 1) {
        const std::vector<TPeakRange>& below = FLevels.back();
        std::vector<TPeakRange> above;
        above.reserve((below.size() + 1) / 2);
        // The capacity is reserved and advised before resize writes into it.
        AdviseHugePages(above.data(), above.capacity() * sizeof(TPeakRange));
        above.resize((below.size() + 1) / 2);
        const std::size_t pairs = below.size() / 2;
        for (std::size_t i = 0; i < pairs; ++i)
            above[i] = Merged(below[2 * i], below[2 * i + 1]);
        // An odd last entry has no partner and rises unchanged, so entry i of a level always
        // covers entries 2i and 2i + 1 of the level below.
        if (below.size() % 2 != 0)
            above.back() = below.back();
        FLevels.push_back(std::move(above));
    }
}

std::size_t TPeakSummary::MemoryBytes() const
{
    // This counts the entries' sizes, not the vectors' capacities.
    std::size_t bytes = 0;
    for (const auto& level : FLevels)
        bytes += level.size() * sizeof(TPeakRange);
    return bytes;
}

TPeakRange TPeakSummary::BlockRange(std::uint64_t lo, std::uint64_t hi) const
{
    // Bottom-up decomposition: an odd end takes its own entry, the rest halves.
    TPeakRange range;
    // An odd lo is a right child, taken alone before moving up. An odd hi means entry hi - 1 is a
    // left child without its partner, also taken alone. For blocks 1 to 5 (lo 1, hi 6) the walk
    // takes block 1, then level-1 entries 1 and 2, each covering two blocks.
    for (std::size_t level = 0; lo < hi && level < FLevels.size(); ++level) {
        const auto& entries = FLevels[level];
        if (lo & 1)
            range.Take(entries[lo++]);
        if (hi & 1)
            range.Take(entries[--hi]);
        lo /= 2;
        hi /= 2;
    }
    return range;
}

TPeakRange TPeakSummary::Range(std::uint64_t first, std::uint64_t last, const TSampleValues* samples) const
{
    // A stretch running past the samples is cut at FSampleCount.
    last = std::min(last, FSampleCount);
    TPeakRange range;
    if (first >= last || FLevels.empty())
        return range;
    // Without samples covering the stretch, only whole blocks are used, so the answer covers every
    // block the stretch touches and may be wider.
    const bool exact = samples && samples->Covers(first, last);
    const std::uint64_t block = FBlockLength;
    std::uint64_t firstBlock = first / block;
    // lastBlock rounds up: with blocks of 256, first 300 and last 1000 give blocks 1 to 3.
    std::uint64_t lastBlock = (last + block - 1) / block; // exclusive
    if (exact) {
        // Read the partial blocks at both ends sample by sample.
        if (first % block != 0 || lastBlock == firstBlock + 1) {
            // The head runs to its block's end, or to last when the stretch sits inside one block.
            // In the example, samples 300 to 511 are read and firstBlock moves to 2.
            const std::uint64_t end = std::min(last, (firstBlock + 1) * block);
            for (std::uint64_t i = first; i < end; ++i)
                range.Take(samples->At(i));
            ++firstBlock;
        }
        // The tail is read only when last cuts inside a block that is not the final one. The final
        // block's range already holds exactly the samples up to FSampleCount. Continuing the
        // example with 5000 samples, samples 768 to 999 are read and lastBlock drops to 3, leaving
        // block 2 for the pyramid.
        if (firstBlock < lastBlock && last % block != 0 && last < FSampleCount) {
            --lastBlock;
            for (std::uint64_t i = lastBlock * block; i < last; ++i)
                range.Take(samples->At(i));
        }
    }
    // firstBlock may equal lastBlock here when the partial reads covered everything.
    if (firstBlock < lastBlock)
        range.Take(BlockRange(firstBlock, lastBlock));
    return range;
}

TPeakBlockBuilder::TPeakBlockBuilder(std::uint64_t blockLength, std::uint64_t expectedSamples)
    : FBlockLength(std::max<std::uint64_t>(1, blockLength))
{
    // This reserves one more than the whole blocks expected, to leave room for a partial last
    // block.
    FBlocks.reserve(static_cast<std::size_t>(expectedSamples / FBlockLength + 1));
}

void TPeakBlockBuilder::CloseBlock()
{
    FBlocks.push_back(FCurrent);
    // FCount grows only when a block closes. Finish closes the partial last block, so every sample
    // taken is counted.
    FCount += FInBlock;
    FCurrent = {};
    FInBlock = 0;
}

TPeakSummary TPeakBlockBuilder::Finish()
{
    if (FInBlock > 0)
        CloseBlock();
    return TPeakSummary(std::move(FBlocks), FCount, FBlockLength);
}

const std::vector<TPeakRange>& TPeakSummary::Blocks() const
{
    // A function-local empty vector lets a summary without levels still hand out a reference.
    static const std::vector<TPeakRange> none;
    return FLevels.empty() ? none : FLevels.front();
}

namespace {
bool SameBits(const TPeakRange& a, const TPeakRange& b)
{
    // Comparing bytes tells -0 from +0, and NaN patterns from each other, which == would not.
    return a.Empty == b.Empty && __builtin_memcmp(&a.Minimum, &b.Minimum, sizeof a.Minimum) == 0 &&
           __builtin_memcmp(&a.Maximum, &b.Maximum, sizeof a.Maximum) == 0;
}
} // namespace

bool TPeakSummary::SameAs(const TPeakSummary& other) const
{
    // Summaries are equal only when sizes, block length, level shapes and every entry's bits
    // match.
    if (FSampleCount != other.FSampleCount || FBlockLength != other.FBlockLength || FLevels.size() != other.FLevels.size())
        return false;
    for (std::size_t l = 0; l < FLevels.size(); ++l) {
        if (FLevels[l].size() != other.FLevels[l].size())
            return false;
        for (std::size_t i = 0; i < FLevels[l].size(); ++i)
            if (!SameBits(FLevels[l][i], other.FLevels[l][i]))
                return false;
    }
    return true;
}

namespace {

// The bit pattern of -0.0f.
constexpr std::uint32_t negativeZero = 0x80000000u;

//! Extremes of Count values Channels apart, one at a time.
TPeakRange StridedRange(const float* values, std::uint64_t count, std::uint32_t channels)
{
    TPeakRange range;
    // Values are taken one at a time through Take, which keeps the order of equal values.
    for (std::uint64_t i = 0; i < count; ++i)
        range.Take(values[i * channels]);
    return range;
}

// Lanes of Lanes values side by side, each lane's extremes taken in its own
// order; lane l holds channel l % Channels. A lane that started at +inf/-inf
// and saw no number stays inverted (empty). Returns whether a negative zero
// passed: the one value whose lanes could disagree on which of two equal
// values came first, so that the caller then takes the values one by one.
template <std::uint32_t Lanes>
SONDREL_VECTOR_CLONES __attribute__((optimize("O3"))) bool LaneExtremes(const float* __restrict values, std::uint64_t groups,
                                                                       float* __restrict lowOut, float* __restrict highOut)
{
    // Lane l sees values l, l + Lanes, l + 2 x Lanes and so on. When Channels divides Lanes, that
    // is always channel l % Channels.
    float low[Lanes], high[Lanes];
    std::uint32_t negativeZeros[Lanes];
    for (std::uint32_t l = 0; l < Lanes; ++l) {
        // Starting at +inf and -inf leaves low above high in a lane that saw only NaNs, which
        // callers read as empty.
        low[l] = __builtin_inff();
        high[l] = -__builtin_inff();
        negativeZeros[l] = 0;
    }
    for (std::uint64_t g = 0; g < groups; ++g) {
        const float* group = values + g * Lanes;
        for (std::uint32_t l = 0; l < Lanes; ++l) {
            const float v = group[l];
            // The same comparisons as TPeakRange::Take: a NaN never wins.
            low[l] = v < low[l] ? v : low[l];
            high[l] = v > high[l] ? v : high[l];
            std::uint32_t bits;
            __builtin_memcpy(&bits, &v, sizeof bits);
            // -0 and +0 compare equal, so a lane keeps whichever came first in that lane, which
            // need not be the one that sequential taking would keep.
            negativeZeros[l] |= bits == negativeZero ? 1u : 0u;
        }
    }
    std::uint32_t any = 0;
    for (std::uint32_t l = 0; l < Lanes; ++l) {
        lowOut[l] = low[l];
        highOut[l] = high[l];
        any |= negativeZeros[l];
    }
    return any != 0;
}

//! LaneExtremes of each of Blocks runs of GroupsPerBlock groups, merged per channel (Channels
//! dividing Lanes): channel c of block b at Low/High[b x Lanes + c], whether a negative zero passed
//! at NegativeZeros[b].
template <std::uint32_t Lanes>
SONDREL_VECTOR_CLONES __attribute__((optimize("O3"))) void BlockLaneExtremes(const float* __restrict values, std::uint64_t blocks,
                                                                            std::uint64_t groupsPerBlock, std::uint32_t channels,
                                                                            float* __restrict low,
                                                                            float* __restrict high, std::uint8_t* __restrict negativeZeros)
{
    // Each block is reduced on its own, with its lanes reset to the empty state.
    for (std::uint64_t b = 0; b < blocks; ++b) {
        float lo[Lanes], hi[Lanes];
        std::uint32_t zeros[Lanes];
        for (std::uint32_t l = 0; l < Lanes; ++l) {
            lo[l] = __builtin_inff();
            hi[l] = -__builtin_inff();
            zeros[l] = 0;
        }
        // Block b starts b x groupsPerBlock x Lanes values in. Because a block is whole groups,
        // each block starts at lane 0.
        const float* block = values + b * groupsPerBlock * Lanes;
        for (std::uint64_t g = 0; g < groupsPerBlock; ++g) {
            const float* group = block + g * Lanes;
            for (std::uint32_t l = 0; l < Lanes; ++l) {
                const float v = group[l];
                lo[l] = v < lo[l] ? v : lo[l];
                hi[l] = v > hi[l] ? v : hi[l];
                std::uint32_t bits;
                __builtin_memcpy(&bits, &v, sizeof bits);
                zeros[l] |= bits == negativeZero ? 1u : 0u;
            }
        }
        // Lanes Span apart hold the same channel while Span is a multiple of the channel count:
        // halving down to it leaves channel c in lane c.
        std::uint32_t any = 0;
        for (std::uint32_t l = 0; l < Lanes; ++l)
            any |= zeros[l];
        // With 2 channels, spans 8, 4 and 2 fold all lanes into lanes 0 and 1, and span 1 is below
        // 2 and stops the fold. Each fold compares as Take does, so a NaN never wins.
        for (std::uint32_t span = Lanes / 2; span >= channels; span /= 2)
            for (std::uint32_t l = 0; l < span; ++l) {
                lo[l] = lo[l + span] < lo[l] ? lo[l + span] : lo[l];
                hi[l] = hi[l + span] > hi[l] ? hi[l + span] : hi[l];
            }
        for (std::uint32_t c = 0; c < channels; ++c) {
            // The outputs keep a stride of Lanes per block, and only the first channels entries of
            // each stride are written.
            low[b * Lanes + c] = lo[c];
            high[b * Lanes + c] = hi[c];
        }
        negativeZeros[b] = any != 0;
    }
}

} // namespace

void InterleavedRanges(const float* frames, std::uint64_t count, std::uint32_t channels, std::uint32_t summarised,
                       TPeakRange* ranges)
{
    summarised = std::min(summarised, channels);
    constexpr std::uint32_t lanes = 16;
    const std::uint64_t values = count * channels;
    // The lane path needs channels dividing 16 (1, 2, 4, 8 or 16) and at least two whole groups of
    // 16 values. Otherwise each channel is taken one value at a time.
    const std::uint64_t groups = channels > 0 && lanes % channels == 0 ? values / lanes : 0;
    if (groups < 2) {
        for (std::uint32_t c = 0; c < summarised; ++c)
            ranges[c] = StridedRange(frames + c, count, channels);
        return;
    }
    float low[lanes], high[lanes];
    // A single negative zero anywhere sends every channel through ordered taking.
    if (LaneExtremes<lanes>(frames, groups, low, high)) {
        for (std::uint32_t c = 0; c < summarised; ++c)
            ranges[c] = StridedRange(frames + c, count, channels);
        return;
    }
    // Without negative zeros equal numbers are equal bits: the lanes merge in any order.
    for (std::uint32_t c = 0; c < summarised; ++c) {
        float mn = __builtin_inff(), mx = -__builtin_inff();
        // Channel c's lanes are c, c + channels and so on, up to lane 15.
        for (std::uint32_t l = c; l < lanes; l += channels) {
            mn = low[l] < mn ? low[l] : mn;
            mx = high[l] > mx ? high[l] : mx;
        }
        TPeakRange range;
        // mn stays above mx only when every lane of the channel saw only NaNs, which leaves the
        // range empty.
        if (mn <= mx) {
            range.Minimum = mn;
            range.Maximum = mx;
            range.Empty = false;
        }
        // The values after the whole groups, in order.
        const std::uint64_t done = groups * lanes / channels;
        range.Take(StridedRange(frames + done * channels + c, count - done, channels));
        ranges[c] = range;
    }
}

TInterleavedPeakBuilder::TInterleavedPeakBuilder(std::uint32_t channels, std::uint32_t summarised, std::uint64_t blockLength,
                                                 std::uint64_t expectedFrames)
    : FChannels(channels), FBlockLength(std::max<std::uint64_t>(1, blockLength)),
      FCurrent(std::min(summarised, channels)), FBlocks(std::min(summarised, channels))
{
    for (auto& blocks : FBlocks) {
        // Each channel reserves one entry per expected block, plus one for a partial block.
        blocks.reserve(static_cast<std::size_t>(expectedFrames / FBlockLength + 1));
        AdviseHugePages(blocks.data(), blocks.capacity() * sizeof(TPeakRange));
    }
}

void TInterleavedPeakBuilder::Add(const float* frames, std::uint64_t count)
{
    const std::size_t summarised = FCurrent.size();
    // With nothing to summarise, only the frame count moves on.
    if (summarised == 0 || FChannels == 0) {
        FCount += count;
        return;
    }
    // The pieces of up to 64 channels live on the stack, and more channels use a heap vector.
    TPeakRange ranges[64];
    std::vector<TPeakRange> manyRanges;
    TPeakRange* piece = ranges;
    if (summarised > std::size(ranges)) {
        manyRanges.resize(summarised);
        piece = manyRanges.data();
    }
    // Whole blocks many at a time: the lanes of each block merged per channel afterwards.
    constexpr std::uint32_t lanes = 16;
    const std::uint64_t blockValues = FBlockLength * FChannels;
    // The fast path needs channels dividing 16, and blocks of a whole number of 16-value groups so
    // that no group spans two blocks. Each block must also hold at least two groups.
    if (lanes % FChannels == 0 && blockValues % lanes == 0 && blockValues >= 2 * lanes) {
        constexpr std::uint64_t batch = 64;
        float low[batch * lanes], high[batch * lanes];
        std::uint8_t negativeZeros[batch];
        // The fast path starts only at a block boundary. A partly filled block is completed first
        // by the ordered loop below.
        while (FInBlock == 0 && count >= FBlockLength) {
            // A batch holds up to 64 blocks, bounded by the 64 x 16 floats of low and high.
            const std::uint64_t blocks = std::min(batch, count / FBlockLength);
            BlockLaneExtremes<lanes>(frames, blocks, blockValues / lanes, FChannels, low, high, negativeZeros);
            for (std::uint64_t b = 0; b < blocks; ++b) {
                const float* block = frames + b * blockValues;
                for (std::size_t c = 0; c < summarised; ++c) {
                    TPeakRange range;
                    // A block that held a negative zero is redone in order, one channel at a time.
                    if (negativeZeros[b]) {
                        range = StridedRange(block + c, FBlockLength, FChannels);
                    } else if (low[b * lanes + c] <= high[b * lanes + c]) {
                        range = { low[b * lanes + c], high[b * lanes + c], false };
                    }
                    FBlocks[c].push_back(range);
                }
            }
            frames += blocks * blockValues;
            count -= blocks * FBlockLength;
            FCount += blocks * FBlockLength;
        }
    }
    while (count > 0) {
        // This takes at most what the current block still needs. With blocks of 256, 200 already
        // in and 100 given, 56 frames close the block and 44 start the next.
        const std::uint64_t take = std::min(count, FBlockLength - FInBlock);
        InterleavedRanges(frames, take, FChannels, static_cast<std::uint32_t>(summarised), piece);
        // A piece merged into its block's earlier pieces keeps the order of the values.
        for (std::size_t c = 0; c < summarised; ++c)
            FCurrent[c].Take(piece[c]);
        FInBlock += take;
        FCount += take;
        frames += take * FChannels;
        count -= take;
        // A full block is pushed for every channel, and the channels start over empty.
        if (FInBlock == FBlockLength) {
            for (std::size_t c = 0; c < summarised; ++c) {
                FBlocks[c].push_back(FCurrent[c]);
                FCurrent[c] = {};
            }
            FInBlock = 0;
        }
    }
}

std::vector<TPeakSummary> TInterleavedPeakBuilder::Finish()
{
    const std::size_t count = FBlocks.size();
    // The partial last block is closed for every channel.
    for (std::size_t c = 0; c < count; ++c)
        if (FInBlock > 0)
            FBlocks[c].push_back(FCurrent[c]);
    FInBlock = 0;
    // The pyramids of the first half of the channels on a second thread, the rest on this one.
    std::vector<std::optional<TPeakSummary>> built(count);
    // Each summary is built from its channel's blocks, which are moved out of FBlocks. The two
    // threads touch disjoint channels and disjoint slots of built.
    const auto build = [&](std::size_t from, std::size_t to) {
        for (std::size_t c = from; c < to; ++c)
            built[c].emplace(std::move(FBlocks[c]), FCount, FBlockLength);
    };
    std::thread helper;
    std::exception_ptr helperFailure;
    std::size_t split = 0;
    if (count >= 2) {
        // std::thread throws std::system_error when it cannot start a thread. split then stays 0,
        // and this thread builds all channels.
        try {
            helper = std::thread([&] {
                try {
                    build(0, count / 2);
                } catch (...) {
                    helperFailure = std::current_exception();
                }
            });
            split = count / 2;
        } catch (const std::system_error&) {
            // all on this thread
        }
    }
    try {
        build(split, count);
    } catch (...) {
        // A joinable std::thread destroyed without a join calls std::terminate, so the helper is
        // joined before any exception leaves.
        if (helper.joinable())
            helper.join();
        throw;
    }
    if (helper.joinable())
        helper.join();
    // The helper's exception reaches the caller only after the join.
    if (helperFailure)
        std::rethrow_exception(helperFailure);
    std::vector<TPeakSummary> summaries;
    summaries.reserve(count);
    // Every slot is filled once no build has thrown.
    for (auto& summary : built)
        summaries.push_back(std::move(*summary));
    return summaries;
}

std::uint32_t LouderCell(std::uint32_t a, std::uint32_t b)
{
    // On equal keys the first argument wins.
    return CellKey(a) >= CellKey(b) ? a : b;
}

TSonogramSummary::TSonogramSummary(const std::uint32_t* cells, std::uint64_t columns, std::uint32_t rows)
    : FColumns(columns), FRows(rows)
{
    // Without cells the summary keeps its size but has no levels, and Reduce then gives rows of 0.
    if (!cells)
        return;
    TSonogramSummaryBuilder builder(columns, rows);
    // All columns are taken at once, and then Finish builds the levels.
    builder.Take(cells, 0, columns);
    *this = builder.Finish();
}

TSonogramSummaryBuilder::TSonogramSummaryBuilder(std::uint64_t columns, std::uint32_t rows)
{
    FSummary.FColumns = columns;
    FSummary.FRows = rows;
    if (columns == 0 || rows == 0)
        return;
    // Level 0 has one entry of rows cells per BlockColumns columns, rounded up.
    const std::uint64_t blocks = (columns + TSonogramSummary::BlockColumns - 1) / TSonogramSummary::BlockColumns;
    FSummary.FLevels.emplace_back(blocks * rows);
}

void TSonogramSummaryBuilder::Take(const std::uint32_t* cells, std::uint64_t first, std::uint64_t count)
{
    if (FSummary.FLevels.empty())
        return;
    const std::uint32_t rows = FSummary.FRows;
    // Columns past FColumns are ignored.
    const std::uint64_t end = std::min(first + count, FSummary.FColumns);
    std::uint32_t* level = FSummary.FLevels.front().data();
    for (std::uint64_t column = first; column < end; ++column) {
        std::uint32_t* entry = level + (column / TSonogramSummary::BlockColumns) * rows;
        const std::uint32_t* cell = cells + column * rows;
        // A block's first column sets its entry and later columns raise it, so each block's first
        // column must be taken before its others.
        if (column % TSonogramSummary::BlockColumns == 0) {
            std::copy(cell, cell + rows, entry);
        } else {
            for (std::uint32_t r = 0; r < rows; ++r)
                entry[r] = CellKey(cell[r]) > CellKey(entry[r]) ? cell[r] : entry[r];
        }
    }
}

TSonogramSummary TSonogramSummaryBuilder::Finish()
{
    auto& levels = FSummary.FLevels;
    const std::uint32_t rows = FSummary.FRows;
    // Building stops once a level is a single entry of rows cells.
    while (!levels.empty() && levels.back().size() > rows) {
        const TSonogramSummary::TLevel& below = levels.back();
        const std::uint64_t belowEntries = below.size() / rows;
        // Each entry written once, from its one or two entries below.
        const std::uint64_t aboveEntries = (belowEntries + 1) / 2;
        TSonogramSummary::TLevel above(aboveEntries * rows);
        for (std::uint64_t i = 0; i < aboveEntries; ++i) {
            const std::uint32_t* left = &below[2 * i * rows];
            // A lone odd entry is compared with itself, so it is copied up unchanged.
            const std::uint32_t* right = 2 * i + 1 < belowEntries ? left + rows : left;
            for (std::uint32_t r = 0; r < rows; ++r)
                above[i * rows + r] = CellKey(right[r]) > CellKey(left[r]) ? right[r] : left[r];
        }
        levels.push_back(std::move(above));
    }
    return std::move(FSummary);
}

std::size_t TSonogramSummary::MemoryBytes() const
{
    std::size_t bytes = 0;
    for (const auto& level : FLevels)
        bytes += level.size() * sizeof(std::uint32_t);
    return bytes;
}

void TSonogramSummary::Reduce(std::uint64_t first, std::uint64_t last, const std::uint32_t* cells, std::uint32_t* out) const
{
    // Keys start at 0, the smallest key any cell gives.
    std::vector<std::int64_t> keys(FRows, 0);
    last = std::min(last, FColumns);
    if (first < last && !FLevels.empty()) {
        std::uint64_t lo = first / BlockColumns;
        std::uint64_t hi = (last + BlockColumns - 1) / BlockColumns;
        if (cells) {
            // This follows the head and tail rule of TPeakSummary::Range, with columns in place of
            // samples and cells in place of exact samples.
            if (first % BlockColumns != 0 || hi == lo + 1) {
                const std::uint64_t end = std::min(last, (lo + 1) * BlockColumns);
                RaiseCellKeys(cells + first * FRows, end - first, FRows, keys.data());
                ++lo;
            }
            if (lo < hi && last % BlockColumns != 0 && last < FColumns) {
                --hi;
                RaiseCellKeys(cells + hi * BlockColumns * FRows, last - hi * BlockColumns, FRows, keys.data());
            }
        }
        // Without cells, only whole blocks are used, so every block the stretch touches counts.
        RaiseKeysOverEntries(lo, hi, keys.data());
    }
    // The low 32 bits of a key are the cell itself, so the winning key gives back its cell.
    for (std::uint32_t r = 0; r < FRows; ++r)
        out[r] = static_cast<std::uint32_t>(keys[r]); // an empty stretch gives black (0)
}

void TSonogramSummary::RaiseKeysOverBlocks(std::uint64_t first, std::uint64_t last, std::int64_t* keys) const
{
    last = std::min(last, FColumns);
    // Blocks are rounded outward, so the keys cover every block the stretch touches.
    if (first < last)
        RaiseKeysOverEntries(first / BlockColumns, (last + BlockColumns - 1) / BlockColumns, keys);
}

// Entries Lo to Hi - 1 of level 0, taken as the fewest entries of the levels above.
void TSonogramSummary::RaiseKeysOverEntries(std::uint64_t lo, std::uint64_t hi, std::int64_t* keys) const
{
    // This uses the same decomposition as BlockRange, with each entry holding rows cells.
    for (std::size_t level = 0; lo < hi && level < FLevels.size(); ++level) {
        if (lo & 1)
            RaiseCellKeys(&FLevels[level][lo++ * FRows], 1, FRows, keys);
        if (hi & 1)
            RaiseCellKeys(&FLevels[level][--hi * FRows], 1, FRows, keys);
        lo /= 2;
        hi /= 2;
    }
}

SONDREL_VECTOR_CLONES __attribute__((optimize("O3"))) void RaiseCellKeys(const std::uint32_t* __restrict cells,
                                                                        std::uint64_t count, std::uint32_t rows,
                                                                        std::int64_t* __restrict keys)
{
    for (std::uint64_t c = 0; c < count; ++c) {
        const std::uint32_t* cell = cells + c * rows;
        for (std::uint32_t r = 0; r < rows; ++r) {
            // CellKey, spelt out so that the loop vectorises.
            const std::uint32_t v = cell[r];
            const std::uint32_t red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
            const std::uint32_t lightest = std::max(std::max(red, green), blue);
            const std::uint32_t darkest = std::min(std::min(red, green), blue);
            // Keys order by the top byte first (bits 41 and up), then by lightest + darkest (at
            // most 510, in bits 32 to 40), then by the cell value itself, which breaks ties.
            // 0x000080FF and 0x00FF0000 both sum to 255, so the larger value, 0x00FF0000, wins.
            const std::int64_t key = (static_cast<std::int64_t>(v >> 24) << 41) | (static_cast<std::int64_t>(lightest + darkest) << 32) | v;
            // Each row keeps its largest key over all the cells given.
            keys[r] = keys[r] > key ? keys[r] : key;
        }
    }
}

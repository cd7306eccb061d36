// Min/max summaries of all samples, built in one pass when the geometry is
// built, so that a frame finds the extremes of any stretch of samples in time
// that grows with the logarithm of its length, not with the length itself.
// Plain values in, plain values out: no device, no widgets.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "component/DefaultInitAllocator.h"

//! Hints (no more) that the whole 2 MB pages inside Bytes from Data, not yet touched, be backed by
//! huge pages: faulting in tens of megabytes of summary page by page costs a noticeable share of a load.
void AdviseHugePages(const void* data, std::size_t bytes);

//! Smallest and largest value of a stretch; Empty when it held no number.
struct TPeakRange {
    float Minimum { 0 };
    float Maximum { 0 };
    bool Empty { true };
    //! Widens the range by Value (NaN is skipped).
    void Take(float value);
    //! Widens the range by Other.
    void Take(const TPeakRange& other);
};

//! Samples read as values: Count values, Stride bytes apart, from First, which
//! holds sample Offset (a stretch of a longer series; 0: from its start).
struct TSampleValues {
    const void* First { nullptr };
    std::size_t Stride { sizeof(float) };
    std::uint64_t Count { 0 };
    std::uint64_t Offset { 0 };
    float At(std::uint64_t index) const
    {
        float value;
        __builtin_memcpy(&value, static_cast<const char*>(First) + (index - Offset) * Stride, sizeof value);
        return value;
    }
    //! Whether samples First to Last - 1 are all held.
    bool Covers(std::uint64_t first, std::uint64_t last) const
    {
        return First && first >= Offset && last <= Offset + Count;
    }
};

//! A pyramid of min/max pairs: level 0 holds one pair per block of BlockLength
//! samples, each higher level one pair per two pairs below it.
class TPeakSummary {
public:
    //! Samples per pair of level 0 of a summary built from samples in memory.
    //! With 4-byte samples the whole pyramid takes at most 2 x 12 / (4 x 32),
    //! under a fifth of their memory.
    static constexpr std::uint64_t BlockSize = 32;

    TPeakSummary() = default;
    //! Builds the pyramid from every sample in one pass.
    explicit TPeakSummary(const TSampleValues& samples);
    //! Builds the pyramid over level 0 made elsewhere: Blocks[b] holds the
    //! extremes of samples b x BlockLength to (b + 1) x BlockLength - 1 of
    //! SampleCount (a recording summarised while it is read).
    TPeakSummary(std::vector<TPeakRange> blocks, std::uint64_t sampleCount, std::uint64_t blockLength);

    //! The smallest power of two, at least BlockSize, whose blocks summarise
    //! SampleCount samples in at most MaximumBlocks pairs.
    static std::uint64_t BlockLengthFor(std::uint64_t sampleCount, std::uint64_t maximumBlocks);

    //! Extremes of samples First to Last - 1. Partial blocks at the ends are read
    //! from Samples when given (exact); without them the whole blocks are taken.
    TPeakRange Range(std::uint64_t first, std::uint64_t last, const TSampleValues* samples) const;

    std::uint64_t SampleCount() const { return FSampleCount; }
    std::uint64_t BlockLength() const { return FBlockLength; }
    //! Bytes held by the pyramid.
    std::size_t MemoryBytes() const;
    std::size_t LevelCount() const { return FLevels.size(); }
    //! Level 0: one pair per block (empty when nothing was summarised).
    const std::vector<TPeakRange>& Blocks() const;
    //! Whether both hold the same pyramid, bit for bit.
    bool SameAs(const TPeakSummary& other) const;

private:
    TPeakRange BlockRange(std::uint64_t firstBlock, std::uint64_t lastBlock) const;
    void BuildLevelsAbove();
    std::uint64_t FSampleCount = 0;
    std::uint64_t FBlockLength = BlockSize;
    std::vector<std::vector<TPeakRange>> FLevels;
};

//! Level 0 of a summary built while samples stream in, one value at a time.
class TPeakBlockBuilder {
public:
    //! ExpectedSamples only reserves room; more or fewer may come.
    TPeakBlockBuilder(std::uint64_t blockLength, std::uint64_t expectedSamples);
    void Add(float value)
    {
        FCurrent.Take(value);
        if (++FInBlock == FBlockLength)
            CloseBlock();
    }
    //! The summary of every value added.
    TPeakSummary Finish();

private:
    void CloseBlock();
    std::uint64_t FBlockLength;
    std::uint64_t FInBlock = 0;
    std::uint64_t FCount = 0;
    TPeakRange FCurrent;
    std::vector<TPeakRange> FBlocks;
};

//! Level 0 of the summaries of the first Summarised channels of interleaved
//! frames, built while blocks of frames stream in. Each pair equals what
//! TPeakBlockBuilder makes of the same values one at a time, bit for bit.
class TInterleavedPeakBuilder {
public:
    //! ExpectedFrames only reserves room; more or fewer may come.
    TInterleavedPeakBuilder(std::uint32_t channels, std::uint32_t summarised, std::uint64_t blockLength,
                            std::uint64_t expectedFrames);
    //! Takes Count frames of Channels values each.
    void Add(const float* frames, std::uint64_t count);
    //! The summary of each summarised channel.
    std::vector<TPeakSummary> Finish();

private:
    std::uint32_t FChannels;
    std::uint64_t FBlockLength;
    std::uint64_t FInBlock = 0;
    std::uint64_t FCount = 0;
    std::vector<TPeakRange> FCurrent; //!< per summarised channel
    std::vector<std::vector<TPeakRange>> FBlocks;
};

//! Extremes of each of Channels interleaved values over Count frames into
//! Ranges[c] for c < Summarised, each the same as taking its values in order.
void InterleavedRanges(const float* frames, std::uint64_t count, std::uint32_t channels, std::uint32_t summarised,
                       TPeakRange* ranges);

//! The largest of sonogram cells in the sense of their lightness: cells are
//! colours 0xAARRGGBB made from magnitudes, brighter for louder. Ties keep the
//! larger word, so the result does not depend on the order of comparison.
std::uint32_t LouderCell(std::uint32_t a, std::uint32_t b);
//! Sort key of a cell: the level step a colour map keeps in the top byte (0 in
//! classic cells), then lightness (max + min channel), then the word.
inline std::uint64_t CellKey(std::uint32_t cell)
{
    const std::uint32_t r = (cell >> 16) & 0xFF, g = (cell >> 8) & 0xFF, b = cell & 0xFF;
    const std::uint32_t lightness = std::max(std::max(r, g), b) + std::min(std::min(r, g), b);
    return (static_cast<std::uint64_t>(cell >> 24) << 41) | (static_cast<std::uint64_t>(lightness) << 32) | cell;
}
//! Raises Keys[r] to the CellKey of row r of each of Count columns of Cells
//! (Rows words a column) where that is larger.
void RaiseCellKeys(const std::uint32_t* cells, std::uint64_t count, std::uint32_t rows, std::int64_t* keys);

//! A pyramid of per-row loudest cells over blocks of sonogram columns.
class TSonogramSummary {
public:
    //! Columns per entry of level 0. Entries are the loudest cells themselves
    //! (4 bytes, their keys made again when read), so the pyramid takes at
    //! most 2 x 4 / (4 x 8) = 1/4 of the cells' memory; the small blocks leave
    //! few columns beside whole blocks for a frame to read one by one.
    static constexpr std::uint64_t BlockColumns = 8;

    TSonogramSummary() = default;
    //! Builds from Columns x Rows cells, column after column, in one pass.
    TSonogramSummary(const std::uint32_t* cells, std::uint64_t columns, std::uint32_t rows);

    //! Writes the loudest cell of each row over columns First to Last - 1 into
    //! Out (Rows words). Partial blocks are read from Cells when given.
    void Reduce(std::uint64_t first, std::uint64_t last, const std::uint32_t* cells, std::uint32_t* out) const;
    //! Raises Keys (Rows CellKeys) to the loudest cell of each row over the
    //! whole blocks from column First (a multiple of BlockColumns) to Last - 1
    //! (Last a multiple of it or the column count): no cells read, nothing allocated.
    void RaiseKeysOverBlocks(std::uint64_t first, std::uint64_t last, std::int64_t* keys) const;

    std::uint64_t ColumnCount() const { return FColumns; }
    std::uint32_t RowCount() const { return FRows; }
    std::size_t MemoryBytes() const;

private:
    std::uint64_t FColumns = 0;
    std::uint32_t FRows = 0;
    void RaiseKeysOverEntries(std::uint64_t lo, std::uint64_t hi, std::int64_t* keys) const;
    friend class TSonogramSummaryBuilder;
    using TLevel = std::vector<std::uint32_t, TDefaultInitAllocator<std::uint32_t>>;
    std::vector<TLevel> FLevels; //!< entries x rows loudest cells
};

//! A TSonogramSummary built as its columns become final, in runs of columns
//! that may be taken on several threads at once when each run starts on a
//! multiple of BlockColumns and ends on one (or at the last column).
class TSonogramSummaryBuilder {
public:
    TSonogramSummaryBuilder(std::uint64_t columns, std::uint32_t rows);
    //! Takes columns First to First + Count - 1 of Cells (all columns, column
    //! after column). Every column is taken exactly once, a block's first column
    //! before the block's other ones.
    void Take(const std::uint32_t* cells, std::uint64_t first, std::uint64_t count);
    //! The summary, once every column is taken.
    TSonogramSummary Finish();

private:
    TSonogramSummary FSummary;
};

/*
 * Keeps min/max summaries for fast range queries. TPeakRange accumulates a minimum and maximum,
 * skipping NaN. TPeakSummary stores block ranges in level 0 and pairwise merges in each level
 * above, answering a range from the fewest entries plus exact samples at partial ends.
 * TPeakBlockBuilder collects blocks as samples arrive. The sonogram summary keeps, per block of
 * columns and per row, the loudest cell by key, built by TSonogramSummaryBuilder and reduced over
 * column stretches.
 */
#include "render/PeakSummary.h"

#include <algorithm>
#include <cmath>

#include "render/VectorClones.h"

void TPeakRange::Take(float value)
{
    // NaN is skipped, so a block of only NaN stays Empty and adds nothing above.
    if (std::isnan(value))
        return;
    if (Empty) {
        Minimum = Maximum = value;
        Empty = false;
        return;
    }
    Minimum = value < Minimum ? value : Minimum;
    Maximum = value > Maximum ? value : Maximum;
}

void TPeakRange::Take(const TPeakRange& other)
{
    // Taking both ends merges a non-empty range; an empty one leaves this unchanged.
    if (other.Empty)
        return;
    Take(other.Minimum);
    Take(other.Maximum);
}

TPeakSummary::TPeakSummary(const TSampleValues& samples) : FSampleCount(samples.Count)
{
    if (samples.Count == 0 || !samples.First)
        return;
    // Rounded up: 1000 samples in blocks of 256 give 4 blocks, the last of 232 samples.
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

// Adopts prebuilt blocks of BlockLength samples each; a BlockLength of 0 counts as 1.
TPeakSummary::TPeakSummary(std::vector<TPeakRange> blocks, std::uint64_t sampleCount, std::uint64_t blockLength)
    : FSampleCount(sampleCount), FBlockLength(std::max<std::uint64_t>(1, blockLength))
{
    // Blocks beyond the samples would answer for samples that do not exist.
    blocks.resize(std::min<std::uint64_t>(blocks.size(), (sampleCount + FBlockLength - 1) / FBlockLength));
    if (blocks.empty())
        return;
    FLevels.push_back(std::move(blocks));
    BuildLevelsAbove();
}

std::uint64_t TPeakSummary::BlockLengthFor(std::uint64_t sampleCount, std::uint64_t maximumBlocks)
{
    // Doubles from BlockSize until the blocks fit MaximumBlocks (0 counts as 1) or the length
    // reaches 2^40. With BlockSize 256, 10000 samples and at most 10 blocks: 256 gives 40 blocks,
    // 512 gives 20, and 1024 gives 10, so 1024 is returned.
    std::uint64_t length = BlockSize;
    while (length < (std::uint64_t {1} << 40) && (sampleCount + length - 1) / length > std::max<std::uint64_t>(1, maximumBlocks))
        length *= 2;
    return length;
}

void TPeakSummary::BuildLevelsAbove()
{
    // Each level halves the one below, rounding up, until one entry remains: 5 blocks give levels
    // of 5, 3, 2 and 1.
    while (FLevels.back().size() > 1) {
        const std::vector<TPeakRange>& below = FLevels.back();
        std::vector<TPeakRange> above((below.size() + 1) / 2);
        for (std::size_t i = 0; i < below.size(); ++i)
            above[i / 2].Take(below[i]);
        FLevels.push_back(std::move(above));
    }
}

std::size_t TPeakSummary::MemoryBytes() const
{
    std::size_t bytes = 0;
    for (const auto& level : FLevels)
        bytes += level.size() * sizeof(TPeakRange);
    return bytes;
}

TPeakRange TPeakSummary::BlockRange(std::uint64_t lo, std::uint64_t hi) const
{
    // Bottom-up decomposition: an odd end takes its own entry, the rest halves.
    TPeakRange range;
    // Lo and Hi are block indices, Hi exclusive. For lo 1, hi 6, level 0 takes entry 1 and level 1
    // takes entries 1 and 2 (blocks 2 to 5).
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
    last = std::min(last, FSampleCount);
    TPeakRange range;
    if (first >= last || FLevels.empty())
        return range;
    // Exact reading needs samples covering the whole query; otherwise whole blocks answer, so the
    // range may include samples just outside First and Last.
    const bool exact = samples && samples->Covers(first, last);
    const std::uint64_t block = FBlockLength;
    std::uint64_t firstBlock = first / block;
    std::uint64_t lastBlock = (last + block - 1) / block; // exclusive
    if (exact) {
        // Read the partial blocks at both ends sample by sample.
        if (first % block != 0 || lastBlock == firstBlock + 1) {
            const std::uint64_t end = std::min(last, (firstBlock + 1) * block);
            for (std::uint64_t i = first; i < end; ++i)
                range.Take(samples->At(i));
            ++firstBlock;
        }
        // The last block is read sample by sample only when partial; when Last reaches the sample
        // count the final block's entry is already exact.
        if (firstBlock < lastBlock && last % block != 0 && last < FSampleCount) {
            --lastBlock;
            for (std::uint64_t i = lastBlock * block; i < last; ++i)
                range.Take(samples->At(i));
        }
    }
    if (firstBlock < lastBlock)
        range.Take(BlockRange(firstBlock, lastBlock));
    return range;
}

TPeakBlockBuilder::TPeakBlockBuilder(std::uint64_t blockLength, std::uint64_t expectedSamples)
    : FBlockLength(std::max<std::uint64_t>(1, blockLength))
{
    // Room for the expected blocks plus one partial last block.
    FBlocks.reserve(static_cast<std::size_t>(expectedSamples / FBlockLength + 1));
}

void TPeakBlockBuilder::CloseBlock()
{
    // Stores the current block's range and counts its samples, then resets for the next block.
    FBlocks.push_back(FCurrent);
    FCount += FInBlock;
    FCurrent = {};
    FInBlock = 0;
}

TPeakSummary TPeakBlockBuilder::Finish()
{
    // A partial last block is kept, and the summary's sample count is the number actually taken.
    if (FInBlock > 0)
        CloseBlock();
    return TPeakSummary(std::move(FBlocks), FCount, FBlockLength);
}

std::uint32_t LouderCell(std::uint32_t a, std::uint32_t b)
{
    // Ties return A, so equal keys keep the first cell.
    return CellKey(a) >= CellKey(b) ? a : b;
}

TSonogramSummary::TSonogramSummary(const std::uint32_t* cells, std::uint64_t columns, std::uint32_t rows)
    : FColumns(columns), FRows(rows)
{
    // Without cells the size is kept but no levels are built, so every reduction gives black.
    if (!cells)
        return;
    TSonogramSummaryBuilder builder(columns, rows);
    builder.Take(cells, 0, columns);
    *this = builder.Finish();
}

TSonogramSummaryBuilder::TSonogramSummaryBuilder(std::uint64_t columns, std::uint32_t rows)
{
    FSummary.FColumns = columns;
    FSummary.FRows = rows;
    if (columns == 0 || rows == 0)
        return;
    // Level 0 holds one entry of Rows cells per block of BlockColumns columns.
    const std::uint64_t blocks = (columns + TSonogramSummary::BlockColumns - 1) / TSonogramSummary::BlockColumns;
    FSummary.FLevels.emplace_back(blocks * rows);
}

void TSonogramSummaryBuilder::Take(const std::uint32_t* cells, std::uint64_t first, std::uint64_t count)
{
    // Nothing is taken when columns or rows were 0; columns past the total are ignored.
    if (FSummary.FLevels.empty())
        return;
    const std::uint32_t rows = FSummary.FRows;
    const std::uint64_t end = std::min(first + count, FSummary.FColumns);
    std::uint32_t* level = FSummary.FLevels.front().data();
    for (std::uint64_t column = first; column < end; ++column) {
        std::uint32_t* entry = level + (column / TSonogramSummary::BlockColumns) * rows;
        const std::uint32_t* cell = cells + column * rows;
        // A block's first column overwrites the entry, so entries need no initial value; later
        // columns keep the louder cell per row.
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
    // Merges pairs of entries level by level until one entry of Rows cells remains; an odd last
    // entry is compared with itself.
    while (!levels.empty() && levels.back().size() > rows) {
        const TSonogramSummary::TLevel& below = levels.back();
        const std::uint64_t belowEntries = below.size() / rows;
        // Each entry written once, from its one or two entries below.
        const std::uint64_t aboveEntries = (belowEntries + 1) / 2;
        TSonogramSummary::TLevel above(aboveEntries * rows);
        for (std::uint64_t i = 0; i < aboveEntries; ++i) {
            const std::uint32_t* left = &below[2 * i * rows];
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
    // Keys start at 0 and each raise keeps the larger, so each row ends with the loudest cell
    // found.
    std::vector<std::int64_t> keys(FRows, 0);
    last = std::min(last, FColumns);
    if (first < last && !FLevels.empty()) {
        std::uint64_t lo = first / BlockColumns;
        std::uint64_t hi = (last + BlockColumns - 1) / BlockColumns;
        if (cells) {
            // Partial end blocks are read from the cells when given, as TPeakSummary::Range does;
            // without cells the whole blocks overlapping the stretch answer.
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
        RaiseKeysOverEntries(lo, hi, keys.data());
    }
    for (std::uint32_t r = 0; r < FRows; ++r)
        out[r] = static_cast<std::uint32_t>(keys[r]); // an empty stretch gives black (0)
}

void TSonogramSummary::RaiseKeysOverBlocks(std::uint64_t first, std::uint64_t last, std::int64_t* keys) const
{
    last = std::min(last, FColumns);
    if (first < last)
        RaiseKeysOverEntries(first / BlockColumns, (last + BlockColumns - 1) / BlockColumns, keys);
}

// Entries Lo to Hi - 1 of level 0, taken as the fewest entries of the levels above.
void TSonogramSummary::RaiseKeysOverEntries(std::uint64_t lo, std::uint64_t hi, std::int64_t* keys) const
{
    // The same bottom-up walk as TPeakSummary::BlockRange, raising the keys with each chosen
    // entry's Rows cells.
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
            // The key ranks alpha first, then lightest plus darkest channel, then the cell value.
            // With equal alpha, channels (200, 0, 0) and (100, 100, 100) both sum to 200, so the
            // larger value, the red cell, wins.
            const std::int64_t key = (static_cast<std::int64_t>(v >> 24) << 41) | (static_cast<std::int64_t>(lightest + darkest) << 32) | v;
            keys[r] = keys[r] > key ? keys[r] : key;
        }
    }
}

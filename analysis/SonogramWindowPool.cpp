/*
 * Hands blocks of mono frames to TBlockWorkers threads. The caller acquires a buffer, fills it and
 * submits it. A worker then runs Turn, which transforms each column with that worker's own
 * TSonogramSpectrum and codes the magnitudes into the caller's codes array. Turn also colours them
 * into the cells array at that column's offset. The shared colouring is only read.
 */
#include "SonogramWindowPool.h"

#include <algorithm>

namespace sondrel::library {
namespace {

//! About 128 Ki frames a block: the transforms, not the hand-over, take the time. In whole runs of
//! ColumnAlignment columns where that many fit.
std::size_t BlockColumnsFor(std::size_t step)
{
    constexpr std::size_t alignment = TSonogramWindowPool::ColumnAlignment;
    const std::size_t columns = (std::size_t {1} << 17) / step;
    // A step of 512 gives 256 columns. A step of 20000 gives 6, which is under 8 and so kept
    // unaligned. Steps above 131072 give 0, which is raised to 1.
    return columns >= alignment ? columns / alignment * alignment : std::max<std::size_t>(1, columns);
}

} // namespace

// Null codes or cells make the capacity 0, so Turn writes nothing; an unaligned pool drops the
// callback.
TSonogramWindowPool::TSonogramWindowPool(const TSonogramWindowSettings& window, const TSonogramColouring& colouring,
                                         std::uint16_t* codes, std::uint32_t* cells, std::uint64_t capacity,
                                         TColumnsDone columnsDone)
    : window_(window.WindowFrames), step_(window.Step()), blockColumns_(BlockColumnsFor(step_)), colouring_(colouring),
      codes_(codes), cells_(cells), capacity_(codes && cells ? capacity : 0), bins_(window.WindowFrames / 2),
      columnsDone_(Aligned() ? std::move(columnsDone) : TColumnsDone {}),
      workers_(
          BlockFrames(),
          [&window, this] {
              return TScratch {std::make_unique<TSonogramSpectrum>(window.WindowFrames, window.Function), std::vector<float>(bins_)};
          },
          [this](const TWorkers::TBlock& block, TScratch& scratch) { Turn(block, scratch); })
{
}

TSonogramWindowPool::~TSonogramWindowPool() { Finish(); }

float* TSonogramWindowPool::Acquire() { return workers_.Acquire(); }

void TSonogramWindowPool::Submit(float* buffer, std::uint64_t firstColumn, std::size_t columns)
{
    // Clamping to blockColumns_ keeps the columns within the BlockFrames() frames that a buffer
    // holds.
    workers_.Submit(buffer, firstColumn, std::min(columns, blockColumns_));
}

void TSonogramWindowPool::Finish() { workers_.Finish(); }

void TSonogramWindowPool::Turn(const TWorkers::TBlock& block, TScratch& scratch)
{
    for (std::size_t i = 0; i < block.Count; ++i) {
        const std::uint64_t column = block.FirstColumn + i;
        if (column >= capacity_)
            break;
        // Column i's window starts i x step_ frames into the block.
        scratch.Spectrum->Magnitudes(block.Values.data() + i * step_, scratch.Magnitudes.data());
        std::uint16_t* codes = codes_ + column * bins_;
        SonogramLevelCodes(scratch.Magnitudes.data(), codes, bins_);
        colouring_.Colour(codes, cells_ + column * SonogramViewRows);
    }
    // Only the columns below the capacity are reported.
    if (columnsDone_ && block.FirstColumn < capacity_)
        columnsDone_(block.FirstColumn, std::min<std::uint64_t>(block.Count, capacity_ - block.FirstColumn));
}

} // namespace sondrel::library

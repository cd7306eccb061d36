/*
 * Sizes blocks from the channel count and hands filled buffers to the block workers. Each block is
 * turned on whichever thread takes it: spectra of the columns that fit, then colours and optional
 * level codes at the block's own cell offset, then the done callback. A failed spectrum only sets
 * an atomic flag, which Finish reports.
 */
#include "SonogramColumnPool.h"

#include <algorithm>

#include "LoadingArithmetic.h"
#include "SonogramView.h"

namespace sondrel::library {
namespace {

//! About half a megabyte of frames a block, whatever the channel count, in whole runs of
//! ColumnAlignment columns.
std::size_t BlockFramesFor(std::uint32_t channels)
{
    constexpr std::size_t blockBytes = std::size_t {1} << 19;
    constexpr std::size_t alignment = TSonogramColumnPool::ColumnAlignment;
    // With two channels, 2^19 / (512 x 4 x 2) = 128 columns, already a multiple of 16, so a block
    // is 65536 frames; with 128 channels the count rounds to 0 and std::max raises it to 16.
    const std::size_t columns = blockBytes / (TSonogramColumnPool::ColumnFrames * 4 * channels) / alignment * alignment;
    return std::max(alignment, columns) * TSonogramColumnPool::ColumnFrames;
}

} // namespace

TSonogramColumnPool::TSonogramColumnPool(decltype(&::Sondrel3DAudio_Spectra512) spectrum, std::uint32_t channels,
                                         std::uint32_t* cells, std::uint64_t capacity, TColumnsDone columnsDone,
                                         std::uint16_t* codes)
    : spectrum_(spectrum), channels_(std::max<std::uint32_t>(1, channels)), cells_(cells), codes_(codes), capacity_(cells ? capacity : 0),
      columnsDone_(std::move(columnsDone)), blockFrames_(BlockFramesFor(channels_)),
      workers_(
          blockFrames_ * channels_,
          [this] {
              // So is the colour table, built on its first use.
              TSonogramColorTable::Instance();
              return std::vector<float>(blockFrames_ / ColumnFrames * ColumnCells);
          },
          [this](const TWorkers::TBlock& block, std::vector<float>& magnitudes) { Turn(block, magnitudes); })
{
}

TSonogramColumnPool::~TSonogramColumnPool() { Finish(); }

float* TSonogramColumnPool::Acquire() { return workers_.Acquire(); }

void TSonogramColumnPool::Submit(float* buffer, std::uint64_t firstColumn, std::size_t frames)
{
    // Frames are clamped to the block size the buffers were made for.
    workers_.Submit(buffer, firstColumn, std::min(frames, blockFrames_));
}

bool TSonogramColumnPool::Finish()
{
    workers_.Finish();
    return !failed_;
}

void TSonogramColumnPool::Turn(const TWorkers::TBlock& block, std::vector<float>& magnitudes)
{
    const std::uint64_t firstCell = block.FirstColumn * ColumnCells;
    if (firstCell >= capacity_)
        return;
    // Only the columns with a cell that fits are transformed.
    const std::uint64_t room = capacity_ - firstCell;
    const std::uint64_t columns = (block.Count + ColumnFrames - 1) / ColumnFrames;
    // The last column may be partial; for example, room for 300 cells allows ceil(300 / 256) = 2
    // columns, and the second is only partly written.
    const std::uint64_t fittingColumns = std::min(columns, (room + ColumnCells - 1) / ColumnCells);
    const std::uint64_t frames = std::min<std::uint64_t>(block.Count, fittingColumns * ColumnFrames);
    // The scratch holds a whole block's magnitudes.
    const auto spectra = static_cast<std::size_t>(fittingColumns * ColumnCells);
    bool failed = false;
    // Any column count other than fittingColumns zeroes the scratch, so those cells get the colour
    // of zero magnitude.
    if (spectrum_(block.Values.data(), frames, channels_, magnitudes.data()) != fittingColumns) {
        std::fill_n(magnitudes.begin(), spectra, 0.0f);
        failed = true;
    }
    const std::uint64_t cells = std::min<std::uint64_t>(room, fittingColumns * ColumnCells);
    TSonogramColorTable::Instance().Colors(magnitudes.data(), cells_ + firstCell, static_cast<std::size_t>(cells));
    if (codes_)
        SonogramLevelCodes(magnitudes.data(), codes_ + firstCell, static_cast<std::size_t>(cells));
    if (columnsDone_)
        columnsDone_(block.FirstColumn, fittingColumns);
    // Set after the callback and never cleared, so Finish reports a failure from any block.
    if (failed)
        failed_ = true;
}

} // namespace sondrel::library

/*
 * Turns blocks of interleaved audio frames into sonogram cells on up to three worker threads. The
 * caller takes a free block with Acquire, fills it and passes it back with Submit. The block is
 * queued, and a worker or the caller turns it: spectra per column, then colours, optional level
 * codes and a progress callback. It is then freed again. The blocks, the waiting queue and the
 * failure flag are shared under one mutex, and changed_ wakes every waiting thread on each change.
 * Finish drains the queue and joins the workers, and must end the pool's use.
 */
#include "SonogramColumnPool.h"

#include <algorithm>
#include <system_error>

#include "LoadingArithmetic.h"
#include "SonogramView.h"

namespace sondrel::library {
namespace {

//! About half a megabyte of frames a block, whatever the channel count, in whole runs of
//! ColumnAlignment columns.
std::size_t BlockFramesFor(std::uint32_t channels)
{
    // The 4 is the bytes of one float sample. With many channels, one aligned run can exceed half
    // a megabyte; the quotient then rounds to 0 and std::max raises it back to one run, so such
    // blocks are larger than the target.
    constexpr std::size_t blockBytes = std::size_t {1} << 19;
    constexpr std::size_t alignment = TSonogramColumnPool::ColumnAlignment;
    const std::size_t columns = blockBytes / (TSonogramColumnPool::ColumnFrames * 4 * channels) / alignment * alignment;
    return std::max(alignment, columns) * TSonogramColumnPool::ColumnFrames;
}

} // namespace

TSonogramColumnPool::TSonogramColumnPool(decltype(&::Sondrel3DAudio_Spectra512) spectrum, std::uint32_t channels,
                                         std::uint32_t* cells, std::uint64_t capacity, TColumnsDone columnsDone,
                                         std::uint16_t* codes)
    : spectrum_(spectrum), channels_(std::max<std::uint32_t>(1, channels)), cells_(cells), codes_(codes), capacity_(cells ? capacity : 0),
      columnsDone_(std::move(columnsDone)), blockFrames_(BlockFramesFor(channels_))
{
    // The caller decodes; the other processors turn spectra, and the caller joins them when it is ahead.
    const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
    // hardware_concurrency may report 0, so processors is at least 2 and there are one to three
    // workers, leaving one processor for the decoding caller.
    const unsigned workerCount = std::min(processors - 1, 3u);
    // Two blocks per thread, counting the caller, let each thread fill or turn one while another
    // waits. For example, three workers give eight blocks. This count holds even if fewer threads
    // start.
    blocks_.resize(2 * (workerCount + 1));
    for (TBlock& block : blocks_)
        block.Frames.resize(blockFrames_ * channels_);
    // Every thread's scratch is sized here, where a failing allocation reaches the caller.
    const std::size_t scratch = blockFrames_ / ColumnFrames * ColumnCells;
    callerMagnitudes_.resize(scratch);
    workerMagnitudes_.resize(workerCount);
    for (std::vector<float>& magnitudes : workerMagnitudes_)
        magnitudes.resize(scratch);
    // So is the colour table, built on its first use.
    TSonogramColorTable::Instance();
    try {
        for (unsigned i = 0; i < workerCount; ++i)
            workers_.emplace_back([this, i] { Work(workerMagnitudes_[i]); });
    } catch (const std::system_error&) {
        // fewer threads (or none): the caller turns what they leave
    }
}

// Finish turns anything still queued and joins the workers before the blocks and scratch are
// destroyed.
TSonogramColumnPool::~TSonogramColumnPool() { Finish(); }

float* TSonogramColumnPool::Acquire()
{
    // Blocks cycle from free, to held by the caller, to waiting, to being turned, and back to
    // free. Only Free blocks are handed out.
    std::unique_lock lock(mutex_);
    for (;;) {
        for (TBlock& block : blocks_)
            if (block.Free) {
                block.Free = false;
                return block.Frames.data();
            }
        // With nothing free, the caller turns a waiting block itself rather than sleeping. It
        // waits only when every block is held or mid-turn.
        if (!waiting_.empty())
            TurnWaiting(lock, callerMagnitudes_);
        else
            changed_.wait(lock);
    }
}

void TSonogramColumnPool::Submit(float* buffer, std::uint64_t firstColumn, std::size_t frames)
{
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [buffer](const TBlock& b) { return b.Frames.data() == buffer; });
    // A pointer not from Acquire is ignored. Zero frames hands the block back unturned.
    if (found == blocks_.end())
        return;
    if (frames == 0) {
        found->Free = true;
        changed_.notify_all();
        return;
    }
    found->FirstColumn = firstColumn;
    // Frames beyond the block's size are dropped.
    found->FrameCount = std::min(frames, blockFrames_);
    waiting_.push_back(static_cast<std::size_t>(found - blocks_.begin()));
    // With no worker thread started, the caller turns the block at once, so Submit then returns
    // only after the work is done.
    if (workers_.empty())
        TurnWaiting(lock, callerMagnitudes_);
    else
        changed_.notify_all();
}

bool TSonogramColumnPool::Finish()
{
    std::unique_lock lock(mutex_);
    // The caller turns what waits instead of idling while the workers catch up.
    while (!waiting_.empty())
        TurnWaiting(lock, callerMagnitudes_);
    finishing_ = true;
    changed_.notify_all();
    // Workers need the mutex to see finishing_ and to free blocks, so it is released before
    // joining. A second call finds an empty queue and no workers.
    lock.unlock();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    lock.lock();
    // False when any block's spectrum call returned a column count other than the one asked for.
    return !failed_;
}

void TSonogramColumnPool::TurnWaiting(std::unique_lock<std::mutex>& lock, std::vector<float>& magnitudes)
{
    const std::size_t index = waiting_.front();
    waiting_.pop_front();
    // The block is out of the queue but not yet Free, so no one can refill it while it is turned
    // without the lock.
    lock.unlock();
    Turn(blocks_[index], magnitudes);
    lock.lock();
    blocks_[index].Free = true;
    changed_.notify_all();
}

void TSonogramColumnPool::Work(std::vector<float>& magnitudes)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
        // A worker returns only once finishing_ is set and the queue is empty, so queued blocks
        // are always turned first.
        if (waiting_.empty())
            return;
        TurnWaiting(lock, magnitudes);
    }
}

void TSonogramColumnPool::Turn(const TBlock& block, std::vector<float>& magnitudes)
{
    const std::uint64_t firstCell = block.FirstColumn * ColumnCells;
    // Nothing is written, and no progress reported, for a block starting past the cells. capacity_
    // is 0 when no cell buffer was given.
    if (firstCell >= capacity_)
        return;
    // Only the columns with a cell that fits are transformed.
    const std::uint64_t room = capacity_ - firstCell;
    const std::uint64_t columns = (block.FrameCount + ColumnFrames - 1) / ColumnFrames;
    // A column counts if any of its cells fits. For example, room for 2.5 columns of cells gives 3
    // fitting columns. The cells value below then clips the third column's writing to room.
    const std::uint64_t fittingColumns = std::min(columns, (room + ColumnCells - 1) / ColumnCells);
    const std::uint64_t frames = std::min<std::uint64_t>(block.FrameCount, fittingColumns * ColumnFrames);
    // The scratch holds a whole block's magnitudes.
    const auto spectra = static_cast<std::size_t>(fittingColumns * ColumnCells);
    bool failed = false;
    // On a short spectrum result the magnitudes are zeroed, so the columns are still coloured and
    // reported, and the pool's result turns false.
    if (spectrum_(block.Frames.data(), frames, channels_, magnitudes.data()) != fittingColumns) {
        std::fill_n(magnitudes.begin(), spectra, 0.0f);
        failed = true;
    }
    const std::uint64_t cells = std::min<std::uint64_t>(room, fittingColumns * ColumnCells);
    TSonogramColorTable::Instance().Colors(magnitudes.data(), cells_ + firstCell, static_cast<std::size_t>(cells));
    if (codes_)
        SonogramLevelCodes(magnitudes.data(), codes_ + firstCell, static_cast<std::size_t>(cells));
    // Called on whichever thread turned the block, without the lock held.
    if (columnsDone_)
        columnsDone_(block.FirstColumn, fittingColumns);
    if (failed) {
        // Turn runs unlocked on several threads at once, so the shared flag is set under the
        // mutex.
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
}

} // namespace sondrel::library

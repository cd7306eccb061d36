/*
 * Turns blocks of audio into sonogram columns with one windowed transform per column, sharing the
 * work between the caller and up to three worker threads. The caller fills a block from Acquire
 * and hands it back with Submit and its first column. A worker, or the caller when it would
 * otherwise wait, takes it from the queue and turns it. Each column's bin magnitudes become level
 * codes and then colours for the view's rows, and progress may be reported. The mutex guards
 * blocks and queue, and Finish drains and joins.
 */
#include "SonogramWindowPool.h"

#include <algorithm>
#include <system_error>

namespace sondrel::library {
namespace {

//! About 128 Ki frames a block: the transforms, not the hand-over, take the time. In whole runs of
//! ColumnAlignment columns where that many fit.
std::size_t BlockColumnsFor(std::size_t step)
{
    constexpr std::size_t alignment = TSonogramWindowPool::ColumnAlignment;
    // For example, a step of 1024 frames gives 128 columns, then rounded down to a multiple of
    // ColumnAlignment. A step over 131072 gives 0, raised to one column.
    const std::size_t columns = (std::size_t {1} << 17) / step;
    return columns >= alignment ? columns / alignment * alignment : std::max<std::size_t>(1, columns);
}

} // namespace

// capacity_ is 0 unless both the codes and cells buffers exist, so no column is written without
// them. Progress reports are dropped entirely when Aligned() is false.
TSonogramWindowPool::TSonogramWindowPool(const TSonogramWindowSettings& window, const TSonogramColouring& colouring,
                                         std::uint16_t* codes, std::uint32_t* cells, std::uint64_t capacity,
                                         TColumnsDone columnsDone)
    : window_(window.WindowFrames), step_(window.Step()), blockColumns_(BlockColumnsFor(step_)), colouring_(colouring),
      codes_(codes), cells_(cells), capacity_(codes && cells ? capacity : 0), bins_(window.WindowFrames / 2),
      columnsDone_(Aligned() ? std::move(columnsDone) : TColumnsDone {})
{
    const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
    const unsigned workerCount = std::min(processors - 1, 3u);
    blocks_.resize(2 * (workerCount + 1));
    for (TBlock& block : blocks_)
        block.Frames.resize(BlockFrames());
    // Every thread's transform is set up here, where a failing allocation reaches the caller.
    const auto scratch = [&] {
        // Each thread gets its own transform and magnitude buffer, since Turn runs unlocked on
        // several threads at once. Unlike thread starts, a failure here throws out of the
        // constructor.
        return TScratch {std::make_unique<TSonogramSpectrum>(window.WindowFrames, window.Function), std::vector<float>(bins_)};
    };
    callerScratch_ = scratch();
    for (unsigned i = 0; i < workerCount; ++i)
        workerScratch_.push_back(scratch());
    try {
        for (unsigned i = 0; i < workerCount; ++i)
            workers_.emplace_back([this, i] { Work(workerScratch_[i]); });
    } catch (const std::system_error&) {
        // fewer threads (or none): the caller turns what they leave
    }
}

TSonogramWindowPool::~TSonogramWindowPool() { Finish(); }

float* TSonogramWindowPool::Acquire()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        for (TBlock& block : blocks_)
            if (block.Free) {
                block.Free = false;
                return block.Frames.data();
            }
        if (!waiting_.empty())
            TurnWaiting(lock, callerScratch_);
        else
            changed_.wait(lock);
    }
}

void TSonogramWindowPool::Submit(float* buffer, std::uint64_t firstColumn, std::size_t columns)
{
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [buffer](const TBlock& b) { return b.Frames.data() == buffer; });
    if (found == blocks_.end())
        return;
    // A zero count returns the block unturned; larger counts are cut to the block's column
    // capacity.
    if (columns == 0) {
        found->Free = true;
        changed_.notify_all();
        return;
    }
    found->FirstColumn = firstColumn;
    found->Columns = std::min(columns, blockColumns_);
    waiting_.push_back(static_cast<std::size_t>(found - blocks_.begin()));
    if (workers_.empty())
        TurnWaiting(lock, callerScratch_);
    else
        changed_.notify_all();
}

void TSonogramWindowPool::Finish()
{
    std::unique_lock lock(mutex_);
    // The caller turns the backlog itself, then the workers are woken to see finishing_ and joined
    // outside the lock. Repeat calls do nothing more.
    while (!waiting_.empty())
        TurnWaiting(lock, callerScratch_);
    finishing_ = true;
    changed_.notify_all();
    lock.unlock();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void TSonogramWindowPool::TurnWaiting(std::unique_lock<std::mutex>& lock, TScratch& scratch)
{
    const std::size_t index = waiting_.front();
    waiting_.pop_front();
    // The block stays not-Free while it is turned unlocked, so Acquire cannot hand it out
    // mid-turn.
    lock.unlock();
    Turn(blocks_[index], scratch);
    lock.lock();
    blocks_[index].Free = true;
    changed_.notify_all();
}

void TSonogramWindowPool::Work(TScratch& scratch)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
        if (waiting_.empty())
            return;
        TurnWaiting(lock, scratch);
    }
}

void TSonogramWindowPool::Turn(const TBlock& block, TScratch& scratch)
{
    for (std::size_t i = 0; i < block.Columns; ++i) {
        const std::uint64_t column = block.FirstColumn + i;
        if (column >= capacity_)
            break;
        // Column i's window starts i steps into the block.
        scratch.Spectrum->Magnitudes(block.Frames.data() + i * step_, scratch.Magnitudes.data());
        std::uint16_t* codes = codes_ + column * bins_;
        SonogramLevelCodes(scratch.Magnitudes.data(), codes, bins_);
        colouring_.Colour(codes, cells_ + column * SonogramViewRows);
    }
    // The report is clipped to capacity. For example, FirstColumn 10, 8 columns and capacity 14
    // report 4 columns starting at 10.
    if (columnsDone_ && block.FirstColumn < capacity_)
        columnsDone_(block.FirstColumn, std::min<std::uint64_t>(block.Columns, capacity_ - block.FirstColumn));
}

} // namespace sondrel::library

// Blocks of floats handed from the thread that fills them to worker threads that turn them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sondrel::library {

//! Buffers of floats that one thread fills and hands over, each with the column it starts at and a
//! count, for up to three workers to turn, each with its own scratch. When every buffer is busy the
//! filling thread turns the oldest waiting block itself instead of waiting. Blocks may be turned in
//! any order. Without a thread to be had, blocks are turned on the filling thread.
template <class TScratch>
class TBlockWorkers {
public:
    struct TBlock {
        std::vector<float> Values;
        std::uint64_t FirstColumn { 0 };
        std::size_t Count { 0 };
        bool Free { true };
    };
    using TTurn = std::function<void(const TBlock& block, TScratch& scratch)>;

    //! Buffers of blockValues floats. makeScratch is called here once per thread, so that a failing
    //! allocation reaches the caller.
    TBlockWorkers(std::size_t blockValues, const std::function<TScratch()>& makeScratch, TTurn turn) : turn_(std::move(turn))
    {
        // The filling thread decodes; the other processors turn, and it joins them when it is ahead.
        const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
        const unsigned workerCount = std::min(processors - 1, 3u);
        blocks_.resize(2 * (workerCount + 1));
        for (TBlock& block : blocks_)
            block.Values.resize(blockValues);
        callerScratch_ = makeScratch();
        workerScratch_.reserve(workerCount);
        for (unsigned i = 0; i < workerCount; ++i)
            workerScratch_.push_back(makeScratch());
        try {
            for (unsigned i = 0; i < workerCount; ++i)
                workers_.emplace_back([this, i] { Work(workerScratch_[i]); });
        } catch (const std::system_error&) {
            // fewer threads (or none): the filling thread turns what they leave
        }
    }
    ~TBlockWorkers() { Finish(); }
    TBlockWorkers(const TBlockWorkers&) = delete;
    TBlockWorkers& operator=(const TBlockWorkers&) = delete;

    //! A free buffer, for the caller to fill.
    float* Acquire()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            for (TBlock& block : blocks_)
                if (block.Free) {
                    block.Free = false;
                    return block.Values.data();
                }
            if (!waiting_.empty())
                TurnWaiting(lock, callerScratch_);
            else
                changed_.wait(lock);
        }
    }
    //! Hands an acquired buffer over (a count of 0 simply gives it back).
    void Submit(float* buffer, std::uint64_t firstColumn, std::size_t count)
    {
        std::unique_lock lock(mutex_);
        const auto found = std::find_if(blocks_.begin(), blocks_.end(), [buffer](const TBlock& b) { return b.Values.data() == buffer; });
        if (found == blocks_.end())
            return;
        if (count == 0) {
            found->Free = true;
            changed_.notify_all();
            return;
        }
        found->FirstColumn = firstColumn;
        found->Count = count;
        waiting_.push_back(static_cast<std::size_t>(found - blocks_.begin()));
        if (workers_.empty())
            TurnWaiting(lock, callerScratch_);
        else
            changed_.notify_all();
    }
    //! Waits until every block handed over is turned and ends the workers.
    void Finish()
    {
        std::unique_lock lock(mutex_);
        // The filling thread turns what waits instead of idling while the workers catch up.
        while (!waiting_.empty())
            TurnWaiting(lock, callerScratch_);
        finishing_ = true;
        changed_.notify_all();
        lock.unlock();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }

private:
    void Work(TScratch& scratch)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
            if (waiting_.empty())
                return;
            TurnWaiting(lock, scratch);
        }
    }
    //! Turns the oldest waiting block; lock is held on entry and on return.
    void TurnWaiting(std::unique_lock<std::mutex>& lock, TScratch& scratch)
    {
        const std::size_t index = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        turn_(blocks_[index], scratch);
        lock.lock();
        blocks_[index].Free = true;
        changed_.notify_all();
    }

    TTurn turn_;
    TScratch callerScratch_;
    std::vector<TScratch> workerScratch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TBlock> blocks_;
    std::deque<std::size_t> waiting_; //!< blocks handed over and not yet taken, oldest first
    bool finishing_ { false };
    std::vector<std::thread> workers_;
};

} // namespace sondrel::library

// Frames summarised on a second thread while the caller decodes the next block: the caller fills a
// block, hands it over and takes the next free one; the worker summarises the blocks in the order
// they were handed over. Without a thread (none could be started) the caller summarises them itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/PeakSummary.h"

namespace sondrel::library {

class TSummaryPipeline {
public:
    //! Blocks of BlockValues floats, summarised into Builder (which it must outlive).
    TSummaryPipeline(TInterleavedPeakBuilder& builder, std::size_t blockValues);
    ~TSummaryPipeline();
    TSummaryPipeline(const TSummaryPipeline&) = delete;
    TSummaryPipeline& operator=(const TSummaryPipeline&) = delete;

    //! A block to fill (waits while the worker still reads it).
    float* Acquire();
    //! Hands over the block last acquired, holding Frames frames.
    void Submit(std::uint64_t frames);
    //! Waits until every block handed over is summarised; rethrows what summarising threw.
    void Finish();

private:
    struct TSlot {
        std::vector<float> Values;
        std::uint64_t Frames = 0;
        bool Full = false;
    };
    void Run();
    TInterleavedPeakBuilder& FBuilder;
    static constexpr std::size_t slotCount = 3;
    TSlot FSlots[slotCount];
    std::size_t FFilling = 0; //!< the caller's slot
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStopping = false;
    std::exception_ptr FFailure;
    std::thread FWorker;
};

} // namespace sondrel::library

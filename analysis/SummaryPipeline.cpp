/*
 * Passes blocks through a ring of three slots between the caller and one worker. The caller fills
 * FSlots[FFilling] and marks it Full. The worker takes slots in the same ring order, hands them to
 * the builder and clears Full. Both sides wait on FChanged under FLock.
 */
#include "SummaryPipeline.h"

#include <system_error>

namespace sondrel::library {

TSummaryPipeline::TSummaryPipeline(TInterleavedPeakBuilder& builder, std::size_t blockValues) : FBuilder(builder)
{
    for (TSlot& slot : FSlots)
        slot.Values.resize(blockValues);
    try {
        // If the thread cannot start, FWorker stays unjoinable and Submit calls the builder
        // itself.
        FWorker = std::thread(&TSummaryPipeline::Run, this);
    } catch (const std::system_error&) {
        // the caller summarises
    }
}

TSummaryPipeline::~TSummaryPipeline()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FWorker.joinable())
        FWorker.join();
}

float* TSummaryPipeline::Acquire()
{
    TSlot& slot = FSlots[FFilling];
    std::unique_lock lock(FLock);
    // Waits only while the worker still holds this slot from three submissions back.
    FChanged.wait(lock, [&] { return !slot.Full; });
    return slot.Values.data();
}

void TSummaryPipeline::Submit(std::uint64_t frames)
{
    TSlot& slot = FSlots[FFilling];
    FFilling = (FFilling + 1) % slotCount;
    if (!FWorker.joinable()) {
        FBuilder.Add(slot.Values.data(), frames);
        return;
    }
    {
        std::lock_guard lock(FLock);
        slot.Frames = frames;
        slot.Full = true;
    }
    FChanged.notify_all();
}

void TSummaryPipeline::Finish()
{
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] {
            for (const TSlot& slot : FSlots)
                if (slot.Full)
                    return false;
            return true;
        });
    }
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void TSummaryPipeline::Run()
{
    std::size_t next = 0;
    for (;;) {
        TSlot& slot = FSlots[next];
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [&] { return slot.Full || FStopping; });
            // FStopping ends the loop only at an empty slot, so blocks already handed over are
            // still summarised.
            if (!slot.Full)
                return;
        }
        // After a failure the blocks are only passed over; Finish reports it.
        if (!FFailure) {
            try {
                FBuilder.Add(slot.Values.data(), slot.Frames);
            } catch (...) {
                FFailure = std::current_exception();
            }
        }
        {
            std::lock_guard lock(FLock);
            // The slot is freed even after a failure, so Acquire and Finish do not wait forever.
            slot.Full = false;
        }
        FChanged.notify_all();
        next = (next + 1) % slotCount;
    }
}

} // namespace sondrel::library

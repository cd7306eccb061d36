#include "analysis/PeakSource.h"

#include <algorithm>
#include <utility>

std::optional<TFrameStretch> WantedFrames(const TFrameStretch& visible, std::uint64_t count, std::uint64_t limit,
                                          std::uint64_t least)
{
    const std::uint64_t last = std::min(visible.Last, count);
    if (visible.First >= last)
        return std::nullopt;
    const std::uint64_t span = last - visible.First;
    if (span > limit / 2)
        return std::nullopt;
    const std::uint64_t length = std::min({ std::max(least, span * 2), limit, count });
    // Centred on the visible frames, then moved inside the recording.
    const std::uint64_t margin = (length - span) / 2;
    std::uint64_t first = visible.First > margin ? visible.First - margin : 0;
    first = std::min(first, count - length);
    return TFrameStretch { first, first + length };
}

void TPeakRequests::Post(const TFrameStretch& visible, const TFrameStretch& wanted)
{
    {
        std::lock_guard lock(FLock);
        if (FStopped || (FAsked && FAsked->Contains(visible)))
            return;
        // A new view, not the retry of a stretch that fell short: it gets its own tries.
        if (!FRetrying)
            FFailures = 0;
        FRetrying = false;
        FAsked = wanted;
        FPending = wanted;
    }
    FPosted.notify_one();
}

std::optional<TFrameStretch> TPeakRequests::Wait()
{
    std::unique_lock lock(FLock);
    FPosted.wait(lock, [this] { return FStopped || FPending.has_value(); });
    if (FStopped)
        return std::nullopt;
    return std::exchange(FPending, std::nullopt);
}

void TPeakRequests::Answered(const TFrameStretch& asked, const TFrameStretch& held)
{
    std::lock_guard lock(FLock);
    // An answer to a stretch since replaced changes nothing: the newer one is pending or read.
    if (FAsked != asked)
        return;
    if (held.Contains(asked)) {
        FFailures = 0;
        return;
    }
    if (++FFailures > RetryLimit)
        return; // left alone while it holds the view
    // Only what was handed over counts as held: a view reaching past it asks again.
    if (held.First < held.Last)
        FAsked = held;
    else
        FAsked.reset();
    FRetrying = true;
}

void TPeakRequests::Stop()
{
    {
        std::lock_guard lock(FLock);
        FStopped = true;
    }
    FPosted.notify_all();
}

bool TPeakRequests::Stopped() const
{
    std::lock_guard lock(FLock);
    return FStopped;
}

TPeakSource::TPeakSource(TPeakSummary summary, std::uint64_t framesPerSample, std::shared_ptr<TPeakRequests> requests)
    : FSummary(std::move(summary)), FFramesPerSample(std::max<std::uint64_t>(1, framesPerSample)),
      FRequests(std::move(requests))
{
}

std::shared_ptr<const TPeakWindow> TPeakSource::Window() const
{
    std::lock_guard lock(FWindowLock);
    return FWindow;
}

void TPeakSource::SetWindow(std::shared_ptr<const TPeakWindow> window)
{
    // The old window is freed outside the lock, by whoever holds it last.
    std::lock_guard lock(FWindowLock);
    FWindow.swap(window);
}

void TPeakSource::Request(const TFrameStretch& visible)
{
    if (!FRequests)
        return;
    const std::optional<TFrameStretch> wanted = WantedFrames(visible, FSummary.SampleCount(), WindowLimit, WindowLeast);
    if (!wanted)
        return;
    if (const auto window = Window(); window && window->First <= visible.First
        && std::min(visible.Last, FSummary.SampleCount()) <= window->First + window->Values.size())
        return;
    FRequests->Post(visible, *wanted);
}

std::size_t TPeakSource::MemoryBytes() const
{
    const auto window = Window();
    return FSummary.MemoryBytes() + (window ? window->Values.capacity() * sizeof(float) : 0);
}

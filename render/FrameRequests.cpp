/*
 * Counts picture changes under one mutex and signals them through one condition variable: Request
 * bumps the count and notifies, Wake only notifies, and both waits recheck their condition under
 * the lock.
 */
#include "render/FrameRequests.h"

void TFrameRequests::Request()
{
    {
        std::lock_guard lock(FMutex);
        ++FGeneration;
    }
    FChanged.notify_all();
}

void TFrameRequests::Wake()
{
    // Taking the lock orders the caller's flag before the waiter's next check.
    { std::lock_guard lock(FMutex); }
    FChanged.notify_all();
}

std::uint64_t TFrameRequests::Generation() const
{
    std::lock_guard lock(FMutex);
    return FGeneration;
}

bool TFrameRequests::WaitForChange(std::uint64_t seen, std::chrono::steady_clock::duration timeout,
                                   const std::function<bool()>& stop)
{
    std::unique_lock lock(FMutex);
    // The predicate runs while FMutex is held, so Stop must not call back into this object; a
    // spurious wakeup just rechecks it.
    FChanged.wait_for(lock, timeout, [&] { return FGeneration != seen || stop(); });
    return FGeneration != seen;
}

void TFrameRequests::WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stop)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_until(lock, deadline, stop);
}

// The change generation of a display: whatever changes its picture bumps it,
// and the render thread sleeps until it moves (or something else wakes it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TFrameRequests {
public:
    //! The picture changed: bumps the generation and wakes the waiting thread. Any thread.
    void Request();
    //! Wakes the waiting thread without a change (its stop condition changed).
    void Wake();
    //! Bumps so far.
    std::uint64_t Generation() const;
    //! Waits until the generation differs from Seen, Stop() answers true or Timeout passed.
    //! True when the generation moved.
    bool WaitForChange(std::uint64_t seen, std::chrono::steady_clock::duration timeout, const std::function<bool()>& stop);
    //! Waits until Deadline or until Stop() answers true (a change does not end it).
    void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stop);

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::uint64_t FGeneration = 0;
};

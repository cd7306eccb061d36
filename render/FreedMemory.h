// Memory a display freed goes back to the system once the display is idle. Each
// render thread frees its frames' temporaries into an allocator arena of its own,
// and a load's buffers are freed in bulk; the allocator keeps all of that resident
// (tens of MB a display) until it is trimmed, which only a whole-process trim does.
#pragma once

#include <chrono>

class TFreedMemory {
public:
    //! A burst of frames ended now: its freed memory should go back.
    void BurstEnded();
    //! Called while idle: trims the process's allocator when a burst ended since the last trim
    //! (of any display) and no trim ran in the last second. True when nothing is left to do.
    bool TrimIfDue();

private:
    bool FPending = false;
    std::chrono::steady_clock::time_point FBurstEnd;
};

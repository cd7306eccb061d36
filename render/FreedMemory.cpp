#include "render/FreedMemory.h"

#include <malloc.h>

#include <atomic>
#include <mutex>

namespace {
using TClock = std::chrono::steady_clock;
//! At most one trim a second for the whole process: it walks every arena.
constexpr std::chrono::seconds kLeastTrimInterval { 1 };
std::mutex trimMutex;
TClock::time_point lastTrim {};
}

void TFreedMemory::BurstEnded()
{
    FPending = true;
    FBurstEnd = TClock::now();
}

bool TFreedMemory::TrimIfDue()
{
    if (!FPending)
        return true;
    std::lock_guard lock(trimMutex);
    const TClock::time_point now = TClock::now();
    if (lastTrim > FBurstEnd) {
        // Another display's trim came after this burst and took its memory back too.
        FPending = false;
        return true;
    }
    if (lastTrim != TClock::time_point {} && now - lastTrim < kLeastTrimInterval)
        return false;
    malloc_trim(0);
    lastTrim = TClock::now();
    FPending = false;
    return true;
}

// The exported calls of live items: start on the display thread, append from any thread, end.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/Sondrel3D.h"
#include "live/SondrelLive.h"

namespace {

// Guards the map of live items. Lookups copy the shared pointer out while holding this lock, so an
// item stays alive for an appending thread even after EndLiveItem has erased it from the map.
std::mutex liveItemsMutex;
//! The live item of each display that runs one; appending threads copy the pointer out.
std::map<const TSondrel3DWindow*, std::shared_ptr<TSondrelLive>>& LiveItems()
{
    // A function-local static, created on first use and shared by every display.
    static std::map<const TSondrel3DWindow*, std::shared_ptr<TSondrelLive>> items;
    return items;
}

// Returns a copy of the display's shared pointer, or null when the display runs no live item.
// Because it is a copy, the caller can append without holding the lock.
std::shared_ptr<TSondrelLive> LiveItemOf(const TSondrel3DWindow* window)
{
    std::lock_guard lock(liveItemsMutex);
    const auto found = LiveItems().find(window);
    return found == LiveItems().end() ? nullptr : found->second;
}

// Runs the body and turns any exception into SONDREL3D_REFUSED, so nothing thrown crosses the C
// boundary of these noexcept exports.
template <class Body>
std::int32_t Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return SONDREL3D_REFUSED;
    }
}

} // namespace

// Resets the channel info before filling it, so every field except the channel count and rate
// starts from its default. It then empties the component's items, applies the parameters, and
// builds one new item of the chosen kind.
void TSondrel3DWindow::BuildLiveItem(bool sonogram, std::uint32_t channels, std::uint32_t sampleRate)
{
    FChannelInfo = {};
    FChannelInfo.chans = channels;
    FChannelInfo.freq = sampleRate;
    FSondrel3D->Items()->Clear();
    SetParameters();
    if (sonogram)
        BuildSonogramItem();
    else
        BuildWaveformItem(false);
}

// Does nothing for a display without a live item. The entry is removed under the lock, but End
// runs after the lock is released.
void EndLiveItem(TSondrel3DWindow* window)
{
    std::shared_ptr<TSondrelLive> live;
    {
        std::lock_guard lock(liveItemsMutex);
        const auto found = LiveItems().find(window);
        if (found == LiveItems().end())
            return;
        live = std::move(found->second);
        LiveItems().erase(found);
    }
    // Appending threads that still hold it are refused from now on.
    live->End();
}

extern "C" {

SONDREL3D_API int32_t Sondrel3D_LiveStart(TSondrel3DHandle Sondrel3DWindow, uint32_t Channels, double SampleRate, int32_t Kind)
{
    return Guarded([&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyLibraryWindow(Sondrel3DWindow);
        if (!window || Channels < 1 || Channels > TSondrelLive::MaximumChannels || !(SampleRate > 0)
            || !std::isfinite(SampleRate) || SampleRate > 16777216.0 || (Kind != SONDREL3D_LIVE_WAVEFORM && Kind != SONDREL3D_LIVE_SONOGRAM))
            return SONDREL3D_REFUSED;
        window->CloseFile();
        const bool sonogram = Kind == SONDREL3D_LIVE_SONOGRAM;
        window->BuildLiveItem(sonogram, Channels, static_cast<std::uint32_t>(std::lround(SampleRate)));
        auto live = std::make_shared<TSondrelLive>(*window->FSondrel3D);
        if (!live->Start(0, Channels, SampleRate, sonogram ? TSondrelLiveKind::sdlkSonogram : TSondrelLiveKind::sdlkWaveform).isEmpty())
            return SONDREL3D_REFUSED;
        std::lock_guard lock(liveItemsMutex);
        LiveItems()[window] = std::move(live);
        return SONDREL3D_OK;
    });
}

// Takes no window lookup, so any thread may call it. A null Samples pointer is accepted only
// together with zero frames.
SONDREL3D_API int32_t Sondrel3D_LiveAppend(TSondrel3DHandle Sondrel3DWindow, const float* Samples, uint64_t Frames,
                                           uint32_t Channels, double SampleRate)
{
    return Guarded([&]() -> std::int32_t {
        if (!Sondrel3DWindow || (!Samples && Frames > 0))
            return SONDREL3D_REFUSED;
        const std::shared_ptr<TSondrelLive> live = LiveItemOf(Sondrel3DWindow);
        if (!live || !live->Live())
            return SONDREL3D_NOT_LIVE;
        // A non-empty result is a failure. The checks below sort out why it failed.
        const QString problem = live->Append(Samples, Frames, Channels, SampleRate);
        if (problem.isEmpty())
            return SONDREL3D_OK;
        // The item may have ended while the append ran.
        if (!live->Live())
            return SONDREL3D_NOT_LIVE;
        // Appending zero frames with the same shape tests only the shape. If that succeeds, the
        // first failure came from a full item, not from the channel count or rate.
        if (live->Append(Samples, 0, Channels, SampleRate).isEmpty())
            return SONDREL3D_REFUSED; // the shape is right: the item is full
        return SONDREL3D_LIVE_SHAPE;
    });
}

// Ending a display that runs no live item still returns SONDREL3D_OK.
SONDREL3D_API int32_t Sondrel3D_LiveEnd(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded([&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyLibraryWindow(Sondrel3DWindow);
        if (!window)
            return SONDREL3D_REFUSED;
        EndLiveItem(window);
        return SONDREL3D_OK;
    });
}

} // extern "C"

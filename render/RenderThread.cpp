#include "render/RenderThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "component/Sondrel3D.h"
#include "render/FrameRequests.h"
#include "render/FreedMemory.h"

namespace {
using TClock = std::chrono::steady_clock;
//! How often an idle display asks whether playback started (the cursor then
//! moves within this time) or whether a number it draws was written directly.
constexpr std::chrono::milliseconds kIdlePoll { 100 };
//! How long a display stays idle before it gives back its view-sized buffers.
constexpr std::chrono::milliseconds kReleaseAfter { 2000 };
//! The least pause after a moving frame, so that a frame slower than the
//! screen's period does not keep the thread from yielding.
constexpr std::chrono::milliseconds kLeastPause { 1 };
}

struct TSondrel3DRenderThread::TState {
    std::atomic<bool> Terminated { false };
    std::shared_ptr<TFrameRequests> Requests;
    std::mutex JoinMutex;
};

TSondrel3DRenderThread::TSondrel3DRenderThread(TSondrel3D* sondrel3D)
    : FSondrel3D(sondrel3D)
    , FState(std::make_shared<TState>())
{
    FState->Requests = sondrel3D ? sondrel3D->FFrameRequests : std::make_shared<TFrameRequests>();
    FThread = std::thread(&TSondrel3DRenderThread::Execute, FSondrel3D, FState);
}

TSondrel3DRenderThread::~TSondrel3DRenderThread()
{
    Terminate();
    WaitFor();
    // Destroyed by its own loop (a render event stopping the rendering): the
    // loop ends by itself at its next check, holding its own share of the state.
    if (FThread.joinable())
        FThread.detach();
}

void TSondrel3DRenderThread::Terminate()
{
    FState->Terminated = true;
    FState->Requests->Wake();
}

void TSondrel3DRenderThread::WaitFor()
{
    std::lock_guard lock(FState->JoinMutex);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TSondrel3DRenderThread::Terminated() const
{
    return FState->Terminated;
}

void TSondrel3DRenderThread::Execute(TSondrel3D* sondrel3D, const std::shared_ptr<TState>& state)
{
    TFrameRequests& requests = *state->Requests;
    const auto stop = [&] { return state->Terminated.load(); };
    TFreedMemory freed;
    while (!stop()) {
        // Read before the frame: a change while it draws gives another one.
        const std::uint64_t generation = requests.Generation();
        const TClock::time_point start = TClock::now();
        TFrameOutcome outcome = TFrameOutcome::Skipped;
        try {
            if (sondrel3D)
                outcome = sondrel3D->Render();
        } catch (...) {
            // Render swallows its own failures; nothing but Terminate ends the loop.
        }
        if (stop())
            break;
        if (outcome == TFrameOutcome::Moving) {
            // Paced by the screen: the next frame starts a period after this one.
            const auto period = sondrel3D->FramePeriod();
            requests.WaitUntil(std::max(start + period, TClock::now() + kLeastPause), stop);
            // And no faster than the frames are shown (painted, or read by the host).
            if (!stop())
                sondrel3D->WaitForFrameTaken(stop);
            continue;
        }
        // Still, or not drawn (no device, re-initialising): sleep until the picture
        // changes. A frame that could not be drawn is tried again at the poll.
        if (outcome == TFrameOutcome::Still)
            freed.BurstEnded();
        const TClock::time_point idleSince = TClock::now();
        bool buffersReleased = false;
        while (!requests.WaitForChange(generation, kIdlePoll, stop) && !stop()) {
            if (outcome == TFrameOutcome::Skipped || (sondrel3D && sondrel3D->PictureMovedWhileIdle()))
                break;
            // Idle for a while: the view-sized buffers go until the next frame makes them again.
            if (!buffersReleased && outcome == TFrameOutcome::Still && TClock::now() - idleSince >= kReleaseAfter
                && sondrel3D->ReleaseIdleBuffers()) {
                buffersReleased = true;
                freed.BurstEnded();
            }
            // Idle for a poll: what the frames and the load freed goes back to the system.
            freed.TrimIfDue();
        }
    }
}

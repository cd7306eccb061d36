#include "render/RenderThread.h"

#include <chrono>

#include "component/Sondrel3D.h"

namespace {
constexpr std::chrono::milliseconds kPause { 10 };
}

TSondrel3DRenderThread::TSondrel3DRenderThread(TSondrel3D* sondrel3D)
    : FSondrel3D(sondrel3D)
{
    // Started last, once every member is ready.
    FThread = std::thread([this] { Execute(); });
}

TSondrel3DRenderThread::~TSondrel3DRenderThread()
{
    Terminate();
    WaitFor();
}

void TSondrel3DRenderThread::Terminate()
{
    {
        std::lock_guard lock(FMutex);
        FTerminated = true;
    }
    FWake.notify_all();
}

void TSondrel3DRenderThread::WaitFor()
{
    std::lock_guard lock(FJoinMutex);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TSondrel3DRenderThread::Terminated() const
{
    std::lock_guard lock(FMutex);
    return FTerminated;
}

void TSondrel3DRenderThread::Execute()
{
    std::unique_lock lock(FMutex);
    while (!FTerminated) {
        lock.unlock();
        try {
            if (FSondrel3D)
                FSondrel3D->Render();
        } catch (...) {
            // Render swallows its own failures; nothing may end the loop but Terminate.
        }
        lock.lock();
        FWake.wait_for(lock, kPause, [this] { return FTerminated; });
    }
}

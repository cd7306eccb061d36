#include "render/RenderThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "component/Sondrel3D.h"

namespace {
constexpr std::chrono::milliseconds kPause { 10 };
}

struct TSondrel3DRenderThread::TState {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Terminated = false;
    std::mutex JoinMutex;
};

TSondrel3DRenderThread::TSondrel3DRenderThread(TSondrel3D* sondrel3D)
    : FSondrel3D(sondrel3D)
    , FState(std::make_shared<TState>())
{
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
    {
        std::lock_guard lock(FState->Mutex);
        FState->Terminated = true;
    }
    FState->Wake.notify_all();
}

void TSondrel3DRenderThread::WaitFor()
{
    std::lock_guard lock(FState->JoinMutex);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TSondrel3DRenderThread::Terminated() const
{
    std::lock_guard lock(FState->Mutex);
    return FState->Terminated;
}

void TSondrel3DRenderThread::Execute(TSondrel3D* sondrel3D, const std::shared_ptr<TState>& state)
{
    std::unique_lock lock(state->Mutex);
    while (!state->Terminated) {
        lock.unlock();
        try {
            if (sondrel3D)
                sondrel3D->Render();
        } catch (...) {
            // Render swallows its own failures; nothing but Terminate ends the loop.
        }
        lock.lock();
        state->Wake.wait_for(lock, kPause, [&] { return state->Terminated; });
    }
}

#include "SyncDispatcher.h"

namespace sondrel::audio {

SyncDispatcher::SyncDispatcher() : state_(std::make_shared<State>())
{
    thread_ = std::thread(&SyncDispatcher::run, state_);
    threadId_ = thread_.get_id();
}

SyncDispatcher::~SyncDispatcher() { shutdown(); }

void SyncDispatcher::post(Call call)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->calls.push(std::move(call));
    }
    state_->wake.notify_all();
}

bool SyncDispatcher::onDispatcherThread() const { return std::this_thread::get_id() == threadId_; }

void SyncDispatcher::shutdown()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable())
        return;
    if (onDispatcherThread())
        thread_.detach();
    else
        thread_.join();
}

void SyncDispatcher::run(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->mutex);
    while (true) {
        if (state->stopping)
            break;
        if (state->calls.empty()) {
            state->wake.wait(lock);
            continue;
        }
        auto when = state->calls.top().when;
        if (OutputClock::now() < when) {
            state->wake.wait_until(lock, when);
            continue;
        }
        Call call = state->calls.top();
        state->calls.pop();
        lock.unlock();
        if (call.live && call.live->load())
            call.procedure();
        if (call.done)
            call.done();
        lock.lock();
    }
    // Calls never made still release what they hold.
    while (!state->calls.empty()) {
        Call call = state->calls.top();
        state->calls.pop();
        lock.unlock();
        if (call.done)
            call.done();
        lock.lock();
    }
}

} // namespace sondrel::audio

/*
 * Runs timed sync procedures on one background thread. post pushes a Call into a queue that keeps
 * the earliest when on top, and run sleeps until that call is due, then makes it with the lock
 * released. A call whose SyncGate is closed is skipped, but its done still runs, also for calls
 * left queued at shutdown. The thread holds its own pointer to the queue state, so it can outlive
 * a dispatcher shut down from inside a procedure.
 */
#include "SyncDispatcher.h"

namespace sondrel::audio {

bool SyncGate::enter()
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    ++running_;
    // Only the latest thread to enter is kept, which is what close compares against.
    runner_ = std::this_thread::get_id();
    return true;
}

void SyncGate::leave()
{
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
}

void SyncGate::close()
{
    std::unique_lock lock(mutex_);
    open_ = false;
    // A procedure that removes its own sync must not wait for itself.
    idle_.wait(lock, [this] { return running_ == 0 || runner_ == std::this_thread::get_id(); });
}

void SyncGate::shut()
{
    std::lock_guard lock(mutex_);
    open_ = false;
}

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
    // Joining its own thread would never return, so it detaches instead; run stops once the
    // current procedure returns.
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
            // post notifies wake, so a call queued with an earlier time ends this wait and becomes
            // the new top.
            state->wake.wait_until(lock, when);
            continue;
        }
        Call call = state->calls.top();
        state->calls.pop();
        lock.unlock();
        if (!call.gate || call.gate->enter()) {
            call.procedure();
            if (call.gate)
                call.gate->leave();
        }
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

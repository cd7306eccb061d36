#pragma once

#include "AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace sondrel::audio {

//! Lets a sync's procedure calls start only while the sync exists: closing it waits for a call in
//! progress, so that none starts or runs once close returns (except on the calling thread itself).
class SyncGate {
public:
    //! True, and the call counted as running, when the sync is still open.
    bool enter();
    //! Ends a call that entered.
    void leave();
    //! Closes the sync; returns once no call of it runs on another thread.
    void close();
    //! Closes the sync without waiting for a call in progress.
    void shut();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool open_ {true};
    int running_ {0};
    std::thread::id runner_;
};

//! Runs sync procedures on a thread of their own, each at the time its position is heard, so that a
//! procedure may pause, stop or free the channel that raised it.
class SyncDispatcher {
public:
    //! One procedure call to make at a given time; done runs afterwards even when the call was cancelled.
    struct Call {
        OutputClock::time_point when;            //!< when the position is heard
        std::function<void()> procedure;         //!< the sync procedure with its arguments
        std::shared_ptr<SyncGate> gate;          //!< closed once the sync is removed
        std::function<void()> done;              //!< releases what the channel held for this call
    };

    SyncDispatcher();
    ~SyncDispatcher();
    SyncDispatcher(const SyncDispatcher&) = delete;
    SyncDispatcher& operator=(const SyncDispatcher&) = delete;

    //! Queues a call; the thread makes it at call.when (at once when that has passed).
    void post(Call call);
    //! Ends the thread after the call in progress. From inside a procedure it returns at once and the
    //! thread ends when the procedure returns; otherwise it waits for the thread.
    void shutdown();
    //! True on the dispatcher's own thread, i.e. inside a sync procedure.
    bool onDispatcherThread() const;

private:
    struct Later {
        bool operator()(const Call& a, const Call& b) const { return a.when > b.when; }
    };
    //! Shared with the thread, which may outlive the dispatcher when shut down from inside a procedure.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::priority_queue<Call, std::vector<Call>, Later> calls;
        bool stopping {false};
    };
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
};

} // namespace sondrel::audio

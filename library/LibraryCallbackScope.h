// Which host callbacks of one display are running, so that calls which would free what the
// display's code still holds are refused while they run, and so that a freed display calls its
// host never again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

//! The host callbacks of one display: those on the display thread are nested on its stack, those
//! on other threads (the drawing thread asks for the playback position and play status) are in
//! flight. Closing it lets no further callback start and waits for the ones in flight elsewhere.
class TLibraryCallbackGate {
public:
    //! True when a callback may start on the display thread; counted until LeaveOnDisplayThread.
    bool EnterOnDisplayThread()
    {
        std::lock_guard lock(FMutex);
        if (FClosed)
            return false;
        ++FNested;
        return true;
    }
    //! The number of display-thread callbacks still on the stack afterwards.
    int LeaveOnDisplayThread()
    {
        std::lock_guard lock(FMutex);
        return --FNested;
    }
    //! True when a callback may start on another thread; it runs until LeaveOnOtherThread with the
    //! same ticket.
    bool EnterOnOtherThread(std::uint64_t& ticket)
    {
        std::lock_guard lock(FMutex);
        if (FClosed)
            return false;
        ticket = FNextTicket++;
        FRunning.insert(ticket);
        return true;
    }
    void LeaveOnOtherThread(std::uint64_t ticket)
    {
        {
            std::lock_guard lock(FMutex);
            FRunning.erase(ticket);
        }
        FIdle.notify_all();
    }
    //! Returns once every callback that had started on another thread before this call has
    //! returned (those started later are not waited for: a busy drawing thread cannot keep it
    //! waiting). Callbacks on the caller's own stack are not counted.
    void WaitForStarted()
    {
        std::unique_lock lock(FMutex);
        const std::uint64_t before = FNextTicket;
        FIdle.wait(lock, [&] { return FRunning.empty() || *FRunning.begin() >= before; });
    }
    //! Display-thread callbacks on the stack now.
    int Nested() const
    {
        std::lock_guard lock(FMutex);
        return FNested;
    }
    bool Closed() const
    {
        std::lock_guard lock(FMutex);
        return FClosed;
    }
    //! No callback starts from now on; returns once none runs on another thread. The callbacks
    //! in flight are the host's and take no lock of ours, so the wait ends when they return.
    void Close()
    {
        std::unique_lock lock(FMutex);
        FClosed = true;
        FIdle.wait(lock, [this] { return FRunning.empty(); });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FIdle;
    bool FClosed = false;
    int FNested = 0;
    std::uint64_t FNextTicket = 0;
    std::set<std::uint64_t> FRunning; //!< tickets of the callbacks running on other threads
};

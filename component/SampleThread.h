// The sample thread: asks the host for one graph item's samples on a thread of
// its own and reports back to the component's window with messages 3074 and 3075.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "component/SondrelMessages.h"

class TSondrel3D;
class TSondrelGraphItem;

class TSampleThread {
public:
    //! Starts the thread once construction is complete.
    TSampleThread(TSondrel3D* sondrel3D, TSondrelGraphItem* item);
    //! Waits for the body to end.
    ~TSampleThread();
    TSampleThread(const TSampleThread&) = delete;
    TSampleThread& operator=(const TSampleThread&) = delete;

    //! Requests termination: the body finishes its handler call and posts no 3074.
    void Terminate() { FTerminated = true; }
    //! True once termination was requested.
    bool Terminated() const { return FTerminated; }
    //! Waits, with no time limit, until the body has ended.
    void WaitFor();
    //! True while the body runs.
    bool Running() const { return FRunning; }
    //! Identity carried by message 3075: a serial number never given to another
    //! thread of the process (an address would be, once this object is freed).
    std::int64_t Identity() const { return FIdentity; }
    //! The graph item the samples are for.
    TSondrelGraphItem* Item() const { return FItem; }

private:
    void Execute();

    const std::int64_t FIdentity;
    TSondrel3D* FWndProcHandle; //!< the component's window, taken on the main thread
    TSondrel3D* FSondrel3D;
    TSondrelGraphItem* FItem;
    std::unique_ptr<TSamplesPacket> FSamplesPacket;
    std::atomic<bool> FTerminated { false };
    std::atomic<bool> FRunning { true };
    std::thread Thread;
};

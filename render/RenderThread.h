// The render loop: a thread that draws a frame of its component about every 10 ms.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class TSondrel3D;

//! Calls Render of its component, then sleeps 10 ms, until terminated. Starts at once.
class TSondrel3DRenderThread {
public:
    explicit TSondrel3DRenderThread(TSondrel3D* sondrel3D);
    //! Terminates and joins if that has not been done.
    ~TSondrel3DRenderThread();
    TSondrel3DRenderThread(const TSondrel3DRenderThread&) = delete;
    TSondrel3DRenderThread& operator=(const TSondrel3DRenderThread&) = delete;

    //! Asks the loop to end after the current frame; cuts its sleep short.
    void Terminate();
    //! Waits until the loop has ended (returns at once when it has).
    void WaitFor();
    //! True once termination was asked for.
    bool Terminated() const;

private:
    void Execute();

    TSondrel3D* FSondrel3D; //!< the component drawn; not owned
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    bool FTerminated = false;
    std::mutex FJoinMutex;
    std::thread FThread;
};

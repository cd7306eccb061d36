// The render loop: a thread that draws a frame of its component when its
// picture changed, and keeps drawing at the screen's rate while something moves.
#pragma once

#include <memory>
#include <thread>

class TFrameRequests;
class TSondrel3D;

//! Draws a frame, then sleeps until the component's change generation moves;
//! while something moves (an animation, playback) it draws paced by the frame
//! period instead. While idle it asks the component every 100 ms whether
//! playback started or a number it draws changed. Starts at once.
class TSondrel3DRenderThread {
public:
    explicit TSondrel3DRenderThread(TSondrel3D* sondrel3D);
    //! Terminates and joins if that has not been done.
    ~TSondrel3DRenderThread();
    TSondrel3DRenderThread(const TSondrel3DRenderThread&) = delete;
    TSondrel3DRenderThread& operator=(const TSondrel3DRenderThread&) = delete;

    //! Asks the loop to end after the current frame; cuts its sleep short.
    void Terminate();
    //! Waits until the loop has ended (returns at once when it has, or when
    //! called from the loop itself, which cannot wait for itself).
    void WaitFor();
    //! True once termination was asked for.
    bool Terminated() const;

private:
    struct TState;
    static void Execute(TSondrel3D* sondrel3D, const std::shared_ptr<TState>& state);

    TSondrel3D* FSondrel3D; //!< the component drawn; not owned
    std::shared_ptr<TState> FState; //!< shared with the loop, which may outlive this object
    std::thread FThread;
};

// The platform side of the renderer: an OpenGL core context through EGL that
// draws into an X11 window, or into no window at all for tests and pictures.
// This header and its source include no Qt header (Xlib's macros clash with Qt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

//! An EGL display, an OpenGL 3.3+ core context and, for a window, its surface.
class TEglTarget {
public:
    //! Creates the target on the X11 window NativeWindow, or without any window
    //! system when NativeWindow is 0. Returns null and fills Error on failure.
    static std::unique_ptr<TEglTarget> Create(std::uint64_t nativeWindow, std::string& error);
    ~TEglTarget();
    TEglTarget(const TEglTarget&) = delete;
    TEglTarget& operator=(const TEglTarget&) = delete;

    //! Makes the context current on the calling thread, without the window where EGL allows it:
    //! drawing goes to framebuffer objects, and only presenting touches the window.
    bool MakeCurrent();
    //! Releases the context from the calling thread, so another thread can take it.
    void ReleaseCurrent();
    //! With the context current: asks the X server for the window's size and, while the window exists,
    //! makes its surface the default framebuffer until SwapBuffers. False without a window, or once the
    //! window has gone (then the window is never touched again).
    bool BindWindow(int& width, int& height);
    //! Shows the window surface's back buffer and lets go of the window again (does nothing without one).
    bool SwapBuffers();
    //! True when the target draws into a window that has not been found gone.
    bool HasWindow() const;

private:
    struct TImpl;
    explicit TEglTarget(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> Impl;
};

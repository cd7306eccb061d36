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

    //! Makes the context current on the calling thread.
    bool MakeCurrent();
    //! Releases the context from the calling thread, so another thread can take it.
    void ReleaseCurrent();
    //! Shows the window surface's back buffer (does nothing without a window).
    bool SwapBuffers();
    //! True when the target draws into a window.
    bool HasWindow() const;
    //! The window's current size in pixels; false without a window.
    bool WindowSize(int& width, int& height) const;

private:
    struct TImpl;
    explicit TEglTarget(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> Impl;
};

// Marks the time a host callback runs, so that a Sondrel3D_Free made from inside one is deferred
// until control has left the display's code.
#pragma once

//! Counts nested host callbacks on the calling thread for the length of a scope.
class TLibraryCallbackScope {
public:
    TLibraryCallbackScope() { ++Depth(); }
    ~TLibraryCallbackScope() { --Depth(); }
    TLibraryCallbackScope(const TLibraryCallbackScope&) = delete;
    TLibraryCallbackScope& operator=(const TLibraryCallbackScope&) = delete;
    //! True while a host callback runs on this thread.
    static bool Inside() { return Depth() > 0; }

private:
    static int& Depth()
    {
        thread_local int depth = 0;
        return depth;
    }
};

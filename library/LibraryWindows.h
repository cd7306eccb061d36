// The displays behind handles, for the exports of every file: found only when alive and
// asked on the display thread, and only when the call may do what it wants to do now.
#pragma once

#include "Sondrel3DLibraryDefs.h"

enum class TLibraryWindowUse {
    Any, //!< reads only
    Idle, //!< changes the display: not while it loads
    Steady, //!< may rebuild it: not while it loads nor inside its own callbacks
};

//! The window of a handle for a use, or null (unknown or freed handle, another thread, refused now).
TSondrel3DWindow* LibraryWindow(TSondrel3DHandle handle, TLibraryWindowUse use);

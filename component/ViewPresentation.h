// How the frames of the view reach the screen, chosen from the toolkit's
// platform: only X11 gives the view panel a native window of its own.
#pragma once

#include <QString>

enum class TViewPresentation {
    NativeWindow, //!< the renderer presents into the view panel's X11 window
    Toolkit, //!< drawn without a window; the view panel paints each frame as an image
    None, //!< drawn without a window and shown nowhere (pictures, tests)
};

//! The presentation for Qt platform PlatformName ("xcb", "wayland", "offscreen",
//! ...); Offscreen (the component's OffscreenRendering) asks for none at all.
TViewPresentation ChooseViewPresentation(const QString& platformName, bool offscreen);

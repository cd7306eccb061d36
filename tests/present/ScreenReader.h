// What the screen shows, read as a person would see it, on the platform the
// test runs on: the X server's picture (xcb), the compositor's output through
// weston-screenshooter (wayland), or the top-level window as Qt paints it
// (offscreen, which has no screen beyond it).
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

class QWidget;

//! The picture of the screen (or of Widget's top-level window where the
//! platform has no other picture) in device pixels; null when it cannot be read.
QImage ReadScreen(const QWidget* widget);

//! The Wayland compositor's output through weston-screenshooter (the compositor
//! must run with --debug); null when it cannot be read.
QImage ReadCompositorScreen();

//! Where Frame (device pixels) lies in Screen: every sampled pixel matches
//! within Tolerance per channel. Places that are known (xcb, offscreen) are
//! only checked; on Wayland a client cannot know its place and it is searched.
//! Returns false when the frame is not shown.
bool LocateFrame(const QImage& screen, const QImage& frame, const QWidget* view, QPoint& at, int tolerance = 8);

//! Counts the pixels of Picture inside Area whose colour is within Tolerance
//! per channel of Colour (0xRRGGBB).
int CountShownColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance = 40);

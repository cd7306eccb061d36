// Screenshots of an X window, read from the screen as a person sees it.
#pragma once

#include <QImage>
#include <QString>

//! What the screen of display shows where window lies (its client area, with
//! every child window in it); a null image when the window is unknown.
QImage GrabXWindow(const QString& display, unsigned long window);
//! The client area's position on the screen and its size.
QRect XWindowScreenRect(const QString& display, unsigned long window);

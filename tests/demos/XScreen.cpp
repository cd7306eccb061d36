// Xlib in a file of its own: its macros clash with Qt's names.
#include "XScreen.h"

#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// Closes the connection on every return path of the function holding it, early returns included; a
// null display from a failed XOpenDisplay is skipped.
struct DisplayCloser {
    Display* display;
    ~DisplayCloser()
    {
        if (display)
            XCloseDisplay(display);
    }
};

// Installed as the process-wide Xlib error handler so that an unknown window id makes the calls
// below fail through their return values, where Xlib's default handler would end the program.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

QRect XWindowScreenRect(const QString& displayName, unsigned long window)
{
    // The QByteArray from toLocal8Bit lives until the end of the full expression, so the pointer
    // stays valid while XOpenDisplay runs.
    DisplayCloser connection { XOpenDisplay(displayName.toLocal8Bit().constData()) };
    if (!connection.display)
        return {};
    XSetErrorHandler(IgnoreErrors);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(connection.display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's own origin (0, 0) into root coordinates; the child window it also
    // reports is not used.
    XTranslateCoordinates(connection.display, window, DefaultRootWindow(connection.display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QImage GrabXWindow(const QString& displayName, unsigned long window)
{
    // Opens a second connection because XWindowScreenRect closes its own before returning.
    const QRect place = XWindowScreenRect(displayName, window);
    if (place.isEmpty())
        return {};
    DisplayCloser connection { XOpenDisplay(displayName.toLocal8Bit().constData()) };
    if (!connection.display)
        return {};
    XSetErrorHandler(IgnoreErrors);
    Display* display = connection.display;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes(display, root, &rootAttributes);
    // Clips to the root window: at (-50, 10) and 200 by 100 on a 1920 by 1080 root, visible is (0,
    // 10) and 150 by 100, offset (50, 0), and the 50 columns off-screen stay black.
    const QRect visible = place.intersected(QRect(0, 0, rootAttributes.width, rootAttributes.height));
    if (visible.isEmpty())
        return {};
    // Reads from the root, not from the window, so whatever covers the window on screen is
    // captured too.
    XImage* image = XGetImage(display, root, visible.x(), visible.y(), visible.width(), visible.height(), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage picture(place.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QPoint offset = visible.topLeft() - place.topLeft();
    for (int y = 0; y < visible.height(); ++y)
        for (int x = 0; x < visible.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Each channel is masked, then shifted down by its mask's lowest set bit: a red_mask
            // of 0xFF0000 gives a shift of 16, so pixel 0x123456 gives red 0x12.
            const int r = (pixel & image->red_mask) >> __builtin_ctzl(image->red_mask);
            const int g = (pixel & image->green_mask) >> __builtin_ctzl(image->green_mask);
            const int b = (pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
            picture.setPixel(x + offset.x(), y + offset.y(), qRgb(r, g, b));
        }
    // Frees both the XImage structure and its pixel data.
    XDestroyImage(image);
    return picture;
}

// Xlib only (its macros clash with Qt): no Qt header in this file.
#include "XlibErrorHandlers.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {
XErrorHandler savedErrorHandler = nullptr;
XIOErrorHandler savedIOErrorHandler = nullptr;
} // namespace

void SaveXlibErrorHandlers()
{
    // Setting a handler returns the previous one; put it straight back.
    savedErrorHandler = XSetErrorHandler(nullptr);
    XSetErrorHandler(savedErrorHandler);
    savedIOErrorHandler = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(savedIOErrorHandler);
}

void RestoreXlibErrorHandlers()
{
    XSetErrorHandler(savedErrorHandler);
    XSetIOErrorHandler(savedIOErrorHandler);
}

bool X11DisplayReachable()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr)
        xcb_disconnect(connection);
    return reachable;
}

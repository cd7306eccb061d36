// xcb only (no Xlib): Qt's connection carries the host window's events to us.
#include "HostWindowLink.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "component/EventGuard.h"

namespace {

xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The XEmbed message by which an embedder announces itself to the window it holds.
constexpr std::uint32_t xembedEmbeddedNotify = 0;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

THostWindowSize QueryHostWindow(std::uint64_t window)
{
    THostWindowSize size;
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr || window == 0 || window > 0xFFFFFFFFu)
        return size;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window)), &error);
    std::free(error);
    if (reply == nullptr)
        return size;
    size = {true, reply->width, reply->height};
    std::free(reply);
    return size;
}

THostWindowLink::THostWindowLink(std::uint64_t window, QWidget* display, std::function<void(int, int)> resized,
                                 std::function<void()> destroyed)
    : FWindow(window), FDisplay(display), FResized(std::move(resized)), FDestroyed_(std::move(destroyed))
{
    if (xcb_connection_t* connection = QtConnection()) {
        // Event masks are per client: adding ours leaves the host's selection alone.
        const auto id = static_cast<xcb_window_t>(window);
        std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr)) {
            mask |= attributes->your_event_mask;
            std::free(attributes);
        }
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        FXEmbedAtom = InternAtom(connection, "_XEMBED");
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

THostWindowLink::~THostWindowLink()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

QWindow* THostWindowLink::Embed(QWidget* display, std::uint64_t window, int width, int height)
{
    // The X window first, then the foreign parent, then the geometry, and only then show: shown first,
    // the widget stays an unmapped child of the root under a window manager.
    display->winId();
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window));
    display->windowHandle()->setParent(foreign);
    const qreal ratio = display->devicePixelRatioF() > 0 ? display->devicePixelRatioF() : 1.0;
    display->setGeometry(0, 0, static_cast<int>(width / ratio), static_cast<int>(height / ratio));
    display->show();
    return foreign;
}

bool THostWindowLink::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || message == nullptr)
        return false;
    RunSilently([&] {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == FWindow && !FDestroyed && FResized)
                FResized(configure->width, configure->height);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            // An embedder sends XEMBED_EMBEDDED_NOTIFY to the window it holds, naming itself.
            auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (FXEmbedAtom != XCB_ATOM_NONE && client->type == FXEmbedAtom && client->format == 32
                && client->data.data32[1] == xembedEmbeddedNotify && client->window == static_cast<xcb_window_t>(FDisplay->winId()))
                FEmbedder = client->data.data32[3];
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroy->window == FWindow && !FDestroyed) {
                FDestroyed = true;
                if (FDestroyed_)
                    FDestroyed_();
            }
            break;
        }
        default:
            break;
        }
    });
    return false;
}

bool THostWindowLink::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || FDestroyed || !watched->isWidgetType())
        return false;
    // Inside an XEmbed embedder the focus is the embedder's to give: Qt, whose parent is foreign, sends
    // it XEMBED_REQUEST_FOCUS on the press and handles the XEMBED_FOCUS_IN that answers it. Taking the X
    // focus as well would take it from the embedder's own window.
    if (static_cast<QWidget*>(watched)->window() == FDisplay && FEmbedder == 0) {
        RunSilently([&] {
            if (xcb_connection_t* connection = QtConnection()) {
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(FDisplay->winId()), XCB_CURRENT_TIME);
                xcb_flush(connection);
            }
        });
    }
    return false;
}

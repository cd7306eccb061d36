#include "demos/common/WheelForwarding.h"

#include <QApplication>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

TWheelForwarding::TWheelForwarding(QWidget* mainWindow, TSondrel3D* display)
    : QObject(mainWindow)
    , FMainWindow(mainWindow)
    , FDisplay(display)
{
    qApp->installEventFilter(this);
}

TWheelForwarding::~TWheelForwarding()
{
    qApp->removeEventFilter(this);
}

bool TWheelForwarding::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || FForwarding || !FMainWindow || !FDisplay || !FDisplay->PanelSample)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Inside the display the view and the scroll bars handle the wheel themselves
    // (and a forwarded event that propagates to the view's parents must not come back).
    if (!receiver || receiver == FDisplay || FDisplay->isAncestorOf(receiver))
        return false;
    // A dialog, message box or menu over the view keeps its wheel turns (its list scrolls);
    // while a modal window is up, or the main window is disabled for a load, it takes no input.
    if (receiver->window() != FMainWindow || !FMainWindow->isEnabled() || QApplication::activeModalWidget()
        || QApplication::activePopupWidget())
        return false;
    bool handled = false;
    RunSilently([&] {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF global = wheel->globalPosition();
        const QPoint client = FMainWindow->mapFromGlobal(global.toPoint());
        if (!FDisplay->geometry().contains(client) || !FDisplay->isVisible())
            return;
        QWidget* view = FDisplay->PanelSample;
        QWheelEvent copy(view->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        FForwarding = true;
        QCoreApplication::sendEvent(view, &copy);
        FForwarding = false;
        handled = true;
    });
    FForwarding = false;
    return handled;
}

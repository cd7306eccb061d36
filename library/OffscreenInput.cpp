#include "OffscreenInput.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "XKeysymKeys.h"

namespace {

Qt::KeyboardModifiers Modifiers(std::uint32_t x)
{
    Qt::KeyboardModifiers m;
    if (x & 1u)
        m |= Qt::ShiftModifier;
    if (x & 4u)
        m |= Qt::ControlModifier;
    if (x & 8u)
        m |= Qt::AltModifier;
    if (x & 0x40u)
        m |= Qt::MetaModifier;
    return m;
}

Qt::MouseButton Button(int button)
{
    switch (button) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    case 8:
        return Qt::BackButton;
    case 9:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;
    }
}

//! Wheel notches in eighths of a degree, as Qt counts them, held within what an int16 delta holds.
int Eighths(double notches)
{
    if (!std::isfinite(notches))
        return 0;
    return static_cast<int>(std::lround(std::clamp(notches * 120.0, -32767.0, 32767.0)));
}

} // namespace

TOffscreenInput::TOffscreenInput(QWidget* display) : FDisplay(display) {}

QWidget* TOffscreenInput::Target(QPointF position) const
{
    QWidget* child = FDisplay->childAt(position.toPoint());
    return child ? child : FDisplay;
}

void TOffscreenInput::Hover(QWidget* widget, QPointF position)
{
    if (widget == FUnder)
        return;
    // Leaves first, from the innermost widget out, then enters from the outermost in, as Qt does.
    // Guarded: a handler may delete any widget of the chain (its own children too).
    QList<QPointer<QWidget>> leaving, entering;
    for (QWidget* w = FUnder; w != nullptr && w != FDisplay->parentWidget(); w = w->parentWidget())
        if (widget == nullptr || !(w == widget || w->isAncestorOf(widget)))
            leaving.append(w);
    for (QWidget* w = widget; w != nullptr && w != FDisplay->parentWidget(); w = w->parentWidget())
        if (FUnder == nullptr || !(w == FUnder || w->isAncestorOf(FUnder)))
            entering.prepend(w);
    FUnder = widget;
    for (const QPointer<QWidget>& w : leaving) {
        if (!w)
            continue;
        w->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
    for (const QPointer<QWidget>& w : entering) {
        if (!w)
            continue;
        w->setAttribute(Qt::WA_UnderMouse, true);
        const QPointF local = w->mapFrom(FDisplay, position);
        QEnterEvent enter(local, position, position);
        QApplication::sendEvent(w, &enter);
    }
}

void TOffscreenInput::Pointer(TPointer kind, QPointF position, int button, std::uint32_t modifiers)
{
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    // Far outside the display is still outside; keeps the int conversions of Qt's hit tests defined.
    position = QPointF(std::clamp(position.x(), -1.0e6, 1.0e6), std::clamp(position.y(), -1.0e6, 1.0e6));
    FLast = position;
    if (kind == TPointer::Leave) {
        if (!FGrab)
            Hover(nullptr, position);
        return;
    }
    const Qt::MouseButton which = Button(button);
    QEvent::Type type = QEvent::MouseMove;
    if (kind == TPointer::Press)
        type = QEvent::MouseButtonPress;
    else if (kind == TPointer::DoubleClick)
        type = QEvent::MouseButtonDblClick;
    else if (kind == TPointer::Release)
        type = QEvent::MouseButtonRelease;
    if (type != QEvent::MouseMove && which == Qt::NoButton)
        return;
    if (type == QEvent::MouseButtonRelease && !(FButtons & which))
        return; // a release without its press (the press went elsewhere)

    QWidget* target = FGrab ? FGrab.data() : Target(position);
    const QPointer<QWidget> alive(target);
    if (!FGrab)
        Hover(target, position);
    // An enter or leave handler may have deleted the target: the event goes nowhere then.
    if (!alive)
        return;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        FButtons |= which;
    else if (type == QEvent::MouseButtonRelease)
        FButtons &= ~which;
    // A window keeps sending the pointer to the widget a button went down on until all are up.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (!FGrab)
            FGrab = target;
    }
    const QPointF local = target->mapFrom(FDisplay, position);
    QMouseEvent event(type, local, position, position, type == QEvent::MouseMove ? Qt::NoButton : which, FButtons,
                      Modifiers(modifiers));
    QApplication::sendEvent(target, &event);
    if (FButtons == Qt::NoButton) {
        FGrab = nullptr;
        // The pointer may have been released over another widget.
        if (type == QEvent::MouseButtonRelease)
            Hover(Target(position), position);
    }
}

void TOffscreenInput::Wheel(QPointF position, double dx, double dy, std::uint32_t modifiers)
{
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    position = QPointF(std::clamp(position.x(), -1.0e6, 1.0e6), std::clamp(position.y(), -1.0e6, 1.0e6));
    // Towards the user is a negative angle in Qt (a turn away from the user scrolls up).
    const QPoint angle(-Eighths(dx), -Eighths(dy));
    if (angle.isNull())
        return;
    QWidget* target = FGrab ? FGrab.data() : Target(position);
    const QPointF local = target->mapFrom(FDisplay, position);
    QWheelEvent event(local, position, QPoint(), angle, FButtons, Modifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

bool TOffscreenInput::Key(std::uint32_t keysym, bool pressed, std::uint32_t modifiers)
{
    const TQtKey key = QtKeyOfKeysym(keysym);
    if (key.Key == 0)
        return false;
    Qt::KeyboardModifiers m = Modifiers(modifiers);
    if (key.Keypad)
        m |= Qt::KeypadModifier;
    QWidget* target = FDisplay->focusWidget() ? FDisplay->focusWidget() : FDisplay;
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.Key, m, key.Text);
    QApplication::sendEvent(target, &event);
    return true;
}

void TOffscreenInput::Focus(bool focused)
{
    QWidget* target = FDisplay->focusWidget() ? FDisplay->focusWidget() : FDisplay;
    QFocusEvent event(focused ? QEvent::FocusIn : QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(target, &event);
}

int TOffscreenInput::CursorShape() const
{
    const QWidget* w = FGrab ? FGrab.data() : (FUnder ? FUnder.data() : nullptr);
    for (; w != nullptr; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_SetCursor))
            return static_cast<int>(w->cursor().shape());
    return static_cast<int>(Qt::ArrowCursor);
}

/*
 * Turns the Qt Quick item's mouse, hover and wheel events into TOffscreenInput calls on the hosted
 * display widget, with X modifier masks and button numbers. Keys are copied and sent straight to
 * the display's focused widget. FDown records buttons pressed and not yet released, so Ungrab can
 * release them when the item loses its grab.
 */
#include "QuickInput.h"

#include <QApplication>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "OffscreenInput.h"

namespace {

//! Qt's modifiers as the X masks TOffscreenInput takes.
std::uint32_t XModifiers(Qt::KeyboardModifiers m)
{
    // Example: Shift with Control gives 1 | 4 = 5.
    std::uint32_t x = 0;
    if (m & Qt::ShiftModifier)
        x |= 1u;
    if (m & Qt::ControlModifier)
        x |= 4u;
    if (m & Qt::AltModifier)
        x |= 8u;
    if (m & Qt::MetaModifier)
        x |= 0x40u;
    return x;
}

// X button numbers, where 4 to 7 are wheel directions, so back and forward are 8 and 9; any other
// button gives 0.
int ButtonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    case Qt::BackButton:
        return 8;
    case Qt::ForwardButton:
        return 9;
    default:
        return 0;
    }
}

} // namespace

TSondrelQuickInput::TSondrelQuickInput(QWidget* display) : FDisplay(display), FInput(std::make_unique<TOffscreenInput>(display)) {}

TSondrelQuickInput::~TSondrelQuickInput() = default;

void TSondrelQuickInput::Mouse(const QMouseEvent& event)
{
    using TPointer = TOffscreenInput::TPointer;
    TPointer kind = TPointer::Move;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        kind = TPointer::Press;
        break;
    case QEvent::MouseButtonDblClick:
        kind = TPointer::DoubleClick;
        break;
    case QEvent::MouseButtonRelease:
        kind = TPointer::Release;
        break;
    default:
        break;
    }
    // A double click counts as a press, so its later release clears the button.
    if (kind == TPointer::Press || kind == TPointer::DoubleClick)
        FDown |= event.button();
    else if (kind == TPointer::Release)
        FDown &= ~event.button();
    // Moves carry button number 0, even while buttons are held.
    FInput->Pointer(kind, event.position(), kind == TPointer::Move ? 0 : ButtonNumber(event.button()),
                    XModifiers(event.modifiers()));
}

void TSondrelQuickInput::Hover(const QHoverEvent& event, bool leave)
{
    FInput->Pointer(leave ? TOffscreenInput::TPointer::Leave : TOffscreenInput::TPointer::Move, event.position(), 0,
                    XModifiers(event.modifiers()));
}

void TSondrelQuickInput::Ungrab()
{
    // Releases at the last place for every button still down, so no widget keeps waiting for them.
    for (const Qt::MouseButton button : { Qt::LeftButton, Qt::MiddleButton, Qt::RightButton, Qt::BackButton, Qt::ForwardButton })
        if (FDown & button)
            FInput->Pointer(TOffscreenInput::TPointer::Release, QPointF(-1, -1), ButtonNumber(button), 0);
    // Every release has been sent, so none is left to send again.
    FDown = Qt::NoButton;
    // Then the pointer leaves, at a point outside the display.
    FInput->Pointer(TOffscreenInput::TPointer::Leave, QPointF(-1, -1), 0, 0);
}

void TSondrelQuickInput::Wheel(const QWheelEvent& event)
{
    // Eighths of a degree, 120 a notch; a turn away from the user is positive in Qt and negative in
    // the notches TOffscreenInput counts.
    const QPoint angle = event.angleDelta();
    // Example: one notch away from the user, angle y 120, becomes -1 notch.
    FInput->Wheel(event.position(), -angle.x() / 120.0, -angle.y() / 120.0, XModifiers(event.modifiers()));
}

bool TSondrelQuickInput::Key(const QKeyEvent& event)
{
    // Keys go to the widget focused inside the display, or to the display itself.
    QWidget* target = FDisplay->focusWidget() ? FDisplay->focusWidget() : FDisplay;
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
                   event.nativeModifiers(), event.text(), event.isAutoRepeat(), static_cast<quint16>(event.count()));
    // Starts unaccepted, so the result tells whether the target took the key.
    copy.setAccepted(false);
    QApplication::sendEvent(target, &copy);
    return copy.isAccepted();
}

void TSondrelQuickInput::Focus(bool focused)
{
    FInput->Focus(focused);
}

Qt::CursorShape TSondrelQuickInput::Cursor() const
{
    // The number TOffscreenInput reports is taken as Qt's cursor shape as it stands.
    return static_cast<Qt::CursorShape>(FInput->CursorShape());
}

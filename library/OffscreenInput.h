// Input of a display that is drawn into the host's memory: the host's pointer, wheel, key and
// focus events become the Qt events a window would have received, delivered to the widget of the
// display's tree under the pointer (or the one holding the pointer while a button is down).
#pragma once

#include <cstdint>

#include <QPointF>
#include <QPointer>

class QWidget;

class TOffscreenInput {
public:
    explicit TOffscreenInput(QWidget* display);

    enum class TPointer { Move, Press, Release, DoubleClick, Leave };
    //! One pointer event at (x, y) in the display's logical pixels. Button: 1 left, 2 middle, 3 right
    //! (0 for moves and leaves); Modifiers: X modifier masks (1 shift, 4 control, 8 alt).
    void Pointer(TPointer kind, QPointF position, int button, std::uint32_t modifiers);
    //! A wheel turn of dx, dy notches (positive dy: towards the user, as GDK and X count) at (x, y).
    void Wheel(QPointF position, double dx, double dy, std::uint32_t modifiers);
    //! A key press or release of an X keysym, to the display's focus widget. False for a keysym
    //! that has no key here (nothing is sent).
    bool Key(std::uint32_t keysym, bool pressed, std::uint32_t modifiers);
    //! The host's widget gained or lost the keyboard focus.
    void Focus(bool focused);
    //! The pointer shape of the widget under the pointer (or holding it), as a Qt::CursorShape.
    int CursorShape() const;

private:
    QWidget* Target(QPointF position) const;
    void Hover(QWidget* widget, QPointF position);

    QWidget* FDisplay;
    QPointer<QWidget> FGrab; //!< receives the pointer while a button is down, as a window's implicit grab
    QPointer<QWidget> FUnder; //!< the widget under the pointer, sent enter and leave
    Qt::MouseButtons FButtons;
    QPointF FLast;
};

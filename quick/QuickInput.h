// Input of a display shown by a Qt Quick item: the item's pointer, hover, wheel, key and focus
// events go to the display's widgets as a window's would (TOffscreenInput keeps the implicit grab
// and the hover chain).
#pragma once

#include <memory>

#include <QtCore/qnamespace.h>

class QWidget;
class QMouseEvent;
class QHoverEvent;
class QWheelEvent;
class QKeyEvent;
class TOffscreenInput;

class TSondrelQuickInput {
public:
    explicit TSondrelQuickInput(QWidget* display);
    ~TSondrelQuickInput();

    void Mouse(const QMouseEvent& event);
    void Hover(const QHoverEvent& event, bool leave);
    //! The item lost the pointer grab (another item or a popup took it): the buttons go up.
    void Ungrab();
    void Wheel(const QWheelEvent& event);
    //! False when the display did not take the key (it goes on to the item's parents then).
    bool Key(const QKeyEvent& event);
    void Focus(bool focused);
    //! The pointer shape the display asks for.
    Qt::CursorShape Cursor() const;

private:
    QWidget* FDisplay;
    std::unique_ptr<TOffscreenInput> FInput;
    Qt::MouseButtons FDown;
};

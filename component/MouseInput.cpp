/*
 * Converts Qt mouse and wheel events into the component's button numbers, signed 16-bit points and
 * vertical wheel deltas, giving none for buttons or turns it does not handle.
 */
#include "component/MouseInput.h"

#include <algorithm>

#include <QMouseEvent>
#include <QWheelEvent>

std::optional<TMouseButton> MouseButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

TMousePoint MousePointOf(const QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    return { SignedWord(point.x()), SignedWord(point.y()) };
}

std::optional<std::int16_t> VerticalWheelDelta(const QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return std::nullopt;
    // A delta beyond 16 bits, such as 40000 from a fast turn, becomes 32767 instead of wrapping.
    return static_cast<std::int16_t>(std::clamp(delta, -32768, 32767));
}

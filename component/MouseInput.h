// Mouse input as the component's events see it: button numbers 0 left, 1 right,
// 2 middle; coordinates and wheel deltas as signed 16-bit values.
#pragma once

#include <cstdint>
#include <optional>

#include <Qt>

class QMouseEvent;
class QWheelEvent;

//! Button numbers passed in the mouse events.
enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

//! The number of a Qt button; none for buttons the component does not handle.
std::optional<TMouseButton> MouseButtonOf(Qt::MouseButton button);

//! The low 16 bits of a coordinate as a signed value, as a mouse message carries it.
constexpr std::int16_t SignedWord(int value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

//! Client pixel of a mouse event, each coordinate as a signed 16-bit value.
struct TMousePoint {
    std::int16_t X = 0;
    std::int16_t Y = 0;
};
TMousePoint MousePointOf(const QMouseEvent* event);

//! Delta of a vertical wheel turn (a notch is +-120), limited to 16 bits; none
//! for a horizontal-only turn.
std::optional<std::int16_t> VerticalWheelDelta(const QWheelEvent* event);

//! A view pixel column for the mappings, which take unsigned columns: a pointer
//! left of the view (during a drag) counts as column 0.
constexpr std::uint32_t ViewColumn(std::int32_t x)
{
    return x < 0 ? 0u : static_cast<std::uint32_t>(x);
}

class TSondrel3D;
class TSondrelItem;
//! Sets the selection's start (Start) or end to X as a left (right) press does, without crossing the
//! other edge, and tells the host; in the single selection mode on graph item GraphIndex (linked
//! graph items follow).
void EditSelectionEdge(TSondrel3D& component, TSondrelItem& item, bool start, double x, std::int32_t graphIndex);

/*
 * Lets the keyboard do what the mouse does on the view. KeyDown maps a virtual-key number and its
 * modifiers to one action and returns whether it used the key. The object keeps its own position,
 * in data units, and a lane, and clamps them against the active item's length and graph-item count
 * where they are used. The actions read and write the component's active marker, scroll its
 * window, call the host's OnMarkerChange, OnPlay and position-text handlers, and then request a
 * frame.
 */
#include "component/KeyboardNavigation.h"

#include <algorithm>
#include <cmath>

#include <QLabel>

#include "component/MouseInput.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/VirtualKeys.h"
#include "component/WindowChange.h"

namespace {

constexpr std::uint16_t kKeyM = 0x4D;
constexpr std::uint16_t kKeyEqualPlus = 0xBB; //!< "=" and "+" of the main block
constexpr std::uint16_t kKeyMinus = 0xBD; //!< "-" of the main block
constexpr std::uint16_t kKeyBracketLeft = 0xDB;
constexpr std::uint16_t kKeyBracketRight = 0xDD;
constexpr std::int16_t kWheelNotch = 120;

//! Columns a step of the arrows moves: one, or a tenth of the view with Ctrl.
double StepColumns(const TSondrel3D& component, Qt::KeyboardModifiers modifiers)
{
    if (!modifiers.testFlag(Qt::ControlModifier))
        return 1;
    // With Ctrl, a step is a tenth of the drawable width (the panel width less 2), rounded and at
    // least 1: a 402-pixel panel gives round(400/10) = 40 columns.
    const int width = component.PanelSample ? component.PanelSample->width() : 0;
    return std::max(1.0, std::round((width - 2) / 10.0));
}

// Used after a host handler has run, since the handler may have removed the marker; only the
// pointers are compared, and the marker is not dereferenced.
bool StillListed(TSondrelItem& item, const TSondrelMarker* marker)
{
    for (std::int32_t i = 0; i < item.Markers->Count(); ++i)
        if (item.Markers->Items(i) == marker)
            return true;
    return false;
}

} // namespace

TKeyboardNavigation::TKeyboardNavigation(TSondrel3D& component)
    : FComponent(component)
{
}

TSondrelItem* TKeyboardNavigation::ActiveItem() const
{
    return FComponent.Items()->Find(FComponent.ActiveIndex());
}

double TKeyboardNavigation::Position() const
{
    const TSondrelItem* item = ActiveItem();
    if (!item)
        return 0;
    const double length = item->Length();
    // FPosition is stored raw and clamped on reading, so a pointer value beyond the item, or a
    // length that has shrunk, still reads within 0 … Length; an item of zero length reads 0.
    return length > 0 ? std::clamp(FPosition, 0.0, length) : 0;
}

double TKeyboardNavigation::ColumnWidth(const TSondrelItem& item) const
{
    const int width = FComponent.PanelSample ? FComponent.PanelSample->width() : 0;
    if (width <= 2)
        return 0;
    const double zoom = item.Zoom;
    // A zoom below 1 counts as 1, and a zoom of 0 or less shows the whole length. Example: Length
    // 10000, Zoom 4, width 502 give 2500 visible units over 500 columns, so one column is 5 units.
    const double visible = zoom > 0 ? item.Length() / std::max(1.0, zoom) : item.Length();
    return visible / (width - 2);
}

void TKeyboardNavigation::SetPosition(double value)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !std::isfinite(value))
        return;
    FPosition = std::clamp(value, 0.0, std::max(0.0, item->Length()));
    Reveal(*item, FPosition);
    UpdatePositionText(*item);
    FComponent.RequestFrame();
}

void TKeyboardNavigation::FollowPointer(double value, std::int32_t lane)
{
    // FPosition is taken unclamped here and Position() clamps it. A negative lane becomes 0; the
    // upper bound is applied where the lane is used.
    if (std::isfinite(value))
        FPosition = value;
    FLane = std::max(0, lane);
}

void TKeyboardNavigation::Reveal(TSondrelItem& item, double value)
{
    const double length = item.Length();
    const double visible = FComponent.VisibleLength();
    const double start = item.FPosition;
    if (!(length > 0) || !(visible > 0) || (value >= start && value <= start + visible))
        return;
    const bool left = value < start;
    // Turns data units into scroll-bar units. Going left puts the value at the window start; going
    // right puts it at the window end. Example: length 1000, scroll max 100, visible 200, value
    // 900 give (900−200)/1000×100 = 70.
    const double units = (left ? value : value - visible) / length * FComponent.LogicalScrollMax();
    {
        // The block ends the TWindowChange before the pending scrolls are raised.
        const TSondrel3D::TWindowChange change(FComponent, item);
        // The bar keeps whole units: a window that ends at the position starts one unit later.
        FComponent.MoveWindowTo(left ? units : std::ceil(units));
    }
    FComponent.RaisePendingScrolls();
}

void TKeyboardNavigation::UpdatePositionText(TSondrelItem& item)
{
    // The host writes the text through the reference, with null in the marker argument.
    if (!FComponent.ShowControls || !FComponent.OnCursorPositionTextNeeded)
        return;
    QString text;
    FComponent.OnCursorPositionTextNeeded(&FComponent, &item, nullptr, Position(), text);
    if (FComponent.PanelControls && FComponent.PanelControls->LabelPosition)
        FComponent.PanelControls->LabelPosition->setText(text);
}

void TKeyboardNavigation::MoveByColumns(double columns)
{
    TSondrelItem* item = ActiveItem();
    if (!item)
        return;
    const double column = ColumnWidth(*item);
    if (!(column > 0))
        return;
    // Columns are counted from the window start, as the mouse's mapping counts them, so that the
    // position lands on the value a pointer over that column has; a position between columns
    // moves to the next one in the direction of travel.
    const double start = item->FPosition;
    // at is the position's column counted from the window start. Moving right floors it and moving
    // left ceils it (with 1e-9 slack), and then the step is added. Example: with 5-unit columns,
    // start 0 and position 12 (at 2.4), +1 lands on column 3 (15) and −1 on column 2 (10).
    const double at = (Position() - start) / column;
    const double from = columns > 0 ? std::floor(at + 1e-9) : std::ceil(at - 1e-9);
    // PanelSample exists here, because a positive column width needs a panel wider than 2.
    const int width = FComponent.PanelSample->width();
    SetPosition(start + FComponent.VisibleLength() * ((from + columns) / double(width - 2)));
}

void TKeyboardNavigation::SetSelectionEdge(bool start)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !FComponent.AllowSelect)
        return;
    // FLane may exceed this item's graph items, so it is clamped, giving 0 when there are none.
    const std::int32_t lane = std::min(FLane, std::max(0, item->GraphItems->Count() - 1));
    EditSelectionEdge(FComponent, *item, start, Position(), lane);
    FComponent.RequestFrame();
}

void TKeyboardNavigation::QuickPlay()
{
    TSondrelItem* item = ActiveItem();
    if (!item || !FComponent.AllowQuickPlay || !FComponent.OnPlay)
        return;
    const TSondrelMarker* marker = ChosenMarker(*item);
    FComponent.OnPlay(&FComponent, item, marker ? double(marker->Position) : Position());
}

TSondrelMarker* TKeyboardNavigation::ChosenMarker(TSondrelItem& item) const
{
    const std::int64_t index = FComponent.FActiveMarker;
    // FActiveMarker is one index for the whole component; −1, or a value past this item's markers,
    // gives null.
    if (index < 0 || index >= item.Markers->Count())
        return nullptr;
    return item.Markers->Items(static_cast<std::int32_t>(index));
}

bool TKeyboardNavigation::ChooseMarker(int direction)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !FComponent.ShowMarkers)
        return false;
    // Markers in the order of their positions (the list order among equal ones), starting next to
    // the chosen marker, or next to the keyboard position.
    const TSondrelMarker* chosen = ChosenMarker(*item);
    const double fromPosition = chosen ? double(chosen->Position) : Position();
    // With no chosen marker, fromIndex lies outside the list (−1 going right, Count going left),
    // so a marker exactly at the keyboard position still qualifies.
    const std::int32_t fromIndex = chosen ? chosen->Index.Load() : (direction > 0 ? -1 : item->Markers->Count());
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < item->Markers->Count(); ++i) {
        const double p = item->Markers->Items(i)->Position;
        // Beyond means strictly further in the travel direction, or at the same position and later
        // in the list's order of travel, so markers at equal positions are visited one at a time.
        const bool beyond = direction > 0 ? (p > fromPosition || (p == fromPosition && i > fromIndex))
                                          : (p < fromPosition || (p == fromPosition && i < fromIndex));
        if (!beyond)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const double b = item->Markers->Items(best)->Position;
        // Example: positions [5, 8, 8]. Going right from index 0 picks index 1, then from 1 picks
        // 2. Going left from index 2 picks 1, because among ties the higher index is kept.
        const bool closer = direction > 0 ? (p < b) : (p > b || (p == b && i > best));
        if (closer)
            best = i;
    }
    if (best < 0)
        return false;
    if (TSondrelMarker* previous = ChosenMarker(*item)) {
        bool allow = true;
        if (FComponent.OnMarkerChange)
            FComponent.OnMarkerChange(&FComponent, item, previous, TSondrelMarkerChangeType::sdmctLeave, allow);
    }
    FComponent.FActiveMarker = best;
    TSondrelMarker* marker = item->Markers->Items(best);
    bool allow = true;
    if (FComponent.OnMarkerChange)
        FComponent.OnMarkerChange(&FComponent, item, marker, TSondrelMarkerChangeType::sdmctHover, allow);
    // The host's handler may have deleted it.
    if (StillListed(*item, marker))
        SetPosition(marker->Position);
    FComponent.RequestFrame();
    return true;
}

void TKeyboardNavigation::MoveMarker(double columns)
{
    TSondrelItem* item = ActiveItem();
    if (!item)
        return;
    TSondrelMarker* marker = ChosenMarker(*item);
    if (!marker || !marker->Movable)
        return;
    const double previous = marker->Position;
    // The move starts from the marker itself rather than from the previous keyboard position, and
    // MoveByColumns also scrolls the window to show it.
    FPosition = previous;
    MoveByColumns(columns);
    marker->Position = Position();
    bool allow = true;
    if (FComponent.OnMarkerChange)
        FComponent.OnMarkerChange(&FComponent, item, marker, TSondrelMarkerChangeType::sdmctMove, allow);
    // A refusal puts the marker and the keyboard position back only when the marker is still
    // listed; the window stays where MoveByColumns scrolled it.
    if (!allow && StillListed(*item, marker)) {
        marker->Position = previous;
        FPosition = previous;
    }
    FComponent.RequestFrame();
}

void TKeyboardNavigation::DeleteMarker()
{
    TSondrelItem* item = ActiveItem();
    if (!item)
        return;
    TSondrelMarker* marker = ChosenMarker(*item);
    // The choice is cleared only when Delete reports success; a marker that is not deletable, or
    // whose deletion fails, stays chosen.
    if (marker && marker->Deletable && item->Markers->Delete(static_cast<std::int32_t>(FComponent.FActiveMarker.Load())))
        FComponent.FActiveMarker = -1;
    FComponent.RequestFrame();
}

void TKeyboardNavigation::ClearMarker()
{
    TSondrelItem* item = ActiveItem();
    if (!item)
        return;
    if (TSondrelMarker* marker = ChosenMarker(*item)) {
        bool allow = true;
        if (FComponent.OnMarkerChange)
            FComponent.OnMarkerChange(&FComponent, item, marker, TSondrelMarkerChangeType::sdmctLeave, allow);
    }
    FComponent.FActiveMarker = -1;
    FComponent.RequestFrame();
}

void TKeyboardNavigation::Zoom(bool in)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !FComponent.AllowWheelZoom)
        return;
    const double column = ColumnWidth(*item);
    const int width = FComponent.PanelSample ? FComponent.PanelSample->width() : 0;
    // Around the keyboard position when it is shown, else around the middle of the view.
    double at = column > 0 ? (Position() - item->FPosition) / column : -1;
    // When the position's column is off view, or there is no column width (giving −1), the middle
    // column is used; a width of 502 gives column 250.
    if (!(at >= 0 && at <= width - 2))
        at = (width - 2) / 2.0;
    FComponent.ZoomAroundColumn(in ? kWheelNotch : -kWheelNotch, static_cast<std::int32_t>(std::lround(at)));
}

bool TKeyboardNavigation::KeyDown(std::uint16_t key, Qt::KeyboardModifiers modifiers)
{
    if (!ActiveItem())
        return false;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (key) {
    case VirtualKey::Left:
    case VirtualKey::Right: {
        const double step = (key == VirtualKey::Left ? -1 : 1) * StepColumns(FComponent, modifiers);
        if (alt) {
            MoveMarker(step);
            return true;
        }
        if (shift) {
            MoveByColumns(step);
            return true;
        }
        return false; // the arrows alone scroll
    }
    case VirtualKey::Up:
    case VirtualKey::Down: {
        if (!shift || control || alt)
            return false;
        TSondrelItem* item = ActiveItem();
        const std::int32_t last = std::max(0, item->GraphItems->Count() - 1);
        // Only Shift alone changes the lane. The key is taken even when the lane is already at
        // either end.
        FLane = std::clamp(FLane + (key == VirtualKey::Up ? -1 : 1), 0, last);
        return true;
    }
    case kKeyBracketLeft:
    case kKeyBracketRight:
        if (control || alt)
            return false;
        SetSelectionEdge(key == kKeyBracketLeft);
        return true;
    case VirtualKey::Return:
        if (control || alt)
            return false;
        QuickPlay();
        return true;
    case kKeyM:
        if (control || alt)
            return false;
        ChooseMarker(shift ? -1 : 1);
        return true;
    case VirtualKey::Delete:
        // Delete and Escape are taken only while a marker is chosen; otherwise they are left to
        // the scroll bar.
        if (!ActiveItem() || !ChosenMarker(*ActiveItem()))
            return false;
        DeleteMarker();
        return true;
    case VirtualKey::Escape:
        if (!ActiveItem() || !ChosenMarker(*ActiveItem()))
            return false;
        ClearMarker();
        return true;
    case kKeyEqualPlus:
    case kKeyMinus:
        if (control || alt)
            return false;
        Zoom(key == kKeyEqualPlus);
        return true;
    default:
        return false;
    }
}

// The user's gestures on the view: the left button sets the selection start and
// drags markers, the right button sets the selection end and deletes markers,
// the middle button asks the host to play.
#include "component/Sondrel3D.h"

#include <QLabel>

#include "component/KeyboardNavigation.h"
#include "component/MouseInput.h"
#include "component/PanelSample.h"
#include "component/Sondrel3DPanelControls.h"

namespace {

enum class TSelectionEdge { Start, End };

//! Moves one edge to Value without crossing the other: a start past the end
//! (or an end before the start) collapses the selection there.
void MoveEdge(RelaxedAtomic<double>& start, RelaxedAtomic<double>& end, TSelectionEdge edge, double value)
{
    if (edge == TSelectionEdge::Start)
        start = value <= end ? value : double(end);
    else
        end = value >= start ? value : double(start);
}

//! The marker that FActiveMarker names, or null: an index left behind by the
//! host's own deletions names none.
TSondrelMarker* MarkerAt(TSondrelItem& item, std::int64_t index)
{
    if (index < 0 || index >= item.Markers->Count())
        return nullptr;
    return item.Markers->Items(static_cast<std::int32_t>(index));
}

bool StillListed(TSondrelItem& item, const TSondrelMarker* marker)
{
    for (std::int32_t i = 0; i < item.Markers->Count(); ++i)
        if (item.Markers->Items(i) == marker)
            return true;
    return false;
}

} // namespace

void EditSelectionEdge(TSondrel3D& component, TSondrelItem& item, bool start, double x, std::int32_t graphIndex)
{
    const TSelectionEdge edge = start ? TSelectionEdge::Start : TSelectionEdge::End;
    if (item.SelectionMode == TSondrelItemSelectionMode::sdismGlobal) {
        MoveEdge(item.SelectionStart, item.SelectionEnd, edge, x);
        component.UpdateSelectionGeometry(true);
        return;
    }
    // Single mode: a list-index error when there is no such graph item ends the gesture.
    TSondrelGraphItem* graph = item.GraphItems->Items(graphIndex);
    MoveEdge(graph->SelectionStart, graph->SelectionEnd, edge, x);
    if (item.SelectionMultiLinked) {
        for (std::int32_t g = 0; g < item.GraphItems->Count(); ++g) {
            TSondrelGraphItem* other = item.GraphItems->Items(g);
            if (other == graph)
                continue;
            other->SelectionStart = double(graph->SelectionStart);
            other->SelectionEnd = double(graph->SelectionEnd);
        }
    }
    component.UpdateGraphItemSelectionGeometry(true, graph);
}

namespace {

//! Sets one selection edge from a press or a drag (the lane under the mouse) and tells the host.
void EditSelection(TSondrel3D& component, TSondrelItem& item, TSelectionEdge edge, double x, std::int32_t y)
{
    const bool single = item.SelectionMode != TSondrelItemSelectionMode::sdismGlobal;
    EditSelectionEdge(component, item, edge == TSelectionEdge::Start, x,
                      single ? component.MousePosition2Index(ViewColumn(y)) : 0);
}

} // namespace

void TSondrel3D::PanelMouseDown(int button, std::int32_t x, std::int32_t y)
{
    TSondrelItem* item = FItems->Items(FActiveIndex);
    const double value = MousePosition2XValue(ViewColumn(x));
    RequestFrame();
    if (RegionMouseDown(button, value))
        return;
    switch (button) {
    case mbLeft:
        PanelSample->FMouseButtonLeft = true;
        if (const TSondrelMarker* marker = MarkerAt(*item, FActiveMarker)) {
            // The marker moves with the next move. Its drag is under way from
            // here, so that no hover test loses the marker when that first move
            // leaves the hit window.
            if (marker->Movable)
                PanelSample->FMovingMarker = true;
        } else if (AllowSelect) {
            EditSelection(*this, *item, TSelectionEdge::Start, value, y);
        }
        break;
    case mbRight:
        PanelSample->FMouseButtonRight = true;
        if (TSondrelMarker* marker = MarkerAt(*item, FActiveMarker)) {
            if (marker->Deletable && item->Markers->Delete(static_cast<std::int32_t>(FActiveMarker.Load())))
                FActiveMarker = -1;
            // No selection drag follows a press on a marker.
            PanelSample->FMouseButtonRight = false;
        } else if (AllowSelect) {
            EditSelection(*this, *item, TSelectionEdge::End, value, y);
        }
        break;
    case mbMiddle:
        if (AllowQuickPlay && OnPlay) {
            const TSondrelMarker* marker = MarkerAt(*item, FActiveMarker);
            OnPlay(this, item, marker ? double(marker->Position) : value);
        }
        break;
    default:
        break;
    }
}

void TSondrel3D::PanelMouseMove(std::int32_t x, std::int32_t y)
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item)
        return;
    FMouseX = x;
    FMouseY = y;
    const double value = MousePosition2XValue(ViewColumn(x)); // no hover test during a drag
    FKeyboard->FollowPointer(value, MousePosition2Index(ViewColumn(y)));
    if (RegionMouseMove(value))
        return;
    if (PanelSample->FMouseButtonLeft) {
        TSondrelMarker* marker = MarkerAt(*item, FActiveMarker);
        if (!marker) {
            if (AllowSelect) {
                PanelSample->FMovingSelection = true;
                EditSelection(*this, *item, TSelectionEdge::Start, value, y);
            }
        } else if (marker->Movable) {
            PanelSample->FMovingMarker = true;
            const double previous = marker->Position;
            marker->Position = value;
            bool allow = true;
            if (OnMarkerChange)
                OnMarkerChange(this, item, marker, TSondrelMarkerChangeType::sdmctMove, allow);
            // The host's handler may have deleted the marker.
            if (!allow && StillListed(*item, marker))
                marker->Position = previous;
            RequestFrame();
        }
    }
    if (PanelSample->FMouseButtonRight && AllowSelect) {
        PanelSample->FMovingSelection = true;
        EditSelection(*this, *item, TSelectionEdge::End, value, y);
    }
}

void TSondrel3D::UpdateCursorPositionText(std::int32_t x)
{
    if (!ShowControls || !OnCursorPositionTextNeeded)
        return;
    // Without an active item there is no position to tell.
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item)
        return;
    QString text;
    OnCursorPositionTextNeeded(this, item, nullptr, MousePosition2XValue(ViewColumn(x)), text);
    if (PanelControls && PanelControls->LabelPosition)
        PanelControls->LabelPosition->setText(text);
}

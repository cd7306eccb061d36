// The pointer over the regions of the active item: hovering highlights a region and shows what a
// press would do (an edge: resize; the body of a movable region: move); the left button drags an
// edge or the body of a movable region, the right button deletes the region. The top region (the
// last added) takes the press where regions overlap. Markers come first: over a marker the regions
// take nothing.
#include <algorithm>
#include <cmath>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/MouseInput.h"

namespace {

using TGrip = TRegionPointerState::TGrip;

//! Half the width, in data units, of the band around an edge that grips it: four pixels.
double EdgeTolerance(const TSondrel3D& component, const TSondrelItem& item)
{
    const int width = component.PanelSample ? component.PanelSample->width() : 0;
    const double visible = item.Zoom > 0 ? item.Length() / item.Zoom : item.Length();
    return width > 2 ? 4.0 * visible / (width - 2) : 0.0;
}

//! The grip a press at Value would take on Region.
TGrip GripAt(const TSondrelRegion& region, double value, double tolerance)
{
    const double toStart = std::fabs(value - region.Start());
    const double toEnd = std::fabs(value - region.End());
    if (region.Movable()) {
        if (toStart <= tolerance || toEnd <= tolerance)
            return toEnd < toStart || (toEnd == toStart && value > region.End()) ? TGrip::EndEdge : TGrip::StartEdge;
        return TGrip::Body;
    }
    return TGrip::None;
}

Qt::CursorShape ShapeOf(TGrip grip, bool dragging)
{
    switch (grip) {
    case TGrip::StartEdge:
    case TGrip::EndEdge:
        return Qt::SizeHorCursor;
    case TGrip::Body:
        return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

bool TSondrel3D::NotifyRegionChange(TSondrelItem* item, TSondrelRegion* region, TSondrelRegionChangeType changeType)
{
    bool allow = true;
    const std::uint64_t key = region ? region->Key() : 0;
    if (OnRegionChange)
        OnRegionChange(this, item, region, changeType, allow);
    if (allow || changeType == TSondrelRegionChangeType::sdrctLeave)
        emit RegionChanged(item ? std::int32_t(item->Index) : -1, key, static_cast<int>(changeType));
    return allow;
}

void TSondrel3D::RegionRemoved(TSondrelItem* item, std::uint64_t key)
{
    if (!item || item->Index != FRegionPointer.Item)
        return;
    if (FRegionPointer.Hovered == key)
        FRegionPointer.Hovered = 0;
    if (FRegionPointer.Dragged == key) {
        FRegionPointer.Dragged = 0;
        FRegionPointer.Grip = TGrip::None;
    }
}

TSondrelRegion* TSondrel3D::RegionFromSelection(const QString& name)
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item)
        return nullptr;
    TSondrelRegionData data;
    data.Start = item->SelectionStart;
    data.End = item->SelectionEnd;
    if (item->SelectionMode == TSondrelItemSelectionMode::sdismSingle && item->GraphItems->Count() > 0) {
        // The first lane whose selection is not empty.
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g) {
            const TSondrelGraphItem* graph = item->GraphItems->Items(g);
            if (graph->SelectionEnd > graph->SelectionStart) {
                data.Start = graph->SelectionStart;
                data.End = graph->SelectionEnd;
                break;
            }
        }
    }
    data.Name = name;
    return item->Regions->Add(std::move(data));
}

bool TSondrel3D::RegionMouseDown(int button, double value)
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item || !ShowRegions || !item->Regions->Visible || FActiveMarker >= 0 || (button != mbLeft && button != mbRight))
        return false;
    const double tolerance = EdgeTolerance(*this, *item);
    TSondrelRegion* region = item->Regions->TopAt(value, tolerance);
    if (!region)
        return false;
    // The region's body is only hit inside it; its edges also from just outside.
    if (value < region->Start() - tolerance || value > region->End() + tolerance)
        return false;
    FRegionPointer.Item = FActiveIndex.Load();
    if (button == mbRight) {
        if (item->Regions->Delete(region)) {
            if (PanelSample)
                PanelSample->setCursor(Qt::ArrowCursor);
        }
        return true;
    }
    const TGrip grip = GripAt(*region, value, tolerance);
    if (grip == TGrip::None)
        return false; // a fixed region: the press selects as elsewhere
    FRegionPointer.Dragged = region->Key();
    FRegionPointer.Grip = grip;
    FRegionPointer.PressValue = value;
    FRegionPointer.PressStart = region->Start();
    FRegionPointer.PressEnd = region->End();
    if (PanelSample)
        PanelSample->setCursor(ShapeOf(grip, true));
    return true;
}

bool TSondrel3D::RegionMouseMove(double value)
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item)
        return false;
    if (FRegionPointer.Dragged != 0) {
        TSondrelRegion* region = FRegionPointer.Item == FActiveIndex ? item->Regions->Find(FRegionPointer.Dragged) : nullptr;
        if (!region) {
            FRegionPointer.Dragged = 0;
            return true; // the press was the region's: no selection follows
        }
        const double length = item->Length();
        double start = FRegionPointer.PressStart, end = FRegionPointer.PressEnd;
        switch (FRegionPointer.Grip) {
        case TGrip::StartEdge:
            start = std::clamp(value, 0.0, end); // an edge stops at the other one
            break;
        case TGrip::EndEdge:
            end = std::clamp(value, start, std::max(start, length));
            break;
        case TGrip::Body: {
            // The whole region moves, held within the item.
            double shift = value - FRegionPointer.PressValue;
            shift = std::clamp(shift, -start, std::max(0.0, length - end));
            start += shift;
            end += shift;
            break;
        }
        default:
            return true;
        }
        if (start != region->Start() || end != region->End())
            item->Regions->MoveByUser(region, start, end);
        return true;
    }
    // Hover: no button down on the view.
    if (PanelSample && (PanelSample->FMouseButtonLeft || PanelSample->FMouseButtonRight))
        return false;
    TSondrelRegion* region = nullptr;
    const double tolerance = EdgeTolerance(*this, *item);
    if (ShowRegions && item->Regions->Visible && FActiveMarker < 0) {
        region = item->Regions->TopAt(value, tolerance);
        if (region && (value < region->Start() - tolerance || value > region->End() + tolerance))
            region = nullptr;
    }
    const std::uint64_t key = region ? region->Key() : 0;
    if (key != FRegionPointer.Hovered || FRegionPointer.Item != FActiveIndex) {
        TSondrelItem* before = FItems->Find(FRegionPointer.Item.Load());
        TSondrelRegion* left = before && FRegionPointer.Hovered ? before->Regions->Find(FRegionPointer.Hovered) : nullptr;
        FRegionPointer.Hovered = 0;
        if (left)
            NotifyRegionChange(before, left, TSondrelRegionChangeType::sdrctLeave);
        FRegionPointer.Item = FActiveIndex.Load();
        // The handler of the leave may have deleted the region now under the pointer.
        region = region ? item->Regions->Find(key) : nullptr;
        if (region && NotifyRegionChange(item, region, TSondrelRegionChangeType::sdrctHover))
            FRegionPointer.Hovered = item->Regions->Find(key) ? key : 0;
        RequestFrame();
    }
    if (FActiveMarker < 0 && PanelSample) {
        region = FRegionPointer.Hovered ? item->Regions->Find(FRegionPointer.Hovered) : nullptr;
        PanelSample->setCursor(ShapeOf(region ? GripAt(*region, value, tolerance) : TGrip::None, false));
    }
    return false;
}

void TSondrel3D::RegionMouseUp()
{
    if (FRegionPointer.Dragged != 0 && PanelSample)
        PanelSample->setCursor(Qt::ArrowCursor);
    FRegionPointer.Dragged = 0;
    FRegionPointer.Grip = TGrip::None;
}

void TSondrel3D::RegionMouseLeave()
{
    RegionMouseUp();
    TSondrelItem* item = FItems->Find(FRegionPointer.Item.Load());
    TSondrelRegion* left = item && FRegionPointer.Hovered ? item->Regions->Find(FRegionPointer.Hovered) : nullptr;
    FRegionPointer.Hovered = 0;
    if (left) {
        NotifyRegionChange(item, left, TSondrelRegionChangeType::sdrctLeave);
        RequestFrame();
    }
}

// Zoom to the selection and back to the whole item, animated in eased steps.
// The steps run on the calling thread: each one changes Zoom and the scroll
// range together under the item's render lock, so no frame sees one without the
// other, and releases the lock before its pause, so the render thread draws the
// views in between.
#include "component/Sondrel3D.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "component/WindowChange.h"
#include "component/ZoomSteps.h"

namespace {

constexpr std::int32_t kStepPauseMs = 10;

bool Animated(const TSondrel3D& component, TSondrelAnimation animation)
{
    return component.Animate && TSondrelAnimations(component.Animations).Contains(animation);
}

//! While the view follows the playback, the zoom steps leave the window to it.
//! Asked before a step takes the item's lock: the host's handler may take the
//! initialisation lock, which a frame holds while it waits for the item's.
bool PlaybackMovesTheWindow(TSondrel3D& component)
{
    return component.SampleScroll && component.IsPlaying();
}

void RaiseZoomEvent(TSondrel3D& component, const TSondrelZoomEvent& event, TSondrelItem& item)
{
    if (event)
        (void)event(&component, &item, item.Zoom); // the text is not used
}

//! Zooms the view of the active item to the span start ... end of its length.
void ZoomToSelection(TSondrel3D& component, TSondrelItem& item, double selectionStart, double selectionEnd, bool raiseEvents)
{
    // A host may hand over the ends in either order: the selection is the
    // interval between them (a reversed pair would give a negative zoom).
    const double start = std::min(selectionStart, selectionEnd);
    const double end = std::max(selectionStart, selectionEnd);
    const double length = item.Length();
    if (start == 0 && end == length)
        return;
    if (end - start == 0)
        return;
    // Without a positive length there is no fraction of it to show.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const double target = LimitedZoom(length / (end - start));
    if (!std::isfinite(target))
        return;
    const double s = start / length;
    const double w = (end - start) / length;

    if (!Animated(component, TSondrelAnimation::sdaZoomSelection)) {
        {
            const TSondrel3D::TWindowChange change(component, item);
            item.Zoom = target;
            component.SetScrollBar();
            component.MoveWindowTo(component.LogicalScrollMax() * s);
            component.OnScrollBarChange(nullptr);
            if (raiseEvents)
                RaiseZoomEvent(component, component.OnZoom, item);
        }
        component.RaisePendingScrolls();
    } else {
        const double z0 = item.Zoom;
        const double max = component.LogicalScrollMax();
        const double position = component.LogicalScrollPosition();
        const double p0 = max > 0 ? position / max : 0;
        const double e0 = max > 0 ? (position + component.LogicalScrollPageSize()) / max : 1;
        // The data fraction that keeps its place on the screen; without one (the
        // window is as wide as the selection) the window slides to the selection.
        const std::optional<double> anchor = SelectionZoomAnchor(s, w, p0, e0);
        const double anchorOnScreen = anchor ? component.XPercentValue2ViewPercent(*anchor) : 0;
        const std::int32_t steps = ZoomAnimationSteps(component.AnimationDuration);
        for (std::int32_t i = 1; i <= steps; ++i) {
            const bool followingPlayback = PlaybackMovesTheWindow(component);
            {
                const TSondrel3D::TWindowChange change(component, item);
                item.Zoom = EasedZoom(z0, target, i, steps);
                component.SetScrollBar();
                if (!followingPlayback) {
                    const double range = component.LogicalScrollMax();
                    if (anchor)
                        component.MoveWindowTo(range * *anchor - component.LogicalScrollPageSize() * anchorOnScreen);
                    else
                        component.MoveWindowTo(range * SlidingWindowStart(p0, s, i, steps));
                }
                if (raiseEvents)
                    RaiseZoomEvent(component, component.OnZoom, item);
            }
            component.RaisePendingScrolls();
            component.SleepMs(kStepPauseMs);
        }
    }
    if (raiseEvents)
        RaiseZoomEvent(component, component.OnZoomAfter, item);
}

} // namespace

void TSondrel3D::Zoom()
{
    TSondrelItem* item = FItems->Items(FActiveIndex);
    ZoomToSelection(*this, *item, item->SelectionStart, item->SelectionEnd, true);
}

void TSondrel3D::ShowAll()
{
    TSondrelItem* item = FItems->Items(FActiveIndex);
    if (item->Zoom == 1.0 && GetScrollBarPosition() == 0)
        return;
    const double length = item->Length();
    if (Animated(*this, TSondrelAnimation::sdaShowAll) && length > 0 && std::isfinite(length)) {
        // The selection as the interval between its ends, as Zoom takes it.
        const double start = std::min<double>(item->SelectionStart, item->SelectionEnd);
        const double end = std::max<double>(item->SelectionStart, item->SelectionEnd);
        const double s = start / length;
        const double w = (end - start) / length;
        const double middle = s + w / 2;
        const double anchor = (middle - w / 2) + w * middle;
        const double anchorOnScreen = XPercentValue2ViewPercent(anchor);
        if (std::isfinite(anchor) && std::isfinite(anchorOnScreen)) {
            const double z0 = item->Zoom;
            const std::int32_t steps = ZoomAnimationSteps(AnimationDuration);
            for (std::int32_t i = 1; i <= steps; ++i) {
                // The anchor's place on the screen moves in equal steps to its place in the whole view.
                const double onScreen = anchorOnScreen - i * ((anchorOnScreen - anchor) / steps);
                const bool followingPlayback = PlaybackMovesTheWindow(*this);
                {
                    const TWindowChange change(*this, *item);
                    item->Zoom = EasedZoom(z0, 1.0, i, steps);
                    SetScrollBar();
                    if (!followingPlayback)
                        MoveWindowTo(LogicalScrollMax() * anchor - LogicalScrollPageSize() * onScreen);
                }
                RaisePendingScrolls();
                SleepMs(kStepPauseMs);
            }
        }
    }
    {
        const TWindowChange change(*this, *item);
        item->Zoom = 1.0;
        SetScrollBarPosition(0);
        SetScrollBar();
    }
    RaisePendingScrolls();
}

void TSondrelGraphItem::Zoom()
{
    TSondrelItem* item = Item();
    TSondrel3D* component = item ? item->Component() : nullptr;
    // The scroll bar shows the active item: another item's view is not zoomed.
    if (!component || component->Items()->Find(component->ActiveIndex()) != item)
        return;
    ZoomToSelection(*component, *item, SelectionStart, SelectionEnd, false);
}

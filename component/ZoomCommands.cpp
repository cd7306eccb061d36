// Zoom to the selection and back to the whole item, animated in eased steps.
// The steps run on the calling thread: each one changes Zoom and the scroll
// range together under the item's render lock, so no frame sees one without the
// other, and releases the lock before its pause, so the render thread draws the
// views in between.
#include "component/Sondrel3D.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "component/ZoomSteps.h"

namespace {

constexpr std::int32_t kStepPauseMs = 10;

bool Animated(const TSondrel3D& component, TSondrelAnimation animation)
{
    return component.Animate && TSondrelAnimations(component.Animations).Contains(animation);
}

//! Moves the bar to a position given in scroll units; a value that is not a
//! number leaves the bar where it is.
void MoveBarTo(TSondrel3D& component, double units)
{
    if (const std::optional<std::int32_t> position = ScrollPositionOf(units))
        component.SetScrollBarPosition(*position);
}

//! While the view follows the playback, the zoom steps leave the window to it.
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
void ZoomToSelection(TSondrel3D& component, TSondrelItem& item, double start, double end, bool raiseEvents)
{
    const double length = item.Length();
    if (start == 0 && end == length)
        return;
    if (end - start == 0)
        return;
    // Without a positive length there is no fraction of it to show.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const double target = length / (end - start);
    if (!std::isfinite(target))
        return;
    const double s = start / length;
    const double w = (end - start) / length;

    if (!Animated(component, TSondrelAnimation::sdaZoomSelection)) {
        std::lock_guard lock(item.RenderCriticalSection);
        item.Zoom = target;
        component.SetScrollBar();
        MoveBarTo(component, component.GetScrollBarMax() * s);
        component.OnScrollBarChange(nullptr);
        if (raiseEvents)
            RaiseZoomEvent(component, component.OnZoom, item);
    } else {
        const double z0 = item.Zoom;
        const double max = component.GetScrollBarMax();
        const double position = component.GetScrollBarPosition();
        const double p0 = max > 0 ? position / max : 0;
        const double e0 = max > 0 ? (position + component.GetScrollBarPageSize()) / max : 1;
        // The data fraction that keeps its place on the screen; without one (the
        // window is as wide as the selection) the window slides to the selection.
        const std::optional<double> anchor = SelectionZoomAnchor(s, w, p0, e0);
        const double anchorOnScreen = anchor ? component.XPercentValue2ViewPercent(*anchor) : 0;
        const std::int32_t steps = ZoomAnimationSteps(component.AnimationDuration);
        for (std::int32_t i = 1; i <= steps; ++i) {
            {
                std::lock_guard lock(item.RenderCriticalSection);
                item.Zoom = EasedZoom(z0, target, i, steps);
                component.SetScrollBar();
                if (!PlaybackMovesTheWindow(component)) {
                    const double bar = component.GetScrollBarMax();
                    if (anchor)
                        MoveBarTo(component, bar * *anchor - component.GetScrollBarPageSize() * anchorOnScreen);
                    else
                        MoveBarTo(component, bar * SlidingWindowStart(p0, s, i, steps));
                }
                if (raiseEvents)
                    RaiseZoomEvent(component, component.OnZoom, item);
            }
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
        const double s = item->SelectionStart / length;
        const double w = (item->SelectionEnd - item->SelectionStart) / length;
        const double middle = s + w / 2;
        const double anchor = (middle - w / 2) + w * middle;
        const double anchorOnScreen = XPercentValue2ViewPercent(anchor);
        if (std::isfinite(anchor) && std::isfinite(anchorOnScreen)) {
            const double z0 = item->Zoom;
            const std::int32_t steps = ZoomAnimationSteps(AnimationDuration);
            for (std::int32_t i = 1; i <= steps; ++i) {
                // The anchor's place on the screen moves in equal steps to its place in the whole view.
                const double onScreen = anchorOnScreen - i * ((anchorOnScreen - anchor) / steps);
                {
                    std::lock_guard lock(item->RenderCriticalSection);
                    item->Zoom = EasedZoom(z0, 1.0, i, steps);
                    SetScrollBar();
                    if (!PlaybackMovesTheWindow(*this))
                        MoveBarTo(*this, GetScrollBarMax() * anchor - GetScrollBarPageSize() * onScreen);
                }
                SleepMs(kStepPauseMs);
            }
        }
    }
    std::lock_guard lock(item->RenderCriticalSection);
    item->Zoom = 1.0;
    SetScrollBarPosition(0);
    SetScrollBar();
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

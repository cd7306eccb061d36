// Wheel zoom around the mouse: the data under the last mouse position over the
// view stays under it while the zoom changes by the item's multiplier, in
// linear steps that each change Zoom and the scroll range under the item's
// render lock and pause with the lock released.
#include "component/Sondrel3D.h"

#include <cmath>
#include <mutex>

#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/PanelSample.h"
#include "component/WindowChange.h"
#include "component/ZoomSteps.h"

namespace {

constexpr std::int32_t kStepPauseMs = 10;

} // namespace

void TSondrel3D::MouseWheelZoom(std::int16_t& wheelDelta)
{
    RunSilently([&] {
        if (OnMouseWheel)
            OnMouseWheel(this, wheelDelta);
        if (!AllowWheelZoom)
            return;
        ZoomAroundColumn(wheelDelta, FMouseX);
    });
}

void TSondrel3D::ZoomAroundColumn(std::int16_t wheelDelta, std::int32_t mouseX)
{
    RunSilently([&] {
        TSondrelItem* item = FItems->Find(FActiveIndex);
        if (!item)
            return;
        const std::int32_t steps = WheelZoomSteps(AnimationDuration);
        const double x0 = MousePosition2XValue(ViewColumn(mouseX));
        const double length = item->Length();
        // Without a positive length there is no fraction under the mouse.
        if (!(length > 0) || !std::isfinite(length))
            return;
        const double fraction = x0 / length;
        const int width = PanelSample ? PanelSample->width() : 0;
        // Where the mouse is in the window, measured as the mapping measures it
        // (columns 0 ... W - 2), so that the data under it stays there.
        const double mouseOnScreen = width > 2 ? double(std::max(0, mouseX)) / (width - 2) : 0;
        const double z0 = item->Zoom;
        const double target = WheelZoomTarget(z0, wheelDelta, item->ZoomInMultiplier, item->ZoomOutMultiplier);

        auto apply = [&](double zoom) {
            // While the view follows the playback, the window is left to it. The
            // host is asked before the item's lock is taken: its handler may take
            // the initialisation lock, which a frame holds while it waits for ours.
            const bool followingPlayback = SampleScroll && IsPlaying();
            {
                const TWindowChange change(*this, *item);
                item->Zoom = zoom;
                SetScrollBar();
                if (!followingPlayback) {
                    MoveWindowTo(LogicalScrollMax() * fraction - LogicalScrollPageSize() * mouseOnScreen);
                    if (OnZoom)
                        (void)OnZoom(this, item, item->Zoom);
                }
            }
            RaisePendingScrolls();
        };

        if (Animate && TSondrelAnimations(Animations).Contains(TSondrelAnimation::sdaMouseWheelZoom)) {
            for (std::int32_t i = 1; i <= steps; ++i) {
                apply(WheelZoomStep(z0, target, i, steps));
                SleepMs(kStepPauseMs);
            }
        } else {
            apply(target);
        }
        if (OnZoomAfter)
            (void)OnZoomAfter(this, item, item->Zoom);
    });
}

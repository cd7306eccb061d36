// The component's side of the overview strip: its switch, place and height, the
// moves of the visible window it asks for, and the render thread's notice that
// the window or the cursor it shows moved.
#include "component/Sondrel3D.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QMetaObject>

#include "component/AlignLayout.h"
#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/OverviewStrip.h"
#include "component/PanelSample.h"

void TSondrel3D::SetShowOverview(bool value)
{
    if (value == FOverviewShown)
        return;
    FOverviewShown = value;
    PlaceOverview();
}

void TSondrel3D::SetOverviewPosition(TOverviewPosition value)
{
    if (value != TOverviewPosition::Top && value != TOverviewPosition::Bottom)
        value = TOverviewPosition::Bottom;
    if (value == FOverviewPosition)
        return;
    FOverviewPosition = value;
    if (FOverviewStrip)
        PlaceOverview();
}

void TSondrel3D::SetOverviewHeight(std::int32_t value)
{
    value = std::clamp<std::int32_t>(value, 8, 1000);
    if (value == FOverviewHeight)
        return;
    FOverviewHeight = value;
    if (FOverviewStrip)
        PlaceOverview();
}

void TSondrel3D::PlaceOverview()
{
    auto* aligned = dynamic_cast<TAlignLayout*>(layout());
    if (!aligned)
        return;
    if (!FOverviewStrip) {
        FOverviewStrip = new TOverviewStrip(this);
        FOverviewStrip->hide();
    } else {
        aligned->removeWidget(FOverviewStrip);
    }
    // Top strips stack below the controls bar, bottom ones above the scroll bars.
    aligned->AddWidget(FOverviewStrip, FOverviewPosition == TOverviewPosition::Top ? TAlign::alTop : TAlign::alBottom);
    FOverviewStrip->setFixedHeight(FOverviewHeight);
    FOverviewStrip->setVisible(FOverviewShown);
    // The view's room changed: as after a resize, the panels and the device follow.
    RunReporting([this] { Resized(); }, [this](const QString& text) { ReportError(text); });
    FOverviewStrip->update();
    RequestFrame();
}

void TSondrel3D::MoveVisibleWindowStart(double start)
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item || !std::isfinite(start))
        return;
    const double length = item->Length();
    const double max = LogicalScrollMax();
    if (!(length > 0) || !(max > 0))
        return;
    const double visible = VisibleLengthOf(*item);
    start = std::clamp(start, 0.0, std::max(0.0, length - visible));
    MoveWindowTo(start / length * max);
    RaisePendingScrolls();
}

void TSondrel3D::OverviewWheelZoom(std::int16_t delta)
{
    // The wheel keeps the data under the last pointer place over the view: here
    // the view's middle column, and the pointer's own place afterwards.
    const std::int32_t pointer = FMouseX;
    const int width = PanelSample ? PanelSample->width() : 0;
    FMouseX = std::max(0, (width - 2) / 2);
    MouseWheelZoom(delta);
    FMouseX = pointer;
}

std::optional<double> TSondrel3D::OverviewCursor() const
{
    if (!ShowCursor || !OnNeedPlaybackPosition)
        return std::nullopt;
    return FDrawnPlaybackPosition.Load();
}

void TSondrel3D::OverviewFrameDrawn(const TSondrelItem& item)
{
    // Only the flag is read here: the strip itself belongs to the main thread.
    if (!FOverviewShown)
        return;
    // A digest of what the strip shows that moves without a main-thread change: the
    // window (the frame may follow playback) and the cursor.
    std::uint64_t digest = std::bit_cast<std::uint64_t>(item.FPosition.Load());
    digest = digest * 1099511628211ull ^ std::bit_cast<std::uint64_t>(VisibleLengthOf(item));
    digest = digest * 1099511628211ull ^ std::bit_cast<std::uint64_t>(ShowCursor ? FDrawnPlaybackPosition.Load() : -1.0);
    digest = digest * 1099511628211ull ^ reinterpret_cast<std::uintptr_t>(&item);
    if (FOverviewDrawnDigest.Load() == digest)
        return;
    FOverviewDrawnDigest = digest;
    QMetaObject::invokeMethod(
        this, [this] { if (FOverviewStrip) FOverviewStrip->update(); }, Qt::QueuedConnection);
}

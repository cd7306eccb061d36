// The visible window of the active item, the scroll bar in use and the mappings
// from view pixels to data values and lanes.
//
// The bar's range stands for the whole item length: its maximum M is 10000 while
// Zoom <= 1 and trunc(Zoom x 10000) above, and its page of 10000 units is the
// visible window. The logical position p runs from 0 to M - 10000; the flat bar's
// own position runs to M and is scaled to p.
//
// Past zoom 214748.3647 that range no longer fits the bar's 32 bits. The window
// is then kept in doubles (the item's FPosition and the range in
// FScrollImageRange) and the bar shows a scaled image of it: Max 2^31 - 1, its
// travel mapped onto the window's travel, its arrow and page steps scaled to
// stay half a page and a page. The view and the mouse mapping read the window,
// never the bar, so all three agree at every zoom.
#include "component/Sondrel3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/WindowChange.h"
#include "component/ZoomSteps.h"

namespace {

constexpr std::int32_t PageUnits = 10000; //!< the scroll units of the visible window
constexpr std::int32_t BarLimit = std::numeric_limits<std::int32_t>::max(); //!< the bar's largest Max

//! A double as a 32-bit integer, truncated toward zero and limited to the type's range.
std::int32_t TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(std::trunc(value), double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(limited);
}

//! Raw access to whichever bar the component uses; null bars and unknown types do nothing.
struct TBarInUse {
    TSampleScrollBar* Standard = nullptr;
    TSampleFlatScrollBar* Flat = nullptr;

    explicit TBarInUse(const TSondrel3D& component)
    {
        switch (component.ScrollBarType()) {
        case TSondrelScrollBarType::sdsbtWindows:
            Standard = component.ScrollBarSample;
            break;
        case TSondrelScrollBarType::sdsbtFlat:
            Flat = component.FlatScrollBarSample;
            break;
        }
    }
    std::int32_t Max() const { return Standard ? Standard->Max() : Flat ? Flat->Max() : 0; }
    std::int32_t PageSize() const { return Standard ? Standard->PageSize() : Flat ? Flat->PageSize() : 0; }
    std::int32_t Position() const { return Standard ? Standard->Position() : Flat ? Flat->Position() : 0; }
    std::int32_t Tag() const { return Standard ? Standard->Tag() : Flat ? Flat->Tag() : 0; }
    std::int32_t SmallChange() const { return Standard ? Standard->SmallChange() : Flat ? Flat->SmallChange() : 0; }
    std::int32_t LargeChange() const { return Standard ? Standard->LargeChange() : Flat ? Flat->LargeChange() : 0; }
    QWidget* Widget() const { return Standard ? static_cast<QWidget*>(Standard) : Flat; }
    void SetMax(std::int32_t value) const
    {
        if (Standard)
            Standard->SetMax(value);
        else if (Flat)
            Flat->SetMax(value);
    }
    void SetPosition(std::int32_t value) const
    {
        if (Standard)
            Standard->SetPosition(value);
        else if (Flat)
            Flat->SetPosition(value);
    }
    void SetTag(std::int32_t value) const
    {
        if (Standard)
            Standard->SetTag(value);
        else if (Flat)
            Flat->SetTag(value);
    }
};

//! Sets both steps of a bar of ours.
void SetSteps(TSondrel3D& component, QWidget* bar, std::int32_t smallChange, std::int32_t largeChange)
{
    if (bar == component.ScrollBarSample) {
        component.ScrollBarSample->SetSmallChange(smallChange);
        component.ScrollBarSample->SetLargeChange(largeChange);
    } else if (bar && bar == component.FlatScrollBarSample) {
        component.FlatScrollBarSample->SetSmallChange(smallChange);
        component.FlatScrollBarSample->SetLargeChange(largeChange);
    }
}

//! Sets a flag for as long as it lives.
struct TFlagGuard {
    bool& Flag;
    explicit TFlagGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
};

//! Clears the bar's Tag however SetScrollBar leaves.
struct TTagGuard {
    const TBarInUse& Bar;
    explicit TTagGuard(const TBarInUse& bar) : Bar(bar) { Bar.SetTag(1); }
    ~TTagGuard() { Bar.SetTag(0); }
    TTagGuard(const TTagGuard&) = delete;
    TTagGuard& operator=(const TTagGuard&) = delete;
};

} // namespace

std::int32_t TSondrel3D::GetScrollBarMax() const
{
    return TBarInUse(*this).Max();
}

void TSondrel3D::SetScrollBarMax(std::int32_t value)
{
    TBarInUse(*this).SetMax(value);
}

std::int32_t TSondrel3D::GetScrollBarPageSize() const
{
    return TBarInUse(*this).PageSize();
}

std::int32_t TSondrel3D::GetScrollBarTag() const
{
    return TBarInUse(*this).Tag();
}

std::int32_t TSondrel3D::GetScrollBarPosition() const
{
    const TBarInUse bar(*this);
    if (bar.Flat) {
        const double max = bar.Max();
        if (max <= 0)
            return 0;
        return TruncToInt32(bar.Position() * ((max - bar.PageSize()) / max));
    }
    return bar.Position();
}

void TSondrel3D::SetScrollBarPosition(std::int32_t value)
{
    const TBarInUse bar(*this);
    if (bar.Standard) {
        bar.SetPosition(static_cast<std::int32_t>(std::min<std::int64_t>(value, std::int64_t(bar.Max()) - bar.PageSize())));
    } else if (bar.Flat) {
        const double max = bar.Max();
        const double page = bar.PageSize();
        if (max == page)
            bar.SetPosition(0);
        else
            bar.SetPosition(TruncToInt32(value * (max / (max - page))));
    }
}

double TSondrel3D::LogicalScrollMax() const
{
    return FScrollImaged ? FScrollImageRange : GetScrollBarMax();
}

double TSondrel3D::LogicalScrollPageSize() const
{
    return FScrollImaged ? PageUnits : GetScrollBarPageSize();
}

double TSondrel3D::LogicalScrollPosition() const
{
    if (!FScrollImaged)
        return GetScrollBarPosition();
    const TSondrelItem* item = FItems->Find(FActiveIndex);
    const double length = item ? item->Length() : 0;
    if (!(length > 0))
        return 0;
    return item->FPosition / length * FScrollImageRange;
}

void TSondrel3D::EnterScrollImage(double range)
{
    const TBarInUse bar(*this);
    if (!FScrollImaged)
        FUnscaledSteps = { bar.Widget(), bar.SmallChange(), bar.LargeChange() };
    FScrollImaged = true;
    FScrollImageRange = range;
    bar.SetMax(BarLimit);
    // One bar unit stands for Scale window units: the steps shrink by as much,
    // so that an arrow still moves half a page and a page click a page.
    const double barTravel = double(bar.Max()) - bar.PageSize();
    const double scale = barTravel > 0 ? (range - PageUnits) / barTravel : 1;
    auto scaled = [&](std::int32_t step) {
        return static_cast<std::int32_t>(std::max(1.0, std::nearbyint(step / std::max(1.0, scale))));
    };
    SetSteps(*this, FUnscaledSteps.Bar, scaled(FUnscaledSteps.SmallChange), scaled(FUnscaledSteps.LargeChange));
}

void TSondrel3D::LeaveScrollImage()
{
    if (!FScrollImaged)
        return;
    FScrollImaged = false;
    SetSteps(*this, FUnscaledSteps.Bar, FUnscaledSteps.SmallChange, FUnscaledSteps.LargeChange);
    FUnscaledSteps = {};
}

void TSondrel3D::LeaveScrollImageOnForeignRange()
{
    if (FScrollImaged && GetScrollBarMax() != BarLimit)
        LeaveScrollImage();
}

void TSondrel3D::WriteScrollImage(TSondrelItem& item)
{
    const double length = item.Length();
    const double barTravel = double(GetScrollBarMax()) - GetScrollBarPageSize();
    const double travel = FScrollImageRange - PageUnits;
    if (!(length > 0) || !(barTravel > 0) || !(travel > 0))
        return;
    const double units = item.FPosition / length * FScrollImageRange;
    const TFlagGuard writing(FWritingScrollImage);
    SetScrollBarPosition(TruncToInt32(std::nearbyint(units / travel * barTravel)));
}

void TSondrel3D::MoveWindowTo(double units)
{
    if (!std::isfinite(units))
        return;
    if (!FScrollImaged) {
        SetScrollBarPosition(TruncToInt32(units));
        return;
    }
    TSondrelItem* item = FItems->Find(FActiveIndex);
    const double length = item ? item->Length() : 0;
    if (!(length > 0))
        return;
    {
        const TWindowChange change(*this, *item);
        const double travel = FScrollImageRange - PageUnits;
        const double before = item->FPosition;
        item->FPosition = std::clamp(units, 0.0, travel) / FScrollImageRange * length;
        const std::int32_t scrolls = FPendingScrolls;
        WriteScrollImage(*item);
        // A move smaller than a bar unit leaves the bar where it is: the host
        // still hears that the window moved.
        if (FPendingScrolls == scrolls && item->FPosition != before)
            ++FPendingScrolls;
        MarkCaptionsStale(true, false);
    }
    RaisePendingScrolls();
}

void TSondrel3D::RaisePendingScrolls()
{
    if (FWindowChangeDepth > 0)
        return;
    for (std::int32_t n = std::exchange(FPendingScrolls, 0); n > 0; --n)
        if (OnScroll)
            OnScroll(this);
}

void TSondrel3D::SetScrollBar()
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    {
        const TWindowChange change(*this, *item);
        const TBarInUse bar(*this);
        const double zoom = item->Zoom;
        if (!(zoom > 1.0)) {
            LeaveScrollImage();
            bar.SetMax(PageUnits);
            bar.SetPosition(0);
        } else {
            const TTagGuard tag(bar);
            const double range = ScrollRangeOf(zoom);
            const double length = item->Length();
            if (range > BarLimit && bar.Widget()) {
                // The window start stays where it is in the data, within the new range.
                EnterScrollImage(range);
                if (length > 0)
                    item->FPosition = std::clamp(item->FPosition / length, 0.0, (range - PageUnits) / range) * length;
                WriteScrollImage(*item);
            } else if (FScrollImaged) {
                // The image was coarser than the bar's own units: the window
                // start places the bar.
                LeaveScrollImage();
                bar.SetMax(TruncToInt32(range));
                if (length > 0)
                    SetScrollBarPosition(TruncToInt32(item->FPosition / length * range));
            } else {
                const std::int32_t raw = bar.Position();
                const std::int32_t zoomedMax = TruncToInt32(range);
                if (raw > 1) {
                    const double ratio = double(raw) / bar.Max();
                    bar.SetMax(zoomedMax);
                    bar.SetPosition(TruncToInt32(bar.Max() * ratio));
                } else {
                    bar.SetMax(zoomedMax);
                }
            }
            if (!FScrollImaged) {
                if (bar.Standard) {
                    if (std::int64_t(bar.Position()) + bar.PageSize() > bar.Max())
                        bar.SetPosition(bar.Max() - bar.PageSize());
                } else if (bar.Position() > bar.Max()) {
                    bar.SetPosition(bar.Max());
                }
            }
        }
        // The bottom labels show the new window, also after a return to zoom 1.
        MarkCaptionsStale(true, false);
    }
    RaisePendingScrolls();
}

void TSondrel3D::OnScrollBarChange(QObject* sender)
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    {
        const TWindowChange change(*this, *item);
        // A bar the user (or the host) moved while it shows an image: the
        // window goes where the image says.
        const double length = item->Length();
        if (FScrollImaged && sender && !FWritingScrollImage && length > 0) {
            const double barTravel = double(GetScrollBarMax()) - GetScrollBarPageSize();
            if (barTravel > 0) {
                const double units = GetScrollBarPosition() / barTravel * (FScrollImageRange - PageUnits);
                item->FPosition = units / FScrollImageRange * length;
            }
        }
        // The range is fitted to the zoom when the bar was not rewritten by
        // SetScrollBar itself; an image that fits already keeps the bar where
        // the user put it.
        const bool imageFits = FScrollImaged && GetScrollBarMax() == BarLimit && FScrollImageRange == ScrollRangeOf(item->Zoom);
        if (GetScrollBarTag() == 0 && !imageFits)
            SetScrollBar();
        if (imageFits)
            MarkCaptionsStale(true, false);
        // Without a bar in use there is no range to take the window start from.
        if (!FScrollImaged && GetScrollBarMax() > 0)
            item->SetPosition(GetScrollBarPosition());
        // Raised once the item's lock is gone (WindowChange.h).
        ++FPendingScrolls;
    }
    RaisePendingScrolls();
}

std::int32_t TSondrel3D::ScrollBarHeight() const
{
    return ScrollBarSample ? ScrollBarSample->height() : 0;
}

void TSondrel3D::SetScrollBarHeight(std::int32_t value)
{
    value = std::max(0, value);
    if (FlatScrollBarSample)
        FlatScrollBarSample->setFixedHeight(value);
    if (ScrollBarSample)
        ScrollBarSample->setFixedHeight(value);
}

double TSondrel3D::VisibleLength() const
{
    const std::int32_t active = FActiveIndex;
    if (active < 0 || active >= FItems->Count())
        return 0;
    return VisibleLengthOf(*(*FItems)[active]);
}

double TSondrel3D::VisibleLengthOf(const TSondrelItem& item)
{
    const double zoom = item.Zoom;
    // A zoom of 0 or below cannot narrow the window: the whole length is shown.
    if (!(zoom > 0))
        return item.Length();
    return item.Length() / LimitedZoom(zoom);
}

double TSondrel3D::VisiblePosition() const
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    const TSondrelItem* item = (*FItems)[FActiveIndex];
    // For both bars the window start the rest of the component uses: p / M x Length.
    const double max = LogicalScrollMax();
    if (!(max > 0))
        return 0;
    return LogicalScrollPosition() / max * item->Length();
}

double TSondrel3D::MousePosition2XValue(std::uint32_t x)
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    const double length = item->Length();
    // Without a bar in use there is no window.
    if (GetScrollBarMax() <= 0)
        return 0;
    // A length of 0 maps every pixel to 0, and its hit window (0 ... 0) is
    // empty: every marker misses.
    if (length == 0) {
        MarkerHoverTest(*item, 0, 0);
        return 0;
    }
    // The window the frame draws, in doubles: it starts at the item's window
    // start and is Length / Zoom long (the bar's whole units and single
    // precision would misplace it by many pixels on a long item).
    const double windowStart = item->FPosition;
    const double visible = VisibleLengthOf(*item);
    const int width = PanelSample ? PanelSample->width() : 0;
    // A view without pixel columns has nothing under the mouse.
    if (width <= 0)
        return windowStart;
    // At most 2 pixels wide there are no columns to spread the window over.
    double value = width <= 2 ? windowStart : windowStart + visible * (x / double(width - 2));
    if (std::isnan(value))
        value = windowStart;
    if (value > length)
        value = length;
    // Hit window: about five pixels to either side, measured over the full width.
    double tolerance = value - (windowStart + visible * ((x + 5.0) / width));
    if (std::isnan(tolerance))
        tolerance = 0;
    MarkerHoverTest(*item, value, tolerance);
    return value;
}

void TSondrel3D::MarkerHoverTest(TSondrelItem& item, double value, double tolerance)
{
    if (!ShowMarkers || !item.Markers || item.Markers->Count() == 0)
        return;
    if (PanelSample && (PanelSample->FMovingMarker || PanelSample->FMovingSelection))
        return;
    TSondrelMarkers* markers = item.Markers.get();
    // The marker under the mouse is drawn in another colour.
    struct TRedrawOnChange {
        TSondrel3D& Component;
        const std::int64_t Before;
        ~TRedrawOnChange()
        {
            if (Component.FActiveMarker != Before)
                Component.RequestFrame();
        }
    } redraw { *this, FActiveMarker };
    for (std::int32_t i = 0; i < markers->Count(); ++i) {
        TSondrelMarker* marker = (*markers)[i];
        const double position = float(marker->Position);
        if (value + tolerance < position && position < value - tolerance) {
            FActiveMarker = i;
            bool allow = true;
            if (OnMarkerChange)
                OnMarkerChange(this, &item, marker, TSondrelMarkerChangeType::sdmctHover, allow);
            if (allow && PanelSample)
                PanelSample->setCursor(Qt::SplitHCursor);
            break;
        }
        if (PanelSample)
            PanelSample->setCursor(Qt::ArrowCursor);
        const std::int64_t active = FActiveMarker;
        if (active >= 0 && active < markers->Count()) {
            bool allow = true;
            if (OnMarkerChange)
                OnMarkerChange(this, &item, (*markers)[static_cast<std::int32_t>(active)],
                               TSondrelMarkerChangeType::sdmctLeave, allow);
        }
        FActiveMarker = -1;
    }
}

double TSondrel3D::XPercentValue2ViewPercent(double x) const
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    const TSondrelItem* item = (*FItems)[FActiveIndex];
    const double length = item->Length();
    const double max = LogicalScrollMax();
    if (length == 0 || !(max > 0))
        return 0;
    const double windowStart = length * (LogicalScrollPosition() / max);
    const double windowLength = length * (LogicalScrollPageSize() / max);
    if (windowLength == 0)
        return 0;
    return (length * x - windowStart) / windowLength;
}

std::int32_t TSondrel3D::MousePosition2Index(std::uint32_t y) const
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    const TSondrelItem* item = (*FItems)[FActiveIndex];
    const int height = PanelSample ? PanelSample->height() : 0;
    if (height <= 0)
        return 0;
    const double percent = double(item->MultiCount) * (y / double(height) * 100);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(std::trunc(percent)) / 100,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

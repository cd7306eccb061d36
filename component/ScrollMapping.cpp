// The visible window of the active item, the scroll bar in use and the mappings
// from view pixels to data values and lanes.
//
// The bar's range stands for the whole item length: its maximum M is 10000 while
// Zoom <= 1 and trunc(Zoom x 10000) above, and its page of 10000 units is the
// visible window. The logical position p runs from 0 to M - 10000; the flat bar's
// own position runs to M and is scaled to p.
#include "component/Sondrel3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"

namespace {

constexpr std::int32_t PageUnits = 10000; //!< the scroll units of the visible window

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

void TSondrel3D::SetScrollBar()
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    std::lock_guard lock(item->RenderCriticalSection);
    const TBarInUse bar(*this);
    const double zoom = item->Zoom;
    if (!(zoom > 1.0)) {
        bar.SetMax(PageUnits);
        bar.SetPosition(0);
        return;
    }
    {
        const TTagGuard tag(bar);
        const std::int32_t raw = bar.Position();
        const std::int32_t zoomedMax = TruncToInt32(zoom * PageUnits);
        if (raw > 1) {
            const double ratio = double(raw) / bar.Max();
            bar.SetMax(zoomedMax);
            bar.SetPosition(TruncToInt32(bar.Max() * ratio));
        } else {
            bar.SetMax(zoomedMax);
        }
        if (bar.Standard) {
            if (std::int64_t(bar.Position()) + bar.PageSize() > bar.Max())
                bar.SetPosition(bar.Max() - bar.PageSize());
        } else if (bar.Position() > bar.Max()) {
            bar.SetPosition(bar.Max());
        }
    }
    FCaptionsXNeedUpdating = true;
}

void TSondrel3D::OnScrollBarChange(QObject* /*sender*/)
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    {
        std::lock_guard lock(item->RenderCriticalSection);
        if (GetScrollBarTag() == 0)
            SetScrollBar();
        // Without a bar in use there is no range to take the window start from.
        if (GetScrollBarMax() > 0)
            item->SetPosition(GetScrollBarPosition());
    }
    if (OnScroll)
        OnScroll(this);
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
    return item.Length() / zoom;
}

double TSondrel3D::VisiblePosition() const
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    const TSondrelItem* item = (*FItems)[FActiveIndex];
    // For both bars the window start the rest of the component uses: p / M x Length.
    const double max = GetScrollBarMax();
    if (max <= 0)
        return 0;
    return GetScrollBarPosition() / max * item->Length();
}

double TSondrel3D::MousePosition2XValue(std::uint32_t x)
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return 0;
    TSondrelItem* item = (*FItems)[FActiveIndex];
    const double length = item->Length();
    const double max = GetScrollBarMax();
    if (max <= 0)
        return 0;
    // A length of 0 maps every pixel to 0, and its hit window (0 ... 0) is
    // empty: every marker misses.
    if (length == 0) {
        MarkerHoverTest(*item, 0, 0);
        return 0;
    }
    const double zoom = item->Zoom;
    const double windowStart = float(length * (GetScrollBarPosition() / max));
    const double span = float(length * (max / PageUnits));
    const int width = PanelSample ? PanelSample->width() : 0;
    // A view without pixel columns has nothing under the mouse.
    if (width <= 0)
        return windowStart;
    // At most 2 pixels wide there are no columns to spread the window over.
    double value = width <= 2 ? windowStart : windowStart + span * (x / double(width - 2)) / (zoom * zoom);
    if (std::isnan(value))
        value = windowStart;
    if (value > length)
        value = length;
    // Hit window: about five pixels to either side, measured over the full width.
    double tolerance = value - (windowStart + span * ((x + 5.0) / width) / (zoom * zoom));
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
    const double max = GetScrollBarMax();
    if (length == 0 || max <= 0)
        return 0;
    const double windowStart = float(length * (GetScrollBarPosition() / max));
    const double windowLength = float(length * (GetScrollBarPageSize() / max));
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

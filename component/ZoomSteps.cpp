/*
 * Pure arithmetic for zoom animations and the wheel zoom: easing curves, step counts, scroll-unit
 * conversion, and the anchor point that keeps its place on screen. Each function works only on its
 * arguments and the two limits from the header.
 */
#include "component/ZoomSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

double ZoomEasing(double t, double p, double b, double d)
{
    // A duration that is not positive, NaN included, reports the easing as finished.
    if (!(d > 0))
        return 1;
    return 1 - b * std::pow((d - t) / d, p);
}

double LimitedZoom(double zoom)
{
    return zoom > MaximumZoom ? MaximumZoom : zoom;
}

double ScrollRangeOf(double zoom)
{
    constexpr double pageUnits = 10000;
    // Zoom 2.5 gives 25000 units; any zoom up to 1, values below 1 included, gives the base 10000.
    return zoom > 1 ? std::trunc(LimitedZoom(zoom) * pageUnits) : pageUnits;
}

std::int32_t ZoomAnimationSteps(std::int32_t durationMs)
{
    return std::max<std::int32_t>(0, durationMs / 30);
}

std::int32_t WheelZoomSteps(std::int32_t durationMs)
{
    return std::max<std::int32_t>(0, durationMs / 45);
}

std::optional<std::int32_t> ScrollPositionOf(double units)
{
    if (!std::isfinite(units))
        return std::nullopt;
    // The value is clamped as a double before the cast, because converting an out-of-range double
    // to an int32 is undefined behaviour.
    const double limited = std::clamp(std::trunc(units), double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(limited);
}

std::optional<double> SelectionZoomAnchor(double s, double w, double p0, double e0)
{
    const double denominator = (e0 - w) - p0;
    if (denominator == 0 || !std::isfinite(denominator))
        return std::nullopt;
    // Example: window 0.2 to 0.6 and selection s = 0.3, w = 0.1 give denominator 0.3, k = 1/3 and
    // anchor 0.3 + 0.1/3 ≈ 0.333.
    const double k = (s - p0) / denominator;
    if (!std::isfinite(k) || std::abs(k) > MaximumAnchorFactor)
        return std::nullopt;
    const double f = (s + w / 2) - w / 2 + w * k;
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

double EasedZoom(double z0, double target, std::int32_t i, std::int32_t n)
{
    // With z0 = 1, target 5, step 1 of 2: the easing is 1 − (1/2)² = 0.75, so the zoom is 1 − 0.75
    // × (−4) = 4.
    return z0 - ZoomEasing(i, 2, 1, n) * (z0 - target);
}

double SlidingWindowStart(double p0, double s, std::int32_t i, std::int32_t n)
{
    return p0 + ZoomEasing(i, 2, 1, n) * (s - p0);
}

double WheelZoomTarget(double z0, std::int16_t wheelDelta, double zoomInMultiplier, double zoomOutMultiplier)
{
    const double target = z0 * (wheelDelta < 0 ? zoomOutMultiplier : zoomInMultiplier);
    // A NaN product, such as 0 times an infinite multiplier, keeps a finite z0 of at least 1
    // (limited); anything else falls back to 1.
    if (std::isnan(target))
        return std::isfinite(z0) && z0 >= 1.0 ? LimitedZoom(z0) : 1.0;
    if (std::isinf(target))
        return std::isfinite(z0) ? LimitedZoom(std::max(z0, 1.0)) : 1.0;
    return target < 1.0 ? 1.0 : LimitedZoom(target);
}

double WheelZoomStep(double z0, double target, std::int32_t i, std::int32_t n)
{
    // With no steps, or at or past the last step, the zoom lands exactly on the target.
    if (n <= 0 || i >= n)
        return target;
    return z0 + (double(i) / n) * (target - z0);
}

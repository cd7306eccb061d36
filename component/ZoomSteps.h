// The arithmetic of the zoom commands and the wheel zoom: easing, step counts,
// the data fraction that stays in place while the view moves, and the scroll
// positions they produce. Plain values in, plain values out.
#pragma once

#include <cstdint>
#include <optional>

//! Eased progress 1 - b x ((d - t) / d)^p; the commands use p = 2, b = 1, so step
//! i of n gives 1 - ((n - i) / n)^2, exactly 1 at i = n. A duration d of 0 or less
//! counts as finished (1).
double ZoomEasing(double t, double p, double b, double d);

//! Largest zoom the commands, the wheel and the view use: the view then shows
//! a billionth of the item, far below one sample per pixel column for any
//! recording a day long, while window positions in doubles stay exact to a
//! small fraction of a pixel.
inline constexpr double MaximumZoom = 1e9;

//! Zoom limited to MaximumZoom (a NaN stays NaN).
double LimitedZoom(double zoom);

//! Scroll units of the whole length at Zoom: 10000 up to zoom 1, trunc(Zoom x
//! 10000) above, the zoom taken no further than MaximumZoom. A double: beyond
//! zoom 214748.3647 it no longer fits the bars' 32-bit range.
double ScrollRangeOf(double zoom);

//! Steps of an animated zoom or show-all: duration div 30 (none for durations below 30).
std::int32_t ZoomAnimationSteps(std::int32_t durationMs);

//! Steps of an animated wheel zoom: duration div 45 (none for durations below 45).
std::int32_t WheelZoomSteps(std::int32_t durationMs);

//! A scroll position from a value in scroll units: truncated toward zero and
//! limited to 32 bits; none for NaN or an infinity, which must never reach a bar.
std::optional<std::int32_t> ScrollPositionOf(double units);

//! The data fraction that keeps its place on the screen while the window
//! (fractions p0 ... e0 of the length) turns into the selection (start s, width
//! w). None when no such point exists or lies so far away that the view
//! practically slides: the window is then as wide as the selection.
std::optional<double> SelectionZoomAnchor(double s, double w, double p0, double e0);

//! Largest anchor factor k = (s - p0) / ((e0 - w) - p0) that is still used: beyond
//! it the anchor lies a thousand selection widths away and single-precision
//! window ends would cost more than a scroll unit.
inline constexpr double MaximumAnchorFactor = 1000;

//! Zoom of step i of n from z0 to the target, eased.
double EasedZoom(double z0, double target, std::int32_t i, std::int32_t n);

//! Start of the window (fraction of the length) at step i of n when the view
//! slides from p0 to s without a fixed point.
double SlidingWindowStart(double p0, double s, std::int32_t i, std::int32_t n);

//! Target of one wheel notch: z0 x ZoomOutMultiplier for a negative delta, z0 x
//! ZoomInMultiplier otherwise (0 included); never below 1.0, and z0 when the
//! product is not a finite number; never above MaximumZoom.
double WheelZoomTarget(double z0, std::int16_t wheelDelta, double zoomInMultiplier, double zoomOutMultiplier);

//! Zoom of wheel step i of n: linear from z0, the last step exactly the target.
double WheelZoomStep(double z0, double target, std::int32_t i, std::int32_t n);

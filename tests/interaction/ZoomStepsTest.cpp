// The arithmetic of the zoom commands and the wheel zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "component/ZoomSteps.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(ZoomSteps, Easing)
{
    struct { double t, p, b, d, expected; } const cases[] = {
        { 0, 2, 1, 16, 0 },
        { 16, 2, 1, 16, 1 },
        { 8, 2, 1, 16, 0.75 }, // fast at first
        { 1, 2, 1, 16, 1 - (15.0 / 16) * (15.0 / 16) },
        { 1, 2, 1, 1, 1 },
        { 2, 1, 0.5, 4, 0.75 }, // the general form
        { 3, 2, 1, 0, 1 }, // no duration: finished
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " of " << c.d);
        EXPECT_DOUBLE_EQ(ZoomEasing(c.t, c.p, c.b, c.d), c.expected);
    }
}

TEST(ZoomSteps, StepCounts)
{
    struct { std::int32_t duration, zoom, wheel; } const cases[] = {
        { 500, 16, 11 }, { 29, 0, 0 }, { 30, 1, 0 }, { 44, 1, 0 }, { 45, 1, 1 }, { 0, 0, 0 }, { -100, 0, 0 }, { 1000, 33, 22 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(ZoomAnimationSteps(c.duration), c.zoom);
        EXPECT_EQ(WheelZoomSteps(c.duration), c.wheel);
    }
}

TEST(ZoomSteps, ScrollPositionNeverFromNaNOrInfinity)
{
    struct { double units; std::optional<std::int32_t> expected; } const cases[] = {
        { 10000.9, 10000 }, { -0.9, 0 }, { -5000.5, -5000 }, { 1e12, std::numeric_limits<std::int32_t>::max() },
        { -1e12, std::numeric_limits<std::int32_t>::min() }, { NaN, std::nullopt }, { Inf, std::nullopt }, { -Inf, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(ScrollPositionOf(c.units), c.expected);
    }
}

TEST(ZoomSteps, AnchorKeepsItsPlaceOnTheScreen)
{
    // Window 0 ... 1 (zoom 1) turning into the selection 0.25 ... 0.5: k = 0.25 / 0.75,
    // f = 0.25 + 0.25 / 3, at a third of the way both in the window and in the selection.
    const std::optional<double> f = SelectionZoomAnchor(0.25, 0.25, 0, 1);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(*f, 0.25 + 0.25 / 3);
    EXPECT_DOUBLE_EQ((*f - 0) / 1, (*f - 0.25) / 0.25);
}

TEST(ZoomSteps, AnchorUndefinedWhenTheWindowIsAsWideAsTheSelection)
{
    struct { double s, w, p0, e0; bool defined; } const cases[] = {
        { 0.25, 0.25, 0.25, 0.5, false }, // the same selection again
        { 0.5, 0.25, 0.0, 0.25, false }, // scrolled away, same width
        { 0.5, 0.25, 0.0, 0.25 + 1e-12, false }, // nearly the same width: the anchor lies far away
        { 0.5, 0.25, 0.0, 0.5, true },
        { NaN, 0.25, 0.0, 1.0, false },
        { 0.5, Inf, 0.0, 1.0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.w << " " << c.p0 << " " << c.e0);
        EXPECT_EQ(SelectionZoomAnchor(c.s, c.w, c.p0, c.e0).has_value(), c.defined);
    }
}

TEST(ZoomSteps, EasedZoomAndSlideReachTheirTargets)
{
    EXPECT_DOUBLE_EQ(EasedZoom(1, 4, 16, 16), 4);
    EXPECT_DOUBLE_EQ(EasedZoom(1, 4, 8, 16), 1 + 0.75 * 3);
    EXPECT_DOUBLE_EQ(EasedZoom(4, 1, 16, 16), 1);
    EXPECT_DOUBLE_EQ(SlidingWindowStart(0, 0.5, 16, 16), 0.5);
    EXPECT_DOUBLE_EQ(SlidingWindowStart(0.25, 0.25, 3, 16), 0.25);
}

TEST(ZoomSteps, WheelTarget)
{
    struct { double z0; std::int16_t delta; double expected; } const cases[] = {
        { 1.2, -120, 1.0 }, // zoom out stops at 1.0, not 0.9
        { 1.0, 120, 1.25 },
        { 1.0, 0, 1.25 }, // a delta of 0 zooms in
        { 4.0, -120, 3.0 },
        { 1.0, -120, 1.0 },
        { 0.5, 120, 1.0 }, // below 1 after zooming in: 1.0
        { NaN, 120, 1.0 },
        { 1.5e308, 120, MaximumZoom }, // the product overflows: the deepest zoom
        { 9e8, 120, MaximumZoom }, // no further than the deepest zoom
        { MaximumZoom, 120, MaximumZoom },
        { MaximumZoom, -120, MaximumZoom * 0.75 },
        { 1e12, -120, MaximumZoom }, // a host's zoom beyond it comes back to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.delta);
        EXPECT_DOUBLE_EQ(WheelZoomTarget(c.z0, c.delta, 1.25, 0.75), c.expected);
    }
}

TEST(ZoomSteps, WheelStepsAreLinearAndEndOnTheTarget)
{
    EXPECT_DOUBLE_EQ(WheelZoomStep(1, 1.25, 1, 11), 1 + 0.25 / 11);
    EXPECT_DOUBLE_EQ(WheelZoomStep(1, 1.25, 11, 11), 1.25);
    EXPECT_DOUBLE_EQ(WheelZoomStep(2, 1.5, 5, 10), 1.75);
}

TEST(ZoomSteps, ScrollRangeFollowsTheZoomUpToTheDeepest)
{
    struct { double zoom, range; } const cases[] = {
        { 0.5, 10000 }, { 1, 10000 }, { 1.00005, 10000 }, { 2.5, 25000 }, { 214748.3647, 2147483647 },
        { 1e6, 1e10 }, { MaximumZoom, 1e13 }, { 1e15, 1e13 }, { NaN, 10000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_NEAR(ScrollRangeOf(c.zoom), c.range, 1);
        EXPECT_EQ(ScrollRangeOf(c.zoom), std::trunc(ScrollRangeOf(c.zoom))) << "whole scroll units";
    }
}

} // namespace

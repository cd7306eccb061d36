/*
 * Converts hue, saturation and lightness to a packed 0x00BBGGRR colour. HSLToColor derives the
 * ramp ends m1 and m2 from lightness and saturation. HueValue then reads each component off the
 * hue circle, with red shifted a third forward and blue a third back.
 */
#include "RGBHSLUtils.h"

#include <cmath>

namespace sondrel::library {
namespace {

// Wraps h once into 0..1. The value rises from m1 in the first sixth, stays at m2 until one half,
// falls until two thirds, then stays at m1. For example, h = 0.1 gives m1 + (m2 - m1) * 0.6.
double HueValue(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * h * 6;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

std::uint32_t Component(double value)
{
    const double scaled = std::nearbyint(255 * value); // the default rounding mode: halves to even
    // Beyond about 9e18 the conversion to int64 would be undefined.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18)
        return 0; // no defined low byte
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)) & 0xFFu;
}

} // namespace

std::uint32_t HSLToColor(double H, double Sat, double L)
{
    const double m2 = L <= 0.5 ? L * (1 + Sat) : L + Sat - L * Sat;
    const double m1 = 2 * L - m2;
    const std::uint32_t red = Component(HueValue(m1, m2, H + 1.0 / 3.0));
    const std::uint32_t green = Component(HueValue(m1, m2, H));
    const std::uint32_t blue = Component(HueValue(m1, m2, H - 1.0 / 3.0));
    return red + green * 256 + blue * 65536;
}

} // namespace sondrel::library

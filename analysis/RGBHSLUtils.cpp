/*
 * Converts hue, saturation and lightness to a packed 0x00BBGGRR colour, rounding each component by
 * the rule the inline helpers use.
 */
#include "RGBHSLUtils.h"

#include <cmath>

namespace sondrel::library {
namespace {

std::uint32_t Component(double value)
{
    const double product = 255 * value;
    // Outside 0..2^52 the add-and-subtract rounding no longer holds, so nearbyint rounds instead;
    // for example, a value of 1.2 gives 306, whose low byte is 50.
    const double scaled = product >= 0 && product < 0x1p52 ? hsl::RoundedComponent(value) : std::nearbyint(product);
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18)
        return 0; // no defined low byte
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)) & 0xFFu;
}

} // namespace

std::uint32_t HSLToColor(double H, double Sat, double L)
{
    const double m2 = hsl::M2(L, Sat);
    const double m1 = 2 * L - m2;
    const std::uint32_t red = Component(hsl::HueValue(m1, m2, H + 1.0 / 3.0));
    const std::uint32_t green = Component(hsl::HueValue(m1, m2, H));
    const std::uint32_t blue = Component(hsl::HueValue(m1, m2, H - 1.0 / 3.0));
    return red + green * 256 + blue * 65536;
}

} // namespace sondrel::library

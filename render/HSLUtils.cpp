/*
 * Converts the low three bytes of a TColor to hue in degrees plus saturation and lightness from 0
 * to 1, and back again, rebuilding each channel from the hue shifted by a third.
 */
#include "render/HSLUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Wraps T into 0 to 1 once, then reads the channel off the piecewise ramp between P and Q; e.g. t
// = 0.5 gives Q and t = 0.9 gives P.
double HueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

std::uint32_t ToByte(double channel)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

} // namespace

THSLColor RGBToHSL(TColor color)
{
    const double r = (color & 0xFF) / 255.0;
    const double g = ((color >> 8) & 0xFF) / 255.0;
    const double b = ((color >> 16) & 0xFF) / 255.0;
    const double high = std::max({ r, g, b });
    const double low = std::min({ r, g, b });
    THSLColor hsl;
    hsl.Lightness = (high + low) / 2;
    // Grey: high equals low, so hue and saturation stay 0.
    if (high == low)
        return hsl;
    const double d = high - low;
    hsl.Saturation = hsl.Lightness > 0.5 ? d / (2 - high - low) : d / (high + low);
    double hue;
    if (high == r)
        hue = (g - b) / d + (g < b ? 6 : 0);
    else if (high == g)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    // Sextants to degrees: pure green gives 0 + 2, so 120.
    hsl.Hue = hue * 60;
    return hsl;
}

TColor HSLToRGB(const THSLColor& hsl)
{
    const double s = std::clamp(hsl.Saturation, 0.0, 1.0);
    const double l = std::clamp(hsl.Lightness, 0.0, 1.0);
    double h = std::fmod(hsl.Hue, 360.0);
    if (!std::isfinite(h))
        h = 0;
    if (h < 0)
        h += 360;
    h /= 360;
    double r = l, g = l, b = l;
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = HueToChannel(p, q, h + 1.0 / 3);
        g = HueToChannel(p, q, h);
        b = HueToChannel(p, q, h - 1.0 / 3);
    }
    return ToByte(r) | (ToByte(g) << 8) | (ToByte(b) << 16);
}

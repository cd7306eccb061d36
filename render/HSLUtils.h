// Conversion between TColor (0x00BBGGRR) and hue, saturation and lightness.
#pragma once

#include "component/SondrelTypes.h"

//! A colour as hue (degrees, 0 to below 360), saturation and lightness (0 to 1).
struct THSLColor {
    double Hue { 0 };
    double Saturation { 0 };
    double Lightness { 0 };
};

//! The standard RGB to HSL conversion of a TColor; the high byte is ignored.
THSLColor RGBToHSL(TColor color);
//! The standard HSL to RGB conversion; out-of-range values are clamped (hue wraps).
TColor HSLToRGB(const THSLColor& hsl);

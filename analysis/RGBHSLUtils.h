// Hue, saturation and lightness to a colour, as the sonogram cells use it.
#pragma once

#include <cstdint>

namespace sondrel::library {

//! Colour 0x00BBGGRR of hue H, saturation Sat and lightness L (all nominally 0 to 1). Each
//! component is 255 x its value rounded to the nearest whole number (halves to even), low 8 bits.
std::uint32_t HSLToColor(double H, double Sat, double L);

namespace hsl {

//! The value of one component for hue h (wrapped once into 0..1), written as selections so that
//! loops over many colours vectorise; the arithmetic is that of HSLToColor.
inline double HueValue(double m1, double m2, double h)
{
    h = h < 0 ? h + 1 : (h > 1 ? h - 1 : h);
    const double rising = m1 + (m2 - m1) * h * 6;
    const double falling = m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return 6 * h < 1 ? rising : (2 * h < 1 ? m2 : (3 * h < 2 ? falling : m1));
}

//! m2 of lightness L and saturation Sat.
inline double M2(double L, double Sat) { return L <= 0.5 ? L * (1 + Sat) : L + Sat - L * Sat; }

//! 255 x value rounded to the nearest whole number, halves to even, for 0 <= 255 x value < 2^52:
//! adding and taking away 2^52 rounds so in the default rounding mode.
inline double RoundedComponent(double value) { return (255 * value + 0x1p52) - 0x1p52; }

} // namespace hsl
} // namespace sondrel::library

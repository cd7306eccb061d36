// Hue, saturation and lightness to a colour, as the sonogram cells use it.
#pragma once

#include <cstdint>

namespace sondrel::library {

//! Colour 0x00BBGGRR of hue H, saturation Sat and lightness L (all nominally 0 to 1). Each
//! component is 255 x its value rounded to the nearest whole number (halves to even), low 8 bits.
std::uint32_t HSLToColor(double H, double Sat, double L);

} // namespace sondrel::library

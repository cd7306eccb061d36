// Colours as vertex colours: TColor (0x00BBGGRR) and sonogram cells (0xAARRGGBB).
#pragma once

#include <cstdint>

#include "component/SondrelTypes.h"
#include "render/SD3DTypes.h"

//! 0x00BBGGRR to red, green, blue (each / 255 in double precision) and alpha 1.
inline TFourSingleArray ColorToVertexColor(TColor color)
{
    return { static_cast<float>((color & 0xFF) / 255.0), static_cast<float>(((color >> 8) & 0xFF) / 255.0),
             static_cast<float>(((color >> 16) & 0xFF) / 255.0), 1.0f };
}

//! A sonogram cell 0xAARRGGBB to red, green, blue and alpha (each / 255).
inline TFourSingleArray CellToVertexColor(std::uint32_t cell)
{
    return { static_cast<float>(((cell >> 16) & 0xFF) / 255.0), static_cast<float>(((cell >> 8) & 0xFF) / 255.0),
             static_cast<float>((cell & 0xFF) / 255.0), static_cast<float>(((cell >> 24) & 0xFF) / 255.0) };
}

/*
 * Maps a sonogram level to a cell colour, either by HSL or through a 256-entry table.
 */
#include "SonogramColourMaps.h"

#include <algorithm>
#include <cmath>

#include "RGBHSLUtils.h"

namespace sondrel::library {

std::uint32_t ColourMapCell(TSonogramColourMap map, double t)
{
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    // The clamp keeps the index within 0..255, so table reads stay in range; t = 0.5 gives
    // lround(127.5) = 128.
    const auto index = static_cast<std::size_t>(std::lround(255 * t));
    switch (map) {
    case TSonogramColourMap::HSL: return HSLToColor(t / 1.5, 0.9, t);
    case TSonogramColourMap::Viridis: return ViridisTable[index];
    case TSonogramColourMap::Magma: return MagmaTable[index];
    case TSonogramColourMap::Inferno: return InfernoTable[index];
    case TSonogramColourMap::Grey: return static_cast<std::uint32_t>(index * 0x010101u);
    }
    return 0;
}

} // namespace sondrel::library

// The colour maps of sonogram cells: a level t from 0 (quietest) to 1 (loudest) to a cell colour.
#pragma once

#include <array>
#include <cstdint>

#include "component/SonogramViewSettings.h"

namespace sondrel::library {

//! 256-entry tables 0xRRGGBB, lowest level first (SonogramColourMapTables.cpp, generated).
extern const std::array<std::uint32_t, 256> ViridisTable;
extern const std::array<std::uint32_t, 256> MagmaTable;
extern const std::array<std::uint32_t, 256> InfernoTable;

//! The cell of level t (clamped to 0..1; not a number counts as 0). HSL: HSLToColor(t / 1.5, 0.9, t), the
//! classic cell whose red and blue the builder shows exchanged. The tables and grey: the map's entry
//! round(255 t), written so that the builder shows the published colour. The top byte is 0.
std::uint32_t ColourMapCell(TSonogramColourMap map, double t);

} // namespace sondrel::library

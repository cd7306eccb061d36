// Showing a waveform-data file's summary in a display.
#pragma once

#include <cstdint>

#include "analysis/WaveformDataFile.h"

class TSondrel3D;

namespace sondrel::library {

//! Shows Data in the graph items of the component's display item 0 (graph item c: channel c) as a
//! peaks-mode waveform: each graph item's summary holds the pairs (one block per pixel, no finer),
//! its samples one value per pixel, the extreme of larger magnitude; no exact frames are ever read.
//! Sets the component's peaks mode. Returns the length in the byte units of an item (frames x
//! channels x 4), as a 32-bit float channel of the same frames would have.
std::uint64_t ShowWaveformData(TSondrel3D& component, const TWaveformData& data);

} // namespace sondrel::library

// The peaks of a graph item drawn from a TPeakSource (a long recording's summary
// and its exact window) instead of the graph item's own samples.
#pragma once

#include <cstdint>

class TDXRenderer;
class TPeakSource;
class TSondrel3D;
struct TPeakState;

//! Draws graph item GraphIndex of item Index from Source: the frames in view
//! are asked of the source's reader when they are few enough, and drawn exactly
//! once handed over, from the summary until then. Vertices are placed relative
//! to the view's left edge and the world matrix moved to match (restored after),
//! so that deep zooms into hours of audio keep sample precision. Render thread,
//! with the item's render lock and the device scope held; never waits for reading.
bool DrawPeakSource(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index, std::int32_t graphIndex,
                    const TPeakState& state, TPeakSource& source);

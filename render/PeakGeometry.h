// The peaks drawing mode inside the component: the summary kept per graph item
// when its geometry is built, and the per-frame draw of its visible window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/PeakSummary.h"
#include "render/PeakVertices.h"
#include "render/SD3DDevice.h"
#include "render/SampleVertices.h"

class TDXRenderer;
class TSondrel3D;

//! What a graph item keeps in the peaks mode (TSondrelGraphItem::PeakState).
struct TPeakState {
    TSampleGeometryKind Kind { TSampleGeometryKind::Lines };
    TGraphDataType GraphDataType { TGraphDataType::sdgdtSample };
    std::uint64_t SamplesGeneration { 0 }; //!< the samples the summary was built from
    double Step { 1 }; //!< the decimated geometry's step, which fixes the model x of a sample
    float Minimum { 0 }; //!< subtracted from values, as the decimated geometry does
    TFourSingleArray Color {};
    TFourSingleArray BottomColor {};
    TPeakSummary Summary; //!< lines and bars
    TSonogramSummary Sonogram; //!< sonograms
    //! The last sonogram texture and the view it was reduced for.
    TTexture2DRef Texture;
    //! The cells the texture was last filled from, their memory kept for the next view.
    TSonogramTextureCells TextureCells;
    std::vector<TDXVertex> TextureQuad;
    TVertexBufferRef TextureQuadBuffer;
    TColumnMapping TextureMapping;
    std::int32_t TextureCount = -1; //!< -1: no texture yet
};

//! Builds the summary of a graph item's samples in one pass (Input as the
//! decimated builders read it; Minimum from their amplitude statistics). A
//! sonogram's summary already built from the same cells may be handed over in
//! Sonogram (it is moved from).
std::shared_ptr<TPeakState> BuildPeakState(TSampleGeometryKind kind, const TSampleGeometryInput& input, double step,
                                           float minimum, std::uint64_t samplesGeneration,
                                           TSonogramSummary* sonogram = nullptr);

//! A graph item's bars for one frame, prepared before the frame draws them:
//! through the bar shader, or (Bars.PlainSamples) Plain's quads.
struct TPreparedPeakBars {
    TPeakBars Bars;
    TPeakVertices Plain;
};

//! Draws graph item GraphIndex of item Index in the peaks mode, with the
//! samples transform already loaded; its bars from Prepared when given
//! (BuildCoveredPeakBars). False when the graph item has no peak state (the
//! frame then draws its vertex buffer as usual). Render thread, with the
//! item's render lock and the device scope held.
bool DrawPeakGeometry(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index, std::int32_t graphIndex,
                      const TPreparedPeakBars* prepared = nullptr);

//! The bars of item Index's graph items drawn as filled peaks, built last
//! first, each one's quads cut to what the graphs after it in the same band
//! leave visible (one entry per graph item, empty for the others). Only for
//! frames whose samples pass draws without blending and without the start-up
//! rotation. Render thread, as DrawPeakGeometry.
std::vector<std::optional<TPreparedPeakBars>> BuildCoveredPeakBars(const TSondrel3D& component, TDXRenderer& renderer,
                                                                   std::int32_t index);

//! Draws Bars with the renderer's bar shader, coloured from Bottom at the base
//! to Top at each bar's end, with the matrices loaded. False (nothing drawn)
//! when the shader or its texture cannot be had, or for bars of plain samples
//! (a bar may then share a pixel with its neighbour and needs a colour of its
//! own there): the caller draws quads.
//! Render thread, with the device scope held.
bool DrawPeakBars(TDXRenderer& renderer, const TPeakBars& bars, const TFourSingleArray& top, const TFourSingleArray& bottom);

//! Where the samples transform of graph item GraphIndex puts model x on the
//! back buffer's pixel columns (without the start-up rotation).
TColumnMapping PeakColumnMapping(const TSondrel3D& component, double viewWidth, std::int32_t index,
                                 std::int32_t graphIndex, double modelPerSample);

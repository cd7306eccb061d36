// Vertices of the overlays drawn around the samples: the coordinate frame, the
// vertical grid, the selection rectangle, the markers and the playback cursor.
// Plain computation: no device, no widgets.
#pragma once

#include <cstdint>
#include <vector>

#include "component/SondrelTypes.h"
#include "render/SD3DTypes.h"
#include "render/VertexColor.h"

//! Where the overlays sit in depth (the frame draws without a depth test).
inline constexpr float kCoordinateDepth = 1.0f;
inline constexpr float kMarkerDepth = -1.0f;
inline constexpr float kCursorDepth = -0.2f;
//! Half height of markers and cursor in sample space: beyond any band.
inline constexpr float kOverlayHalfHeight = 4000.0f;
//! Largest half height, in world units, of the lines and rectangles that span
//! the view: far beyond the view (about 600 units high), yet small enough for
//! the rasterizer to clip reliably (llvmpipe loses primitives reaching 1e10).
inline constexpr double kWorldCover = 1.0e6;
//! Right end of the horizontal grid lines.
inline constexpr float kCoordinateLineEnd = 50000000.0f;
//! Width of the shaded band behind a cursor that is not solid.
inline constexpr float kShadedCursorWidth = 500.0f;

//! Centre line, the line y = 0 and GridCount lines above and below it, in band
//! space: 4 x GridCount + 4 vertices (a GridCount below 0 counts as 0).
std::vector<TDXVertex> CoordinateFrameVertices(std::int32_t gridCount, TColor gridColor, double centreLinePosition);

//! GridCount + 1 vertical lines across the band, x from 0 to 600. A GridCount
//! below 1 draws as 1 (the two edges).
std::vector<TDXVertex> GridVerticalVertices(std::int32_t gridCount, TColor gridColor);

//! Selection rectangle (six vertices) and its two edge lines (four), z = 0.
std::vector<TDXVertex> SelectionVertices(float xStart, float xEnd, float halfHeight, TColor fillColor, TColor lineColor);

//! Half height of the item-wide selection for the item's largest amplitude:
//! far beyond the band. An amplitude of 0 counts as 1, as the samples do.
float ItemSelectionHalfHeight(double maximumAmplitude);

//! HalfHeight (sample units), limited to kWorldCover world units under a
//! transform that scales y by WorldScaleY (0 leaves it unlimited).
float CoveringHalfHeight(float halfHeight, double worldScaleY);

//! Sample-space x of a position in data units. Length 0 (or a sonogram without
//! rows) answers 0; RowCount is used only for a sonogram item.
double PositionToSampleX(double position, double length, std::uint32_t maximumVertexCount, bool sonogram,
                         std::uint32_t rowCount);

//! One marker as the marker geometry needs it.
struct TMarkerPlacement {
    double Position { 0 }; //!< data units
    TColor Color { 0 };
};

//! Integer factor of the marker mapping: MaximumVertexCount div 2, or for a
//! sonogram MaximumVertexCount div RowCount div 2 (0 without rows).
std::int64_t MarkerFactor(std::uint32_t maximumVertexCount, bool sonogram, std::uint32_t rowCount);

//! Two vertices per marker, the active one white; a marker of an item of
//! Length 0 sits at x = -1.
std::vector<TDXVertex> MarkerVertices(const std::vector<TMarkerPlacement>& markers, std::int64_t factor, double length,
                                      std::int32_t activeMarker, float halfHeight = kOverlayHalfHeight);

//! Solid cursor: a line at X in the ARGB CursorColor (2 vertices). Shaded: a band
//! from black at X - 500 to white at X (6 vertices; 3 and 4 are the line).
std::vector<TDXVertex> CursorVertices(bool solid, float x, std::uint32_t cursorColor, float halfHeight = kOverlayHalfHeight);

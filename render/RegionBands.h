// Regions in the frame: translucent bands across the view with their names on top. Only the
// regions reaching into the visible window are built and drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "component/SondrelTypes.h"
#include "render/SD3DTypes.h"

class TDXRenderer;
class TSondrel3D;

//! Opacity of a band, and of the band under the pointer.
inline constexpr float kRegionAlpha = 0.28f;
inline constexpr float kRegionHoverAlpha = 0.5f;

//! A region in view pixels, in drawing order.
struct TRegionSpan {
    double Left { 0 }, Right { 0 };
    TColor Color { 0 };
    bool Hovered { false };
};
//! A run of pixel columns (or an edge line at Left) in a region's colour.
struct TRegionRun {
    double Left { 0 }, Right { 0 };
    TColor Color { 0 };
    bool Hovered { false };
};
struct TRegionCover {
    std::vector<TRegionRun> Runs;
    std::vector<TRegionRun> Edges;
};
//! What the view shows of overlapping regions: in each pixel column only the top one (the last
//! reaching into it; a band narrower than a column still fills the column it starts in), as runs
//! of columns of one region, so that every pixel is blended once however many regions lie there;
//! and the edge lines of the regions at least three pixels wide, where they are on top, one a column.
TRegionCover CoverRegionColumns(const std::vector<TRegionSpan>& spans, std::int32_t viewWidth);

//! A name to place over its band, in view pixels.
struct TRegionNameInput {
    double Left { 0 }, Right { 0 }; //!< the band's pixel columns
    QString Name;
    TColor Color { 0 };
};

//! Where a name went: its box in view pixels and the text it shows (shortened to fit).
struct TRegionNamePlacement {
    std::int32_t Left { 0 }, Top { 0 }, Width { 0 }, Height { 0 };
    QString Text;
    TColor Color { 0 };
};

//! Places names left to right in up to MaxRows rows across a view ViewWidth pixels wide: a name
//! starts at its band's left (or the view's), ends before its band's right and before the view's
//! right, and shares its row with no other name; one that does not fit is shortened with an
//! ellipsis, or left out when too little of it would show. Width measures a text in pixels.
std::vector<TRegionNamePlacement> PlaceRegionNames(std::vector<TRegionNameInput> names, double viewWidth, std::int32_t rowHeight,
                                                   std::int32_t maxRows, const std::function<std::int32_t(const QString&)>& width,
                                                   const std::function<QString(const QString&, std::int32_t)>& elide);

//! Draws the bands and names of item Index (inside a frame's recording, under the item's lock).
void DrawRegions(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index);

/*
 * Builds the overlay vertex lists without a device or locks: coordinate and grid lines, selection
 * rectangles, markers and cursor, plus the position-to-x mappings the geometry code shares.
 * Colours go through ColorToVertexColor, except the solid cursor's, which uses CellToVertexColor.
 */
#include "render/OverlayVertices.h"

#include <algorithm>
#include <cmath>

#include "render/HSLUtils.h"

namespace {

constexpr TFourSingleArray kWhite { 1, 1, 1, 1 };
constexpr TFourSingleArray kBlack { 0, 0, 0, 1 };
// The centre line is white, drawn at alpha 136 / 255 (alpha has no visible effect).
constexpr TFourSingleArray kCentreLineColor { 1, 1, 1, static_cast<float>(136 / 255.0) };

TDXVertex Vertex(float x, float y, float z, const TFourSingleArray& color)
{
    return TDXVertex { x, y, z, color };
}

} // namespace

std::vector<TDXVertex> CoordinateFrameVertices(std::int32_t gridCount, TColor gridColor, double centreLinePosition)
{
    // A negative grid count gives only the centre line and the zero line, four vertices.
    const std::int32_t g = gridCount < 0 ? 0 : gridCount;
    const TFourSingleArray color = ColorToVertexColor(gridColor);
    const float centre = static_cast<float>(centreLinePosition);
    std::vector<TDXVertex> v;
    v.reserve(4 * static_cast<std::size_t>(g) + 4);
    v.push_back(Vertex(0, centre, kCoordinateDepth, kCentreLineColor));
    v.push_back(Vertex(kCoordinateLineEnd, centre, kCoordinateDepth, kCentreLineColor));
    v.push_back(Vertex(0, 0, kCoordinateDepth, color));
    v.push_back(Vertex(kCoordinateLineEnd, 0, kCoordinateDepth, color));
    // Grid lines at i/g above and below zero; e.g. g = 2 gives y = 0.5, 1, -0.5, -1, for 4g + 4
    // vertices in all.
    for (int sign : { 1, -1 })
        for (std::int32_t i = 0; i < g; ++i) {
            const float y = static_cast<float>(sign * (1.0 * (i + 1) / g));
            v.push_back(Vertex(0, y, kCoordinateDepth, color));
            v.push_back(Vertex(kCoordinateLineEnd, y, kCoordinateDepth, color));
        }
    return v;
}

std::vector<TDXVertex> GridVerticalVertices(std::int32_t gridCount, TColor gridColor)
{
    // At least one division, so g = 0 still yields the two edge lines and no division by zero.
    const std::int32_t g = gridCount < 1 ? 1 : gridCount;
    const TFourSingleArray color = ColorToVertexColor(gridColor);
    std::vector<TDXVertex> v;
    v.reserve(2 * (static_cast<std::size_t>(g) + 1));
    for (std::int32_t i = 0; i <= g; ++i) {
        // Evenly spaced from 0 to 600; e.g. g = 3 gives x = 0, 200, 400, 600.
        const float x = static_cast<float>(600.0 / g * i);
        v.push_back(Vertex(x, 1.0f, kCoordinateDepth, color));
        v.push_back(Vertex(x, -1.0f, kCoordinateDepth, color));
    }
    return v;
}

std::vector<TDXVertex> SelectionVertices(float xStart, float xEnd, float halfHeight, TColor fillColor, TColor lineColor)
{
    const TFourSingleArray fill = ColorToVertexColor(fillColor);
    const TFourSingleArray line = ColorToVertexColor(lineColor);
    const float h = halfHeight;
    // The first six fill vertices cover the rectangle in two sets of three; the last four are its
    // left and right edges in the line colour.
    return {
        Vertex(xStart, h, 0, fill), Vertex(xStart, -h, 0, fill), Vertex(xEnd, -h, 0, fill),
        Vertex(xEnd, -h, 0, fill),  Vertex(xEnd, h, 0, fill),    Vertex(xStart, h, 0, fill),
        Vertex(xStart, h, 0, line), Vertex(xStart, -h, 0, line), Vertex(xEnd, h, 0, line),
        Vertex(xEnd, -h, 0, line),
    };
}

float ItemSelectionHalfHeight(double maximumAmplitude)
{
    // Zero amplitude is treated as 1.
    const double amplitude = maximumAmplitude == 0.0 ? 1.0 : maximumAmplitude;
    return static_cast<float>(amplitude * 840000000.0);
}

float CoveringHalfHeight(float halfHeight, double worldScaleY)
{
    const double scale = std::fabs(worldScaleY);
    // A zero or non-finite scale leaves the half-height as given; otherwise the smaller of it and
    // kWorldCover / |scale| is used, so after scaling it reaches at most kWorldCover.
    if (scale == 0.0 || !std::isfinite(scale))
        return halfHeight;
    return static_cast<float>(std::min<double>(halfHeight, kWorldCover / scale));
}

double PositionToSampleX(double position, double length, std::uint32_t maximumVertexCount, bool sonogram,
                         std::uint32_t rowCount)
{
    if (length == 0.0)
        return 0.0;
    if (sonogram) {
        if (rowCount == 0)
            return 0.0;
        // E.g. position 3 of length 6 over 4 rows with 1600 vertices gives 0.5 / 4 * 1600 / 2 =
        // 100.
        return position / length / rowCount * maximumVertexCount / 2;
    }
    return position / length * maximumVertexCount / 2;
}

std::int64_t MarkerFactor(std::uint32_t maximumVertexCount, bool sonogram, std::uint32_t rowCount)
{
    if (!sonogram)
        return maximumVertexCount / 2;
    if (rowCount == 0)
        return 0;
    // Integer division: e.g. 1600 vertices over 4 rows give 200.
    return maximumVertexCount / rowCount / 2;
}

std::vector<TDXVertex> MarkerVertices(const std::vector<TMarkerPlacement>& markers, std::int64_t factor, double length,
                                      std::int32_t activeMarker, float halfHeight)
{
    std::vector<TDXVertex> v;
    v.reserve(2 * markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // A zero length puts every marker at x = -1.
        const float x = length == 0.0 ? -1.0f : static_cast<float>(factor * (markers[i].Position / length));
        TColor color = markers[i].Color;
        // Only the index equal to ActiveMarker is recoloured; a negative or out-of-range index
        // recolours none.
        if (static_cast<std::int64_t>(i) == activeMarker) {
            // The active marker is the same hue at full lightness, which is white.
            THSLColor hsl = RGBToHSL(color);
            hsl.Lightness = 1.0;
            color = HSLToRGB(hsl);
        }
        const TFourSingleArray c = ColorToVertexColor(color);
        v.push_back(Vertex(x, halfHeight, kMarkerDepth, c));
        v.push_back(Vertex(x, -halfHeight, kMarkerDepth, c));
    }
    return v;
}

std::vector<TDXVertex> CursorVertices(bool solid, float x, std::uint32_t cursorColor, float halfHeight)
{
    const float h = halfHeight;
    if (solid) {
        const TFourSingleArray c = CellToVertexColor(cursorColor);
        return { Vertex(x, h, kCursorDepth, c), Vertex(x, -h, kCursorDepth, c) };
    }
    // The shaded cursor is a band kShadedCursorWidth wide ending at x, black on its left edge and
    // white on its right.
    const float left = x - kShadedCursorWidth;
    return {
        Vertex(left, h, kCursorDepth, kBlack), Vertex(left, -h, kCursorDepth, kBlack), Vertex(x, -h, kCursorDepth, kWhite),
        Vertex(x, -h, kCursorDepth, kWhite),   Vertex(x, h, kCursorDepth, kWhite),     Vertex(left, h, kCursorDepth, kBlack),
    };
}

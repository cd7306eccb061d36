/*
 * Draws a graph item's peaks from a peak source. It derives a double-precision pixel mapping from
 * the samples transform and, unless the start-up rotation runs, moves the model origin to the
 * view's left edge. It asks the source for the visible frames and builds vertices from its summary
 * and any exact window. It draws them under a temporarily shifted world matrix and restores the
 * item's own afterwards.
 */
#include "render/PeakSourceGeometry.h"

#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/PeakGeometry.h"
#include "analysis/PeakSource.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

// Reloads the shader matrices with World and the current camera; does nothing without a shader or
// device context.
void LoadWorld(TSondrel3D& component, TDXRenderer& renderer, const TMatrix4x4& world)
{
    if (!renderer.Shader() || !renderer.DeviceContext())
        return;
    renderer.Shader()->SetMatrices(*renderer.DeviceContext(), world,
                                   CameraView(RendererViewWidth(&renderer), component.CameraDistanceOffset),
                                   CameraProjection());
}

} // namespace

bool DrawPeakSource(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index, std::int32_t graphIndex,
                    const TPeakState& state, TPeakSource& source)
{
    TSondrelItem* item = component.Items()->Items(index);
    TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    const double viewWidth = RendererViewWidth(&renderer);
    // Each early true means nothing drawn yet the item handled, so its usual vertex buffer is not
    // drawn.
    if (viewWidth <= 0)
        return true;
    const std::uint64_t frames = source.Summary().SampleCount();
    const double unit = state.Kind == TSampleGeometryKind::Lines ? 0.5 : 1.0;

    // Pixel x = A x u + B, where u = ScaleX x model x + ShiftX: the rest of the
    // samples transform and the camera, measured near u = 0 in single precision.
    TBandTransformTerms terms = BandTransformTerms(BandInput(*item, *graphItem, viewWidth), TBandTransformKind::Samples);
    TBandTransformTerms unscaled = terms;
    unscaled.ScaleX = 1;
    unscaled.ShiftX = 0;
    const TMatrix4x4 rest = MatrixMultiply(BandWorldMatrix(unscaled),
                                           MatrixMultiply(CameraView(viewWidth, component.CameraDistanceOffset), CameraProjection()));
    constexpr float probe = 512;
    const auto near = TransformPoint(rest, 0, 0, 0), far = TransformPoint(rest, probe, 0, 0);
    if (near[3] == 0 || far[3] == 0)
        return true;
    const double b = (static_cast<double>(near[0]) / near[3] + 1) / 2 * viewWidth;
    // Slope from a 512 unit probe: pixel 100 at u = 0 and 356 at u = 512 give b = 100 and a = 0.5.
    const double a = ((static_cast<double>(far[0]) / far[3] + 1) / 2 * viewWidth - b) / probe;
    if (!(a > 0))
        return true;

    // At a deep zoom ScaleX x model x and ShiftX are both huge and nearly
    // cancel: the mapping keeps them in double precision.
    TColumnMapping mapping;
    // A source frame is a fraction of a model sample: bars with Step 1 and 4 frames per sample
    // give 0.25 model units per frame.
    mapping.ModelPerSample = unit / state.Step / static_cast<double>(source.FramesPerSample());
    mapping.PixelPerModel = a * terms.ScaleX;
    mapping.PixelOffset = a * terms.ShiftX + b;
    mapping.ViewWidth = static_cast<std::int32_t>(viewWidth);
    if (!(mapping.PixelPerModel > 0) || !(mapping.ModelPerSample > 0))
        return true;
    // While the start-up rotation turns the row, the frame's own matrix stays.
    const bool rotating = component.Animations.Load().Contains(TSondrelAnimation::sdaStartupRotation) && item->StartupAnim;
    if (!rotating) {
        // The left edge becomes the model origin and the world shift absorbs it, so vertex x stays
        // small and float vertices keep frame precision.
        mapping.ModelOrigin = ModelXOfPixel(mapping, 0);
        terms.ShiftX += terms.ScaleX * mapping.ModelOrigin;
    }

    // Frames covered by pixel columns 0 up to ViewWidth; an empty stretch draws nothing.
    const TFrameStretch visible { FirstSampleOfColumn(mapping, 0, frames),
                                  FirstSampleOfColumn(mapping, mapping.ViewWidth, frames) };
    if (visible.First >= visible.Last)
        return true;
    source.Request(visible);
    const std::shared_ptr<const TPeakWindow> window = source.Window();
    // Whatever window the source holds now is used; without one the peaks come from the summary
    // alone.
    const TSampleValues samples = window ? window->Samples() : TSampleValues {};

    TPeakVertexInput input;
    input.Mapping = mapping;
    input.Summary = &source.Summary();
    input.Samples = window ? &samples : nullptr;
    input.Bars = state.Kind == TSampleGeometryKind::Bars;
    input.Minimum = state.Minimum;
    input.Color = state.Color;
    input.BottomColor = state.BottomColor;
    const TPeakVertices peaks = BuildPeakVertices(input);
    if (peaks.Vertices.empty())
        return true;
    TVertexBufferRef buffer;
    if (Failed(renderer.Device()->CreateVertexBuffer(peaks.Vertices.data(), peaks.Vertices.size(), buffer)))
        return true;
    // The shifted world matrix is loaded only for this draw and the item's own matrix restored
    // after, so later draws of the item see it unchanged.
    if (!rotating)
        LoadWorld(component, renderer, BandWorldMatrix(terms));
    TDXDeviceContext& context = *renderer.DeviceContext();
    context.IASetVertexBuffer(buffer);
    context.IASetPrimitiveTopology(peaks.Topology);
    context.Draw(static_cast<std::uint32_t>(peaks.Vertices.size()), 0);
    if (!rotating)
        LoadWorld(component, renderer, item->WorldMatrix);
    return true;
}

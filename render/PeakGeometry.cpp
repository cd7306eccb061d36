// The peaks drawing mode inside the component; the pure parts are PeakSummary
// and PeakVertices.
#include "render/PeakGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "analysis/PeakSource.h"
#include "render/PeakSourceGeometry.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"
#include "render/VertexColor.h"

namespace {

// Wraps a raw sample buffer for the summary and the builders; a null buffer gives Count 0, so
// callers pass nullptr when the samples are stale.
TSampleValues ValuesOf(const void* samples, TGraphDataType type, std::uint64_t count)
{
    TSampleValues values;
    values.First = samples;
    values.Count = samples ? count : 0;
    values.Stride = SampleElementSize(type); // the value is the first field of every layout
    return values;
}

// Pixel x of model point (X, 0, 0) through World, the camera and the viewport.
double PixelX(const TMatrix4x4& worldViewProjection, double x, double viewWidth)
{
    const auto clip = TransformPoint(worldViewProjection, static_cast<float>(x), 0, 0);
    // Perspective divide, then clip x from -1..1 to 0..ViewWidth: clip x 0 with w 1 on a 600 pixel
    // view gives pixel 300.
    return (clip[0] / clip[3] + 1.0) / 2.0 * viewWidth;
}

} // namespace

// Captures what later frames need to draw without rebuilding: kind, data type, generation, step,
// minimum and vertex colours, plus either a sonogram summary or a peak summary.
std::shared_ptr<TPeakState> BuildPeakState(TSampleGeometryKind kind, const TSampleGeometryInput& input, double step,
                                           float minimum, std::uint64_t samplesGeneration, TSonogramSummary* sonogram)
{
    auto state = std::make_shared<TPeakState>();
    state->Kind = kind;
    state->GraphDataType = input.GraphDataType;
    state->SamplesGeneration = samplesGeneration;
    state->Step = step;
    state->Minimum = minimum;
    state->Color = ColorToVertexColor(input.Color);
    state->BottomColor = ColorToVertexColor(input.BottomColor);
    if (kind == TSampleGeometryKind::Sonogram) {
        // A handed-over sonogram summary is moved in. Otherwise one is built when there are rows,
        // with SampleCount / RowCount columns (1024 cells of 8 rows give 128). Without rows it
        // stays default.
        if (sonogram)
            state->Sonogram = std::move(*sonogram);
        else if (input.SonogramRowCount > 0)
            state->Sonogram = TSonogramSummary(static_cast<const std::uint32_t*>(input.Samples),
                                               input.SampleCount / input.SonogramRowCount, input.SonogramRowCount);
    } else {
        state->Summary = TPeakSummary(ValuesOf(input.Samples, input.GraphDataType, input.SampleCount));
    }
    return state;
}

// Measures where model x lands on screen by pushing points through world, camera and projection,
// so the peak builders can map pixel columns to samples without matrices.
TColumnMapping PeakColumnMapping(const TSondrel3D& component, double viewWidth, std::int32_t index,
                                 std::int32_t graphIndex, double modelPerSample)
{
    const TSondrelItem* item = component.Items()->Items(index);
    const TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    const TMatrix4x4 world =
        BandWorldMatrix(BandTransformTerms(BandInput(*item, *graphItem, viewWidth), TBandTransformKind::Samples));
    const TMatrix4x4 camera = MatrixMultiply(CameraView(viewWidth, component.CameraDistanceOffset), CameraProjection());
    const TMatrix4x4 all = MatrixMultiply(world, camera);
    TColumnMapping mapping;
    mapping.ModelPerSample = modelPerSample;
    mapping.PixelOffset = PixelX(all, 0, viewWidth);
    // First slope estimate from x = 0 and x = 1; replaced below when the long span gives a
    // positive difference.
    mapping.PixelPerModel = PixelX(all, 1, viewWidth) - mapping.PixelOffset;
    mapping.ViewWidth = static_cast<std::int32_t>(viewWidth);
    // A larger span measures the slope more exactly than one model unit does.
    const double span = 1 << 20;
    const double far = PixelX(all, span, viewWidth);
    // A non-positive difference keeps the one-unit estimate rather than a zero or negative slope.
    if (far - mapping.PixelOffset > 0)
        mapping.PixelPerModel = (far - mapping.PixelOffset) / span;
    return mapping;
}

namespace {

// Draws a sonogram as textured triangles reduced to the view's pixel columns; the texture is
// remade only when the column mapping differs from the one it was made for.
bool DrawSonogram(TSondrel3D& component, TDXRenderer& renderer, TSondrelGraphItem& graphItem, TPeakState& state,
                  const TColumnMapping& mapping)
{
    TDXTextureShader* shader = renderer.TextureShader();
    if (!shader)
        return false;
    TDXDeviceContext& context = *renderer.DeviceContext();
    // TextureCount -1 forces a rebuild; the mapping compares exactly, so any change in offset,
    // slope, width or samples per model rebuilds.
    const bool sameView = state.TextureCount >= 0 && mapping.PixelOffset == state.TextureMapping.PixelOffset
        && mapping.PixelPerModel == state.TextureMapping.PixelPerModel && mapping.ViewWidth == state.TextureMapping.ViewWidth
        && mapping.ModelPerSample == state.TextureMapping.ModelPerSample;
    if (!sameView) {
        TSonogramTextureCells& cells = state.TextureCells;
        {
            std::lock_guard samplesLock(graphItem.SamplesLock);
            // Exact cells are passed only while the samples are those the summary was built from;
            // otherwise ReduceSonogram gets null and works from the summary.
            const bool current = graphItem.SamplesGeneration == state.SamplesGeneration && graphItem.Samples;
            ReduceSonogram(mapping, state.Sonogram, current ? static_cast<const std::uint32_t*>(graphItem.Samples) : nullptr,
                           cells);
        }
        state.TextureQuad = SonogramQuad(cells);
        // The old buffer and texture are released before new ones are made, so a failure leaves
        // them empty rather than stale.
        state.TextureQuadBuffer.reset();
        // A new texture each view: llvmpipe refills one in place no faster than
        // it makes one, and a recording keeps the texture it was given.
        state.Texture.reset();
        if (!state.TextureQuad.empty())
            renderer.Device()->CreateTexture2D(cells.Rows, cells.Columns, cells.Cells.data(), state.Texture);
        if (state.Texture)
            renderer.Device()->CreateVertexBuffer(state.TextureQuad.data(), state.TextureQuad.size(), state.TextureQuadBuffer);
        state.TextureMapping = mapping;
        // What could not be made is tried again next frame.
        const bool made = state.TextureQuad.empty() || (state.Texture && state.TextureQuadBuffer);
        // -1 on failure makes sameView false next frame and so retries creation; an empty quad
        // counts as made and is not retried.
        state.TextureCount = made ? static_cast<std::int32_t>(state.TextureQuad.size()) : -1;
    }
    (void)component;
    if (!state.Texture || !state.TextureQuadBuffer || state.TextureQuad.empty())
        return true; // nothing of it is in view
    const TVertexBufferRef& quad = state.TextureQuadBuffer;
    // The texture shader is active only for this draw; the texture is unbound and the renderer's
    // own shader restored so later draws are unaffected.
    shader->Activate(context);
    context.PSSetTexture(state.Texture);
    context.IASetVertexBuffer(quad);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.Draw(static_cast<std::uint32_t>(state.TextureQuad.size()), 0);
    context.PSSetTexture(nullptr);
    renderer.Shader()->Activate(context);
    return true;
}

} // namespace

namespace {

// Builds the frame's bars (or vertices) of a graph item under its samples lock.
template <class Builder>
auto BuildWithSamples(TSondrelGraphItem& graphItem, const TPeakState& state, const TColumnMapping& mapping, Builder&& builder)
{
    // The lock is held through the build because the builders read the samples; the generation
    // check decides between exact samples and the summary alone.
    std::lock_guard samplesLock(graphItem.SamplesLock);
    const bool current = graphItem.SamplesGeneration == state.SamplesGeneration && graphItem.Samples;
    // Count is the summary's sample count, not the item's current one, so no sample past the
    // summary is read.
    const TSampleValues samples = ValuesOf(current ? graphItem.Samples : nullptr, state.GraphDataType, state.Summary.SampleCount());
    TPeakVertexInput input;
    input.Mapping = mapping;
    input.Summary = &state.Summary;
    input.Samples = current ? &samples : nullptr;
    input.Bars = state.Kind == TSampleGeometryKind::Bars;
    input.Minimum = state.Minimum;
    input.Color = state.Color;
    input.BottomColor = state.BottomColor;
    return builder(input);
}

// Pixel y of model point (0, Y, 0) through World, the camera and the viewport.
double PixelY(const TMatrix4x4& worldViewProjection, double y, double viewHeight)
{
    const auto clip = TransformPoint(worldViewProjection, 0, static_cast<float>(y), 0);
    // Perspective divide, then clip y from -1..1 to 0..ViewHeight, as PixelX does for x.
    return (clip[1] / clip[3] + 1.0) / 2.0 * viewHeight;
}

} // namespace

// Builds each graph item's bars for the frame and trims them against what later graph items with
// the same world transform cover. Graph items without a bar state, with a peak source, hidden, or
// without vertices keep an empty entry.
std::vector<std::optional<TPreparedPeakBars>> BuildCoveredPeakBars(const TSondrel3D& component, TDXRenderer& renderer,
                                                                   std::int32_t index)
{
    const TSondrelItem* item = component.Items()->Items(index);
    const std::int32_t count = item->GraphItems->Count();
    // A negative count gives no entries; without a bar shader every entry stays empty and
    // DrawPeakGeometry builds bars itself.
    std::vector<std::optional<TPreparedPeakBars>> prepared(static_cast<std::size_t>(std::max(0, count)));
    if (!renderer.BarShader())
        return prepared;
    const double viewWidth = RendererViewWidth(&renderer);
    const TMatrix4x4 camera = MatrixMultiply(CameraView(viewWidth, component.CameraDistanceOffset), CameraProjection());
    // One cover per placement: graphs in other bands do not hide each other.
    std::vector<std::pair<TMatrix4x4, TBarCover>> covers;
    // Walking from the last graph item back means each cover already holds every later graph
    // item's bars when an earlier one is cut.
    for (std::int32_t g = count - 1; g >= 0; --g) {
        TSondrelGraphItem* graphItem = item->GraphItems->Items(g);
        const std::shared_ptr<TPeakState> state = graphItem->PeakState;
        if (!state || state->Kind != TSampleGeometryKind::Bars || graphItem->PeakSource || !graphItem->Visible
            || graphItem->VertexCountSamples == 0)
            continue;
        const TMatrix4x4 world =
            BandWorldMatrix(BandTransformTerms(BandInput(*item, *graphItem, viewWidth), TBandTransformKind::Samples));
        // Bars take one model unit per step, so ModelPerSample is 1 / Step: Step 0.25 gives 4.
        const TColumnMapping mapping = PeakColumnMapping(component, viewWidth, index, g, 1.0 / state->Step);
        TPreparedPeakBars bars;
        bars.Bars = BuildWithSamples(*graphItem, *state, mapping, BuildPeakBars);
        // Bars of plain samples go out as quads, so their vertices are built too and cut
        // separately.
        if (bars.Bars.PlainSamples)
            bars.Plain = BuildWithSamples(*graphItem, *state, mapping, BuildPeakVertices);
        // Covers are matched by the exact bytes of the world matrix, so only graph items with
        // identical placement share one.
        auto cover = std::find_if(covers.begin(), covers.end(), [&world](const auto& c) {
            return std::memcmp(&c.first, &world, sizeof world) == 0;
        });
        if (cover == covers.end())
            cover = covers.insert(covers.end(), { world, TBarCover(mapping.ViewWidth) });
        // A pixel's worth of model y to spare beside what later bars cover.
        const TMatrix4x4 all = MatrixMultiply(world, camera);
        // The margin is one pixel in model y: 20 pixels per model unit give 0.05. A zero or
        // infinite scale skips the cut, yet the bars still join the cover.
        const double pixelsPerModel = std::fabs(PixelY(all, 1, renderer.Height()) - PixelY(all, 0, renderer.Height()));
        if (std::isfinite(pixelsPerModel) && pixelsPerModel > 0) {
            const auto margin = static_cast<float>(1.0 / pixelsPerModel);
            CutCoveredBars(bars.Bars, cover->second, margin);
            CutCoveredPlainBars(bars.Plain, cover->second, mapping, margin);
        }
        // Added only after the cut, so a graph item's bars never hide themselves.
        AddBarCover(cover->second, bars.Bars);
        AddPlainBarCover(cover->second, bars.Plain, mapping);
        prepared[static_cast<std::size_t>(g)] = std::move(bars);
    }
    return prepared;
}

// Ends holds two values per entry, uploaded as a one-row pair texture of Ends.size() / 2 texels
// that the bar shader reads with the top and bottom colours.
bool DrawPeakBars(TDXRenderer& renderer, const TPeakBars& bars, const TFourSingleArray& top,
                  const TFourSingleArray& bottom)
{
    TDXBarShader* shader = renderer.BarShader();
    if (!shader || bars.PlainSamples)
        return false;
    // No quads counts as drawn, so the caller does not fall back to quads.
    if (bars.Quads.empty())
        return true;
    const auto entries = static_cast<std::uint32_t>(bars.Ends.size() / 2);
    TTexture2DRef ends;
    TVertexBufferRef quads;
    // Textures and buffers are made per call; a failure returns false before the context is
    // touched.
    if (Failed(renderer.Device()->CreatePairTexture2D(entries, 1, bars.Ends.data(), ends))
        || Failed(renderer.Device()->CreateVertexBuffer(bars.Quads.data(), bars.Quads.size(), quads)))
        return false;
    TDXDeviceContext& context = *renderer.DeviceContext();
    shader->Activate(context);
    context.PSSetTexture(ends);
    context.IASetVertexBuffer(quads);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    shader->SetBars(context, top, bottom, entries);
    context.Draw(static_cast<std::uint32_t>(bars.Quads.size()), 0);
    context.PSSetTexture(nullptr);
    renderer.Shader()->Activate(context);
    return true;
}

// Picks the path: a peak source for lines and bars, the sonogram texture, bars through the bar
// shader (prepared or built now), otherwise the vertices of BuildPeakVertices.
bool DrawPeakGeometry(TSondrel3D& component, TDXRenderer& renderer, std::int32_t index, std::int32_t graphIndex,
                      const TPreparedPeakBars* prepared)
{
    TSondrelItem* item = component.Items()->Items(index);
    TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    const std::shared_ptr<TPeakState> state = graphItem->PeakState;
    if (!state)
        return false;
    if (const std::shared_ptr<TPeakSource> source = graphItem->PeakSource; source && state->Kind != TSampleGeometryKind::Sonogram)
        return DrawPeakSource(component, renderer, index, graphIndex, *state, *source);
    const double viewWidth = RendererViewWidth(&renderer);
    // Lines take half a model unit per step and bars one: for lines Step 2 gives 0.25 model units
    // per sample.
    const double unit = state->Kind == TSampleGeometryKind::Lines ? 0.5 : 1.0;
    const TColumnMapping mapping = PeakColumnMapping(component, viewWidth, index, graphIndex, unit / state->Step);
    if (state->Kind == TSampleGeometryKind::Sonogram)
        return DrawSonogram(component, renderer, *graphItem, *state, mapping);

    auto build = [&](auto&& builder) { return BuildWithSamples(*graphItem, *state, mapping, builder); };
    // Bars through the bar shader when there is one; thin quads otherwise.
    if (prepared && !prepared->Bars.PlainSamples && DrawPeakBars(renderer, prepared->Bars, state->Color, state->BottomColor))
        return true;
    // Without prepared bars, bar states are built now for the bar shader; a failed draw falls
    // through to quads.
    if (!prepared && state->Kind == TSampleGeometryKind::Bars && renderer.BarShader()
        && DrawPeakBars(renderer, build(BuildPeakBars), state->Color, state->BottomColor))
        return true;
    TPeakVertices built;
    // Prepared plain bars are reused; otherwise vertices are built under the samples lock into
    // built, which keeps them alive for the draw.
    const TPeakVertices& peaks = prepared && prepared->Bars.PlainSamples ? prepared->Plain : (built = build(BuildPeakVertices));
    if (peaks.Vertices.empty())
        return true;
    TVertexBufferRef buffer;
    // A failed buffer still answers true: the item has a peak state, so its usual vertex buffer
    // must not be drawn instead.
    if (Failed(renderer.Device()->CreateVertexBuffer(peaks.Vertices.data(), peaks.Vertices.size(), buffer)))
        return true;
    TDXDeviceContext& context = *renderer.DeviceContext();
    context.IASetVertexBuffer(buffer);
    context.IASetPrimitiveTopology(peaks.Topology);
    context.Draw(static_cast<std::uint32_t>(peaks.Vertices.size()), 0);
    return true;
}

// The sample geometry builders of TSondrel3D: generation (SampleVertices) apart,
// upload under the item's render lock here.
#include <new>
#include <utility>

#include "component/ByteSizeText.h"
#include "component/Sondrel3D.h"
#include "render/PeakGeometry.h"
#include "render/PreparedSonogramGeometry.h"
#include "render/SD3DRenderer.h"
#include "render/SampleVertices.h"

// Gathers what generation reads into one value: the graph item's sample pointer, counts, data type
// and colours, the component's vertex budget and the item's Y-axis range settings. It dereferences
// item.Axis, so that must be set.
TSampleGeometryInput SampleGeometryInputOf(const TSondrel3D& component, const TSondrelItem& item,
                                           const TSondrelGraphItem& graphItem)
{
    TSampleGeometryInput input;
    input.Samples = graphItem.Samples;
    input.SampleCount = graphItem.SampleCount;
    input.SonogramRowCount = graphItem.SonogramRowCount;
    input.GraphDataType = graphItem.GraphDataType;
    input.Color = graphItem.Color;
    input.BottomColor = graphItem.BottomColor;
    input.ColorFrom = graphItem.ColorFrom;
    input.MaximumVertexCount = component.MaximumVertexCount;
    input.RangeType = item.Axis->AxisY.RangeType;
    input.CustomRangeMaximum = item.Axis->AxisY.CustomRangeMaximum;
    input.CustomRangeMinimum = item.Axis->AxisY.CustomRangeMinimum;
    return input;
}

namespace {

// The lines text names no size. Bars and sonograms append ByteSizeText of the planned bytes, and
// the sonogram case leaves the switch to reach the "continuous memory" wording at the end.
QString MemoryMessage(TSampleGeometryKind kind, std::int64_t bytes)
{
    switch (kind) {
    case TSampleGeometryKind::Lines:
        return QStringLiteral("Error: Not enough memory to create vertex buffer for samples.");
    case TSampleGeometryKind::Bars:
        return QStringLiteral("Error: Not enough memory to create vertex buffer ") + ByteSizeText(bytes)
            + QStringLiteral(" for samples.");
    case TSampleGeometryKind::Sonogram:
        break;
    }
    return QStringLiteral("Error: Not enough continuous memory to create vertex buffer ") + ByteSizeText(bytes)
        + QStringLiteral(" for samples.");
}

// Gives each kind's public builder name for the CreateBuffer error text; Sonogram leaves the
// switch and reaches the final return.
QString BuilderName(TSampleGeometryKind kind)
{
    switch (kind) {
    case TSampleGeometryKind::Lines: return QStringLiteral("InitSamplesGeometryLines");
    case TSampleGeometryKind::Bars: return QStringLiteral("InitSamplesGeometryTriangles");
    case TSampleGeometryKind::Sonogram: break;
    }
    return QStringLiteral("InitSamplesGeometrySonogramTriangles");
}

} // namespace

void TSondrel3D::AttachRenderer(std::shared_ptr<TDXRenderer> renderer)
{
    // Frames read Renderer under this lock.
    std::shared_ptr<TDXRenderer> previous;
    {
        std::lock_guard lock(InitializationCriticalSection);
        // Swapping under the lock keeps a frame from reading Renderer while it changes; previous
        // holds the old renderer until the function returns.
        previous = std::exchange(Renderer, std::move(renderer));
    }
    // Requests a frame so that the newly attached renderer (or none) draws the next one.
    RequestFrame();
    // The old renderer (if this was its last reference) is freed outside the lock.
}

// The peaks mode: the same statistics and vertex count as the decimated
// geometry (the transforms and overlays read them), a min/max summary of every
// sample instead of a vertex buffer; the frame draws the visible window from it.
static std::int64_t BuildPeakSamples(TSondrel3D& component, TSampleGeometryKind kind, TSondrelItem& item,
                                     TSondrelGraphItem& graphItem, const TSampleGeometryInput& input,
                                     TPreparedSonogramGeometry* prepared)
{
    std::shared_ptr<TPeakState> state;
    TSampleGeometry statistics;
    std::uint64_t vertexCount = 0;
    try {
        // Statistics, count and state are all computed before graphItem is touched, so a bad_alloc
        // from any of them leaves the item as it was.
        statistics = SampleGeometryStatistics(kind, input);
        vertexCount = CountSampleGeometryVertices(kind, input);
        TSonogramSummary summary;
        // The prepared summary is used only when the caller kept a matching prepared sonogram;
        // otherwise BuildPeakState receives nullptr.
        if (prepared)
            summary = prepared->TakeSummary();
        state = BuildPeakState(kind, input, PlanSampleGeometry(kind, input).Step,
                               static_cast<float>(statistics.MinimumAmplitudeValue), graphItem.SamplesGeneration,
                               prepared ? &summary : nullptr);
    } catch (const std::bad_alloc&) {
        // With SuppressErrors the failure returns -1, which the public builders turn into false or
        // 0.
        if (component.SuppressErrors)
            return -1;
        throw ESondrelOutOfMemory(MemoryMessage(kind, PlanSampleGeometry(kind, input).AllocatedBytes));
    }
    graphItem.SampleAmplitude = statistics.SampleAmplitude;
    graphItem.MinimumAmplitudeValue = statistics.MinimumAmplitudeValue;
    {
        // The old vertex buffer goes and the peak state arrives under one lock, so a frame sees
        // one mode's data; an empty result stores no state.
        std::lock_guard lock(item.RenderCriticalSection);
        graphItem.VertexBufferSamples.reset();
        graphItem.PeakState = vertexCount > 0 ? std::move(state) : nullptr;
        graphItem.VertexCountSamples = static_cast<std::uint32_t>(vertexCount);
        // In flush mode, only the lines' samples are cut to zero length, once their geometry
        // exists.
        if (kind == TSampleGeometryKind::Lines && component.SamplesManagement == TSondrelSamplesManagement::sdsmFlush)
            graphItem.SetSamplesLength(0);
    }
    // Nothing to draw is refused as the decimated builders' empty buffer is.
    if (vertexCount == 0)
        component.ReportError(QStringLiteral("Error: CreateBuffer() ") + BuilderName(kind) + QStringLiteral("."));
    return static_cast<std::int64_t>(vertexCount);
}

// Shared body of the three builders: -1 when nothing was done, else the vertex count.
static std::int64_t BuildSamples(TSondrel3D& component, const std::shared_ptr<TDXRenderer>& renderer,
                                 TSampleGeometryKind kind, std::int32_t index, std::int32_t graphIndex)
{
    TSondrelItem* item = component.Items()->Items(index);
    TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    // Vertices prepared while the cells were read serve this build only, and only if made for it.
    std::shared_ptr<TPreparedSonogramGeometry> prepared = std::move(graphItem->PreparedGeometry);
    // The prepared geometry has already been moved out of graphItem, so these early returns
    // discard it too; apart from that, -1 means no state changed.
    if (graphItem->SampleCount == 0 || !renderer || !renderer->Device())
        return -1;
    if (kind == TSampleGeometryKind::Sonogram && graphItem->SonogramRowCount == 0)
        return -1;

    const TSampleGeometryInput input = SampleGeometryInputOf(component, *item, *graphItem);
    // Prepared vertices are kept only for sonograms, and only when Matches accepts this input,
    // SamplesGeneration and DetailMode; otherwise they are dropped and the vertices are rebuilt.
    if (prepared
        && (kind != TSampleGeometryKind::Sonogram || !prepared->Matches(input, graphItem->SamplesGeneration, component.DetailMode)))
        prepared.reset();
    if (component.DetailMode == TSondrelDetailMode::sddmPeaks)
        return BuildPeakSamples(component, kind, *item, *graphItem, input, prepared.get());
    TSampleGeometry geometry;
    try {
        // With prepared vertices, only the amplitude range is computed. The full build throws
        // bad_alloc itself when the planned bytes exceed MaximumVertexArrayBytes, and both kinds
        // of failure land here.
        geometry = prepared ? SampleGeometryStatistics(kind, input) : BuildSampleGeometry(kind, input);
    } catch (const std::bad_alloc&) {
        if (component.SuppressErrors)
            return -1;
        throw ESondrelOutOfMemory(MemoryMessage(kind, PlanSampleGeometry(kind, input).AllocatedBytes));
    }
    graphItem->SampleAmplitude = geometry.SampleAmplitude;
    graphItem->MinimumAmplitudeValue = geometry.MinimumAmplitudeValue;

    const TDXVertex* vertices = prepared ? prepared->Vertices() : geometry.Vertices.data();
    const std::size_t vertexTotal = prepared ? prepared->VertexCount() : geometry.Vertices.size();
    // The count is narrowed to 32 bits for VertexCountSamples and for the return value.
    const auto vertexCount = static_cast<std::uint32_t>(vertexTotal);
    HRESULT created;
    {
        std::lock_guard lock(item->RenderCriticalSection);
        // The old buffer is released before the new one is created, so the two are not held
        // together.
        graphItem->VertexBufferSamples.reset();
        TVertexBufferRef buffer;
        created = renderer->Device()->CreateVertexBuffer(vertices, vertexTotal, buffer);
        graphItem->VertexBufferSamples = std::move(buffer);
        // A decimated build replaces any peak state, just as BuildPeakSamples drops the buffer.
        graphItem->PeakState.reset();
        geometry.Vertices = {};
        graphItem->VertexCountSamples = vertexCount;
        if (kind == TSampleGeometryKind::Lines && component.SamplesManagement == TSondrelSamplesManagement::sdsmFlush)
            graphItem->SetSamplesLength(0);
    }
    // Reported after the lock: a modal box must not hold up the render thread.
    if (Failed(created))
        component.ReportError(QStringLiteral("Error: CreateBuffer() ") + BuilderName(kind) + QStringLiteral("."));
    return vertexCount;
}

bool TSondrel3D::InitSamplesGeometryLines(std::int32_t index, std::int32_t graphIndex)
{
    // True whenever BuildSamples got past its early returns, even with zero vertices or a failed
    // CreateBuffer.
    return BuildSamples(*this, Renderer, TSampleGeometryKind::Lines, index, graphIndex) >= 0;
}

std::int32_t TSondrel3D::InitSamplesGeometryTriangles(std::int32_t index, std::int32_t graphIndex)
{
    const std::int64_t count = BuildSamples(*this, Renderer, TSampleGeometryKind::Bars, index, graphIndex);
    // -1 becomes 0, so these callers see "nothing done" and an empty geometry alike.
    return count < 0 ? 0 : static_cast<std::int32_t>(count);
}

std::int32_t TSondrel3D::InitSamplesGeometrySonogramTriangles(std::int32_t index, std::int32_t graphIndex)
{
    const std::int64_t count = BuildSamples(*this, Renderer, TSampleGeometryKind::Sonogram, index, graphIndex);
    return count < 0 ? 0 : static_cast<std::int32_t>(count);
}

/*
 * Extends a growing graph item's peaks summary in place. It first checks the mode, the item, the
 * geometry kind and a custom range. It then appends the samples past those already summarised and
 * updates step, minimum, amplitude statistics and vertex count as a whole build would. Finally it
 * records the samples generation under the samples lock and asks for a frame.
 */
#include "render/PeakAppend.h"

#include <mutex>

#include "component/Sondrel3D.h"
#include "render/PeakGeometry.h"
#include "render/PreparedSonogramGeometry.h"
#include "render/SampleVertices.h"

bool ExtendPeakSamples(TSondrel3D& component, std::int32_t index, std::int32_t graphIndex)
{
    // A separate sampling thread or a sample callback rules out appending, so such items are built
    // whole.
    if (component.DetailMode != TSondrelDetailMode::sddmPeaks || component.SampleInSeparateThread || component.OnNeedSamples)
        return false;
    TSondrelItem* item = component.Items()->Find(index);
    if (!item || graphIndex < 0 || graphIndex >= item->GraphItems->Count())
        return false;
    TSondrelGraphItem& graph = *item->GraphItems->Items(graphIndex);
    const std::shared_ptr<TPeakState> state = graph.PeakState;
    TSampleGeometryKind kind;
    // Vertex type 3 becomes lines and 4 becomes bars unless the data is a sonogram; any other
    // combination is not extended.
    if (graph.D3DVertexType == 3)
        kind = TSampleGeometryKind::Lines;
    else if (graph.D3DVertexType == 4 && graph.GraphDataType != TGraphDataType::sdgdtSampleSonogram)
        kind = TSampleGeometryKind::Bars;
    else
        return false;
    if (!state || graph.PeakSource || state->Kind != kind || state->GraphDataType != graph.GraphDataType
        || !graph.Samples)
        return false;
    const TSampleGeometryInput input = SampleGeometryInputOf(component, *item, graph);
    // Other ranges come from a scan of every sample.
    if (input.RangeType != TSondrelItemAxisRangeType::sdiartCustom)
        return false;
    const std::uint64_t held = state->Summary.SampleCount();
    // Fewer samples than held means the data shrank, and an empty summary has nothing to extend:
    // both fall back to a full build.
    if (input.SampleCount < held || held == 0)
        return false;
    const TSampleGeometry statistics = SampleGeometryStatistics(kind, input);
    const std::uint64_t vertexCount = CountSampleGeometryVertices(kind, input);
    const double step = PlanSampleGeometry(kind, input).Step;
    if (vertexCount == 0)
        return false;
    graph.SampleAmplitude = statistics.SampleAmplitude;
    graph.MinimumAmplitudeValue = statistics.MinimumAmplitudeValue;
    // The summary, step and minimum change under the item's render lock, so a frame never reads
    // them half appended.
    std::lock_guard lock(item->RenderCriticalSection);
    TSampleValues added;
    added.Stride = SampleElementSize(graph.GraphDataType); // the value is the first field of every layout
    // Added starts just past the held samples (1000 held with stride 4 start at byte 4000) and
    // covers the rest.
    added.First = static_cast<const char*>(graph.Samples) + held * added.Stride;
    added.Count = input.SampleCount - held;
    added.Offset = 0;
    state->Summary.Append(added);
    state->Step = step;
    state->Minimum = static_cast<float>(statistics.MinimumAmplitudeValue);
    {
        std::lock_guard samplesLock(graph.SamplesLock);
        // The summary now matches the current samples, so later frames may read them exactly
        // again.
        state->SamplesGeneration = graph.SamplesGeneration;
    }
    graph.VertexCountSamples = static_cast<std::uint32_t>(vertexCount);
    component.RequestFrame();
    return true;
}

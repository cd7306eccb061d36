/*
 * Applies a sonogram view to one graph item of a display. The view is checked against the kept
 * spectra and stored, then the cells are re-coloured column by column under the samples lock
 * before the geometry and captions are rebuilt. An item's axis captions follow its first graph
 * item's view and window.
 */
#include "SonogramViewApply.h"

#include <algorithm>
#include <mutex>

#include "analysis/TimeTexts.h"
#include "component/Sondrel3D.h"

namespace sondrel::library {

QString SonogramItemFrequencyText(const TSondrelItem* item, double sampleRate, double value)
{
    // An item without graph items falls back to the classic caption.
    if (item == nullptr || item->GraphItems->Count() == 0)
        return FrequencyText(sampleRate, value);
    const TSondrelGraphItem* graph = item->GraphItems->Items(0);
    return SonogramFrequencyText(graph->SonogramView, sampleRate, value, graph->SonogramWindow.WindowFrames);
}

QString ApplySonogramView(TSondrel3D& component, std::int32_t index, std::int32_t graphIndex,
                          const TSonogramViewSettings& view)
{
    TSondrelItem* item = component.Items()->Find(index);
    if (item == nullptr || graphIndex < 0 || graphIndex >= item->GraphItems->Count())
        return QStringLiteral("No graph item %1 in item %2.").arg(graphIndex).arg(index);
    TSondrelGraphItem* graph = item->GraphItems->Items(graphIndex);
    const std::shared_ptr<const TSonogramSpectra> spectra = graph->SonogramSpectra;
    // The view is checked before anything changes, so a rejected view leaves the graph item as it
    // was.
    if (QString problem = SonogramViewProblem(view, spectra ? spectra->SampleRate : 0.0, spectra ? spectra->WindowFrames : ClassicWindowFrames);
        !problem.isEmpty())
        return problem;
    // The view is kept even when the cells cannot be re-coloured below, and that still returns
    // success.
    graph->SonogramView = view;
    if (!spectra || spectra->Bins == 0 || graph->GraphDataType != TGraphDataType::sdgdtSampleSonogram
        || graph->SonogramRowCount != SonogramViewRows)
        return {};
    const TSonogramColouring colouring(view, spectra->SampleRate, spectra->Bins, spectra->WindowFrames);
    {
        // Frames read the cells under this lock; the new generation tells the peaks mode its summary is stale.
        std::lock_guard lock(graph->SamplesLock);
        if (graph->Samples == nullptr)
            return {};
        // The count is bounded by both the spectra and the cell buffer: 1000 spectra columns over
        // cells for 900 columns re-colour 900.
        const std::uint64_t columns = std::min<std::uint64_t>(spectra->Columns, graph->SampleCount / SonogramViewRows);
        for (std::uint64_t column = 0; column < columns; ++column)
            colouring.Colour(spectra->Codes.data() + column * spectra->Bins,
                             static_cast<std::uint32_t*>(graph->Samples) + column * SonogramViewRows);
        graph->SamplesGeneration = graph->SamplesGeneration + 1;
    }
    graph->PreparedGeometry.reset();
    component.InitSamplesGeometrySonogramTriangles(index, graphIndex);
    component.UpdateCaptions(item, true, false, true);
    return {};
}

} // namespace sondrel::library

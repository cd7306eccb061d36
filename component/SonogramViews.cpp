// The component's sonogram view and window properties: kept on the graph items; the re-colouring
// comes from the spectra a reading kept (or a host's SonogramViewApplier), the reading from the host.
#include "component/Sondrel3D.h"
#include "component/SonogramViewApply.h"

#include <bit>

#include <QString>

QString SonogramWindowProblem(const TSonogramWindowSettings& window)
{
    using TWindow = TSonogramWindowSettings;
    const std::uint32_t frames = window.WindowFrames;
    if (frames < TWindow::MinimumWindowFrames || frames > TWindow::MaximumWindowFrames || !std::has_single_bit(frames))
        return QStringLiteral("The window size must be a power of two from %1 to %2 frames, not %3.")
            .arg(TWindow::MinimumWindowFrames)
            .arg(TWindow::MaximumWindowFrames)
            .arg(frames);
    const std::uint32_t step = window.Step();
    if (step < frames / TWindow::MinimumStepShare || step > TWindow::MaximumStepFrames)
        return QStringLiteral("The step between columns must be from %1 (an eighth of the window) to %2 frames, not %3.")
            .arg(frames / TWindow::MinimumStepShare)
            .arg(TWindow::MaximumStepFrames)
            .arg(step);
    if (window.Function > TSonogramWindowFunction::Rectangular)
        return QStringLiteral("Unknown window function.");
    if (window.Channels > TSonogramChannels::Each)
        return QStringLiteral("Unknown channel choice.");
    return {};
}

namespace {

TSondrelGraphItem* GraphItemAt(const TSondrel3D& component, std::int32_t index, std::int32_t graphIndex)
{
    TSondrelItem* item = component.Items()->Find(index);
    if (item == nullptr || graphIndex < 0 || graphIndex >= item->GraphItems->Count())
        return nullptr;
    return item->GraphItems->Items(graphIndex);
}

QString NoGraphItem(std::int32_t index, std::int32_t graphIndex)
{
    return QStringLiteral("No graph item %1 in item %2.").arg(graphIndex).arg(index);
}

} // namespace

TSonogramViewSettings TSondrel3D::SonogramView(std::int32_t index, std::int32_t graphIndex) const
{
    const TSondrelGraphItem* graph = GraphItemAt(*this, index, graphIndex);
    return graph ? graph->SonogramView : TSonogramViewSettings {};
}

QString TSondrel3D::SetSonogramView(std::int32_t index, std::int32_t graphIndex, const TSonogramViewSettings& view)
{
    TSondrelGraphItem* graph = GraphItemAt(*this, index, graphIndex);
    if (graph == nullptr)
        return NoGraphItem(index, graphIndex);
    if (SonogramViewApplier)
        return SonogramViewApplier(*this, index, graphIndex, view);
    // Spectra the analysis layer kept at loading: the cells are re-coloured from them.
    if (graph->SonogramSpectra)
        return sondrel::library::ApplySonogramView(*this, index, graphIndex, view);
    // Cells the host wrote: nothing to re-colour them from; the view is kept for its own use.
    graph->SonogramView = view;
    return {};
}

TSonogramWindowSettings TSondrel3D::SonogramWindow(std::int32_t index, std::int32_t graphIndex) const
{
    const TSondrelGraphItem* graph = GraphItemAt(*this, index, graphIndex);
    return graph ? graph->SonogramWindow : TSonogramWindowSettings {};
}

QString TSondrel3D::SetSonogramWindow(std::int32_t index, std::int32_t graphIndex, const TSonogramWindowSettings& window)
{
    TSondrelGraphItem* graph = GraphItemAt(*this, index, graphIndex);
    if (graph == nullptr)
        return NoGraphItem(index, graphIndex);
    if (QString problem = SonogramWindowProblem(window); !problem.isEmpty())
        return problem;
    // A step given as the window size reads as the default step does: nothing to read again.
    const TSonogramWindowSettings old = graph->SonogramWindow;
    graph->SonogramWindow = window;
    if (window.SameReading(old))
        return {};
    if (OnSonogramWindowChange)
        OnSonogramWindowChange(this, Items()->Find(index), graph);
    return {};
}

// The Qt Quick item's sonogram view properties: kept on the item, handed to each reading, and applied
// to a shown sonogram from the spectra its reading kept, so a change never reads the file again.
#include "SondrelView.h"

#include "component/Sondrel3D.h"

namespace {

// QML assigns enumerations as plain numbers: one outside the list is refused, not passed on.
template <typename TEnum>
bool Known(TEnum value, TEnum last)
{
    return static_cast<int>(value) >= 0 && static_cast<int>(value) <= static_cast<int>(last);
}

} // namespace

TSondrelView::FrequencyScale TSondrelView::SonogramScale() const
{
    return static_cast<FrequencyScale>(FSonogramView.Scale);
}

void TSondrelView::SetSonogramScale(FrequencyScale scale)
{
    if (!Known(scale, Mel)) {
        FViewRefused = true;
        SetError(QStringLiteral("Unknown sonogram frequency scale %1.").arg(static_cast<int>(scale)));
        return;
    }
    TSonogramViewSettings view = FSonogramView;
    view.Scale = static_cast<TSonogramFrequencyScale>(scale);
    SetSonogramView(view);
}

void TSondrelView::SetSonogramMinimumHz(double hertz)
{
    TSonogramViewSettings view = FSonogramView;
    view.MinimumHz = hertz;
    SetSonogramView(view);
}

void TSondrelView::SetSonogramMaximumHz(double hertz)
{
    TSonogramViewSettings view = FSonogramView;
    view.MaximumHz = hertz;
    SetSonogramView(view);
}

TSondrelView::SonogramLevel TSondrelView::GetSonogramLevel() const
{
    return static_cast<SonogramLevel>(FSonogramView.Level);
}

void TSondrelView::SetSonogramLevel(SonogramLevel level)
{
    if (!Known(level, Decibels)) {
        FViewRefused = true;
        SetError(QStringLiteral("Unknown sonogram level %1.").arg(static_cast<int>(level)));
        return;
    }
    TSonogramViewSettings view = FSonogramView;
    view.Level = static_cast<TSonogramLevel>(level);
    SetSonogramView(view);
}

void TSondrelView::SetSonogramFloorDb(double floor)
{
    TSonogramViewSettings view = FSonogramView;
    view.FloorDb = floor;
    SetSonogramView(view);
}

void TSondrelView::SetSonogramGainDb(double gain)
{
    TSonogramViewSettings view = FSonogramView;
    view.GainDb = gain;
    SetSonogramView(view);
}

TSondrelView::ColorMap TSondrelView::SonogramColorMap() const
{
    return static_cast<ColorMap>(FSonogramView.ColourMap);
}

void TSondrelView::SetSonogramColorMap(ColorMap map)
{
    if (!Known(map, Grey)) {
        FViewRefused = true;
        SetError(QStringLiteral("Unknown sonogram colour map %1.").arg(static_cast<int>(map)));
        return;
    }
    TSonogramViewSettings view = FSonogramView;
    view.ColourMap = static_cast<TSonogramColourMap>(map);
    SetSonogramView(view);
}

void TSondrelView::SetSonogramView(const TSonogramViewSettings& view)
{
    // The same view again still clears a refusal: it is the way back from one.
    if (view == FSonogramView && !FViewRefused)
        return;
    if (view != FSonogramView) {
        FSonogramView = view;
        emit sonogramViewChanged();
    }
    ApplySonogramView();
}

void TSondrelView::ApplySonogramView()
{
    // A reading under way takes the view when it ends (and reports a refusal then); with no sonogram
    // shown there is nothing to refuse yet.
    if (!FDisplay || !FSonogram || FLoading || !isComponentComplete()) {
        if (FViewRefused) {
            FViewRefused = false;
            SetError(QString());
        }
        return;
    }
    // A reading refused (a view that could not be shown, among others) is tried again with the new view.
    if (FReadRefused) {
        Load();
        return;
    }
    TSondrelItem* item = ActiveItem();
    if (item == nullptr || (FSonogramView == FReadView && !FViewRefused)) {
        if (FViewRefused) {
            FViewRefused = false;
            SetError(QString());
        }
        return;
    }
    const int active = FDisplay->ActiveIndex();
    const int index = active >= 0 && active < FDisplay->Items()->Count() ? active : 0;
    QString problem;
    for (int graph = 0; graph < item->GraphItems->Count() && problem.isEmpty(); ++graph)
        if (item->GraphItems->Items(graph)->SonogramSpectra)
            problem = FDisplay->SetSonogramView(index, graph, FSonogramView);
    if (!problem.isEmpty()) {
        // The display keeps the last view it could show.
        FViewRefused = true;
        SetError(problem);
        return;
    }
    FReadView = FSonogramView;
    if (FViewRefused) {
        FViewRefused = false;
        SetError(QString());
    }
    DisplayChanged();
}

/*
 * Builds the Detailed demo's data sets on the display. A name maps to a set, and generating a set
 * replaces all items with one item holding a graph item per colour. FillDetailedSamples fills in
 * the samples later, graph by graph. The Y axis is fixed at a maximum of 1, with a minimum of 0
 * for the positive layouts, matching the values FillDetailedSamples writes.
 */
#include "demos/detailed/DetailedDataSets.h"

#include <cmath>

#include "component/Sondrel3D.h"

namespace {
// 0x00BBGGRR
constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kMaroon = 0x000080;
constexpr TColor kGreen = 0x008000;
constexpr TColor kOlive = 0x008080;

// Appends a graph item with its colour and sample data type; the stereo and gradient sets set
// further fields through the returned pointer.
TSondrelGraphItem* AddGraph(TSondrelItem* item, TColor color)
{
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Color = color;
    graph->GraphDataType = TGraphDataType::sdgdtSample;
    return graph;
}
} // namespace

std::optional<TDetailedDataSet> DetailedDataSetFromName(const QString& name)
{
    if (name == QLatin1String("mono"))
        return TDetailedDataSet::Mono;
    if (name == QLatin1String("positive"))
        return TDetailedDataSet::Positive;
    if (name == QLatin1String("stereo"))
        return TDetailedDataSet::Stereo;
    if (name == QLatin1String("gradient"))
        return TDetailedDataSet::Gradient;
    // Any other name, including other letter cases, gives nullopt.
    return std::nullopt;
}

void GenerateDetailedDataSet(TSondrel3D& component, TDetailedDataSet set, bool startRendering)
{
    component.StopRendering();
    component.Items()->Clear();
    TSondrelItem* item = component.Items()->Add();
    TSondrelItemAxisY& axisY = item->Axis->AxisY;
    axisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    axisY.CustomRangeMaximum = 1.0;

    switch (set) {
    case TDetailedDataSet::Mono:
        item->DisplayType = TSondrelType::sdtMono;
        for (TColor color : { kRed, kLime, kYellow })
            AddGraph(item, color);
        break;
    case TDetailedDataSet::Positive:
        item->DisplayType = TSondrelType::sdtPositive;
        axisY.CustomRangeMinimum = 0.0;
        for (TColor color : { kRed, kLime, kYellow })
            AddGraph(item, color);
        break;
    case TDetailedDataSet::Stereo:
        item->DisplayType = TSondrelType::sdtStereo;
        AddGraph(item, kRed)->StereoID = TSondrelGraphItemStereoID::sdgisidLeft;
        AddGraph(item, kLime)->StereoID = TSondrelGraphItemStereoID::sdgisidRight;
        break;
    case TDetailedDataSet::Gradient:
        item->DisplayType = TSondrelType::sdtPositive;
        axisY.CustomRangeMinimum = 0.0;
        // Each pair gives a graph's top Color and its BottomColor.
        for (auto [top, bottom] : { std::pair { kRed, kMaroon }, std::pair { kLime, kGreen }, std::pair { kYellow, kOlive } }) {
            TSondrelGraphItem* graph = AddGraph(item, top);
            graph->BottomColor = bottom;
            graph->D3DVertexType = 4;
        }
        break;
    }

    component.Initialize(0);
    if (startRendering)
        component.StartRendering();
}

void FillDetailedSamples(TSondrelItem* item, TSondrelGraphItem* graphItem)
{
    graphItem->SetSamplesLength(kDetailedSampleCount);
    auto* samples = static_cast<float*>(graphItem->Samples);
    const bool positive = item->DisplayType == TSondrelType::sdtPositive;
    // The graph index shifts the phase, so graphs 0, 1 and 2 draw the same sine, each offset by
    // one radian.
    const double shift = graphItem->Index;
    for (int i = 0; i < kDetailedSampleCount; ++i) {
        // Over 500000 samples the argument grows by only 5, less than one cycle (2π ≈ 6.28).
        // Positive layouts map -1..1 onto 0..1, so sin 0 becomes 0.5.
        const double s = std::sin(i * 0.00001 + shift);
        samples[i] = static_cast<float>(positive ? (s + 1) / 2 : s);
    }
}

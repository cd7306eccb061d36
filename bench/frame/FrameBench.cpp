// Frames per second of the drawing alone (RenderItemFrame) for the data sets of
// the Detailed demo: 500,000 samples per graph, sin(i x 1e-5 + graph index).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QApplication>

#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr int kWidth = 1109;
constexpr int kHeight = 556;
constexpr std::uint32_t kSamples = 500'000;

enum class TDataSet { Mono, Stereo, Gradient };

struct TGraphSpec {
    TColor Color;
    TColor BottomColor;
    TSondrelGraphItemStereoID StereoID;
};

// Builds item 0 as the demo's generator does and returns the component ready to draw.
std::unique_ptr<TSondrel3D> Build(TDataSet set)
{
    auto component = std::make_unique<TSondrel3D>();
    component->Animate = false;
    TSondrelItem* item = component->Items()->Add();
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    std::vector<TGraphSpec> graphs;
    const auto left = TSondrelGraphItemStereoID::sdgisidLeft;
    switch (set) {
    case TDataSet::Mono:
        item->DisplayType = TSondrelType::sdtMono;
        graphs = { { 0x0000FF, 0, left }, { 0x00FF00, 0, left }, { 0x00FFFF, 0, left } };
        break;
    case TDataSet::Stereo:
        item->DisplayType = TSondrelType::sdtStereo;
        graphs = { { 0x0000FF, 0, left }, { 0x00FF00, 0, TSondrelGraphItemStereoID::sdgisidRight } };
        break;
    case TDataSet::Gradient:
        item->DisplayType = TSondrelType::sdtPositive;
        item->Axis->AxisY.CustomRangeMinimum = 0.0;
        graphs = { { 0x0000FF, 0x000080, left }, { 0x00FF00, 0x008000, left }, { 0x00FFFF, 0x008080, left } };
        break;
    }
    const bool positive = item->DisplayType == TSondrelType::sdtPositive;
    for (const TGraphSpec& spec : graphs) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = spec.Color;
        graph->BottomColor = spec.BottomColor;
        graph->StereoID = spec.StereoID;
        if (set == TDataSet::Gradient)
            graph->D3DVertexType = 4;
        graph->SetSamplesLength(kSamples);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint32_t i = 0; i < kSamples; ++i) {
            const double s = std::sin(i * 0.00001 + graph->Index);
            samples[i] = static_cast<float>(positive ? (s + 1) / 2 : s);
        }
    }
    auto renderer = std::make_shared<TDXRenderer>(0, kWidth, kHeight, 4);
    SetFrameRasterizerState(*renderer);
    component->AttachRenderer(renderer);
    component->InitD3D(0);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        component->CreateVertexesFromSamples(0, g);
    return component;
}

void DrawFrames(benchmark::State& state, TDataSet set)
{
    const std::unique_ptr<TSondrel3D> component = Build(set);
    TDXRenderer& renderer = *component->RendererObject();
    std::uint64_t vertices = 0;
    const TSondrelItem* item = component->Items()->Items(0);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        vertices += item->GraphItems->Items(g)->VertexCountSamples;
    for (auto _ : state) {
        if (!component->RenderItemFrame(0))
            state.SkipWithError("frame not presented");
        // llvmpipe works behind the calls: count the frame once it is complete.
        TDXContextScope scope(*renderer.Device()->SharedCore());
        renderer.DeviceContext()->Finish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vertices"] = static_cast<double>(vertices);
    component->D3DFree(true);
}

void BM_DetailedMono(benchmark::State& state) { DrawFrames(state, TDataSet::Mono); }
void BM_DetailedStereo(benchmark::State& state) { DrawFrames(state, TDataSet::Stereo); }
void BM_DetailedGradient(benchmark::State& state) { DrawFrames(state, TDataSet::Gradient); }
BENCHMARK(BM_DetailedMono)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetailedStereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetailedGradient)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

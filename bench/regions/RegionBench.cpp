// Regions' cost. Frames of an item as long as 60 minutes of 44.1 kHz mono audio in bytes of 32-bit
// floats (the positions a loaded file has), three peaks-mode graphs of 500,000 samples each, drawn
// offscreen at 1109 x 556 with 4 samples, with 10,000 regions (1 to 20 seconds long, named, spread
// over the hour) against none, at zoom 1 (all of them in view), 10 and 1000; the view moves a little
// every frame; also with the regions unnamed (bands only), and with one unnamed region over the whole
// item (a band across the whole view: what any band over the view costs, whatever the count). And the time to find the region under the pointer (TopAt) and the regions in a window
// (Overlapping) among 10,000.
// Run: QT_QPA_PLATFORM=offscreen build/bin/RegionBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include <QApplication>

#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr int kWidth = 1109;
constexpr int kHeight = 556;
constexpr std::uint32_t kSamples = 500'000;
constexpr double kRate = 44'100;
constexpr double kBytesPerSecond = kRate * 4;
constexpr double kLength = 3'600 * kBytesPerSecond;
constexpr int kRegions = 10'000;

void AddRegions(TSondrelItem* item, bool named = true)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> start(0, kLength - 20 * kBytesPerSecond);
    std::uniform_real_distribution<double> seconds(1, 20);
    for (int i = 0; i < kRegions; ++i) {
        TSondrelRegionData data;
        data.Start = std::round(start(random) / 4) * 4;
        data.End = data.Start + std::round(seconds(random) * kRate) * 4;
        if (named)
            data.Name = QStringLiteral("Region %1").arg(i);
        data.Color = 0x2060C0u + static_cast<std::uint32_t>(i % 7) * 0x100810u;
        item->Regions->Add(std::move(data));
    }
}

enum class TRegions { None, Named, Unnamed, One };

std::unique_ptr<TSondrel3D> Build(TRegions regions)
{
    auto component = std::make_unique<TSondrel3D>();
    component->Animate = false;
    component->DetailMode = TSondrelDetailMode::sddmPeaks;
    component->resize(kWidth, kHeight);
    TSondrelItem* item = component->Items()->Add();
    item->DisplayType = TSondrelType::sdtMono;
    for (TColor color : { 0x0000FFu, 0x00FF00u, 0x00FFFFu }) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = color;
        graph->SetSamplesLength(kSamples);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint32_t i = 0; i < kSamples; ++i)
            samples[i] = static_cast<float>(std::sin(i * 0.00001 + graph->Index));
    }
    item->SetLength(kLength);
    if (regions == TRegions::Named || regions == TRegions::Unnamed)
        AddRegions(item, regions == TRegions::Named);
    if (regions == TRegions::One) {
        TSondrelRegionData data;
        data.End = kLength;
        data.Color = 0x2060C0u;
        item->Regions->Add(std::move(data));
    }
    auto renderer = std::make_shared<TDXRenderer>(0, kWidth, kHeight, 4);
    SetFrameRasterizerState(*renderer);
    component->AttachRenderer(renderer);
    component->InitD3D(0);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        component->CreateVertexesFromSamples(0, g);
    return component;
}

void DrawFrames(benchmark::State& state, TRegions regions, double zoom)
{
    const std::unique_ptr<TSondrel3D> component = Build(regions);
    TDXRenderer& renderer = *component->RendererObject();
    TSondrelItem* item = component->Items()->Items(0);
    item->Zoom = zoom;
    const double visible = kLength / zoom;
    double start = (kLength - visible) / 2;
    auto drawFrame = [&] {
        item->FPosition = start;
        start += visible / 997;
        if (start > kLength - visible)
            start = 0;
        // Render: the regions' bands and names are built and drawn as on screen.
        const bool presented = component->Render() != TFrameOutcome::Skipped;
        TDXContextScope scope(*renderer.Device()->SharedCore());
        renderer.DeviceContext()->Finish();
        return presented;
    };
    drawFrame(); // llvmpipe compiles its shaders in the first frame
    for (auto _ : state)
        if (!drawFrame())
            state.SkipWithError("frame not presented");
    state.counters["bands"] = static_cast<double>(item->VertexCountRegions);
    component->D3DFree(true);
}

void BM_FindUnderPointer(benchmark::State& state)
{
    TSondrel3D component;
    TSondrelItem* item = component.Items()->Add();
    item->SetLength(kLength);
    AddRegions(item);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> position(0, kLength);
    const double tolerance = 4 * kLength / kWidth / 1000; // four pixels at zoom 1000
    item->Regions->TopAt(0, 0); // the search index is built once after the changes
    std::int64_t found = 0;
    for (auto _ : state) {
        const TSondrelRegion* region = item->Regions->TopAt(position(random), tolerance);
        found += region != nullptr;
        benchmark::DoNotOptimize(region);
    }
    state.counters["hit rate"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindUnderPointer);

void BM_RegionsInView(benchmark::State& state)
{
    TSondrel3D component;
    TSondrelItem* item = component.Items()->Add();
    item->SetLength(kLength);
    AddRegions(item);
    std::mt19937 random(5);
    const double window = kLength / static_cast<double>(state.range(0));
    std::uniform_real_distribution<double> position(0, kLength - window);
    std::size_t found = 0;
    for (auto _ : state) {
        const double from = position(random);
        found += item->Regions->Overlapping(from, from + window).size();
    }
    state.counters["in view"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RegionsInView)->Arg(10)->Arg(1000);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const double zoom : { 1.0, 10.0, 1000.0 })
        for (const auto& [label, regions] : { std::pair { "None", TRegions::None }, std::pair { "Regions10000", TRegions::Named },
                                              std::pair { "Regions10000Unnamed", TRegions::Unnamed },
                                              std::pair { "OneRegionOverAll", TRegions::One } }) {
            const std::string name = std::string("BM_PeaksFrame/") + label + "/zoom:" + std::to_string(int(zoom));
            benchmark::RegisterBenchmark(name.c_str(), [regions, zoom](benchmark::State& state) { DrawFrames(state, regions, zoom); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

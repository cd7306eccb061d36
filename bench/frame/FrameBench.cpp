// Frames per second of the drawing alone (RenderItemFrame) for the data sets of
// the Detailed demo: 500,000 samples per graph, sin(i x 1e-5 + graph index);
// and, in both detail modes at zoom 1, 10 and 1000, those data sets and the
// sonogram of 60 minutes of 44.1 kHz audio (512 frames a column, 256 rows).
// With --sonogram-file=FILE also the sonogram of that audio file as the
// library reads it with a 2048-frame window on the log scale (SonogramFile).
// The BM_Detail cases report the whole process's CPU time a frame (llvmpipe's
// threads included) beside the real time: on a shared machine the real time
// grows with the others' load, the CPU time much less.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "component/AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "SonogramView.h"
#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr int kWidth = 1109;
constexpr int kHeight = 556;
constexpr std::uint32_t kSamples = 500'000;

enum class TDataSet { Empty, Mono, Stereo, Gradient, Sonogram60Minutes, SonogramFile };

std::string sonogramFile; //!< --sonogram-file

struct TGraphSpec {
    TColor Color;
    TColor BottomColor;
    TSondrelGraphItemStereoID StereoID;
};

// Builds item 0 as the demo's generator does and returns the component ready to draw.
// 60 minutes at 44.1 kHz in columns of 512 frames, 256 rows a column.
constexpr std::uint32_t kSonogramColumns = 44'100u * 3'600u / 512u;
constexpr std::uint32_t kSonogramRows = 256;

void FillSonogram(TSondrelItem* item)
{
    item->DisplayType = TSondrelType::sdtSonogramMono;
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartAutomaticMaximum;
    item->SetLength(kSonogramColumns);
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->D3DVertexType = 4;
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramRowCount = kSonogramRows;
    graph->SetSamplesLength(kSonogramColumns);
    auto* cells = static_cast<std::uint32_t*>(graph->Samples);
    // A sweep of levels that changes from column to column and row to row.
    for (std::uint64_t column = 0; column < kSonogramColumns; ++column)
        for (std::uint32_t row = 0; row < kSonogramRows; ++row) {
            const std::uint32_t level = static_cast<std::uint32_t>((column * 7 + row * 13) % 256);
            cells[column * kSonogramRows + row] = 0xFF000000u | (level << 16) | ((255 - level) << 8) | (level / 2);
        }
}

// The file's sonogram read as sondrel3d-snapshot --sonogram --window 2048 --scale log reads it.
bool ReadSonogramFile(TSondrel3D& component, TSondrelItem* item)
{
    item->DisplayType = TSondrelType::sdtSonogramMono;
    item->Axis->AxisY.CustomRangeMaximum = kSonogramRows;
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->D3DVertexType = 4;
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramRowCount = kSonogramRows;
    graph->SonogramWindow = { 2048, 0, TSonogramWindowFunction::Hann };
    TSonogramViewSettings view;
    view.Scale = TSonogramFrequencyScale::Logarithmic;
    graph->SonogramView = view;
    const DWORD channel = BASS_StreamCreateFile(FALSE, sonogramFile.c_str(), 0, 0, 0x00220100u);
    if (channel == 0)
        return false;
    sondrel::library::ReadSonogramCells(component, sondrel::library::LinkedAudioLibraryFunctions(), channel, {}, {});
    item->SetLength(static_cast<double>(BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
    BASS_StreamFree(channel);
    return graph->SampleCount > 0;
}

std::unique_ptr<TSondrel3D> Build(TDataSet set, TSondrelDetailMode mode = TSondrelDetailMode::sddmDecimated)
{
    auto component = std::make_unique<TSondrel3D>();
    component->Animate = false;
    component->DetailMode = mode;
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
    case TDataSet::Sonogram60Minutes:
        FillSonogram(item);
        break;
    case TDataSet::SonogramFile:
        if (!ReadSonogramFile(*component, item))
            return nullptr;
        break;
    case TDataSet::Empty:
        item->DisplayType = TSondrelType::sdtMono;
        break;
    }
    if (set != TDataSet::Sonogram60Minutes && set != TDataSet::SonogramFile)
        item->SetLength(kSamples);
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

// Both modes at a zoom, the view moving a little every frame (as while
// scrolling or following playback), so that nothing of the last frame is reused.
void DrawZoomedFrames(benchmark::State& state, TDataSet set, TSondrelDetailMode mode, double zoom)
{
    const std::unique_ptr<TSondrel3D> component = Build(set, mode);
    if (!component) {
        state.SkipWithError("cannot read the sonogram file");
        return;
    }
    TDXRenderer& renderer = *component->RendererObject();
    TSondrelItem* item = component->Items()->Items(0);
    item->Zoom = zoom;
    const double length = item->Length();
    const double visible = length / zoom;
    double start = (length - visible) / 2;
    auto drawFrame = [&] {
        item->FPosition = start;
        start += visible / 997;
        if (start > length - visible)
            start = 0;
        const bool presented = component->RenderItemFrame(0);
        TDXContextScope scope(*renderer.Device()->SharedCore());
        renderer.DeviceContext()->Finish();
        return presented;
    };
    // The first frame compiles llvmpipe's shaders (tens of ms, once per
    // context): drawn before the clock starts, so that a frame costs a frame.
    drawFrame();
    for (auto _ : state)
        if (!drawFrame())
            state.SkipWithError("frame not presented");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
    std::vector<std::pair<const char*, TDataSet>> sets = { { "Mono", TDataSet::Mono },
                                                           { "Stereo", TDataSet::Stereo },
                                                           { "Gradient", TDataSet::Gradient },
                                                           { "Sonogram60Minutes", TDataSet::Sonogram60Minutes } };
    const std::string fileOption = "--sonogram-file=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).starts_with(fileOption)) {
            sonogramFile = std::string(argv[i]).substr(fileOption.size());
            sets.emplace_back("SonogramFile", TDataSet::SonogramFile);
        }
    for (const auto& [setName, set] : sets)
        for (const auto& [modeName, mode] : { std::pair { "Decimated", TSondrelDetailMode::sddmDecimated },
                                              std::pair { "Peaks", TSondrelDetailMode::sddmPeaks } })
            for (const double zoom : { 1.0, 10.0, 1000.0 }) {
                const std::string name = std::string("BM_Detail/") + setName + "/" + modeName + "/zoom:" + std::to_string(int(zoom));
                benchmark::RegisterBenchmark(name.c_str(), [set, mode, zoom](benchmark::State& state) {
                    DrawZoomedFrames(state, set, mode, zoom);
                })->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
            }
    // The floor of every frame: clearing, the axes and resolving the samples, without any graph.
    benchmark::RegisterBenchmark("BM_Detail/Empty", [](benchmark::State& state) {
        DrawZoomedFrames(state, TDataSet::Empty, TSondrelDetailMode::sddmPeaks, 1);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

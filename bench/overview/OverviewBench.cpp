// The overview strip's cost a frame. A frame of the view moving a little (as while
// scrolling or following playback) is drawn offscreen at 1109 x 556 with 4 samples,
// in the peaks mode at zoom 10: the Detailed demo's mono data set (three graphs of
// 500,000 samples) and the sonogram of 60 minutes of 44.1 kHz audio (512 frames a
// column, 256 rows). With the strip shown, each frame also repaints the strip (its
// box moved), as Qt does for the component's window and a host's copy; the strip's
// picture of the whole recording is made once, before the clock starts.
// BM_OverviewPaint is the strip's repaint alone; BM_OverviewPicture the one-time picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>

#include "component/OverviewStrip.h"
#include "component/Sondrel3D.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr int kWidth = 1109;
constexpr int kHeight = 556;
constexpr std::uint32_t kSamples = 500000;
constexpr std::uint32_t kSonogramColumns = 44'100u * 3'600u / 512u;
constexpr std::uint32_t kSonogramRows = 256;

enum class TDataSet { Mono, Sonogram60Minutes };

std::unique_ptr<TSondrel3D> Build(TDataSet set, bool overview)
{
    auto component = std::make_unique<TSondrel3D>();
    component->Animate = false;
    component->DetailMode = TSondrelDetailMode::sddmPeaks;
    component->resize(kWidth + 60, kHeight + 80);
    TSondrelItem* item = component->Items()->Add();
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    if (set == TDataSet::Mono) {
        item->DisplayType = TSondrelType::sdtMono;
        item->SetLength(kSamples);
        for (const TColor colour : { 0x0000FFu, 0x00FF00u, 0x00FFFFu }) {
            TSondrelGraphItem* graph = item->GraphItems->Add();
            graph->Color = colour;
            graph->SetSamplesLength(kSamples);
            auto* samples = static_cast<float*>(graph->Samples);
            for (std::uint32_t i = 0; i < kSamples; ++i)
                samples[i] = static_cast<float>(std::sin(i * 0.00001 + graph->Index));
        }
    } else {
        item->DisplayType = TSondrelType::sdtSonogramMono;
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartAutomaticMaximum;
        item->SetLength(kSonogramColumns);
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->D3DVertexType = 4;
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->SonogramRowCount = kSonogramRows;
        graph->SetSamplesLength(kSonogramColumns);
        auto* cells = static_cast<std::uint32_t*>(graph->Samples);
        for (std::uint64_t column = 0; column < kSonogramColumns; ++column)
            for (std::uint32_t row = 0; row < kSonogramRows; ++row) {
                const auto level = static_cast<std::uint32_t>((column * 7 + row * 13) % 256);
                cells[column * kSonogramRows + row] = 0xFF000000u | (level << 16) | ((255 - level) << 8) | (level / 2);
            }
    }
    auto renderer = std::make_shared<TDXRenderer>(0, kWidth, kHeight, 4);
    SetFrameRasterizerState(*renderer);
    component->AttachRenderer(renderer);
    component->InitD3D(0);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        component->CreateVertexesFromSamples(0, g);
    if (overview) {
        component->AutoReInit = false; // the bench's own renderer stays
        component->SetShowOverview(true);
        component->OverviewStrip()->resize(kWidth, component->OverviewHeight());
    }
    return component;
}

void DrawFrames(benchmark::State& state, TDataSet set, bool overview)
{
    const std::unique_ptr<TSondrel3D> component = Build(set, overview);
    TDXRenderer& renderer = *component->RendererObject();
    TSondrelItem* item = component->Items()->Items(0);
    item->Zoom = 10;
    const double length = item->Length();
    const double visible = length / 10;
    double start = (length - visible) / 2;
    TOverviewStrip* strip = component->OverviewStrip();
    QImage stripImage(kWidth, component->OverviewHeight(), QImage::Format_RGB32);
    auto drawFrame = [&] {
        item->FPosition = start;
        start += visible / 997;
        if (start > length - visible)
            start = 0;
        const bool presented = component->RenderItemFrame(0);
        {
            TDXContextScope scope(*renderer.Device()->SharedCore());
            renderer.DeviceContext()->Finish();
        }
        if (strip)
            strip->render(&stripImage);
        return presented;
    };
    // The first frame compiles llvmpipe's shaders and makes the strip's picture.
    drawFrame();
    for (auto _ : state)
        if (!drawFrame())
            state.SkipWithError("frame not presented");
    if (strip && strip->PicturesBuilt() != 1)
        state.SkipWithError("the strip made its picture again");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    component->D3DFree(true);
}

void MakePicture(benchmark::State& state, TDataSet set)
{
    const std::unique_ptr<TSondrel3D> component = Build(set, true);
    TOverviewStrip* strip = component->OverviewStrip();
    TSondrelItem* item = component->Items()->Items(0);
    for (auto _ : state) {
        item->BackColor = item->BackColor.Load() ^ 1; // a new key: the picture is made again
        benchmark::DoNotOptimize(strip->Picture().constBits());
    }
    component->D3DFree(true);
}

//! The strip's repaint alone (its box moving), the part of a frame the strip adds.
void PaintStrip(benchmark::State& state, TDataSet set)
{
    const std::unique_ptr<TSondrel3D> component = Build(set, true);
    TOverviewStrip* strip = component->OverviewStrip();
    TSondrelItem* item = component->Items()->Items(0);
    item->Zoom = 10;
    QImage image(kWidth, component->OverviewHeight(), QImage::Format_RGB32);
    strip->render(&image);
    double start = 0;
    for (auto _ : state) {
        item->FPosition = start;
        start = start > item->Length() * 0.8 ? 0 : start + item->Length() / 997;
        strip->render(&image);
    }
    if (strip->PicturesBuilt() != 1)
        state.SkipWithError("the strip made its picture again");
    component->D3DFree(true);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const auto& [name, set] : { std::pair { "Mono", TDataSet::Mono },
                                     std::pair { "Sonogram60Minutes", TDataSet::Sonogram60Minutes } }) {
        for (const bool overview : { false, true }) {
            const std::string label = std::string("BM_OverviewFrame/") + name + (overview ? "/with" : "/without");
            benchmark::RegisterBenchmark(label.c_str(), [set, overview](benchmark::State& state) {
                DrawFrames(state, set, overview);
            })->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        }
        benchmark::RegisterBenchmark((std::string("BM_OverviewPaint/") + name).c_str(), [set](benchmark::State& state) {
            PaintStrip(state, set);
        })->Unit(benchmark::kMicrosecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_OverviewPicture/") + name).c_str(), [set](benchmark::State& state) {
            MakePicture(state, set);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

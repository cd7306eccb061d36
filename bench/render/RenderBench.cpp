// Costs of the sample geometry builders and of one offscreen frame.
//   build-*/bin/RenderBench --benchmark_min_time=2
#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "component/Sondrel3D.h"
#include "render/SD3DMatrix.h"
#include "render/SD3DRenderer.h"
#include "render/SampleVertices.h"

namespace {

// Ten million floats make about 40 MB of samples, built anew for every builder benchmark that uses
// them.
constexpr std::uint32_t WaveformSamples = 10'000'000;
// 300,000 columns of 256 rows make 76,800,000 cells of 32 bits, about 307 MB.
constexpr std::uint32_t SonogramColumns = 300'000;
constexpr std::uint32_t SonogramRows = 256;

//! A component with one item whose graph item holds the bench's samples.
struct BuilderSetup {
    TSondrel3D Component;
    TSondrelGraphItem* Graph;

    explicit BuilderSetup(bool sonogram)
    {
        // The builders' timings include the upload to the device, so a renderer is attached before
        // any graph is filled.
        Component.AttachRenderer(std::make_shared<TDXRenderer>(0, 64, 64, 1));
        Graph = Component.Items()->Add()->GraphItems->Add();
        if (sonogram) {
            Graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
            Graph->SonogramRowCount = SonogramRows;
            Graph->SetSamplesLength(SonogramColumns);
            auto* cells = static_cast<std::uint32_t*>(Graph->Samples);
            // The index is 64-bit, so the multiply cannot wrap; the shifted value is cut to 32
            // bits and its top byte is then forced to 0xFF.
            for (std::uint64_t i = 0; i < std::uint64_t(SonogramColumns) * SonogramRows; ++i)
                cells[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
            Component.MaximumVertexCount = 2'000'000;
        } else {
            Graph->SetSamplesLength(WaveformSamples);
            auto* values = static_cast<float*>(Graph->Samples);
            for (std::uint32_t i = 0; i < WaveformSamples; ++i)
                values[i] = static_cast<float>(std::sin(i * 0.001) * 0.8);
            Component.MaximumVertexCount = 500'000;
        }
    }
};

void BM_LinesBuilder(benchmark::State& state)
{
    BuilderSetup setup(false);
    // Each iteration rebuilds item 0, graph 0 from the same samples, so every run does the same
    // work.
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Component.InitSamplesGeometryLines(0, 0));
    // The count is whatever the last build left on the graph.
    state.counters["vertices"] = setup.Graph->VertexCountSamples.Load();
}
BENCHMARK(BM_LinesBuilder)->Unit(benchmark::kMillisecond);

void BM_BarsBuilder(benchmark::State& state)
{
    BuilderSetup setup(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Component.InitSamplesGeometryTriangles(0, 0));
    state.counters["vertices"] = setup.Graph->VertexCountSamples.Load();
}
BENCHMARK(BM_BarsBuilder)->Unit(benchmark::kMillisecond);

void BM_SonogramBuilder(benchmark::State& state)
{
    BuilderSetup setup(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Component.InitSamplesGeometrySonogramTriangles(0, 0));
    state.counters["vertices"] = setup.Graph->VertexCountSamples.Load();
}
BENCHMARK(BM_SonogramBuilder)->Unit(benchmark::kMillisecond);

//! Generation alone (no device), to tell it from the upload.
void BM_LinesGenerationOnly(benchmark::State& state)
{
    BuilderSetup setup(false);
    // Only the samples and their count are set; every other input keeps its default.
    TSampleGeometryInput input;
    input.Samples = setup.Graph->Samples;
    input.SampleCount = setup.Graph->SampleCount;
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildSampleGeometry(TSampleGeometryKind::Lines, input).Vertices.data());
}
BENCHMARK(BM_LinesGenerationOnly)->Unit(benchmark::kMillisecond);

//! One frame at 1109 x 556: clear, one draw of Vertices, present, wait for the GPU.
void RunFrame(benchmark::State& state, std::uint32_t samples, TSampleGeometryKind kind, std::uint32_t topology)
{
    const int width = 1109, height = 556;
    // state.range(0) is the AALevel argument, so the back buffer has 1 or 4 samples.
    TDXRenderer renderer(0, width, height, static_cast<std::uint32_t>(state.range(0)));
    TDXRasterizerDesc rasterizer;
    // With culling off, triangles are drawn whichever way they wind.
    rasterizer.CullMode = TDXCullMode::None;
    TRasterizerStateRef rasterizerState;
    renderer.Device()->CreateRasterizerState(rasterizer, rasterizerState);
    renderer.DeviceContext()->RSSetState(rasterizerState);

    std::vector<float> values(samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        values[i] = static_cast<float>(std::sin(i * 0.0005) * 0.8 + 0.05 * std::sin(i * 0.37));
    TSampleGeometryInput input;
    input.Samples = values.data();
    input.SampleCount = samples;
    input.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    input.CustomRangeMaximum = 1;
    input.CustomRangeMinimum = -1;
    // The geometry is built and uploaded once, before the loop, so the timed part is only the
    // clear, the draw, the present and the wait.
    const TSampleGeometry geometry = BuildSampleGeometry(kind, input);
    TVertexBufferRef buffer;
    renderer.Device()->CreateVertexBuffer(geometry.Vertices.data(), geometry.Vertices.size(), buffer);

    // x spans the width, y = 0..2 spans the height (clip space directly).
    const float xUnits = kind == TSampleGeometryKind::Lines ? samples / 2.0f : static_cast<float>(samples);
    // Lines span samples / 2 units in x and bars span samples units. For 500,000 lines that is
    // 250,000 units, so the scale is 2 / 250,000 = 0.000008.
    TMatrix4x4 model = MatrixScaling(2.0f / xUnits, 1, 1);
    // Row 3 holds the translation: with it, x from 0 to xUnits and y from 0 to 2 both land on
    // -1..1.
    model.m[3][0] = -1;
    model.m[3][1] = -1;
    auto& context = *renderer.DeviceContext();
    const auto vertexCount = static_cast<std::uint32_t>(geometry.Vertices.size());
    for (auto _ : state) {
        // The scope is held for the whole frame, so every call below runs under the shared core.
        TDXContextScope scope(*renderer.Device()->SharedCore());
        renderer.Clear({ 0, 0, 0, 1 });
        renderer.Shader()->SetMatrices(context, model, TMatrix4x4::Identity(), TMatrix4x4::Identity());
        context.IASetVertexBuffer(buffer);
        context.IASetPrimitiveTopology(topology);
        context.Draw(vertexCount, 0);
        renderer.Present();
        // Finish waits until the GPU is done, so each iteration times the frame's full work and
        // not just its queuing.
        context.Finish();
    }
    state.counters["vertices"] = vertexCount;
}

void BM_FrameClearPresentOnly(benchmark::State& state)
{
    // Two samples give an almost empty draw: the floor set by clearing and presenting.
    RunFrame(state, 2, TSampleGeometryKind::Lines, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
}
// The arguments 1 and 4 become the renderer's sample count.
BENCHMARK(BM_FrameClearPresentOnly)->Arg(1)->Arg(4)->ArgName("AALevel")->Unit(benchmark::kMillisecond);

void BM_FrameLineStrip500k(benchmark::State& state)
{
    RunFrame(state, 500'000, TSampleGeometryKind::Lines, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
}
BENCHMARK(BM_FrameLineStrip500k)->Arg(1)->Arg(4)->ArgName("AALevel")->Unit(benchmark::kMillisecond);

void BM_FrameTriangles3M(benchmark::State& state)
{
    RunFrame(state, 500'000, TSampleGeometryKind::Bars, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}
BENCHMARK(BM_FrameTriangles3M)->Arg(1)->Arg(4)->ArgName("AALevel")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Unless the user has chosen a platform, the offscreen one is used, so the bench runs with no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any benchmark makes a component.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The reading loops alone (no window, no geometry): sonogram cells and waveform samples of a channel
// against the back end's own passes over the same data, and the cost of one cell colour.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>

#include "component/AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "LoadingArithmetic.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "component/Sondrel3D.h"

namespace {

using namespace sondrel::library;

std::string minutesFile;

bool WriteMinutes(const std::string& path, int minutes)
{
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> block(44100 * 2);
    for (int second = 0; second < minutes * 60; ++second) {
        for (int frame = 0; frame < 44100; ++frame) {
            const float value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (220 + second % 600) * (second + frame / 44100.0)));
            block[frame * 2] = value;
            block[frame * 2 + 1] = 0.5f * value; // channels that do not cancel in the spectrum's mix
        }
        sf_writef_float(file, block.data(), 44100);
    }
    return sf_close(file) == 0;
}

DWORD Open() { return BASS_StreamCreateFile(FALSE, minutesFile.c_str(), 0, 0, 0x00220100u); }

void SpectrumPass(benchmark::State& state)
{
    for (auto _ : state) {
        const DWORD channel = Open();
        float magnitudes[256];
        while (BASS_ChannelIsActive(channel) != 0 && BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512) != ~DWORD {0})
            benchmark::DoNotOptimize(magnitudes[1]);
        BASS_StreamFree(channel);
    }
}

void SonogramReading(benchmark::State& state)
{
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    TSondrel3D component;
    TSondrelGraphItem* graph = component.Items()->Add()->GraphItems->Add();
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramRowCount = SonogramRows;
    const bool freshCells = state.range(0) != 0;
    for (auto _ : state) {
        if (freshCells) { // as a load finds them: new memory, not yet faulted in
            state.PauseTiming();
            graph->SetSamplesLength(0);
            state.ResumeTiming();
        }
        const DWORD channel = Open();
        benchmark::DoNotOptimize(ReadSonogramCells(component, audio, channel, {}, {}).CellsWritten);
        BASS_StreamFree(channel);
    }
}

// A change of sonogram view after the reading: the cells re-coloured from the kept level codes (log
// axis, viridis, dB), with no audio read; set against SonogramReading, which reads and colours them.
void SonogramViewChange(benchmark::State& state)
{
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    TSondrel3D component;
    TSondrelGraphItem* graph = component.Items()->Add()->GraphItems->Add();
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->D3DVertexType = 4;
    graph->SonogramRowCount = SonogramRows;
    const DWORD channel = Open();
    ReadSonogramCells(component, audio, channel, {}, {});
    BASS_StreamFree(channel);
    TSonogramViewSettings views[2];
    views[0].Scale = TSonogramFrequencyScale::Logarithmic;
    views[0].ColourMap = TSonogramColourMap::Viridis;
    views[0].Level = TSonogramLevel::Decibels;
    views[1] = views[0];
    views[1].ColourMap = TSonogramColourMap::Magma;
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplySonogramView(component, 0, 0, views[turn++ % 2]).size());
    state.counters["cellMB"] = static_cast<double>(graph->SampleCount) * 4 / 1e6;
    state.counters["codeMB"] = static_cast<double>(graph->SonogramSpectra->Codes.size()) * 2 / 1e6;
}

void FloatPass(benchmark::State& state)
{
    std::vector<float> block(2u << 20);
    for (auto _ : state) {
        const DWORD channel = Open();
        while (BASS_ChannelIsActive(channel) != 0 &&
               BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT) != ~DWORD {0})
            benchmark::DoNotOptimize(block[1]);
        BASS_StreamFree(channel);
    }
}

void WaveformReading(benchmark::State& state)
{
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    TSondrel3D component;
    component.MaximumVertexCount = 250000;
    TSondrelItem* item = component.Items()->Add();
    item->GraphItems->Add();
    item->GraphItems->Add();
    for (auto _ : state) {
        const DWORD channel = Open();
        benchmark::DoNotOptimize(ReadWaveformSamples(component, audio, channel, {}, {}).Taken);
        BASS_StreamFree(channel);
    }
}

//! A batch of magnitudes spread over the range spectra hold, on a log scale and in no order (as the
//! colours see them: looked up all over the table).
std::vector<float> SpreadMagnitudes()
{
    std::vector<float> magnitudes(std::size_t {SonogramRows} * 256);
    std::uint32_t random = 12345;
    for (float& magnitude : magnitudes) {
        random = random * 1664525u + 1013904223u;
        magnitude = static_cast<float>(std::pow(10.0, -8.0 + 8.0 * (random >> 8) / 16777216.0));
    }
    return magnitudes;
}

//! The colours of a batch through the cell writer (looked up).
void CellColour(benchmark::State& state)
{
    const std::vector<float> magnitudes = SpreadMagnitudes();
    std::vector<std::uint32_t> cells(magnitudes.size());
    for (auto _ : state) {
        TSonogramCellWriter writer(cells.data(), cells.size());
        writer.Write(magnitudes.data(), magnitudes.size());
        benchmark::DoNotOptimize(cells[7]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(magnitudes.size()));
}

//! The same colours by the formula.
void CellColourByFormula(benchmark::State& state)
{
    const std::vector<float> magnitudes = SpreadMagnitudes();
    std::vector<std::uint32_t> cells(magnitudes.size());
    for (auto _ : state) {
        SonogramCellColors(magnitudes.data(), cells.data(), magnitudes.size());
        benchmark::DoNotOptimize(cells[7]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(magnitudes.size()));
}

// Processor times count every thread (the colours are worked out on a second one).
BENCHMARK(SpectrumPass)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(SonogramReading)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->ArgName("freshCells")->Arg(0)->Arg(1);
BENCHMARK(SonogramViewChange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FloatPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WaveformReading)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CellColour);
BENCHMARK(CellColourByFormula);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("sondrel-loading-bench-" + std::to_string(getpid()) + ".wav");
    minutesFile = path.string();
    if (!WriteMinutes(minutesFile, 5))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(path);
    return 0;
}

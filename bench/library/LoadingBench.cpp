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

#include "AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "LoadingArithmetic.h"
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
            block[frame * 2 + 1] = -value;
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
    for (auto _ : state) {
        const DWORD channel = Open();
        benchmark::DoNotOptimize(ReadSonogramCells(component, audio, channel, {}, {}).CellsWritten);
        BASS_StreamFree(channel);
    }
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

void CellColour(benchmark::State& state)
{
    std::vector<float> magnitudes(4096);
    for (std::size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = static_cast<float>(i) / magnitudes.size();
    std::vector<std::uint32_t> cells(magnitudes.size());
    for (auto _ : state) {
        TSonogramCellWriter writer(cells.data(), cells.size());
        writer.Write(magnitudes.data(), magnitudes.size());
        benchmark::DoNotOptimize(cells[7]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(magnitudes.size()));
}

BENCHMARK(SpectrumPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SonogramReading)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FloatPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WaveformReading)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CellColour);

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

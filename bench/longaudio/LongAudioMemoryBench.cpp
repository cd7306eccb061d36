// Peak memory of a long stereo recording loaded through the waveform loader in the peaks mode, then
// zoomed in to single frames in its middle until the exact frames are drawn.
//
//   LongAudioMemoryBench [FILE [HOURS]] [--no-cache]
//
// The load keeps the summary in the summary cache ($XDG_CACHE_HOME/sondrel3d) unless --no-cache: a
// second run on the unchanged file then takes it from there (the reopening's time and memory).
//
// Writes FILE (default /tmp/sondrel-long.wav) first unless it exists: a 16-bit stereo 44.1 kHz WAV
// (RF64, for sizes beyond 4 GB) of HOURS hours (default 10), sparse on disk: silence, with one second of noise at the start of
// every minute, so that the file costs its bursts only. Prints the load time, the peak resident set
// after loading and after the zoomed frames, and what the display holds.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "component/AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "WaveformWindowReader.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"
#include "render/SD3DRenderer.h"

namespace {

using namespace sondrel::library;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;

long PeakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double ProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename T> void Put(std::ofstream& out, T value) { out.write(reinterpret_cast<const char*>(&value), sizeof value); }

bool WriteSparseWave(const std::string& path, double hours)
{
    const std::uint64_t frames = static_cast<std::uint64_t>(hours * 3600 * kRate);
    const std::uint64_t dataBytes = frames * kChannels * 2;
    // RF64: a WAV whose sizes (beyond 4 GB) are in a ds64 chunk.
    constexpr std::uint64_t headerBytes = 12 + 8 + 28 + 8 + 16 + 8;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("RF64", 4);
    Put<std::uint32_t>(out, 0xFFFFFFFFu);
    out.write("WAVEds64", 8);
    Put<std::uint32_t>(out, 28);
    Put<std::uint64_t>(out, headerBytes + dataBytes - 8);
    Put<std::uint64_t>(out, dataBytes);
    Put<std::uint64_t>(out, frames);
    Put<std::uint32_t>(out, 0);
    out.write("fmt ", 4);
    Put<std::uint32_t>(out, 16);
    Put<std::uint16_t>(out, 1);
    Put<std::uint16_t>(out, kChannels);
    Put<std::uint32_t>(out, kRate);
    Put<std::uint32_t>(out, kRate * kChannels * 2);
    Put<std::uint16_t>(out, kChannels * 2);
    Put<std::uint16_t>(out, 16);
    out.write("data", 4);
    Put<std::uint32_t>(out, 0xFFFFFFFFu);
    const std::uint64_t start = out.tellp();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> value(-12000, 12000);
    std::vector<std::int16_t> burst(kRate * kChannels);
    for (std::uint64_t minute = 0; minute * 60 * kRate < frames; ++minute) {
        for (auto& v : burst)
            v = static_cast<std::int16_t>(value(random));
        out.seekp(static_cast<std::streamoff>(start + minute * 60 * kRate * kChannels * 2));
        const std::uint64_t left = (frames - minute * 60 * kRate) * kChannels;
        out.write(reinterpret_cast<const char*>(burst.data()), static_cast<std::streamsize>(std::min<std::uint64_t>(burst.size(), left) * 2));
    }
    out.close();
    std::filesystem::resize_file(path, start + dataBytes);
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    bool cache = true;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-cache") == 0)
            cache = false;
        else
            arguments.emplace_back(argv[i]);
    }
    const std::string path = arguments.size() > 0 ? arguments[0] : "/tmp/sondrel-long.wav";
    const double hours = arguments.size() > 1 ? std::atof(arguments[1].c_str()) : 10.0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    if (!std::filesystem::exists(path) && !WriteSparseWave(path, hours))
        return 1;
    std::printf("file %s: %.2f GB\n", path.c_str(), std::filesystem::file_size(path) / 1e9);
    std::printf("peak resident before loading: %.1f MB\n", PeakResidentKiB() / 1024.0);

    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Animate = false;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    component.SummaryCache = cache;
    component.MaximumVertexCount = 500000 / kChannels; // the display library's default budget
    component.resize(1109, 556);
    component.show();
    TSondrelItem* item = component.Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = kChannels;
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    for (int c = 0; c < kChannels; ++c)
        item->GraphItems->Add()->Group = c;

    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (channel == 0) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", path.c_str(), BASS_ErrorGetCode());
        return 1;
    }
    const double processorBefore = ProcessorSeconds();
    const auto started = std::chrono::steady_clock::now();
    const TWaveformReading reading = ReadWaveformSamples(component, audio, channel, {}, {}, { path });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto reader = std::make_unique<TWaveformWindowReader>(audio, channel, 0, reading);
    item->SetLength(static_cast<double>(audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
    const std::uint64_t frames = reading.Sources.empty() ? 0 : reading.Sources[0]->Summary().SampleCount();
    std::printf("%s\n", reading.FromCache ? "summary from the cache (the file unread)" : "every frame read");
    std::printf("processor time of the load (all threads): %.3f s\n", ProcessorSeconds() - processorBefore);
    std::printf("loaded in %.3f s: %llu frames per channel (%.2f h), step %llu, %llu samples held per channel\n", seconds,
                static_cast<unsigned long long>(frames), frames / double(kRate) / 3600,
                static_cast<unsigned long long>(reading.Step), static_cast<unsigned long long>(reading.Taken));
    if (!reading.Sources.empty())
        std::printf("summary per channel: %.1f MB in blocks of %llu frames\n", reading.Sources[0]->MemoryBytes() / 1e6,
                    static_cast<unsigned long long>(reading.Sources[0]->Summary().BlockLength()));
    std::printf("peak resident after loading: %.1f MB\n", PeakResidentKiB() / 1024.0);

    if (!component.InitD3D(0)) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    component.CreateVertexesFromSamples(0, 0);
    component.CreateVertexesFromSamples(0, 1);
    component.Render();
    std::printf("peak resident after the first frame (device, driver, summary drawn): %.1f MB\n", PeakResidentKiB() / 1024.0);
    // About a thousand frames across the view, in the middle of the recording (the window's start in
    // data units, as the frame reads it at every zoom).
    item->Zoom = static_cast<double>(frames) / 1000;
    item->FPosition = (item->Length() - item->Length() / item->Zoom) / 2;
    bool held = false;
    for (int attempt = 0; attempt < 2000 && !held; ++attempt) {
        component.Render();
        const auto window = reading.Sources.empty() ? nullptr : reading.Sources[0]->Window();
        held = window != nullptr;
        if (held)
            std::printf("exact frames handed over: %zu from frame %llu\n", window->Values.size(),
                        static_cast<unsigned long long>(window->First));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    component.Render();
    std::printf("zoomed in: exact frames %s\n", held ? "drawn" : "never arrived");
    std::printf("peak resident after zooming in: %.1f MB\n", PeakResidentKiB() / 1024.0);
    reader.reset();
    BASS_StreamFree(channel);
    component.D3DFree(true);
    return held ? 0 : 2;
}

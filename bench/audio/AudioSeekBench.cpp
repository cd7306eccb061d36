// Opening and seeking in long compressed files: 1, 10 and 30 minutes of stereo MP3 (about
// 128 kbit/s), Ogg Vorbis, Opus and FLAC in one run. A seek is BASS_ChannelSetPosition to 90 % or
// 50 % of the length, in turn, followed by a read of 1024 frames (some decoders defer work to
// the first read). The files are written once into SONDREL_AUDIO_BENCH_DIR (default
// /tmp/sondrel-audio-bench) and kept for later runs.
#include "Sondrel3DAudio.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int channels = 2;
constexpr DWORD decodingStream = 0x00220100u; // decode + prescan + float, as the loaders open files

struct Format {
    const char* extension;
    int format;
    int sampleRate;
};

const Format formats[] = {
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
};

std::string benchDirectory()
{
    const char* chosen = std::getenv("SONDREL_AUDIO_BENCH_DIR");
    return chosen != nullptr ? chosen : "/tmp/sondrel-audio-bench";
}

//! The file of a format and length, written first if it is not there yet.
std::string benchFile(const Format& format, int minutes)
{
    const std::string directory = benchDirectory();
    std::filesystem::create_directories(directory);
    const std::string path = directory + "/" + std::to_string(minutes) + "min." + format.extension;
    if (std::filesystem::exists(path))
        return path;
    const std::string partial = path + ".partial";
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = format.sampleRate;
    info.format = format.format;
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return {};
    if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Constant bit rate; libsndfile maps compression levels 0..1 onto 320..32 kbit/s.
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = (320.0 - 128.0) / (320.0 - 32.0);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // A sweep that never repeats, one second at a time.
    std::vector<float> block(static_cast<std::size_t>(format.sampleRate) * channels);
    for (int second = 0; second < minutes * 60; ++second) {
        for (int frame = 0; frame < format.sampleRate; ++frame) {
            const double time = second + static_cast<double>(frame) / format.sampleRate;
            const double value = 0.4 * std::sin(2 * std::numbers::pi * (200 + second % 300) * time);
            block[static_cast<std::size_t>(frame) * channels] = static_cast<float>(value);
            block[static_cast<std::size_t>(frame) * channels + 1] = static_cast<float>(-value);
        }
        for (int at = 0; at < format.sampleRate; at += 8192) // libvorbis takes stack in proportion to one write
            sf_writef_float(file, block.data() + static_cast<std::size_t>(at) * channels,
                            std::min(8192, format.sampleRate - at));
    }
    if (sf_close(file) != 0)
        return {};
    std::filesystem::rename(partial, path);
    return path;
}

void Open(benchmark::State& state, const Format& format, int minutes)
{
    const std::string path = benchFile(format, minutes);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    QWORD length = 0;
    for (auto _ : state) {
        DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        if (channel == 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
        BASS_StreamFree(channel);
    }
    state.counters["minutes"] = static_cast<double>(length) / (channels * 4) / format.sampleRate / 60;
    state.counters["kbit/s"] = static_cast<double>(std::filesystem::file_size(path)) * 8 / 1000 /
                               (static_cast<double>(length) / (channels * 4) / format.sampleRate);
}

void Seek(benchmark::State& state, const Format& format, int minutes)
{
    const std::string path = benchFile(format, minutes);
    DWORD channel = path.empty() ? 0 : BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    if (channel == 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const QWORD frames = BASS_ChannelGetLength(channel, BASS_POS_BYTE) / (channels * 4);
    const QWORD targets[] = {frames * 9 / 10, frames / 2};
    std::vector<float> block(1024 * channels);
    std::size_t turn = 0;
    for (auto _ : state) {
        const QWORD target = targets[turn++ % 2] * channels * 4;
        if (!BASS_ChannelSetPosition(channel, target, BASS_POS_BYTE) ||
            BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT) == ~DWORD {0}) {
            state.SkipWithError("seek failed");
            break;
        }
        benchmark::DoNotOptimize(block.data());
    }
    BASS_StreamFree(channel);
}

void registerAll()
{
    for (const Format& format : formats)
        for (int minutes : {1, 10, 30}) {
            const std::string name = std::string(format.extension) + "/" + std::to_string(minutes) + "min";
            benchmark::RegisterBenchmark(("Open/" + name).c_str(), Open, format, minutes)
                ->Unit(benchmark::kMillisecond)->Iterations(5);
            benchmark::RegisterBenchmark(("Seek/" + name).c_str(), Seek, format, minutes)
                ->Unit(benchmark::kMillisecond)->Iterations(20);
        }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A peaks-mode waveform load of a long file against a plain read of the same file, in one run, rounds
// interleaved so that both meet the same machine load: the loader without the summary cache (every
// frame read and summarised), the loader's reopening of the unchanged file (summary from the cache),
// and the plain read (libsndfile for WAV, libmpg123 for MP3, floats into one block, nothing else).
// Prints the median wall and processor time of each and the ratios.
//
//   PeaksLoadBench [--mp3] [FILE [MINUTES [ROUNDS]]]
//
// Writes FILE first unless it exists: MINUTES (default 60) of 44.1 kHz stereo, a chirp on the left and
// stepped noise on the right, as 16-bit WAV, or as 128 kb/s MP3 with --mp3 (libsndfile's LAME encoder).
// The cache goes to $XDG_CACHE_HOME/sondrel3d as for any load (set XDG_CACHE_HOME to keep it apart).
#include <sndfile.h>
#include <mpg123.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>

#include "component/AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "PeakSummaryCache.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"

namespace {

using namespace sondrel::library;

bool WriteFile(const std::string& path, int minutes, bool mp3)
{
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    if (mp3) {
        int constant = SF_BITRATE_MODE_CONSTANT;
        double quality = 1.0 - (128.0 - 32.0) / (320.0 - 32.0); // 128 kb/s on libsndfile's scale
        sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof constant);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    }
    std::vector<short> second(44100 * 2);
    for (int i = 0; i < 44100; ++i) {
        second[2 * i] = static_cast<short>(12000 * std::sin(i * double(i) * 1e-5));
        second[2 * i + 1] = static_cast<short>(((i * 7919) % 20001) - 10000);
    }
    for (int s = 0; s < minutes * 60; ++s)
        sf_writef_short(file, second.data(), 44100);
    return sf_close(file) == 0;
}

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TTimes {
    std::vector<double> Wall, Cpu;
    double Median(std::vector<double> values) const
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
};

void Measure(TTimes& times, const std::function<void()>& work)
{
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    times.Wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    times.Cpu.push_back(CpuSeconds() - cpu);
}

std::uint64_t PlainSndfileRead(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    std::vector<float> block(65536 * static_cast<std::size_t>(info.channels));
    std::uint64_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 65536)) > 0;)
        frames += static_cast<std::uint64_t>(got);
    sf_close(file);
    return frames;
}

std::uint64_t PlainMpg123Decode(const std::string& path)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return 0;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    std::uint64_t bytes = 0;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        std::vector<unsigned char> block(1 << 19);
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(handle, block.data(), block.size(), &done);
            bytes += done;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return bytes / 8;
}

} // namespace

int main(int argc, char** argv)
{
    bool mp3 = false;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mp3") == 0)
            mp3 = true;
        else
            arguments.emplace_back(argv[i]);
    }
    const std::string path = arguments.size() > 0 ? arguments[0] : (mp3 ? "/tmp/sondrel-peaks-bench.mp3" : "/tmp/sondrel-peaks-bench.wav");
    const int minutes = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 60;
    const int rounds = arguments.size() > 2 ? std::max(1, std::atoi(arguments[2].c_str())) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    mpg123_init();

    if (!std::filesystem::exists(path)) {
        std::printf("writing %s (%d minutes)...\n", path.c_str(), minutes);
        if (!WriteFile(path, minutes, mp3))
            return 1;
    }
    std::printf("file %s: %.1f MB; summary cache %s; load average %s", path.c_str(), std::filesystem::file_size(path) / 1e6,
                SummaryCacheFolder().c_str(), [] {
                    static char text[64] = "?\n";
                    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(text, sizeof text, f))
                            std::strcpy(text, "?\n");
                        std::fclose(f);
                    }
                    return text;
                }());

    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    const auto load = [&](bool cache, bool& fromCache, std::uint64_t& frames) {
        TSondrel3D component;
        component.DetailMode = TSondrelDetailMode::sddmPeaks;
        component.SummaryCache = cache;
        component.MaximumVertexCount = 500000 / 2; // the display library's default budget
        TSondrelItem* item = component.Items()->Add();
        item->GraphItems->Add();
        item->GraphItems->Add();
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0x00220100u);
        const TWaveformReading reading = ReadWaveformSamples(component, audio, channel, {}, {}, { path });
        BASS_StreamFree(channel);
        fromCache = reading.FromCache;
        frames = reading.Sources.empty() ? 0 : reading.Sources[0]->Summary().SampleCount();
    };

    TTimes plain, loaded, reopened;
    std::uint64_t plainFrames = 0, loadedFrames = 0, reopenedFrames = 0;
    bool fromCache = false, allFromCache = true;
    // One load to fill the page cache and the summary cache.
    load(true, fromCache, loadedFrames);
    for (int round = 0; round < rounds; ++round) {
        Measure(plain, [&] { plainFrames = mp3 ? PlainMpg123Decode(path) : PlainSndfileRead(path); });
        Measure(loaded, [&] { load(false, fromCache, loadedFrames); });
        Measure(reopened, [&] { load(true, fromCache, reopenedFrames); });
        allFromCache = allFromCache && fromCache;
    }
    const auto row = [](const char* name, const TTimes& t, std::uint64_t frames) {
        std::printf("%-44s %8.3f s wall %8.3f s processor (median of %zu), %llu frames\n", name, t.Median(t.Wall),
                    t.Median(t.Cpu), t.Wall.size(), static_cast<unsigned long long>(frames));
    };
    row(mp3 ? "plain libmpg123 decode" : "plain libsndfile read", plain, plainFrames);
    row("peaks-mode load (no cache)", loaded, loadedFrames);
    row(allFromCache ? "peaks-mode reopen (summary cache)" : "peaks-mode reopen (NOT from the cache)", reopened, reopenedFrames);
    std::printf("load / plain read: %.2f wall, %.2f processor\n", loaded.Median(loaded.Wall) / plain.Median(plain.Wall),
                loaded.Median(loaded.Cpu) / plain.Median(plain.Cpu));
    std::printf("reopen / plain read: %.3f wall\n", reopened.Median(reopened.Wall) / plain.Median(plain.Wall));
    mpg123_exit();
    return allFromCache ? 0 : 2;
}

// Decoding cost of the back end against a plain libsndfile read, and of a full spectrum pass,
// on an hour of stereo 44.1 kHz WAV written to /tmp for the run.
#include "Sondrel3DAudio.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int channels = 2;
constexpr int sampleRate = 44100;
// 44,100 x 3,600 = 158,760,000 frames, about 635 MB of 16-bit stereo WAV on disk.
constexpr sf_count_t hourFrames = sf_count_t {sampleRate} * 3600;
// The waveform loader's block: channels x 2^22 bytes of floats.
constexpr std::size_t blockBytes = std::size_t {channels} << 22;
// 2 << 22 = 8,388,608 bytes, or 1,048,576 stereo float frames per read.
constexpr std::size_t blockFrames = blockBytes / sizeof(float) / channels;
constexpr DWORD decodingStream = 0x00220100u;

// Set in main before any benchmark runs; every benchmark opens this path.
std::string hourFile;

bool writeHour(const std::string& path)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> block(static_cast<std::size_t>(sampleRate) * channels);
    for (sf_count_t second = 0; second < 3600; ++second) {
        for (int frame = 0; frame < sampleRate; ++frame) {
            double time = static_cast<double>(second) + static_cast<double>(frame) / sampleRate;
            // The tone climbs 1 Hz each second from 220 Hz, wraps after 600 seconds, and the right
            // channel is the inverse of the left.
            float value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (220 + second % 600) * time));
            block[static_cast<std::size_t>(frame) * channels] = value;
            block[static_cast<std::size_t>(frame) * channels + 1] = -value;
        }
        sf_writef_float(file, block.data(), sampleRate);
    }
    return sf_close(file) == 0;
}

void PlainLibsndfileRead(benchmark::State& state)
{
    std::vector<float> block(blockBytes / sizeof(float));
    for (auto _ : state) {
        SF_INFO info {};
        SNDFILE* file = sf_open(hourFile.c_str(), SFM_READ, &info);
        sf_count_t total = 0;
        // Reads until sf_readf_float returns 0; a total below hourFrames marks the run as failed
        // instead of skipping the timing.
        while (sf_count_t got = sf_readf_float(file, block.data(), blockFrames))
            total += got;
        sf_close(file);
        if (total != hourFrames)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(block.data());
    }
    // Counted as 4-byte floats for both channels, the same 1,270,080,000 bytes per iteration as
    // the decode benchmark, so their throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * hourFrames * channels * 4);
}

void ChannelGetDataDecode(benchmark::State& state)
{
    std::vector<float> block(blockBytes / sizeof(float));
    for (auto _ : state) {
        DWORD channel = BASS_StreamCreateFile(FALSE, hourFile.c_str(), 0, 0, decodingStream);
        QWORD total = 0;
        // The channel stops being active at the end of the file, which ends the loop; a failed
        // read also ends it.
        while (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
            DWORD got = BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(blockBytes) | BASS_DATA_FLOAT);
            if (got == ~DWORD {0})
                break;
            total += got;
        }
        BASS_StreamFree(channel);
        if (total != static_cast<QWORD>(hourFrames) * channels * 4)
            state.SkipWithError("short decode");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * hourFrames * channels * 4);
}

void ChannelFft512Pass(benchmark::State& state)
{
    float magnitudes[256];
    for (auto _ : state) {
        DWORD channel = BASS_StreamCreateFile(FALSE, hourFile.c_str(), 0, 0, decodingStream);
        std::size_t columns = 0;
        while (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
            if (BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512) == ~DWORD {0})
                break;
            ++columns;
        }
        BASS_StreamFree(channel);
        // Each spectrum call advances 512 frames, with a partial final block, so a full pass is
        // ceil(158,760,000 / 512) = 310,079 calls.
        if (columns != static_cast<std::size_t>((hourFrames + 511) / 512))
            state.SkipWithError("short spectrum pass");
        benchmark::DoNotOptimize(magnitudes);
    }
    state.SetBytesProcessed(state.iterations() * hourFrames * channels * 4);
}

BENCHMARK(PlainLibsndfileRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ChannelGetDataDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ChannelFft512Pass)->Unit(benchmark::kMillisecond)->Iterations(3);

//! Prints the results and then the two ratios the back end is held to.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                // Only per-iteration runs are kept, so aggregate rows such as means do not
                // overwrite the figures.
                realTime_[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuTime_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // CPU time is the steadier figure on a shared machine; both are printed.
        for (auto [label, times] : {std::pair {"real", &realTime_}, std::pair {"cpu", &cpuTime_}}) {
            // operator[] yields 0 for a benchmark that did not run, for example one left out by a
            // filter; the checks below then skip that ratio.
            double plain = (*times)["PlainLibsndfileRead"];
            double decode = (*times)["ChannelGetDataDecode"];
            double spectrum = (*times)["ChannelFft512Pass"];
            if (plain > 0 && decode > 0)
                std::printf("%s time: decode / plain libsndfile read = %.3f (target <= 1.1)\n", label, decode / plain);
            if (decode > 0 && spectrum > 0)
                std::printf("%s time: FFT512 pass / decode = %.3f (target <= 3)\n", label, spectrum / decode);
        }
    }

private:
    std::map<std::string, double> realTime_;
    std::map<std::string, double> cpuTime_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The process id in the name keeps concurrent runs from writing the same file.
    hourFile = (std::filesystem::temp_directory_path() / ("sondrel-bench-hour-" + std::to_string(::getpid()) + ".wav")).string();
    // Nothing is benchmarked when the file cannot be written, and the process exits with 1.
    if (!writeHour(hourFile)) {
        std::fprintf(stderr, "cannot write %s\n", hourFile.c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs only after every benchmark has finished with the file.
    std::filesystem::remove(hourFile);
    return 0;
}

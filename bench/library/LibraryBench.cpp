// The display library as a host uses it (bound with dlopen, inside an Xlib window): loading an hour of
// stereo 44.1 kHz WAV as a waveform against a plain libsndfile read of the same file, as a sonogram
// against the back end's own spectrum pass, the peak memory of the waveform load, and a soak of
// load / zoom / select / close cycles followed by create / free cycles.
//
//   LibraryBench [--minutes N] [--rounds N] [--soak-cycles N] [--create-cycles N]      (needs an X display)
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <malloc.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "CHost.h"
#include "Sondrel3DAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

//! Processor seconds of every thread of the process so far.
double ProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

//! Wall-clock and processor seconds of a stretch of work (the processor's of all threads).
struct Timing {
    double Wall { 1e9 };
    double Processor { 1e9 };
};

//! Keeps, in best, the shortest times seen of each kind.
void KeepBest(Timing& best, Clock::time_point wallStart, double processorStart)
{
    best.Wall = std::min(best.Wall, Seconds(wallStart));
    best.Processor = std::min(best.Processor, ProcessorSeconds() - processorStart);
}

//! A field of /proc/self/status in kB (VmRSS, VmHWM).
long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

//! Resident size once the allocator has handed its free memory back, so that a
//! reading follows the memory in use rather than what the allocator keeps cached
//! (worker threads' arenas above all).
long LiveResidentKilobytes()
{
    malloc_trim(0);
    return StatusKilobytes("VmRSS");
}

//! Starts a new peak (VmHWM) at the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool WriteWave(const std::string& path, long seconds)
{
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> block(44100 * 2);
    for (long second = 0; second < seconds; ++second) {
        for (int frame = 0; frame < 44100; ++frame) {
            const double time = static_cast<double>(second) + frame / 44100.0;
            const float value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (220 + second % 600) * time));
            block[frame * 2] = value;
            block[frame * 2 + 1] = 0.5f * value; // channels that do not cancel in the spectrum's mix
        }
        sf_writef_float(file, block.data(), 44100);
    }
    return sf_close(file) == 0;
}

//! A plain read of the whole file as floats, in blocks of 2^20 frames.
bool PlainRead(const std::string& path, Timing& best)
{
    const auto start = Clock::now();
    const double processorStart = ProcessorSeconds();
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    std::vector<float> block((std::size_t {1} << 20) * info.channels);
    volatile float sink = 0;
    while (sf_count_t got = sf_readf_float(file, block.data(), 1 << 20))
        sink = sink + block[static_cast<std::size_t>(got - 1) * info.channels];
    sf_close(file);
    KeepBest(best, start, processorStart);
    return true;
}

//! The back end's spectrum pass over the whole file, as a sonogram load requests it.
bool SpectrumPass(const std::string& path, Timing& best)
{
    const auto start = Clock::now();
    const double processorStart = ProcessorSeconds();
    const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0x00220100u);
    if (channel == 0)
        return false;
    float magnitudes[256];
    volatile float sink = 0;
    while (BASS_ChannelIsActive(channel) != 0) {
        if (BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512) == ~DWORD {0})
            break;
        sink = sink + magnitudes[1];
    }
    BASS_StreamFree(channel);
    KeepBest(best, start, processorStart);
    return true;
}

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }
const TSondrel3DChar* Text(const std::u16string& text) { return reinterpret_cast<const TSondrel3DChar*>(text.c_str()); }

TSondrel3DCreateParameters Parameters()
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 500000;
    p.SampleColor = 0x00FF00;
    p.AllowSelection = p.AllowQuickPlay = p.AllowWheelZoom = -1;
    p.Animate = 0;
    p.ScrollBarHeight = 14;
    p.ShowSelection = -1;
    p.AxisXVisible = p.AxisYVisible = 1;
    p.GridVisible = 3;
    p.GridColor = 0x303030;
    p.ControlsFontSize = 8;
    p.Scale = 96;
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    long minutes = 60, soakCycles = 1000, createCycles = 200;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--soak-cycles") == 0)
            soakCycles = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--create-cycles") == 0)
            createCycles = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    CHostWindow host {};
    if (chost_open_window(&host, 1000, 500) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const int windowManager = chost_start_window_manager(&host);
    CHostLibrary library {};
    char error[512] = {};
    if (chost_bind(SONDREL3D_LIBRARY_PATH, &library, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }

    const std::filesystem::path directory = std::filesystem::temp_directory_path() / ("sondrel-library-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string longFile = (directory / "long.wav").string(), shortFile = (directory / "short.wav").string();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("writing %ld minutes of stereo 44.1 kHz 16-bit WAV...\n", minutes);
    if (!WriteWave(longFile, minutes * 60) || !WriteWave(shortFile, 2)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }

    TSondrel3DCreateParameters parameters = Parameters();
    TSondrel3DHandle display = library.Create(host.window, &parameters);
    if (display == nullptr) {
        std::fprintf(stderr, "create failed\n");
        return 1;
    }
    chost_pump(&library, &host, 300);
    const std::u16string longName = Utf16(longFile), shortName = Utf16(shortFile);

    // Waveform: the file is read once first so that both sides find it in the page cache. Each side
    // keeps its best of the rounds, which alternate so that both meet the same load of the machine.
    std::printf("reading the file once...\n");
    Timing unused;
    PlainRead(longFile, unused);
    Timing read, waveform;
    long idleKb = 0, peakKb = 0;
    for (int round = 0; round < rounds; ++round) {
        // Closed first: a loaded display draws on other threads, which would slow whichever side ran then.
        library.CloseFile(display);
        chost_pump(&library, &host, 100);
        PlainRead(longFile, read);
        idleKb = StatusKilobytes("VmRSS");
        ResetPeak();
        std::printf("waveform round %d: read %.2f s, loading...\n", round, read.Wall);
        const auto start = Clock::now();
        const double processorStart = ProcessorSeconds();
        if (library.LoadAudioFileWaveform(display, Text(longName)) != 0) {
            std::fprintf(stderr, "waveform load failed\n");
            return 1;
        }
        KeepBest(waveform, start, processorStart);
        peakKb = std::max(peakKb, StatusKilobytes("VmHWM") - idleKb);
        chost_pump(&library, &host, 100);
    }
    std::printf("waveform: load %.2f s, plain libsndfile read %.2f s, ratio %.2f (target <= 1.2); processor time %.2f s "
                "against %.2f s, ratio %.2f\n",
                waveform.Wall, read.Wall, waveform.Wall / read.Wall, waveform.Processor, read.Processor,
                waveform.Processor / read.Processor);
    std::printf("waveform: peak resident size %.1f MB above the idle %.1f MB (target <= 150 MB)\n", peakKb / 1024.0, idleKb / 1024.0);

    Timing pass, sonogram;
    for (int round = 0; round < rounds; ++round) {
        library.CloseFile(display);
        chost_pump(&library, &host, 100);
        SpectrumPass(longFile, pass);
        std::printf("sonogram round %d: back end pass %.2f s, loading...\n", round, pass.Wall);
        const auto start = Clock::now();
        const double processorStart = ProcessorSeconds();
        if (library.LoadAudioFileSonogram(display, Text(longName)) != 0) {
            std::fprintf(stderr, "sonogram load failed\n");
            return 1;
        }
        KeepBest(sonogram, start, processorStart);
        chost_pump(&library, &host, 100);
    }
    std::printf("sonogram: load %.2f s, back end FFT512 pass %.2f s, ratio %.2f (target <= 1.1); processor time %.2f s "
                "(both threads) against %.2f s, ratio %.2f\n",
                sonogram.Wall, pass.Wall, sonogram.Wall / pass.Wall, sonogram.Processor, pass.Processor,
                sonogram.Processor / pass.Processor);
    library.CloseFile(display);

    // Soak: load, zoom, select, close on a short file; then create and free.
    long afterTenth = 0, afterTenthCreate = 0;
    const auto soakStart = Clock::now();
    for (long cycle = 1; cycle <= soakCycles; ++cycle) {
        library.LoadAudioFileWaveform(display, Text(shortName));
        library.Zoom(display);
        library.SelectAll(display);
        chost_pump(&library, &host, 0);
        library.CloseFile(display);
        chost_pump(&library, &host, 0);
        if (cycle == 10)
            afterTenth = LiveResidentKilobytes();
    }
    const long afterSoak = LiveResidentKilobytes();
    library.Free(display);
    for (long cycle = 1; cycle <= createCycles; ++cycle) {
        TSondrel3DCreateParameters p = Parameters();
        TSondrel3DHandle created = library.Create(host.window, &p);
        chost_pump(&library, &host, 0);
        if (created == nullptr || library.Free(created) != 0) {
            std::fprintf(stderr, "create / free cycle %ld failed\n", cycle);
            return 1;
        }
        chost_pump(&library, &host, 0);
        if (cycle == 10)
            afterTenthCreate = LiveResidentKilobytes();
    }
    const long afterCreate = LiveResidentKilobytes();
    std::printf("soak: %ld load/zoom/select/close cycles and %ld create/free cycles in %.1f s\n", soakCycles, createCycles,
                Seconds(soakStart));
    // Each kind of cycle against its own tenth: the create cycles run without the soak's display.
    std::printf("soak: resident %.1f MB after the 10th load cycle, %.1f MB after the last: %+.1f MB (target within 5 MB)\n",
                afterTenth / 1024.0, afterSoak / 1024.0, (afterSoak - afterTenth) / 1024.0);
    std::printf("soak: resident %.1f MB after the 10th create cycle, %.1f MB after the last: %+.1f MB (target within 5 MB)\n",
                afterTenthCreate / 1024.0, afterCreate / 1024.0, (afterCreate - afterTenthCreate) / 1024.0);

    std::filesystem::remove_all(directory);
    chost_stop_window_manager(windowManager);
    chost_close(&host);
    return 0;
}

// What a live item costs: the delay from a block's arrival to the frame that shows it, the processor
// time while following a 48 kHz stereo signal fed in real time, and a long item fed faster than real
// time (memory and frame time at the end against the start). The component draws in its own window
// on the Qt platform it runs on, its view 1109 x 556.
//   LiveBench --scene latency|cpu|long [--kind waveform|sonogram] [--seconds S] [--minutes M]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>

#include "BenchSupport.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "live/SondrelLive.h"
#include "render/PeakGeometry.h"

namespace {

using TClock = std::chrono::steady_clock;
// kRate, kChannels and kBlock go together: 480 frames at 48000 Hz is the 10 ms block, and
// FeedRealTime both sleeps 10 ms per block and counts 100 blocks per second, so a change to one
// needs the others checked.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 480; // 10 ms

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

using BenchSupport::ProcessCpuSeconds;
using BenchSupport::ResidentKiB;
using BenchSupport::Run;

// Phase comes from the absolute frame number `first`, so blocks fed one after another join without
// a jump; the result is interleaved, left at amplitude 0.7 and right at half of it.
std::vector<float> Tone(std::uint64_t first, std::uint64_t frames)
{
    std::vector<float> out(frames * kChannels);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const float v = static_cast<float>(0.7 * std::sin(2 * M_PI * 440.0 * double(first + f) / kRate));
        out[f * 2] = v;
        out[f * 2 + 1] = 0.5f * v;
    }
    return out;
}

// Nearest rank on a sorted copy, the index rounded by adding 0.5 before truncation: with 10 values
// p = 0.5 gives 4.5 + 0.5, index 5, and p = 0.99 gives 8.91 + 0.5, index 9, the largest; no values
// give 0.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size() - 1) + 0.5))];
}

// The scenes own one of these; Frames is filled only by the render callback set in the constructor
// and read by the scenes, each access under Lock.
struct TBench {
    TSondrel3D Component;
    // Declared after Component, so the component is already built when the live feed is bound to
    // it.
    TSondrelLive Live { Component };
    //! Per frame drawn: when, and the item length it drew.
    std::mutex Lock;
    std::vector<std::pair<TClock::time_point, double>> Frames;

    explicit TBench(TSondrelLiveKind kind)
    {
        Component.Animate = false;
        Component.resize(1109 + 2, 556 + 16); // the view is the panel less the scroll bar
        Component.show();
        QApplication::processEvents();
        // Each frame records when it was drawn and the item's length then (0 with no item);
        // Latency matches that length against the bytes fed.
        Component.AfterD3DRender = [this](QObject*, TSondrelItem* item) {
            std::lock_guard guard(Lock);
            Frames.emplace_back(TClock::now(), item ? item->Length() : 0.0);
        };
        // A non-empty result is the reason Start failed; it is printed, and the scene still runs.
        const QString problem = Live.Start(0, kChannels, kRate, kind);
        if (!problem.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(problem));
    }
    // Rendering is stopped before Live and Component are destroyed.
    ~TBench() { Component.StopRendering(); }

    //! Feeds Seconds of signal in 10 ms blocks at real-time pace on a host thread, pumping events.
    std::vector<std::pair<TClock::time_point, double>> FeedRealTime(double seconds, std::uint64_t& fed)
    {
        // For each block: the time just before it was appended and the bytes fed so far at 4 bytes
        // per float, e.g. 480 frames × 2 channels × 4 = 3840 after the first block.
        std::vector<std::pair<TClock::time_point, double>> arrivals;
        std::mutex arrivalsLock;
        const int blocks = static_cast<int>(seconds * 100);
        std::atomic<bool> done { false };
        // Sleeping until an absolute schedule (next += 10 ms) keeps a late wake-up from pushing
        // every later block back.
        std::thread host([&] {
            auto next = TClock::now();
            for (int b = 0; b < blocks; ++b) {
                const std::vector<float> block = Tone(fed, kBlock);
                // Taken before Append, so the measured delay includes the append itself.
                const auto now = TClock::now();
                Live.Append(block.data(), kBlock, kChannels, kRate);
                fed += kBlock;
                {
                    std::lock_guard guard(arrivalsLock);
                    arrivals.emplace_back(now, double(fed) * kChannels * 4);
                }
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        // The main thread keeps pumping events, at most 5 ms a call, so frames are drawn while
        // blocks arrive; fed and arrivals are read only after join.
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        host.join();
        Run(200);
        return arrivals;
    }
};

int Latency(double seconds)
{
    TBench bench(TSondrelLiveKind::sdlkWaveform);
    std::uint64_t fed = 0;
    // The first second is fed and its frames thrown away, so start-up does not count among the
    // delays.
    bench.FeedRealTime(1.0, fed); // the first second: start-up
    {
        std::lock_guard guard(bench.Lock);
        bench.Frames.clear();
    }
    const auto arrivals = bench.FeedRealTime(seconds, fed);
    std::vector<double> delays;
    std::lock_guard guard(bench.Lock);
    std::size_t frame = 0;
    // Arrivals rise in time and length, so the frame index only moves forward: the first frame
    // drawn no earlier than the block and showing at least its bytes gives the delay; once frames
    // run out, no later block can be matched either.
    for (const auto& [when, length] : arrivals) {
        while (frame < bench.Frames.size() && (bench.Frames[frame].first < when || bench.Frames[frame].second < length))
            ++frame;
        if (frame == bench.Frames.size())
            break;
        delays.push_back(Seconds(bench.Frames[frame].first - when) * 1000);
    }
    // The interval between frames actually drawn, to read the delays in frame intervals.
    std::vector<double> intervals;
    for (std::size_t i = 1; i < bench.Frames.size(); ++i)
        intervals.push_back(Seconds(bench.Frames[i].first - bench.Frames[i - 1].first) * 1000);
    // Delays are also given in frame intervals: a 25 ms delay at a 16.7 ms median interval reads
    // as 1.50 intervals.
    const double interval = Percentile(intervals, 0.5);
    std::printf("latency block->frame: median %.1f ms, p99 %.1f ms; median frame interval %.1f ms (%.2f and %.2f intervals; "
                "%zu blocks, %zu frames)\n",
                Percentile(delays, 0.5), Percentile(delays, 0.99), interval, Percentile(delays, 0.5) / interval,
                Percentile(delays, 0.99) / interval, delays.size(), bench.Frames.size());
    return 0;
}

int Cpu(TSondrelLiveKind kind, double seconds)
{
    TBench bench(kind);
    std::uint64_t fed = 0;
    bench.FeedRealTime(1.0, fed);
    // Processor time over wall time gives cores in use; frames0 keeps the start-up second's frames
    // out of the counts.
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = TClock::now();
    std::size_t frames0 = 0;
    {
        std::lock_guard guard(bench.Lock);
        frames0 = bench.Frames.size();
    }
    bench.FeedRealTime(seconds, fed);
    const double wall = Seconds(TClock::now() - wall0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    std::lock_guard guard(bench.Lock);
    // Frames that showed no more of the item than the frame before them.
    std::size_t repeated = 0;
    // Starting at max(frames0, 1) keeps i - 1 valid and compares the first measured frame with the
    // last start-up one.
    for (std::size_t i = std::max<std::size_t>(frames0, 1); i < bench.Frames.size(); ++i)
        repeated += bench.Frames[i].second == bench.Frames[i - 1].second ? 1 : 0;
    std::printf("%s, following 48 kHz stereo: %.3f cores, %.1f frames/s, %llu drains, %zu of %zu frames showed no new "
                "frames\n",
                kind == TSondrelLiveKind::sdlkWaveform ? "waveform" : "sonogram", cpu / wall,
                double(bench.Frames.size() - frames0) / wall, static_cast<unsigned long long>(bench.Live.Drains()), repeated,
                bench.Frames.size() - frames0);
    return 0;
}

//! Frame time: a frame drawn on demand, timed on the main thread.
double FrameMs(TBench& bench)
{
    // Five frames, each forced by DataChanged and waited for by pumping events in 1 ms slices
    // until Frames grows; the median is returned, so the time includes the event loop's delay.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        std::size_t before;
        {
            std::lock_guard guard(bench.Lock);
            before = bench.Frames.size();
        }
        const auto start = TClock::now();
        bench.Component.DataChanged();
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            std::lock_guard guard(bench.Lock);
            if (bench.Frames.size() > before)
                break;
        }
        times.push_back(Seconds(TClock::now() - start) * 1000);
    }
    return Percentile(times, 0.5);
}

//! MiB of the live item's kept samples and of its peaks summaries.
std::pair<double, double> KeptMiB(TBench& bench)
{
    double samples = 0, summaries = 0;
    // The live item is taken to be item 0; a graph with no PeakState adds nothing to the
    // summaries.
    const TSondrelItem* item = bench.Component.Items()->Items(0);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g) {
        const TSondrelGraphItem* graph = item->GraphItems->Items(g);
        samples += double(graph->SampleCount) * sizeof(float);
        if (const std::shared_ptr<TPeakState> state = graph->PeakState)
            summaries += double(state->Summary.MemoryBytes());
    }
    return { samples / (1 << 20), summaries / (1 << 20) };
}

int Long(double minutes)
{
    TBench bench(TSondrelLiveKind::sdlkWaveform);
    // Frames per channel: the default 180 minutes gives 180 × 60 × 48000 = 518400000 frames, fed
    // as 480000-frame chunks.
    const std::uint64_t total = static_cast<std::uint64_t>(minutes * 60 * kRate);
    constexpr std::uint64_t chunk = kRate * 10; // 10 s a block, as fast as the item takes them
    std::uint64_t fed = 0;
    double startMemory = 0, startFrame = 0, startDrain = 0;
    std::pair<double, double> startKept;
    const auto wall0 = TClock::now();
    while (fed < total) {
        const std::uint64_t n = std::min(chunk, total - fed);
        const std::vector<float> block = Tone(fed, n);
        const auto drain0 = TClock::now();
        bench.Live.Append(block.data(), n, kChannels, kRate);
        fed += n;
        // The chunk's time covers the append and the wait until the item shows every frame fed.
        while (bench.Live.FramesShown() < fed)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double drainMs = Seconds(TClock::now() - drain0) * 1000;
        // fed grows by whole chunks until the last, so it equals 6 chunks (60 s) exactly once; for
        // an item under a minute the start figures are taken at its end instead.
        if (fed == std::min(chunk * 6, total)) { // after a minute
            startMemory = ResidentKiB() / 1024.0;
            startFrame = FrameMs(bench);
            startDrain = drainMs;
            startKept = KeptMiB(bench);
        }
        if (fed == total) {
            const auto kept = KeptMiB(bench);
            std::printf("at %.0f min: %.0f MiB (samples %.0f, summaries %.1f), frame %.1f ms, adding 10 s took %.1f ms "
                        "(fed in %.0f s)\n",
                        minutes, ResidentKiB() / 1024.0, kept.first, kept.second, FrameMs(bench), drainMs,
                        Seconds(TClock::now() - wall0));
        }
    }
    std::printf("at 1 min: %.0f MiB (samples %.0f, summaries %.1f), frame %.1f ms, adding 10 s took %.1f ms\n",
                startMemory, startKept.first, startKept.second, startFrame, startDrain);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "scene", "latency, cpu or long", "scene", "latency" });
    parser.addOption({ "kind", "waveform or sonogram", "kind", "waveform" });
    parser.addOption({ "seconds", "seconds measured", "seconds", "10" });
    parser.addOption({ "minutes", "length of the long item", "minutes", "180" });
    parser.process(app);
    const QString scene = parser.value("scene");
    // Any kind other than "sonogram" gives a waveform; latency and long always use a waveform.
    const auto kind = parser.value("kind") == "sonogram" ? TSondrelLiveKind::sdlkSonogram : TSondrelLiveKind::sdlkWaveform;
    if (scene == "latency")
        return Latency(parser.value("seconds").toDouble());
    if (scene == "cpu")
        return Cpu(kind, parser.value("seconds").toDouble());
    if (scene == "long")
        return Long(parser.value("minutes").toDouble());
    std::fprintf(stderr, "unknown scene %s\n", qPrintable(scene));
    return 2;
}

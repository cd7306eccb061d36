// What a display costs while nothing happens, while its view moves every frame
// and while its cursor follows playback, on the path its pictures take: the
// component's own window on the Qt platform it runs on (X11 window under xcb,
// Qt's image path under wayland or offscreen) or a display drawn by its host,
// which reads every announced frame into its own memory. With --displays N the
// host-drawn scene holds N displays of N different 30-second stereo files; the
// scroll scene moves the first one's view every frame while the others stay idle
// (run it with --displays 1 for the same display alone). The host-drawn path also
// reports the resident memory per display: made but empty, added by its load,
// added by drawing and reading, its data (samples and sample geometry) and the rest.
//   IdleCostBench --path window|host --scene idle|moving|playback|scroll [--seconds S] [--warmup S] [--displays N] [--view WxH]
// Figures: processor time of the whole process in cores (getrusage), frames per
// second, resident memory. Builds on trees without drawing on change as well
// (frames are counted in AfterD3DRender), so the same scene can be measured there.
#include <algorithm>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include "BenchSupport.h"
#include "Sondrel3DClass.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"
#include "render/SD3DTypes.h"

#if __has_include("render/FrameRequests.h")
#define IDLE_BENCH_USER_DATA 1
#endif

namespace {

constexpr QSize kView(1109, 556);

using BenchSupport::ProcessCpuSeconds;
using BenchSupport::ResidentKiB;
using BenchSupport::Run;

//! A stereo WAV of Seconds at 44.1 kHz, 16 bits: a sweep whose pitch depends on Seed.
std::string WriteStereoFile(const std::filesystem::path& folder, int seed, int seconds)
{
    const std::string path = (folder / ("stereo" + std::to_string(seed) + ".wav")).string();
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> block(2 * 44100);
    const double base = 110.0 * (1.0 + seed * 0.07);
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < 44100; ++i) {
            const double t = s + i / 44100.0;
            const double envelope = 0.5 + 0.4 * std::sin(t * 0.7 + seed);
            block[2 * i] = static_cast<float>(envelope * std::sin(2 * M_PI * base * t * (1 + t / 60)));
            block[2 * i + 1] = static_cast<float>(0.6 * envelope * std::sin(2 * M_PI * base * 1.5 * t));
        }
        sf_writef_float(file, block.data(), 44100);
    }
    sf_close(file);
    return path;
}

struct TCounters {
    std::atomic<std::uint64_t> Frames { 0 };
    std::atomic<bool> Playing { false };
    QElapsedTimer PlayClock;
    double PlayLength = 0;
};

//! Hooks a component to the counters: frames counted, playback answered by the clock.
void Attach(TSondrel3D& component, TCounters& counters)
{
    component.AfterD3DRender = [&counters](QObject*, TSondrelItem*) { counters.Frames.fetch_add(1, std::memory_order_relaxed); };
    component.OnNeedPlayStatus = [&counters](QObject*, TSondrelItem*) {
        return counters.Playing ? TSondrelPlayStatus::sdpsPlaying : TSondrelPlayStatus::sdpsStoped;
    };
    component.OnNeedPlaybackPosition = [&counters](QObject*, TSondrelItem* item) {
        if (!counters.Playing || !item)
            return 0.0;
        // A 20-second item played in real time.
        return std::fmod(counters.PlayClock.nsecsElapsed() / 1e9 / 20.0, 1.0) * item->Length();
    };
}

//! Fills item 0 of Component with a stereo signal of Seconds, as the library keeps it (every second frame).
void FillStereo(TSondrel3D& component, int seconds)
{
    TSondrelItem* item = component.Items()->Add();
    item->DisplayType = TSondrelType::sdtStereo;
    const int count = seconds * 22050;
    for (int c = 0; c < 2; ++c) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->StereoID = c == 0 ? TSondrelGraphItemStereoID::sdgisidLeft : TSondrelGraphItemStereoID::sdgisidRight;
        graph->SetSamplesLength(static_cast<std::uint64_t>(count));
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<float>((0.5 + 0.4 * std::sin(i / 22050.0)) * std::sin(i * (0.05 + 0.03 * c)));
    }
    item->SetLength(static_cast<double>(count) * 2 * 4 * 2);
}

// Host-drawn displays read every announced frame on the host's loop.
QObject* hostLoop = nullptr;
struct THostDisplay {
    std::unique_ptr<TSondrel3DWindow> Window;
    std::vector<std::uint32_t> Buffer;
    std::atomic<bool> Queued { false };
    std::uint64_t Read = 0;
};

void OnReady(THostDisplay* display)
{
    if (display->Queued.exchange(true))
        return;
    QMetaObject::invokeMethod(hostLoop, [display] {
        display->Queued = false;
        const int w = display->Window->OffscreenWidth(), h = display->Window->OffscreenHeight();
        display->Buffer.resize(static_cast<std::size_t>(w) * h);
        if (display->Window->ReadFrame(display->Buffer.data(), w, h, w * 4, SONDREL3D_FRAME_BGRA_PREMULTIPLIED) == 0)
            ++display->Read;
    }, Qt::QueuedConnection);
}

#ifdef IDLE_BENCH_USER_DATA
extern "C" void OnFrameReady(TSondrel3DHandle, void* display) { OnReady(static_cast<THostDisplay*>(display)); }
#else
THostDisplay* onlyDisplay = nullptr;
extern "C" void OnFrameReady(TSondrel3DHandle) { OnReady(onlyDisplay); }
#endif

std::unique_ptr<THostDisplay> MakeHostDisplay(QSize size)
{
    auto display = std::make_unique<THostDisplay>();
    display->Window = std::make_unique<TSondrel3DWindow>();
    TSondrel3DCreateParameters p {};
    p.BackgroundColor = 0x202020;
    p.SampleColor = 0x00BB00;
    p.MaximumVertexCount = 500000;
    p.Animate = -1;
    p.AnimationDuration = 500;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.CursorColor = 0xFFFFFF;
    p.Scale = 96;
    display->Window->CopyParameters(p, QString());
    display->Window->CreateOffscreen(size.width(), size.height(), 1.0);
#ifdef IDLE_BENCH_USER_DATA
    display->Window->SetFrameReadyCallback(OnFrameReady, display.get());
#else
    onlyDisplay = display.get();
    display->Window->SetFrameReadyCallback(OnFrameReady);
#endif
    return display;
}

//! Moves the active item's view one step after every frame: the main thread scrolls as a user's drag would.
void MoveEveryFrame(TSondrel3D& component, TCounters& counters)
{
    component.AfterD3DRender = [&component, &counters](QObject*, TSondrelItem*) {
        counters.Frames.fetch_add(1, std::memory_order_relaxed);
        QMetaObject::invokeMethod(&component, [&component] {
            static int step = 0;
            const double max = component.LogicalScrollMax(), page = component.LogicalScrollPageSize();
            step = (step + 1) % 40;
            component.MoveWindowTo((max - page) * (step < 20 ? step : 40 - step) / 20.0);
        }, Qt::QueuedConnection);
    };
}

void ZoomToHalf(TSondrel3D& component)
{
    TSondrelItem* item = component.Items()->Items(component.ActiveIndex());
    item->SelectionStart = 0;
    item->SelectionEnd = item->Length() / 4;
    component.Animate = false;
    component.Zoom();
}

struct TFigures {
    double Cores = 0, Fps = 0;
};

TFigures Measure(TCounters& counters, int seconds)
{
    const std::uint64_t frames0 = counters.Frames;
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    Run(seconds * 1000);
    const double wall = clock.nsecsElapsed() / 1e9;
    return { (ProcessCpuSeconds() - cpu0) / wall, static_cast<double>(counters.Frames - frames0) / wall };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "path", "window or host", "P", "window" });
    parser.addOption({ "scene", "idle, moving or playback", "S", "idle" });
    parser.addOption({ "seconds", "measured seconds", "S", "10" });
    parser.addOption({ "warmup", "seconds before measuring (after the start-up animation)", "S", "3" });
    parser.addOption({ "displays", "host-drawn displays of different files", "N", "1" });
    parser.addOption({ "view", "view size of the host-drawn displays, WxH", "WxH", "1109x556" });
    parser.process(app);
    const QString path = parser.value("path"), scene = parser.value("scene");
    const int seconds = parser.value("seconds").toInt(), warmup = parser.value("warmup").toInt();
    QObject loop;
    hostLoop = &loop;
    TCounters counters;
    counters.PlayClock.start();

    if (path == "window") {
        TSondrel3D component;
        component.Antialiasing = 4;
        component.ShowCursor = true;
        component.SampleScroll = false;
        component.resize(kView + QSize(120, 60));
        component.show();
        Run(300);
        if (scene == "moving") {
            component.Animate = false;
            component.DetailMode = TSondrelDetailMode::sddmPeaks;
            component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
            GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
        } else {
            FillStereo(component, 20);
        }
        for (int i = 0; i < 3 && component.PanelSample->size() != kView; ++i) {
            component.resize(component.size() + kView - component.PanelSample->size());
            Run(200);
        }
        Attach(component, counters);
        if (scene != "moving")
            component.Initialize(0);
        if (scene == "moving") {
            ZoomToHalf(component);
            MoveEveryFrame(component, counters);
        }
        component.StartRendering();
        Run(1000 + warmup * 1000); // the start-up rotation (500 ms) and the warm-up
        counters.Playing = scene == "playback";
        const TFigures figures = Measure(counters, seconds);
        component.StopRendering();
        std::printf("platform=%s path=window scene=%s view=%dx%d cores=%.4f fps=%.1f rss_mib=%.1f\n",
                    qPrintable(QGuiApplication::platformName()), qPrintable(scene), component.PanelSample->width(),
                    component.PanelSample->height(), figures.Cores, figures.Fps, ResidentKiB() / 1024.0);
        return 0;
    }

    // Host-drawn displays.
    const int count = std::max(1, parser.value("displays").toInt());
    const QStringList viewSize = parser.value("view").split('x');
    const QSize view = viewSize.size() == 2 ? QSize(std::max(50, viewSize[0].toInt()), std::max(50, viewSize[1].toInt())) : kView;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sondrel-idle-bench";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.push_back(scene == "moving" ? std::string() : WriteStereoFile(folder, i, count > 1 || scene == "scroll" ? 30 : 20));
    const long rssBefore = ResidentKiB();
    QElapsedTimer creating;
    creating.start();
    std::vector<std::unique_ptr<THostDisplay>> displays;
    // All displays made first, then all loaded: the memory of an empty display apart from its load's.
    for (int i = 0; i < count; ++i)
        displays.push_back(MakeHostDisplay(view + QSize(120, 60)));
    Run(300);
    const long rssCreated = ResidentKiB();
    for (int i = 0; i < count; ++i) {
        TSondrel3D& component = *displays[static_cast<std::size_t>(i)]->Window->FSondrel3D;
        if (scene == "moving") {
            Attach(component, counters);
            component.Animate = false;
            component.Antialiasing = 4;
            component.DetailMode = TSondrelDetailMode::sddmPeaks;
            component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
            GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
            component.StartRendering();
        } else {
            const std::u16string name = QString::fromStdString(files[static_cast<std::size_t>(i)]).toStdU16String();
            if (displays[static_cast<std::size_t>(i)]->Window->LoadAudioFileWaveform(QString::fromStdU16String(name)) != 0) {
                std::fprintf(stderr, "IdleCostBench: %s did not load\n", files[static_cast<std::size_t>(i)].c_str());
                return 1;
            }
            // After the load, which installs the library's own handlers: the host's answers are these.
            Attach(component, counters);
            component.ShowCursor = true;
        }
    }
    const double creationSeconds = creating.nsecsElapsed() / 1e9;
    const long rssLoaded = ResidentKiB();
    TSondrel3D& first = *displays.front()->Window->FSondrel3D;
    for (int i = 0; i < 3 && first.PanelSample->size() != view; ++i) {
        const QSize grow = view - first.PanelSample->size();
        for (auto& display : displays)
            display->Window->ResizeOffscreen(display->Window->OffscreenWidth() + grow.width(),
                                             display->Window->OffscreenHeight() + grow.height(), 1.0);
        Run(300);
    }
    // "scroll": the first display's view moves every frame, the others stay idle.
    if (scene == "moving" || scene == "scroll") {
        ZoomToHalf(first);
        MoveEveryFrame(first, counters);
    }
    Run(1000 + warmup * 1000);
    const long rssAfter = ResidentKiB();
    // The data each display holds: its samples and its sample geometry (TDXVertex each).
    double dataBytes = 0;
    for (auto& display : displays) {
        const TSondrelItems& items = *display->Window->FSondrel3D->Items();
        for (std::int32_t i = 0; i < items.Count(); ++i) {
            const TSondrelGraphItems& graphs = *items.Items(i)->GraphItems;
            for (std::int32_t g = 0; g < graphs.Count(); ++g)
                dataBytes += graphs.Items(g)->SampleCount * 4.0 + graphs.Items(g)->VertexCountSamples * double(sizeof(TDXVertex));
        }
    }
    const double dataMiB = dataBytes / count / (1024.0 * 1024.0);
    counters.Playing = scene == "playback";
    const TFigures figures = Measure(counters, seconds);
    const double perDisplay = (rssAfter - rssBefore) / 1024.0 / count;
    const double perDisplayIdle = (ResidentKiB() - rssBefore) / 1024.0 / count;
    // The first frame after an idle display gave back its buffers against the next one (medians of 3).
    double wakeMs = 0, warmMs = 0;
    if (scene == "idle") {
        auto timeFrame = [&] {
            QElapsedTimer timer;
            timer.start();
            const std::uint64_t frames = first.FramesDrawn();
            first.DataChanged();
            while (first.FramesDrawn() == frames && timer.elapsed() < 20000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            return timer.nsecsElapsed() / 1e6;
        };
        std::vector<double> wakes, warms;
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t releases = first.IdleBufferReleases();
            QElapsedTimer waiting;
            waiting.start();
            while (first.IdleBufferReleases() == releases && waiting.elapsed() < 20000)
                Run(100);
            wakes.push_back(timeFrame());
            Run(100);
            warms.push_back(timeFrame());
            Run(100);
        }
        std::sort(wakes.begin(), wakes.end());
        std::sort(warms.begin(), warms.end());
        wakeMs = wakes[1];
        warmMs = warms[1];
    }
    std::printf("platform=%s path=host scene=%s displays=%d view=%dx%d cores=%.4f fps=%.1f frame_ms=%.2f create_load_s=%.2f "
                "rss_mib=%.1f mib_per_display=%.1f empty_display_mib=%.1f loaded_mib=%.1f drawn_mib=%.1f data_mib=%.1f "
                "beyond_data_mib=%.1f beyond_data_idle_mib=%.1f wake_frame_ms=%.2f next_frame_ms=%.2f\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(scene), count, first.PanelSample->width(),
                first.PanelSample->height(), figures.Cores, figures.Fps, figures.Fps > 0 ? 1000.0 / figures.Fps : 0.0,
                creationSeconds, rssAfter / 1024.0, perDisplay, (rssCreated - rssBefore) / 1024.0 / count,
                (rssLoaded - rssCreated) / 1024.0 / count, (rssAfter - rssLoaded) / 1024.0 / count, dataMiB, perDisplay - dataMiB, perDisplayIdle - dataMiB, wakeMs, warmMs);
    for (auto& display : displays)
        display->Window->FSondrel3D->StopRendering();
    return 0;
}

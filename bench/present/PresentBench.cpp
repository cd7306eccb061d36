// Frames per second of the whole display on the Qt platform it runs on, with
// the render loop running as in a program: the Detailed demo's mono data set in
// peaks mode, the view at 1109 x 556 with 4 samples. Also the main thread's CPU
// time per frame (the notification, the paint and Qt's flush to the screen),
// and how many frames were replaced before the toolkit showed them.
//   PresentBench [--seconds S] [--warmup S] [--none]
// --none draws without presenting anywhere (no read-back): the floor that shows
// what presenting costs. run-present-bench runs every platform in one go.
#include <atomic>
#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"
#include "render/NewestFrame.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr QSize kView(1109, 556);

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "seconds", "measured seconds", "S", "10" });
    parser.addOption({ "warmup", "seconds before measuring", "S", "3" });
    parser.addOption({ "none", "draw without presenting anywhere" });
    parser.process(app);
    const int seconds = parser.value("seconds").toInt();
    const int warmup = parser.value("warmup").toInt();

    TSondrel3D component;
    component.Animate = false;
    component.Antialiasing = 4;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    component.OffscreenRendering = parser.isSet("none");
    component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    std::atomic<std::uint64_t> presented { 0 };
    // Each frame asks for the next: the display draws only on change.
    component.AfterD3DRender = [&](QObject*, TSondrelItem*) {
        presented.fetch_add(1, std::memory_order_relaxed);
        component.DataChanged();
    };
    component.resize(kView + QSize(120, 60));
    component.show();
    Run(300);
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
    // Grow the component until the view has the measured size (the captions take what they need).
    for (int i = 0; i < 3 && component.PanelSample->size() != kView; ++i) {
        component.resize(component.size() + kView - component.PanelSample->size());
        Run(200);
    }
    if (component.PanelSample->size() != kView || !component.RendererObject()) {
        std::fprintf(stderr, "PresentBench: the view is %dx%d, not %dx%d\n", component.PanelSample->width(),
                     component.PanelSample->height(), kView.width(), kView.height());
        return 1;
    }
    component.StartRendering();
    Run(warmup * 1000);

    const std::shared_ptr<TNewestFrame> frames = component.PanelSample->Frames();
    const std::uint64_t presented0 = presented.load();
    const std::uint64_t published0 = frames ? frames->Published() : 0, replaced0 = frames ? frames->Replaced() : 0;
    const double cpu0 = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    Run(seconds * 1000);
    const double cpu = ThreadCpuMs() - cpu0;
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double drawn = static_cast<double>(presented.load() - presented0);
    const double replaced = frames ? static_cast<double>(frames->Replaced() - replaced0) : 0;
    const double published = frames ? static_cast<double>(frames->Published() - published0) : 0;
    component.StopRendering();

    const TDXRenderer* renderer = component.RendererObject();
    std::printf("platform=%s presentation=%s view=%dx%d backbuffer=%dx%d samples=%u fps=%.1f main_ms_per_frame=%.3f "
                "replaced_unshown=%.1f%%\n",
                qPrintable(QGuiApplication::platformName()),
                parser.isSet("none") ? "none" : (frames ? "toolkit" : "window"), kView.width(), kView.height(),
                renderer ? renderer->Width() : 0, renderer ? renderer->Height() : 0, renderer ? renderer->SampleCount() : 0,
                drawn / elapsed, drawn > 0 ? cpu / drawn : 0.0, published > 0 ? 100.0 * replaced / published : 0.0);
    return 0;
}

// Frames per second of a display drawn into the host's memory, as a host of the library meets
// them: the frame-ready callback hands the news to the host's loop, which copies the whole display
// (Sondrel3DWindow::ReadFrame, what Sondrel3D_ReadFrame runs) into its own BGRA buffer. The
// Detailed demo's mono data set in peaks mode, the view at 1109 x 556 with 4 samples, as
// PresentBench measures the X11 window. Also the memory one more such display takes.
//   HostFrameBench [--seconds S] [--warmup S] [--displays N]
#include <atomic>
#include <cstdio>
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
#include "render/SD3DRenderer.h"

namespace {

constexpr QSize kView(1109, 556);

using BenchSupport::ResidentKiB;
using BenchSupport::Run;

std::atomic<int> readyCalls {0};
std::atomic<bool> readQueued {false};
QObject* hostLoop = nullptr;
TSondrel3DWindow* measured = nullptr;
std::vector<std::uint32_t> hostBuffer;
std::uint64_t framesRead = 0;

extern "C" void OnFrameReady(TSondrel3DHandle, void*)
{
    readyCalls.fetch_add(1, std::memory_order_relaxed);
    if (readQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(hostLoop, [] {
        readQueued = false;
        const int w = measured->OffscreenWidth(), h = measured->OffscreenHeight();
        hostBuffer.resize(static_cast<std::size_t>(w) * h);
        if (measured->ReadFrame(hostBuffer.data(), w, h, w * 4, SONDREL3D_FRAME_BGRA_PREMULTIPLIED) == 0)
            ++framesRead;
    }, Qt::QueuedConnection);
}

//! A display of the library drawn into memory with the data set, its view at kView.
std::unique_ptr<TSondrel3DWindow> MakeDisplay()
{
    auto window = std::make_unique<TSondrel3DWindow>();
    TSondrel3DCreateParameters p {};
    p.BackgroundColor = 0x202020;
    window->CopyParameters(p, QString());
    window->CreateOffscreen(kView.width() + 120, kView.height() + 60, 1.0);
    TSondrel3D& component = *window->FSondrel3D;
    component.Animate = false;
    component.Antialiasing = 4;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    Run(300);
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
    for (int i = 0; i < 3 && component.PanelSample->size() != kView; ++i) {
        const QSize grow = kView - component.PanelSample->size();
        window->ResizeOffscreen(window->OffscreenWidth() + grow.width(), window->OffscreenHeight() + grow.height(), 1.0);
        Run(200);
    }
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"seconds", "measured seconds", "S", "10"});
    parser.addOption({"warmup", "seconds before measuring", "S", "3"});
    parser.addOption({"displays", "more displays for the memory figure", "N", "4"});
    parser.process(app);
    QObject loop;
    hostLoop = &loop;

    std::unique_ptr<TSondrel3DWindow> window = MakeDisplay();
    TSondrel3D& component = *window->FSondrel3D;
    if (component.PanelSample->size() != kView || !component.RendererObject()) {
        std::fprintf(stderr, "HostFrameBench: the view is %dx%d, not %dx%d\n", component.PanelSample->width(),
                     component.PanelSample->height(), kView.width(), kView.height());
        return 1;
    }
    measured = window.get();
    window->SetFrameReadyCallback(OnFrameReady, nullptr);
    // Each frame asks for the next: the display draws only on change.
    component.AfterD3DRender = [&component](QObject*, TSondrelItem*) { component.DataChanged(); };
    component.StartRendering();
    Run(parser.value("warmup").toInt() * 1000);
    const std::uint64_t read0 = framesRead;
    QElapsedTimer clock;
    clock.start();
    Run(parser.value("seconds").toInt() * 1000);
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double fps = static_cast<double>(framesRead - read0) / elapsed;
    component.StopRendering();

    // Memory: more displays of the same kind, each drawing, against the process before them.
    const int more = parser.value("displays").toInt();
    Run(500);
    const long before = ResidentKiB();
    std::vector<std::unique_ptr<TSondrel3DWindow>> others;
    for (int i = 0; i < more; ++i) {
        others.push_back(MakeDisplay());
        others.back()->FSondrel3D->StartRendering();
    }
    Run(2000);
    const long after = ResidentKiB();
    for (auto& other : others)
        other->FSondrel3D->StopRendering();

    const TDXRenderer* renderer = component.RendererObject();
    std::printf("platform=%s view=%dx%d display=%dx%d samples=%u host_fps=%.1f kib_per_display=%.0f\n",
                qPrintable(QGuiApplication::platformName()), kView.width(), kView.height(), window->OffscreenWidth(),
                window->OffscreenHeight(), renderer ? renderer->SampleCount() : 0, fps,
                more > 0 ? static_cast<double>(after - before) / more : 0.0);
    return 0;
}

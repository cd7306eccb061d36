// Frames per second of the display in a Qt Quick window with the view moving every frame: the
// Detailed demo's mono data set in peaks mode, the view at 1109 x 556 with 4 samples (as
// PresentBench measures the widget). Counts the frames the display drew and the frames the window
// showed (frameSwapped).
//   QuickBench [--seconds S] [--warmup S] [--item view|painted-image|painted-fbo]
// view: SondrelView (the display copied into an image, uploaded as a texture); painted-*: the
// same display in a QQuickPaintedItem with an image or a framebuffer-object render target, the
// ways weighed against it.
#include <atomic>
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTimer>

#include "SondrelView.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"

namespace {

constexpr QSize kView(1109, 556);

void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

//! The display kept off the screen and painted by a QQuickPaintedItem on every announced frame.
class TPaintedDisplay : public QQuickPaintedItem {
public:
    explicit TPaintedDisplay(bool fbo)
    {
        setRenderTarget(fbo ? QQuickPaintedItem::FramebufferObject : QQuickPaintedItem::Image);
        setOpaquePainting(true);
        Display.setAttribute(Qt::WA_DontShowOnScreen);
        Display.PresentAsImages = true;
        Display.ShowControls = true;
        Display.ShowCursor = true;
        Display.OnFramePublished = [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); };
        Display.PanelSample->TakeFramesOnRequest(true);
        Display.show();
    }
    ~TPaintedDisplay() override { Display.StopRendering(); }
    void paint(QPainter* painter) override
    {
        Display.PanelSample->TakeFrame();
        Display.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    void geometryChange(const QRectF& now, const QRectF& before) override
    {
        QQuickPaintedItem::geometryChange(now, before);
        Display.FrameRatio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        Display.resize(now.size().toSize());
        Display.AdjustPanels();
    }
    TSondrel3D Display;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "seconds", "measured seconds", "S", "10" });
    parser.addOption({ "warmup", "seconds before measuring", "S", "3" });
    parser.addOption({ "item", "view, painted-image or painted-fbo", "KIND", "view" });
    parser.process(app);
    const int seconds = parser.value("seconds").toInt();
    const int warmup = parser.value("warmup").toInt();
    const QString kind = parser.value("item");

    QQuickView window;
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    TSondrel3D* display = nullptr;
    if (kind == "view") {
        qmlRegisterType<TSondrelView>("Sondrel3D", 1, 0, "SondrelView");
        window.setSource(QUrl("data:text/plain,import Sondrel3D%0ASondrelView {}"));
        auto* view = qobject_cast<TSondrelView*>(window.rootObject());
        display = view ? view->Display() : nullptr;
    } else if (kind == "painted-image" || kind == "painted-fbo") {
        auto* painted = new TPaintedDisplay(kind == "painted-fbo");
        window.setContent(QUrl(), nullptr, painted);
        display = &painted->Display;
    }
    if (!display) {
        std::fprintf(stderr, "QuickBench: no display for --item %s\n", qPrintable(kind));
        return 1;
    }
    display->Animate = false;
    display->Antialiasing = 4;
    display->DetailMode = TSondrelDetailMode::sddmPeaks;
    display->OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    std::atomic<std::uint64_t> drawn { 0 };
    // Each frame asks for the next: the display draws only on change.
    display->AfterD3DRender = [&](QObject*, TSondrelItem*) {
        drawn.fetch_add(1, std::memory_order_relaxed);
        display->DataChanged();
    };
    std::uint64_t swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    window.resize(kView + QSize(120, 60));
    window.show();
    Run(300);
    GenerateDetailedDataSet(*display, TDetailedDataSet::Mono, false);
    for (int i = 0; i < 3 && display->PanelSample->size() != kView; ++i) {
        window.resize(window.size() + kView - display->PanelSample->size());
        Run(200);
    }
    if (display->PanelSample->size() != kView) {
        std::fprintf(stderr, "QuickBench: the view is %dx%d, not %dx%d\n", display->PanelSample->width(),
                     display->PanelSample->height(), kView.width(), kView.height());
        return 1;
    }
    display->StartRendering();
    Run(warmup * 1000);

    const std::uint64_t drawn0 = drawn.load(), swapped0 = swapped;
    QElapsedTimer clock;
    clock.start();
    Run(seconds * 1000);
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double frames = static_cast<double>(drawn.load() - drawn0), shown = static_cast<double>(swapped - swapped0);
    display->StopRendering();
    const QSGRendererInterface* rif = window.rendererInterface();
    std::printf("platform=%s item=%s graphics_api=%d view=%dx%d fps_drawn=%.1f fps=%.1f\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(kind), rif ? static_cast<int>(rif->graphicsApi()) : -1,
                kView.width(), kView.height(), frames / elapsed, shown / elapsed);
    return 0;
}

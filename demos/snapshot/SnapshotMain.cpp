// sondrel3d-snapshot: draws a data set of the Detailed demo with the component's
// own frame code, offscreen, and writes the settled frame (after the start-up
// rotation) as a PNG. With --show it opens a window with the live view instead.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"

namespace {

int Usage(const QString& error)
{
    std::fprintf(stderr,
                 "sondrel3d-snapshot: %s\n"
                 "usage: sondrel3d-snapshot --data mono|positive|stereo|gradient --out FILE [--size WxH] [--aa N]\n"
                 "                          [--detail seed|peaks]\n"
                 "       sondrel3d-snapshot --show [--data NAME] [--size WxH] [--aa N] [--detail seed|peaks]\n",
                 qPrintable(error));
    return 2;
}

// Draws frames with a clock that jumps past the start-up rotation, so the
// picture shows the settled view without waiting for it.
QImage DrawSettledFrame(TSondrel3D& component)
{
    double now = 1000.0;
    component.PerformanceClockMs = [&now] { return now; };
    component.Render(); // starts the rotation at "now"
    now += component.AnimationDuration + 1.0;
    component.Render(); // the rotation has ended
    component.Render();
    QImage picture = component.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frame = component.LastFrame();
    if (!frame.isNull()) {
        QPainter painter(&picture);
        const QPoint origin = component.PanelSample->mapTo(&component, QPoint(0, 0));
        painter.drawImage(origin, frame);
    }
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    const bool show = [&] {
        for (int i = 1; i < argc; ++i)
            if (QByteArray(argv[i]) == "--show")
                return true;
        return false;
    }();
    if (!show && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no X server needed

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Draws a data set of the Detailed demo into a PNG picture.");
    const QCommandLineOption dataOption("data", "Data set: mono, positive, stereo or gradient.", "NAME", "mono");
    const QCommandLineOption outOption("out", "PNG file to write.", "FILE");
    const QCommandLineOption sizeOption("size", "Picture size.", "WxH", "1109x556");
    const QCommandLineOption aaOption("aa", "Multisample count.", "N", "4");
    const QCommandLineOption showOption("show", "Show the live view in a window instead.");
    const QCommandLineOption detailOption("detail",
                                          "Geometry: seed (one kept sample per step of the vertex budget) or peaks "
                                          "(each pixel column's minimum and maximum of all samples).",
                                          "MODE", "seed");
    parser.addOptions({ dataOption, outOption, sizeOption, aaOption, showOption, detailOption });
    parser.addHelpOption();
    if (!parser.parse(app.arguments()))
        return Usage(parser.errorText());
    if (parser.isSet("help")) {
        parser.showHelp(0);
    }
    if (!parser.positionalArguments().isEmpty())
        return Usage("unexpected argument " + parser.positionalArguments().first());

    const auto dataSet = DetailedDataSetFromName(parser.value(dataOption));
    if (!dataSet)
        return Usage("unknown data set '" + parser.value(dataOption) + "'");
    const QRegularExpressionMatch size = QRegularExpression("^([0-9]{1,5})x([0-9]{1,5})$").match(parser.value(sizeOption));
    if (!size.hasMatch() || size.captured(1).toInt() < 16 || size.captured(2).toInt() < 16)
        return Usage("bad size '" + parser.value(sizeOption) + "' (expected WxH, each at least 16)");
    bool aaOk = false;
    const int aa = parser.value(aaOption).toInt(&aaOk);
    if (!aaOk || aa < 1 || aa > 64)
        return Usage("bad multisample count '" + parser.value(aaOption) + "'");
    if (!show && !parser.isSet(outOption))
        return Usage("--out FILE is required");
    const QString detail = parser.value(detailOption);
    if (detail != "seed" && detail != "peaks")
        return Usage("unknown detail mode '" + detail + "' (expected seed or peaks)");

    TSondrel3D component;
    component.Antialiasing = static_cast<std::uint32_t>(aa);
    component.OffscreenRendering = !show;
    component.DetailMode = detail == "peaks" ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmSeed;
    component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    component.resize(size.captured(1).toInt(), size.captured(2).toInt());
    if (show) {
        component.setWindowTitle("Sondrel3D - " + parser.value(dataOption));
        component.show();
        QApplication::processEvents();
        GenerateDetailedDataSet(component, *dataSet, true);
        return app.exec();
    }

    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.show();
    QApplication::processEvents();
    try {
        GenerateDetailedDataSet(component, *dataSet, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sondrel3d-snapshot: %s\n", e.what());
        return 1;
    }
    if (!component.RendererObject()) {
        std::fprintf(stderr, "sondrel3d-snapshot: no renderer could be created (is the picture large enough for the view?)\n");
        return 1;
    }
    const QImage picture = DrawSettledFrame(component);
    const QString out = parser.value(outOption);
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "sondrel3d-snapshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}

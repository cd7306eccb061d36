// show-file [--sonogram] AUDIO-FILE: a Qt window with the Sondrel3D component showing a file's
// waveform (one lane per channel, every frame summarised) or its sonogram. Zoom with the wheel,
// select with the mouse; the window's title shows the reading's progress.
#include <cstdio>

#include <QApplication>
#include <QMainWindow>
#include <QStringList>

#include <Sondrel3D/component/Sondrel3D.h>
#include <Sondrel3D/component/SondrelFileShow.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    TSondrelFileShowSettings settings;
    if (arguments.removeAll(QStringLiteral("--sonogram")) > 0)
        settings.Kind = TSondrelFileShowSettings::TKind::Sonogram;
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: %s [--sonogram] AUDIO-FILE\n", argv[0]);
        return 2;
    }
    const QString title = QStringLiteral("Sondrel3D: %1").arg(arguments.front());
    QMainWindow window;
    window.setWindowTitle(title);
    auto* display = new TSondrel3D(&window);
    window.setCentralWidget(display);
    window.resize(900, 420);
    window.show();

    auto* show = new TSondrelFileShow(display);
    QObject::connect(show, &TSondrelFileShow::Progress, &window,
                     [&](int percent) { window.setWindowTitle(QStringLiteral("%1 (%2%)").arg(title).arg(percent)); });
    QObject::connect(show, &TSondrelFileShow::Finished, &window, [&](TSondrelFileShow::TOutcome outcome, const QString& message) {
        window.setWindowTitle(title);
        if (outcome != TSondrelFileShow::TOutcome::Shown) {
            std::fprintf(stderr, "%s (%s)\n", qPrintable(message), qPrintable(TSondrelFileShow::OutcomeText(outcome)));
            application.exit(1);
        }
    });
    show->Start(arguments.front(), settings);
    return application.exec();
}

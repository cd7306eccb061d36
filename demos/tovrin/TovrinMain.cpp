// Tovrin: an audio file's waveform in the display, played from a click.
// Usage: Tovrin [audio file]
#include <QApplication>

#include "demos/common/AudioDemoMain.h"
#include "demos/common/DemoApplication.h"
#include "demos/tovrin/Unit1.h"

int main(int argc, char** argv)
{
    InitXlibThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrin"));
    TForm1 form;
    return RunAudioDemo(form);
}

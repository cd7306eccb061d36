// Sonogram: an audio file's spectrum over time, with times and frequencies on the axes.
// Usage: Sonogram [audio file]
#include <QApplication>

#include "demos/common/AudioDemoMain.h"
#include "demos/common/DemoApplication.h"
#include "demos/sonogram/Unit1.h"

int main(int argc, char** argv)
{
    InitXlibThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonogram"));
    TForm1 form;
    return RunAudioDemo(form);
}

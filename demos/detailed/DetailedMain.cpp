// Detailed: synthetic data sets in the display, with grid, axis, amplitude and
// range controls.
#include <QApplication>

#include "demos/common/DemoApplication.h"
#include "demos/common/DemoTrace.h"
#include "demos/detailed/Unit1.h"

int main(int argc, char** argv)
{
    InitXlibThreads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Detailed"));
    TForm1 form;
    CentreOnScreen(&form);
    form.show();
    DemoTrace(QStringLiteral("ready window=%1").arg(form.winId()));
    return app.exec();
}

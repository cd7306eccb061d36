#include "demos/common/AudioDemoMain.h"

#include <QApplication>
#include <QWidget>

#include "component/EventGuard.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/DemoApplication.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/WheelForwarding.h"

int RunAudioDemo(QWidget& mainWindow, TSondrel3D* display, const std::function<void(const QString& fileName)>& openFile)
{
    CentreOnScreen(&mainWindow);
    mainWindow.show();
    new TWheelForwarding(&mainWindow, display);
    QApplication::processEvents();
    DemoTrace(QStringLiteral("ready window=%1").arg(mainWindow.winId()));
    if (!RunAudioStartup(&mainWindow))
        return 1;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        RunReporting([&] { openFile(arguments[1]); }, [&](const QString& message) { ShowErrorBox(&mainWindow, message); });
    return QApplication::exec();
}

/*
 * Runs the start-up sequence shared by the audio demos, then the Qt event loop, returning its
 * status.
 */
#include "demos/common/AudioDemoMain.h"

#include <QApplication>

#include "component/EventGuard.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/AudioDemoWindow.h"
#include "demos/common/DemoApplication.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/WheelForwarding.h"

int RunAudioDemo(TAudioDemoWindow& window)
{
    CentreOnScreen(&window);
    window.show();
    new TWheelForwarding(&window, window.Sondrel3D1);
    // Lets the shown window settle before the trace and the startup checks use its native handle.
    QApplication::processEvents();
    DemoTrace(QStringLiteral("ready window=%1").arg(window.winId()));
    if (!RunAudioStartup(&window))
        return 1;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        RunReporting([&] { window.OpenFile(arguments[1]); }, [&](const QString& message) { ShowErrorBox(&window, message); });
    return QApplication::exec();
}

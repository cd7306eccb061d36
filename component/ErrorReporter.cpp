// The one route of the component's error reports: a modal warning box with OK on
// the main thread by default, replaceable process-wide (tests capture reports).
#include <mutex>

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"

namespace {

std::mutex reporterMutex;
std::function<void(const QString&)> reporter;

void ShowWarningBox(const QString& message)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return; // no widgets in this process: nowhere to show a box
    auto show = [message] {
        RunSilently([&] { QMessageBox::warning(nullptr, QGuiApplication::applicationDisplayName(), message, QMessageBox::Ok); });
    };
    if (QThread::currentThread() == application->thread())
        show();
    else // boxes live on the main thread; the reporting thread does not wait
        QMetaObject::invokeMethod(application, show, Qt::QueuedConnection);
}

} // namespace

void SetErrorReporter(std::function<void(const QString& message)> newReporter)
{
    std::lock_guard lock(reporterMutex);
    reporter = std::move(newReporter);
}

void TSondrel3D::ReportError(const QString& message)
{
    if (SuppressErrors)
        return;
    std::function<void(const QString&)> current;
    {
        std::lock_guard lock(reporterMutex);
        current = reporter;
    }
    // Called outside the lock: a reporter may replace the reporter.
    if (current)
        current(message);
    else
        ShowWarningBox(message);
}

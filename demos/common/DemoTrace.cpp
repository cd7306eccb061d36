#include "demos/common/DemoTrace.h"

#include <cstdio>

#include <QByteArray>
#include <QtGlobal>

bool DemoTraceEnabled()
{
    static const bool enabled = qEnvironmentVariable("SONDREL_DEMO_TRACE") == QLatin1String("1");
    return enabled;
}

void DemoTrace(const QString& line)
{
    if (!DemoTraceEnabled())
        return;
    // One write holds the stream's lock for the whole line: a line from another
    // thread (the back end's sync thread) cannot land inside it.
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    flockfile(stdout);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

bool DemoSkipInformationBox()
{
    return qEnvironmentVariable("SONDREL_DEMO_NO_INFO") == QLatin1String("1");
}

#include "demos/common/DemoTrace.h"

#include <cstdio>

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
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool DemoSkipInformationBox()
{
    return qEnvironmentVariable("SONDREL_DEMO_NO_INFO") == QLatin1String("1");
}

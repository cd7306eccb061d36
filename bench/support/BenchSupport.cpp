/*
 * Implements the bench helpers over Qt's event loop, /proc/self/status and getrusage.
 */
#include "BenchSupport.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

#include <QEventLoop>
#include <QTimer>

namespace BenchSupport {

void Run(int ms)
{
    QEventLoop loop;
    // The timer quits the loop, so exec returns after about ms milliseconds.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Only the line starting with "VmRSS:" counts; stol skips the spaces after it and stops at the
    // unit, so "VmRSS:  5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace BenchSupport

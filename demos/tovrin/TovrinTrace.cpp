/*
 * Writes one trace line per demo event through DemoTrace, turning the back end's byte positions,
 * error codes and display state into key=value text. The static members write an event on each
 * call. Zoom and Information are instance members: they remember the last value written and stay
 * silent while it repeats.
 */
#include "demos/tovrin/TovrinTrace.h"

#include <algorithm>

#include <QFileInfo>

#include "Sondrel3DAudio.h"
#include "component/Sondrel3D.h"
#include "demos/common/DemoTrace.h"

namespace {
QString PositionText(std::uint32_t channel)
{
    return QString::number(BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
}
} // namespace

void TTovrinTrace::SelectionEndReached(std::uint32_t channel)
{
    DemoTrace(QStringLiteral("selection end reached position=%1").arg(PositionText(channel)));
}

void TTovrinTrace::Selection(int graph, double start, double end)
{
    DemoTrace(QStringLiteral("selection graph=%1 start=%2 end=%3").arg(graph).arg(start, 0, 'f', 0).arg(end, 0, 'f', 0));
}

void TTovrinTrace::Playback(const char* what, std::uint32_t channel)
{
    DemoTrace(QStringLiteral("%1 position=%2").arg(QLatin1String(what), PositionText(channel)));
}

void TTovrinTrace::OpenFailed(const QString& fileName)
{
    DemoTrace(QStringLiteral("open failed file=%1 error=%2").arg(fileName).arg(BASS_ErrorGetCode()));
}

void TTovrinTrace::Opened(const QString& fileName, const BASS_CHANNELINFO& info, TSondrel3D& display)
{
    // Returns early when tracing is off or the display has no item, since it reads item 0. A
    // channel count of 0 is written as 1, the module flag as 1 or 0, and samples as 0 when the
    // item has no graph item.
    if (!DemoTraceEnabled() || display.Items()->Count() == 0)
        return;
    const TSondrelItem* item = display.Items()->Items(0);
    DemoTrace(QStringLiteral("opened file=%1 channels=%2 module=%3 budget=%4 samples=%5 length=%6")
                  .arg(QFileInfo(fileName).fileName())
                  .arg(std::max<DWORD>(1, info.chans))
                  .arg(info.ctype == BASS_CTYPE_MODULE ? 1 : 0)
                  .arg(qint64(display.MaximumVertexCount))
                  .arg(item->GraphItems->Count() > 0 ? qint64(item->GraphItems->Items(0)->SampleCount) : 0)
                  .arg(double(item->Length()), 0, 'f', 0));
}

void TTovrinTrace::Progress(std::int32_t percent)
{
    DemoTrace(QStringLiteral("progress percent=%1").arg(percent));
}

void TTovrinTrace::Zoom(const TSondrelItem* item)
{
    if (!DemoTraceEnabled())
        return;
    // No item counts as zoom 1; since FZoom starts at 1, a first call at zoom 1 writes nothing.
    const double zoom = item ? static_cast<double>(item->Zoom) : 1.0;
    if (zoom != FZoom) {
        FZoom = zoom;
        DemoTrace(QStringLiteral("zoom value=%1").arg(zoom));
    }
}

void TTovrinTrace::Information(const QString& length, const QString& start, const QString& end, const QString& size)
{
    const QString shown = QStringLiteral("length=%1 start=%2 end=%3 size=%4").arg(length, start, end, size);
    // FInformation starts empty, so the first call with any non-empty text writes a line.
    if (shown != FInformation) {
        FInformation = shown;
        DemoTrace(QStringLiteral("information ") + shown);
    }
}

void TTovrinTrace::Recording(const QString& fileName, const QString& problem)
{
    DemoTrace(problem.isEmpty() ? QStringLiteral("recording file=%1").arg(fileName)
                                : QStringLiteral("recording failed problem=%1").arg(problem));
}

void TTovrinTrace::Recorded(const QString& fileName, std::uint64_t frames, const QString& reason)
{
    // The reason is appended as " ended=" plus its text only when it is non-empty.
    DemoTrace(QStringLiteral("recorded file=%1 frames=%2%3").arg(fileName).arg(frames).arg(reason.isEmpty() ? QString() : QStringLiteral(" ended=") + reason));
}

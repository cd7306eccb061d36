/*
 * Turns Sonogram events into single trace lines through DemoTrace. The static calls keep no state.
 * AxisY and NewFile share a set of lines already written, so each distinct axis line is printed
 * once per file until NewFile empties the set. Released, Opened and AxisY write nothing when the
 * trace is off.
 */
#include "demos/sonogram/SonogramTrace.h"

#include <QFileInfo>

#include "Sondrel3DAudio.h"
#include "component/Sondrel3D.h"
#include "component/SonogramViewSettings.h"
#include "demos/common/DemoTrace.h"

void TSonogramTrace::Released(std::uint32_t channel)
{
    if (!DemoTraceEnabled())
        return;
    // 4 (unknown handle) once it is released.
    BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    // The length read just before is thrown away; that call is made only so that BASS_ErrorGetCode
    // reports how the back end now treats the freed handle.
    DemoTrace(QStringLiteral("released channel=%1 check=%2").arg(channel).arg(BASS_ErrorGetCode()));
}

void TSonogramTrace::Opened(const QString& fileName, std::uint32_t channel, const BASS_CHANNELINFO& info, TSondrel3D& display)
{
    // Reads item 0 and its first graph, so a display with an item must also hold a graph there.
    if (!DemoTraceEnabled() || display.Items()->Count() == 0)
        return;
    const TSondrelItem* item = display.Items()->Items(0);
    const TSondrelGraphItem* graph = item->GraphItems->Items(0);
    // columns is SampleCount divided by SonogramRowCount, or 0 when no rows are set: 512000
    // samples over 256 rows give 2000. The length is printed with no decimals.
    DemoTrace(QStringLiteral("opened file=%1 channel=%2 rate=%3 columns=%4 length=%5")
                  .arg(QFileInfo(fileName).fileName())
                  .arg(channel)
                  .arg(info.freq)
                  .arg(graph->SonogramRowCount > 0 ? qint64(graph->SampleCount / graph->SonogramRowCount) : 0)
                  .arg(double(item->Length()), 0, 'f', 0));
}

void TSonogramTrace::View(const QString& scale, const QString& colours, const QString& level, const TSonogramViewSettings& view,
                          const QString& problem)
{
    // An empty problem means the view was shown.
    DemoTrace(QStringLiteral("view scale=%1 colours=%2 level=%3 min=%4 max=%5 %6")
                  .arg(scale, colours, level)
                  .arg(view.MinimumHz)
                  .arg(view.MaximumHz)
                  .arg(problem.isEmpty() ? QStringLiteral("shown") : QStringLiteral("refused: ") + problem));
}

void TSonogramTrace::AxisY(double value, const QString& text)
{
    if (!DemoTraceEnabled())
        return;
    const QString line = QStringLiteral("axis y value=%1 text=%2").arg(value).arg(text);
    // The whole formatted line is the key, so the same value with a different text is written
    // again.
    if (!FAxisTexts.contains(line)) {
        FAxisTexts.insert(line);
        DemoTrace(line);
    }
}

void TSonogramTrace::NewFile()
{
    FAxisTexts.clear();
}

void TSonogramTrace::Window(const TSonogramWindowSettings& window, const QString& function, qint64 columns, int lanes)
{
    DemoTrace(QStringLiteral("window frames=%1 step=%2 function=%3 columns=%4 lanes=%5")
                  .arg(window.WindowFrames)
                  .arg(window.Step())
                  .arg(function)
                  .arg(columns)
                  .arg(lanes));
}

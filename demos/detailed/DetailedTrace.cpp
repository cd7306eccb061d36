/*
 * Writes one trace line describing item 0 of a display, and only when tracing is on. The line
 * holds the item count, the display type as a short word, the grid, axis, amplitude, range, zoom
 * and selection values, and every marker. A display with no items gets a short line instead.
 */
#include "demos/detailed/DetailedTrace.h"

#include <QStringList>

#include "component/Sondrel3D.h"
#include "demos/common/DemoTrace.h"

namespace {
// Turns each listed display type into a lower-case word for the trace. A value outside these cases
// gives "?".
const char* DisplayTypeName(TSondrelType type)
{
    switch (type) {
    case TSondrelType::sdtAsParent: return "asparent";
    case TSondrelType::sdtPositive: return "positive";
    case TSondrelType::sdtMono: return "mono";
    case TSondrelType::sdtStereo: return "stereo";
    case TSondrelType::sdtMulti: return "multi";
    case TSondrelType::sdtSonogramMono: return "sonogram";
    }
    return "?";
}
} // namespace

void TraceDetailedState(const QString& event, TSondrel3D& display)
{
    if (!DemoTraceEnabled())
        return;
    // With no items there is no item 0 to read, so the line stops at the count.
    if (display.Items()->Count() == 0) {
        DemoTrace(event + QStringLiteral(": items=0"));
        return;
    }
    const TSondrelItem* item = display.Items()->Items(0);
    const TSondrelItemAxisY& y = item->Axis->AxisY;
    const TSondrelItemAxisX& x = item->Axis->AxisX;
    QStringList markers;
    // Each marker becomes NAME@POSITION#COLOUR, with the colour as six zero-padded hex digits. For
    // example, colour 0xFF gives "#0000ff".
    for (int i = 0; i < item->Markers->Count(); ++i) {
        const TSondrelMarker* m = item->Markers->Items(i);
        markers << QStringLiteral("%1@%2#%3").arg(m->Name).arg(double(m->Position)).arg(quint32(m->Color), 6, 16, QLatin1Char('0'));
    }
    // Each .arg fills the lowest-numbered placeholder still left, so the calls below must stay in
    // the order %1 to %19. The axis positions are printed as their enum's integer value, and the
    // flags as 0 or 1.
    DemoTrace(QStringLiteral("%1: items=%2 display=%3 graphs=%4 ygrid=%5 xgrid=%6 ygridcount=%7 xgridcount=%8 ypos=%9 xpos=%10 "
                             "yvisible=%11 xvisible=%12 amplitude=%13 ymax=%14 ymin=%15 zoom=%16 selection=%17-%18 markers=[%19]")
                  .arg(event)
                  .arg(display.Items()->Count())
                  .arg(QLatin1String(DisplayTypeName(item->DisplayType)))
                  .arg(item->GraphItems->Count())
                  .arg(int(bool(y.GridVisible)))
                  .arg(int(bool(x.GridVisible)))
                  .arg(int(y.GridCount))
                  .arg(int(x.GridCount))
                  .arg(int(static_cast<TSondrelItemAxisYPosition>(y.Position)))
                  .arg(int(static_cast<TSondrelItemAxisXPosition>(x.Position)))
                  .arg(int(bool(y.Visible)))
                  .arg(int(bool(x.Visible)))
                  .arg(double(item->SampleAmplitude))
                  .arg(double(y.CustomRangeMaximum))
                  .arg(double(y.CustomRangeMinimum))
                  .arg(double(item->Zoom))
                  .arg(double(item->SelectionStart))
                  .arg(double(item->SelectionEnd))
                  .arg(markers.join(QLatin1Char(','))));
}

#include "ComposedFrame.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QEvent>

namespace {

void CopyRows(const QImage& from, QImage& to)
{
    const qsizetype row = std::min(from.bytesPerLine(), to.bytesPerLine());
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(y), static_cast<std::size_t>(row));
}

} // namespace

TComposedFrame::TComposedFrame(QWidget* display)
    : FDisplay(display)
{
    if (display)
        display->installEventFilter(this);
}

bool TComposedFrame::CopyKept(QImage& target, qint64 frameKey)
{
    // A widget that asked for a repaint just now has its request still queued: deliver it, so a
    // change made right before the read (a hover, a caption) is seen.
    if (FDisplay)
        QCoreApplication::sendPostedEvents(FDisplay, QEvent::UpdateRequest);
    if (FStale || FKept.isNull() || frameKey != FFrameKey || FKept.size() != target.size() || FKept.format() != target.format()
        || FKept.devicePixelRatio() != target.devicePixelRatio())
        return false;
    CopyRows(FKept, target);
    ++FCopies;
    return true;
}

void TComposedFrame::Keep(const QImage& composed, qint64 frameKey)
{
    if (FKept.size() != composed.size() || FKept.format() != composed.format())
        FKept = QImage(composed.size(), composed.format());
    FKept.setDevicePixelRatio(composed.devicePixelRatio());
    CopyRows(composed, FKept);
    FFrameKey = frameKey;
    FStale = false;
    ++FCompositions;
}

bool TComposedFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Qt gathers every repaint a widget of the tree asks for into one update request of the
    // top-level (also resizes, shows and hides, which repaint).
    if (watched == FDisplay && event->type() == QEvent::UpdateRequest)
        FStale = true;
    return false;
}

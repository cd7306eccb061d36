#include "component/PanelSample.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include "component/EventGuard.h"
#include "render/NewestFrame.h"

TPanelSample::TPanelSample(QWidget* parent)
    : TSondrelPanel(parent)
{
    setMouseTracking(true);
}

void TPanelSample::ShowFrames(std::shared_ptr<TNewestFrame> frames)
{
    FFrames = std::move(frames);
    // A frame covers every pixel: the background need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, FFrames != nullptr);
    update();
}

void TPanelSample::FrameReady()
{
    // Queued to the panel's thread; dropped by Qt when the panel is gone.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TPanelSample::paintEvent(QPaintEvent* e)
{
    const QImage frame = FFrames ? FFrames->Take() : QImage();
    if (frame.isNull()) {
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter painter(this);
            painter.fillRect(rect(), palette().color(QPalette::Window));
        }
        TSondrelPanel::paintEvent(e);
        return;
    }
    RunSilently([&] {
        QPainter painter(this);
        const QSizeF shown = frame.deviceIndependentSize();
        if (shown == QSizeF(size()))
            painter.drawImage(QPointF(0, 0), frame); // one image pixel on one device pixel
        else
            painter.drawImage(QRectF(rect()), frame); // a frame of the size before a resize, stretched as a window would
    });
}

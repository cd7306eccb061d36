#include "component/PanelSample.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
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
    // A panel painted only on request would repaint for nothing (and, taking the frame, tell the
    // drawer that somebody saw it).
    if (FOnRequest)
        return;
    // Queued to the panel's thread; dropped by Qt when the panel is gone.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TPanelSample::TakeFramesOnRequest(bool onRequest)
{
    FOnRequest = onRequest;
}

void TPanelSample::TakeFrame()
{
    if (!FFrames)
        return;
    QImage frame = FFrames->Take();
    if (!frame.isNull())
        FTaken = std::move(frame);
}

void TPanelSample::paintEvent(QPaintEvent* e)
{
    // In a window of its own the view is drawn by the render thread; what the toolkit
    // paints here on an expose covers the last frame, which a display that draws only on
    // change would not draw again by itself.
    if (!FFrames && ContentParent && ContentParent->RendererObject())
        ContentParent->RequestFrame();
    const QImage frame = !FFrames ? QImage() : FOnRequest ? FTaken : FFrames->Take();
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

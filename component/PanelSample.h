// The view panel: the renderer presents into its native window (X11), or the
// panel paints the newest frame the renderer drew without a window (every other
// platform). Its mouse handling turns presses, drags and the wheel into the
// user's editing gestures.
#pragma once

#include <atomic>
#include <memory>

#include <QImage>

#include "component/SondrelPanel.h"

class TNewestFrame;
class TSondrel3D;

class TPanelSample : public TSondrelPanel {
    Q_OBJECT

public:
    explicit TPanelSample(QWidget* parent = nullptr);

    bool FMovingMarker = false; //!< a marker is being dragged with the left button
    bool FMovingSelection = false; //!< a selection edge is being dragged
    bool FMouseButtonLeft = false; //!< the left button went down in the view
    bool FMouseButtonRight = false; //!< the right button went down in the view
    bool FMouseButtonMiddle = false; //!< cleared when the mouse leaves the view
    bool DragKind = false, DragMode = false, DragCursorSet = false; //!< the three drag flags, kept false
    TSondrel3D* ContentParent = nullptr; //!< the component that owns the panel

    //! Paints the newest frame of Frames over the whole panel from now on (null:
    //! paints the panel's colour and text again). Main thread.
    void ShowFrames(std::shared_ptr<TNewestFrame> frames);
    const std::shared_ptr<TNewestFrame>& Frames() const { return FFrames; }
    //! Asks for a repaint with the newest frame; safe from any thread, and cheap
    //! to call often (the toolkit merges the requests).
    void FrameReady();
    //! On request, frames are taken only by TakeFrame (a display the host copies when it wants):
    //! painting shows the frame taken last, and a new frame asks for no repaint. Main thread.
    void TakeFramesOnRequest(bool onRequest);
    //! Takes the newest frame (when there is one) for the paints that follow. Main thread.
    void TakeFrame();
    //! Identifies the frame TakeFrame took last (0 for none): another key, another picture.
    qint64 TakenFrameKey() const { return FTaken.cacheKey(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::shared_ptr<TNewestFrame> FFrames;
    std::atomic<bool> FOnRequest { false };
    QImage FTaken; //!< the frame TakeFrame took last
};

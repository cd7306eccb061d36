// The view panel: the renderer presents into its native window, and its mouse
// handling turns presses, drags and the wheel into the user's editing gestures.
#pragma once

#include "component/SondrelPanel.h"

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

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};

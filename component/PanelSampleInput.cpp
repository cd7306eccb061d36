// Mouse input of the view panel, in the order the host sees it: the host's
// event first, then the component's gesture, then the default handling. A
// failure anywhere ends the handler silently, skipping what follows. The
// default handling keeps the event: a child window's mouse messages do not
// travel on to its parents.
#include "component/PanelSample.h"

#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "render/SD3DRenderer.h"

void TPanelSample::mousePressEvent(QMouseEvent* e)
{
    const std::optional<TMouseButton> button = MouseButtonOf(e->button());
    if (!button || !ContentParent) {
        TSondrelPanel::mousePressEvent(e);
        return;
    }
    RunSilently([&] {
        TSondrel3D* component = ContentParent;
        const TMousePoint point = MousePointOf(e);
        if (component->OnMouseDown)
            component->OnMouseDown(component, *button, point.X, point.Y);
        if (component->OnClick)
            component->OnClick(component);
        component->PanelMouseDown(*button, point.X, point.Y);
        e->accept(); // the default handling: the event stays with the view
    });
}

void TPanelSample::mouseReleaseEvent(QMouseEvent* e)
{
    const std::optional<TMouseButton> button = MouseButtonOf(e->button());
    // The middle button has nothing to finish on release.
    if (!button || *button == mbMiddle || !ContentParent) {
        TSondrelPanel::mouseReleaseEvent(e);
        return;
    }
    RunSilently([&] {
        FMovingMarker = false;
        FMovingSelection = false;
        if (*button == mbLeft)
            FMouseButtonLeft = false;
        else
            FMouseButtonRight = false;
        TSondrel3D* component = ContentParent;
        component->RegionMouseUp();
        const TMousePoint point = MousePointOf(e);
        if (component->OnMouseUp)
            component->OnMouseUp(component, *button, point.X, point.Y);
        e->accept(); // the default handling: the event stays with the view
    });
}

void TPanelSample::mouseMoveEvent(QMouseEvent* e)
{
    if (!ContentParent) {
        TSondrelPanel::mouseMoveEvent(e);
        return;
    }
    RunSilently([&] {
        TSondrel3D* component = ContentParent;
        const TMousePoint point = MousePointOf(e);
        const TDXRenderer* renderer = component->RendererObject();
        if (renderer && renderer->Device())
            component->PanelMouseMove(point.X, point.Y);
        if (component->OnMouseMove)
            component->OnMouseMove(component, point.X, point.Y);
        component->UpdateCursorPositionText(point.X);
        component->UpdatePointerReadout(point.X, point.Y);
        // Keys reach the component through the bar in use (the standard one when none is shown).
        if (component->CaptureMouseOnHover && component->ScrollBarSample) {
            QWidget* flat = component->FlatScrollBarSample;
            const bool flatInUse = flat && !flat->isHidden() && component->ScrollBarSample->isHidden();
            (flatInUse ? flat : static_cast<QWidget*>(component->ScrollBarSample))->setFocus(Qt::MouseFocusReason);
        }
        e->accept(); // the default handling: the event stays with the view
    });
}

void TPanelSample::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!ContentParent)
        return;
    if (e->button() != Qt::LeftButton) {
        // Only the left button has a double-click gesture; for the others the
        // second press is a press.
        mousePressEvent(e);
        return;
    }
    RunSilently([&] {
        TSondrel3D* component = ContentParent;
        const TMousePoint point = MousePointOf(e);
        TSondrelItem* item = component->Items()->Find(component->ActiveIndex());
        TSondrelMarker* marker = nullptr;
        const std::int64_t active = component->ActiveMarker();
        // An index the host's deletions have left behind names no marker.
        if (item && active >= 0 && active < item->Markers->Count())
            marker = item->Markers->Items(static_cast<std::int32_t>(active));
        if (component->OnDblClick)
            component->OnDblClick(component, point.X, point.Y, item, marker);
        // No default handling: it would take the second press as a new press.
    });
}

void TPanelSample::leaveEvent(QEvent*)
{
    FMovingMarker = false;
    FMovingSelection = false;
    FMouseButtonLeft = false;
    FMouseButtonRight = false;
    FMouseButtonMiddle = false;
    if (ContentParent) {
        ContentParent->FActiveMarker = -1;
        ContentParent->RegionMouseLeave();
        ContentParent->HidePointerReadout();
        ContentParent->RequestFrame();
    }
}

void TPanelSample::wheelEvent(QWheelEvent* e)
{
    // The view handles the wheel completely: it does not travel on to the
    // component, which would zoom a second time.
    e->accept();
    const std::optional<std::int16_t> delta = VerticalWheelDelta(e);
    if (!delta || !ContentParent)
        return;
    std::int16_t wheelDelta = *delta;
    ContentParent->MouseWheelZoom(wheelDelta);
}

// While the logo picture stands in for the view, its input reaches the host as
// plain events and nothing else: no selection, marker, play or zoom action.
#include "component/SamplePicture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/Sondrel3D.h"
#include "component/VirtualKeys.h"

// Every handler keeps its event: the picture's input does not travel on to the
// component, which would zoom on a wheel turn.

void TSamplePicture::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    if (!FComponent)
        return;
    RunSilently([&] {
        std::uint16_t key = VirtualKeyOf(e);
        if (FComponent->OnKeyDown)
            FComponent->OnKeyDown(FComponent, key);
    });
}

void TSamplePicture::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    const std::optional<TMouseButton> button = MouseButtonOf(e->button());
    if (!FComponent || !button)
        return;
    RunSilently([&] {
        const TMousePoint point = MousePointOf(e);
        if (FComponent->OnMouseDown)
            FComponent->OnMouseDown(FComponent, *button, point.X, point.Y);
        if (FComponent->OnClick)
            FComponent->OnClick(FComponent);
    });
}

void TSamplePicture::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const std::optional<TMouseButton> button = MouseButtonOf(e->button());
    if (!FComponent || !button || *button == mbMiddle)
        return;
    RunSilently([&] {
        const TMousePoint point = MousePointOf(e);
        if (FComponent->OnMouseUp)
            FComponent->OnMouseUp(FComponent, *button, point.X, point.Y);
    });
}

void TSamplePicture::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!FComponent)
        return;
    RunSilently([&] {
        const TMousePoint point = MousePointOf(e);
        if (FComponent->OnMouseMove)
            FComponent->OnMouseMove(FComponent, point.X, point.Y);
    });
}

void TSamplePicture::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        // Only the left button has a double-click event; for the others the
        // second press is a press.
        mousePressEvent(e);
        return;
    }
    e->accept();
    if (!FComponent)
        return;
    RunSilently([&] {
        const TMousePoint point = MousePointOf(e);
        if (FComponent->OnDblClick)
            FComponent->OnDblClick(FComponent, point.X, point.Y, nullptr, nullptr);
    });
}

void TSamplePicture::wheelEvent(QWheelEvent* e)
{
    e->accept();
    const std::optional<std::int16_t> delta = VerticalWheelDelta(e);
    if (!FComponent || !delta)
        return;
    RunSilently([&] {
        std::int16_t wheelDelta = *delta;
        if (FComponent->OnMouseWheel)
            FComponent->OnMouseWheel(FComponent, wheelDelta);
    });
}

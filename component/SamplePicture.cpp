/*
 * Shows a stored image in place of the view: SetPicture keeps a copy and asks for a repaint, and
 * paintEvent draws it stretched over the widget or unscaled from the top-left corner.
 */
#include "component/SamplePicture.h"

#include <QPainter>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"

TSamplePicture::TSamplePicture(TSondrel3D* component, QWidget* parent)
    : QWidget(parent)
    , FComponent(component)
{
    // Without tracking, moves with no button held would never reach mouseMoveEvent.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus); // keys reach the picture once it is clicked
}

void TSamplePicture::SetPicture(const QImage& picture)
{
    FPicture = picture;
    update();
}

void TSamplePicture::paintEvent(QPaintEvent*)
{
    RunSilently([this] {
        if (FPicture.isNull())
            return;
        QPainter painter(this);
        // Stretch is read only while painting, so changing it shows at the next repaint.
        if (Stretch)
            painter.drawImage(rect(), FPicture);
        else
            painter.drawImage(QPoint(0, 0), FPicture);
    });
}

#include "component/ControlLabel.h"

#include <QMouseEvent>

#include "component/EventGuard.h"

TControlLabel::TControlLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TControlLabel::Run(const THandler& handler)
{
    if (!handler)
        return;
    RunReporting([&] { handler(this); },
                 [this](const QString& message) {
                     if (ReportFailure)
                         ReportFailure(message);
                 });
}

void TControlLabel::mousePressEvent(QMouseEvent* e)
{
    FPressed = e->button() == Qt::LeftButton;
    e->accept();
}

void TControlLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // A click is a press and a release of the left button over the label.
    const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    FPressed = false;
    e->accept();
    if (click)
        Run(OnClick);
}

void TControlLabel::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    Run(OnMouseEnter);
}

void TControlLabel::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    Run(OnMouseLeave);
}

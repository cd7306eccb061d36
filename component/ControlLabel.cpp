/*
 * Turns a plain-text label into a clickable control. Mouse, key and focus events are mapped onto
 * three handler slots, and Run calls each handler through RunReporting, so an exception from a
 * host handler goes to ReportFailure, or is dropped, instead of reaching Qt's event loop. Focus
 * entering and leaving fires the same handlers as the mouse entering and leaving.
 */
#include "component/ControlLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "component/EventGuard.h"

TControlLabel::TControlLabel(QWidget* parent)
    : QLabel(parent)
{
    // Plain text, so a label text that contains markup is shown as written.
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

void TControlLabel::keyPressEvent(QKeyEvent* e)
{
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = e->key();
    // Taken only without Ctrl, Alt or Meta and only when a click handler exists; otherwise the key
    // goes to QLabel as usual.
    if (OnClick && plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        e->accept();
        Run(OnClick);
        return;
    }
    QLabel::keyPressEvent(e);
}

void TControlLabel::focusInEvent(QFocusEvent* e)
{
    QLabel::focusInEvent(e);
    Run(OnMouseEnter);
}

void TControlLabel::focusOutEvent(QFocusEvent* e)
{
    QLabel::focusOutEvent(e);
    Run(OnMouseLeave);
}

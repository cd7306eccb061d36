/*
 * Implements the plain panel. SetColor and SetFontColor store the TColor and write it into the
 * palette's Window or WindowText role, then ask for a repaint. The background comes from Qt's
 * auto-fill, so paintEvent only draws the centred text.
 */
#include "component/SondrelPanel.h"

#include <QPainter>

#include "component/EventGuard.h"

// The TColor keeps red in its low byte. For example, 0x3080E0 gives red 0xE0, green 0x80 and blue
// 0x30.
QColor ToQColor(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TSondrelPanel::TSondrelPanel(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    SetColor(0);
}

void TSondrelPanel::SetColor(TColor color)
{
    FColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
    update();
}

void TSondrelPanel::SetFontColor(TColor color)
{
    FFontColor = color;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    setPalette(p);
    update();
}

void TSondrelPanel::SetText(const QString& text)
{
    FText = text;
    update();
}

void TSondrelPanel::SetParentBackground(bool value)
{
    FParentBackground = value;
    // With ParentBackground on, auto-fill is off, so the palette's Window colour is no longer
    // painted and the parent shows through.
    setAutoFillBackground(!value);
    update();
}

void TSondrelPanel::paintEvent(QPaintEvent*)
{
    RunSilently([this] {
        if (FText.isEmpty())
            return;
        QPainter painter(this);
        painter.setPen(ToQColor(FFontColor));
        painter.drawText(rect(), Qt::AlignCenter, FText);
    });
}

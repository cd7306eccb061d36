/*
 * Paints the demos' idle logo into an RGB32 image: a dark vertical gradient, a damped sine wave
 * and a yellow caption below it.
 */
#include "demos/common/DemoLogo.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "demos/common/DemoFonts.h"

QImage DrawDemoLogo(QSize size)
{
    QImage logo(size, QImage::Format_RGB32);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0x10, 0x18, 0x28));
    background.setColorAt(1, QColor(0x02, 0x04, 0x08));
    painter.fillRect(logo.rect(), background);

    // A decaying tone as a waveform across the middle, green like the demos' channels.
    const double middle = size.height() * 0.45;
    QPainterPath wave;
    for (int x = 0; x < size.width(); ++x) {
        const double t = static_cast<double>(x) / size.width();
        // t runs from 0 to 1 across the width, so sin(60t) makes about 9.5 cycles, and exp(-2.5t)
        // shrinks them to about 8% at the right edge; the peaks reach 30% of the height either
        // side of the line at 45%.
        const double y = middle - std::sin(t * 60.0) * std::exp(-2.5 * t) * size.height() * 0.3;
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    // A wide dark pen, then a thin bright one over the same path, gives a glowing line.
    painter.setPen(QPen(QColor(0x22, 0x77, 0x22), 3));
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(0x00, 0xFF, 0x00), 1));
    painter.drawPath(wave);

    QFont font = DemoFont(10, true);
    // The pixel size overrides the point size: a seventh of the height, at least 8; at 256 high
    // that is 36.
    font.setPixelSize(std::max(8, size.height() / 7));
    painter.setFont(font);
    painter.setPen(QColor(0xFF, 0xFF, 0x00));
    painter.drawText(QRect(0, static_cast<int>(size.height() * 0.72), size.width(), size.height() / 4), Qt::AlignCenter,
                     QStringLiteral("Sondrel3D"));
    return logo;
}

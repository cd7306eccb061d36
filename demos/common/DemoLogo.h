// The picture the display shows while it has nothing to draw: our own logo,
// painted at start (a waveform over a dark gradient with the product name).
#pragma once

#include <QImage>
#include <QSize>

//! The logo painted at size.
QImage DrawDemoLogo(QSize size = QSize(512, 256));

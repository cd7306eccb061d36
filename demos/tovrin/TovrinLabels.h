// Tovrin's Labels button: a region from the selection, and markers and regions in and out of label
// files (Audacity label text, CSV, segments/points JSON).
#pragma once

#include <functional>
#include <utility>

class QPushButton;
class QWidget;
class TSondrel3D;

//! The button and its menu. UnitsPerSecond answers the display's positions per second of audio and
//! per sample frame (0 while nothing is open).
QPushButton* CreateLabelsButton(QWidget* parent, TSondrel3D* display, std::function<std::pair<double, double>()> unitsPerSecond);

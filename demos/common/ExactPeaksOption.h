// The demos' "Exact peaks" option: the display's peaks drawing mode (each pixel column the
// minimum to the maximum of its samples) instead of one sample kept per step.
#pragma once

class QCheckBox;
class QWidget;
class TSondrel3D;

//! The "Exact peaks" check box, unticked (the display's default mode).
QCheckBox* CreateExactPeaksCheck(QWidget* parent);

//! Switches the display's drawing mode and rebuilds what it shows from the samples it holds;
//! traces "detail mode=peaks" or "detail mode=decimated".
void ApplyExactPeaks(TSondrel3D& display, bool exact);

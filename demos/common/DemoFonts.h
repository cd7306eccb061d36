// Fonts of the demo windows. Tahoma is not part of Debian: the family list falls
// back to DejaVu Sans Condensed (about Tahoma's width; plain DejaVu Sans where
// the condensed face is missing) at the same point size.
#pragma once

#include <QFont>

//! Tahoma (or DejaVu Sans where Tahoma is missing) at pointSize, bold when asked.
QFont DemoFont(int pointSize, bool bold = false);

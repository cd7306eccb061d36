// What scripted runs of Detailed write on standard output when SONDREL_DEMO_TRACE=1:
// after each control's handler, the state of display item 0 the controls change.
// The demo tests read these lines.
#pragma once

class QString;
class TSondrel3D;

//! "<event>: items=... display=... graphs=... ygrid=..." for item 0, or "<event>: items=0" without one.
void TraceDetailedState(const QString& event, TSondrel3D& display);

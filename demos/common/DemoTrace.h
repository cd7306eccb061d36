// A line-per-event account of what a demo does, for scripted runs and the demo
// tests: written to standard output when SONDREL_DEMO_TRACE is set to 1.
#pragma once

#include <QString>

//! True when SONDREL_DEMO_TRACE=1 (read once).
bool DemoTraceEnabled();
//! Writes the line and flushes, when tracing is on.
void DemoTrace(const QString& line);
//! True when SONDREL_DEMO_NO_INFO=1: the start-up information box is skipped.
bool DemoSkipInformationBox();

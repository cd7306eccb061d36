// Helpers the display benches share: running the event loop for a while and
// reading the process's resident memory and processor time.
#pragma once

namespace BenchSupport {

//! Runs the Qt event loop for Ms milliseconds.
void Run(int ms);
//! Resident memory of the process in KiB (VmRSS), 0 when it cannot be read.
long ResidentKiB();
//! Processor time of the whole process so far (user and system), in seconds.
double ProcessCpuSeconds();

} // namespace BenchSupport

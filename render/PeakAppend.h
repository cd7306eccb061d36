// A growing graph item in the peaks mode: its summary extended by the samples
// added since it was built, instead of being built again from all of them.
#pragma once

#include <cstdint>

class TSondrel3D;

//! Extends the peaks summary of graph item GraphIndex of item Index by its
//! samples past those the summary holds, and sets its step and vertex count for
//! the new sample count, as a whole build would. The caller vouches that the
//! samples the summary holds are unchanged (moved in memory at most). False,
//! with nothing changed, when the item cannot be extended so (not the peaks
//! mode, no summary of lines or bars, another data type, a range that scans the
//! samples, fewer samples than summarised): the caller then builds it whole.
//! Main thread, with the component's initialisation lock held.
bool ExtendPeakSamples(TSondrel3D& component, std::int32_t index, std::int32_t graphIndex);

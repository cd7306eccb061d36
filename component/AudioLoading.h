// Reading an audio channel into display item 0 of a component: a waveform keeps one frame out of each
// run of S (within the component's vertex budget), a sonogram turns each 512-frame spectrum into a
// column of 256 colours. Shared by the display library and the audio demos; the audio back end's entry
// points come in as a table, so the library passes its run-time binding and the demos the linked symbols.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioReading.h"
#include "BindAudioLibrary.h"
#include "LoadingArithmetic.h"

class TSondrel3D;

namespace sondrel::library {

//! Reads the waveform of channel into the graph items of the component's display item 0, graph item c
//! receiving audio channel c as 32-bit floats, within the component's MaximumVertexCount per channel.
//! The graph items' samples are sized to C while reading and set to the samples kept at the end. Reads
//! while the channel is active; a failed read ends it. Throws what sizing the samples throws.
//! In the component's peaks drawing mode the same pass also summarises every frame (not only the
//! kept ones) into each graph item's PeakSource; in the decimated mode the graph items lose any PeakSource.
//! With Caching.File given, a whole stretch in the peaks mode and the component's SummaryCache on, the
//! reading is taken from the summary cache when the file is unchanged since it was stored there (the
//! channel is then not read at all), and stored there after a full reading otherwise.
TWaveformReading ReadWaveformSamples(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                     const TAudioStretch& stretch, const TLoadProgress& progress,
                                     const TSummaryCaching& caching = {});

//! Reads the sonogram of channel into graph item 0 of the component's display item 0 (a sonogram graph
//! item of 256 rows): K columns are sized, then each 512-point spectrum fills the next column. Reads
//! while the channel is active; a failed read ends it. Throws what sizing the samples throws.
//! Settings whose cells and level codes would take more than memoryBudget bytes for the stretch are
//! refused before anything is sized or read (Problem says why; the display item is left empty).
TSonogramReading ReadSonogramCells(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                   const TAudioStretch& stretch, const TLoadProgress& progress,
                                   std::uint64_t memoryBudget = SonogramMemoryBudget());

} // namespace sondrel::library

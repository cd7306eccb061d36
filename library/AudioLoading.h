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

#include "BindAudioLibrary.h"
#include "LoadingArithmetic.h"

class TPeakRequests;
class TPeakSource;
class TSondrel3D;

namespace sondrel::library {

//! The stretch of a channel a reading covers.
struct TAudioStretch {
    //! False: from the current position to the channel's end, T = its byte length (a file load).
    //! True: TotalBytes from the current position at most (a load of the host's channel).
    bool Limited { false };
    std::uint64_t TotalBytes { 0 }; //!< T of a limited stretch
};

//! Progress of a reading, offered after each block.
struct TLoadProgress {
    //! Asked after each block whether to report; null: every block.
    std::function<bool()> Due;
    //! Receives the percentage: a whole stretch, position / length x 100; a limited one, bytes read
    //! before the block / T x 100 (both truncated). Null: no reports.
    std::function<void(std::int32_t percent)> Report;
};

//! What a waveform reading did.
struct TWaveformReading {
    std::uint32_t Channels { 0 }; //!< audio channels per frame
    std::uint64_t TotalBytes { 0 }; //!< T
    std::uint64_t Step { 1 }; //!< S
    std::uint64_t Capacity { 0 }; //!< C, samples sized per graph item while reading
    std::uint64_t Taken { 0 }; //!< samples kept per graph item (their final sample count)
    std::uint64_t Dropped { 0 }; //!< kept frames beyond C (the channel delivered more than it reported)
    //! The peaks drawing mode: a summary of every frame per graph item filled
    //! (Sources[c] for audio channel c, also set as the graph item's PeakSource),
    //! and the requests for exact frames they share. Empty otherwise.
    std::vector<std::shared_ptr<TPeakSource>> Sources;
    std::shared_ptr<TPeakRequests> Requests;
    bool FromCache { false }; //!< taken from the summary cache, the channel unread
    std::string CacheProblem; //!< why the summary cache is off (its folder is not the user's own), or empty
};

//! Where the channel of a waveform reading comes from, for the summary cache.
struct TSummaryCaching {
    //! The file the channel decodes from its start (a whole stretch); empty: no cache.
    std::string File;
};

//! Pairs of level 0 a channel's summary of all frames holds at most: 2^21 pairs
//! of 12 bytes, with the levels above under 50 MB per channel whatever the length.
inline constexpr std::uint64_t MaximumSummaryBlocks = std::uint64_t {1} << 21;

//! What a sonogram reading did.
struct TSonogramReading {
    std::uint32_t Channels { 0 }; //!< audio channels per frame
    std::uint64_t TotalBytes { 0 }; //!< T
    std::uint64_t Columns { 0 }; //!< K, the columns sized (not trimmed afterwards)
    std::uint64_t CellsWritten { 0 }; //!< cells filled from spectra
    std::uint64_t CellsDropped { 0 }; //!< cells beyond K columns (not written)
    //! Why nothing was read: the cells and codes would pass the memory budget (the text names the
    //! settings, the memory they need, the budget and the smallest step that fits). Empty otherwise.
    std::string Problem;
};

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
//! item of 256 rows): K columns are sized, then each 512-point spectrum fills the next column. With
//! graph item 0's window set to each channel, the item gets one graph item per channel (up to 8; the
//! others made like graph item 0, Group = lane) and MultiCount = lanes; a reading of the mix drops such
//! lanes again. Reads
//! while the channel is active; a failed read ends it. Throws what sizing the samples throws.
//! Settings whose cells and level codes would take more than memoryBudget bytes for the stretch are
//! refused before anything is sized or read (Problem says why; the display item is left empty).
TSonogramReading ReadSonogramCells(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                   const TAudioStretch& stretch, const TLoadProgress& progress,
                                   std::uint64_t memoryBudget = SonogramMemoryBudget());

} // namespace sondrel::library

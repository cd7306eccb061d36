// The reading of audio channels through the back end's entry points, apart from where the results go:
// how a reading is bounded and reported, what it did, and the block loops that feed the sonogram's
// spectrum pools. The display's loads (component/AudioLoading.h) are built on these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BindAudioLibrary.h"
#include "SonogramColumnPool.h"
#include "component/SonogramViewSettings.h"

class TPeakRequests;
class TPeakSource;

namespace sondrel::library {

class TSonogramWindowPool;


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

//! Audio channels per frame of channel; 0 when the back end cannot tell.
std::uint32_t ChannelCount(const AudioLibraryFunctions& audio, DWORD channel);
//! Frames a second of channel; 0 when the back end cannot tell.
double SampleRate(const AudioLibraryFunctions& audio, DWORD channel);
//! T of a stretch: its limit, or the channel's byte length (0 when unknown).
std::uint64_t StretchBytes(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch);
//! Offers progress after a block; bytesBefore counts a limited stretch's bytes read before the block.
void OfferProgress(const TLoadProgress& progress, const AudioLibraryFunctions& audio, DWORD channel,
                   const TAudioStretch& stretch, std::uint64_t bytesBefore);

//! The classic sonogram's spectra from frames read in blocks into a column pool over cells and codes;
//! returns the columns the frames make.
std::uint64_t ReadSonogramBlocks(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch,
                                 const TLoadProgress& progress, std::uint32_t channels, std::uint32_t* cells,
                                 std::uint64_t capacity, TSonogramColumnPool::TColumnsDone columnsDone, std::uint16_t* codes);
//! The sonogram's spectra under other window settings, through a window pool; returns the columns the
//! frames make.
std::uint64_t ReadSonogramWindowed(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch,
                                   const TLoadProgress& progress, std::uint32_t channels, TSonogramWindowPool& pool,
                                   std::uint64_t step, std::uint64_t window);

//! Empty when the cells and codes of frames read under window fit budget bytes, else why not and the
//! smallest step that fits.
std::string SonogramMemoryProblem(std::uint64_t frames, const TSonogramWindowSettings& window, std::uint64_t budget);

} // namespace sondrel::library

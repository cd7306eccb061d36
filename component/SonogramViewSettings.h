// How a sonogram graph item turns the spectra it was loaded from into its cells: the frequency axis,
// the level and the colours. The defaults give the classic view (512-frame spectra, 256 linear bins,
// the HSL colour of the fourth root of the magnitude).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DefaultInitAllocator.h"

class QString;

enum class TSonogramFrequencyScale : std::uint8_t { Linear = 0, Logarithmic = 1, Mel = 2 };
enum class TSonogramColourMap : std::uint8_t { HSL = 0, Viridis = 1, Magma = 2, Inferno = 3, Grey = 4 };
//! Formula: t = fourth root of the magnitude. Decibels: t = (dB + gain - floor) / -floor, clamped to 0..1.
enum class TSonogramLevel : std::uint8_t { Formula = 0, Decibels = 1 };

struct TSonogramViewSettings {
    TSonogramFrequencyScale Scale { TSonogramFrequencyScale::Linear };
    //! Lowest frequency of the bottom row in Hz; on the log scale a value of 0 means the centre of the
    //! window's second bin (sample rate / window frames) where that is above LogFloorHz, else LogFloorHz.
    double MinimumHz { 0 };
    //! Highest frequency of the top row in Hz; 0 means half the sample rate.
    double MaximumHz { 0 };
    TSonogramLevel Level { TSonogramLevel::Formula };
    double FloorDb { -80 }; //!< the level shown as the map's lowest colour (below 0)
    double GainDb { 0 }; //!< added to every level before the floor applies
    TSonogramColourMap ColourMap { TSonogramColourMap::HSL };

    //! The lowest frequency a log axis starts from when none is given and the window resolves lower:
    //! the bottom of hearing.
    static constexpr double LogFloorHz = 20;

    bool operator==(const TSonogramViewSettings&) const = default;
};

//! The window function each spectrum's frames are weighted with. Hann (periodic) is the back end's own.
enum class TSonogramWindowFunction : std::uint8_t { Hann = 0, Hamming = 1, BlackmanHarris = 2, Rectangular = 3 };
//! Which audio the spectra are read from: the channels mixed as (L + R) / 2, or one lane per channel.
enum class TSonogramChannels : std::uint8_t { Mix = 0, Each = 1 };

//! How a sonogram reads its spectra: frames per spectrum, frames from one column's start to the next,
//! and the window function. The defaults are the classic reading (the back end's 512-frame spectra,
//! one a column); changing them means reading the audio again.
struct TSonogramWindowSettings {
    static constexpr std::uint32_t MinimumWindowFrames = 256;
    static constexpr std::uint32_t MaximumWindowFrames = 16384;
    //! Steps shorter than the window down to an eighth of it (7/8 overlap): more columns than that
    //! multiply the memory without showing more.
    static constexpr std::uint32_t MinimumStepShare = 8;
    static constexpr std::uint32_t MaximumStepFrames = 1u << 20;

    std::uint32_t WindowFrames { 512 }; //!< a power of two from 256 to 16384
    std::uint32_t StepFrames { 0 }; //!< 0: the window size
    TSonogramWindowFunction Function { TSonogramWindowFunction::Hann };
    //! One lane per channel (at most MaximumLanes, the first channels) instead of the mix.
    TSonogramChannels Channels { TSonogramChannels::Mix };
    static constexpr std::uint32_t MaximumLanes = 8;

    std::uint32_t Step() const { return StepFrames != 0 ? StepFrames : WindowFrames; }
    //! The classic reading: the back end's own spectra.
    bool Classic() const
    {
        return WindowFrames == 512 && Step() == 512 && Function == TSonogramWindowFunction::Hann && Channels == TSonogramChannels::Mix;
    }
    //! Both read the same spectra (a step given as the window size reads as the default step).
    bool SameReading(const TSonogramWindowSettings& other) const
    {
        return WindowFrames == other.WindowFrames && Step() == other.Step() && Function == other.Function && Channels == other.Channels;
    }
    bool operator==(const TSonogramWindowSettings&) const = default;
};

//! Empty when a sonogram can be read with the window settings, else why not: a window size that is not
//! a power of two from 256 to 16384, a step outside an eighth of the window to 2^20 frames, an unknown
//! window function.
QString SonogramWindowProblem(const TSonogramWindowSettings& window);

//! The spectra a sonogram was loaded from, kept so that a change of view re-colours the cells without
//! reading the audio again. Each magnitude is a 16-bit code of its level in steps of 1/256 dB from
//! MinimumCodeDb (code 0: silence); that is half the cells' memory, and finer than any colour step.
struct TSonogramSpectra {
    static constexpr double MinimumCodeDb = -220;
    static constexpr double CodesPerDb = 256;
    //! Columns x Bins, column after column, lowest bin first. resize(n) leaves new codes unset: the
    //! reading writes each once.
    std::vector<std::uint16_t, TDefaultInitAllocator<std::uint16_t>> Codes;
    std::uint64_t Columns { 0 };
    std::uint32_t Bins { 0 }; //!< magnitudes per column
    std::uint32_t WindowFrames { 0 }; //!< frames per spectrum: bin k is centred on k x SampleRate / WindowFrames
    double SampleRate { 0 };
};

// How a sonogram graph item turns the spectra it was loaded from into its cells: the frequency axis,
// the level and the colours. The defaults give the classic view (512-frame spectra, 256 linear bins,
// the HSL colour of the fourth root of the magnitude).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class TSonogramFrequencyScale : std::uint8_t { Linear = 0, Logarithmic = 1, Mel = 2 };
enum class TSonogramColourMap : std::uint8_t { HSL = 0, Viridis = 1, Magma = 2, Inferno = 3, Grey = 4 };
//! Formula: t = fourth root of the magnitude. Decibels: t = (dB + gain - floor) / -floor, clamped to 0..1.
enum class TSonogramLevel : std::uint8_t { Formula = 0, Decibels = 1 };

struct TSonogramViewSettings {
    TSonogramFrequencyScale Scale { TSonogramFrequencyScale::Linear };
    //! Lowest frequency of the bottom row in Hz; on the log scale a value of 0 means LogFloorHz.
    double MinimumHz { 0 };
    //! Highest frequency of the top row in Hz; 0 means half the sample rate.
    double MaximumHz { 0 };
    TSonogramLevel Level { TSonogramLevel::Formula };
    double FloorDb { -80 }; //!< the level shown as the map's lowest colour (below 0)
    double GainDb { 0 }; //!< added to every level before the floor applies
    TSonogramColourMap ColourMap { TSonogramColourMap::HSL };

    //! The lowest frequency a log axis starts from when none is given: the bottom of hearing.
    static constexpr double LogFloorHz = 20;

    bool operator==(const TSonogramViewSettings&) const = default;
};

//! The spectra a sonogram was loaded from, kept so that a change of view re-colours the cells without
//! reading the audio again. Each magnitude is a 16-bit code of its level in steps of 1/256 dB from
//! MinimumCodeDb (code 0: silence); that is half the cells' memory, and finer than any colour step.
struct TSonogramSpectra {
    static constexpr double MinimumCodeDb = -220;
    static constexpr double CodesPerDb = 256;
    std::vector<std::uint16_t> Codes; //!< Columns x Bins, column after column, lowest bin first
    std::uint64_t Columns { 0 };
    std::uint32_t Bins { 0 }; //!< magnitudes per column
    std::uint32_t WindowFrames { 0 }; //!< frames per spectrum: bin k is centred on k x SampleRate / WindowFrames
    double SampleRate { 0 };
};

// Settings of the overview strip and the readout under the pointer.
#pragma once

#include <cstdint>

#include <QString>

//! Where the overview strip sits: above or below the view.
enum class TOverviewPosition : std::uint8_t { Top = 0, Bottom = 1 };

//! What the readout under the pointer tells; Valid is false when the pointer is over no data.
struct TPointerReadout {
    bool Valid { false };
    bool Sonogram { false };
    double Time { 0 }; //!< the item's length units under the pointer
    double Value { 0 }; //!< waveform: the sample value at that time
    double Frequency { 0 }; //!< sonogram: Hz under the pointer
    double Level { 0 }; //!< sonogram: the cell's level in dB
    bool HasLevel { false }; //!< sonogram: the spectra were kept, so Frequency and Level are known
    std::int32_t GraphIndex { -1 }; //!< the graph item read
    QString Text; //!< the lines shown, separated by newlines
};

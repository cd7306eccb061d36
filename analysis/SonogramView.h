// A sonogram's view of its kept spectra: which bins each of the 256 rows shows, at which level and in
// which colour; re-colouring the cells of a loaded sonogram from its spectra without reading audio.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "component/SonogramViewSettings.h"

namespace sondrel::library {

//! Rows of a sonogram column as the view draws them.
inline constexpr std::uint32_t SonogramViewRows = 256;

//! The 16-bit level code of a magnitude (TSonogramSpectra): 0 for silence, below the code range, or not a
//! number; the top code for anything louder than the range.
std::uint16_t SonogramLevelCode(float magnitude);
//! Codes of count magnitudes.
void SonogramLevelCodes(const float* magnitudes, std::uint16_t* codes, std::size_t count);
//! The magnitude at the middle of a code's step (0 for code 0).
double SonogramCodeMagnitude(std::uint16_t code);

//! The frequency range a view covers at a sample rate and window size: MaximumHz 0 or above half the
//! rate gives half the rate; on the log scale a MinimumHz of 0 gives the centre of the window's second
//! bin (sampleRate / windowFrames, the lowest frequency the spectra tell apart from 0 Hz) where that lies
//! above LogFloorHz and below the top, else LogFloorHz. The window defaults to the classic 512 frames.
struct TSonogramFrequencyRange {
    double Minimum { 0 };
    double Maximum { 0 };
};
inline constexpr std::uint32_t ClassicWindowFrames = 512;
TSonogramFrequencyRange ResolvedFrequencyRange(const TSonogramViewSettings& view, double sampleRate,
                                               std::uint32_t windowFrames = ClassicWindowFrames);

//! Empty when the view can be shown, else why not (a range that is empty or negative, a log axis
//! from 0 Hz above its floor, a floor at or above 0 dB, a value that is not a number).
QString SonogramViewProblem(const TSonogramViewSettings& view, double sampleRate,
                            std::uint32_t windowFrames = ClassicWindowFrames);

//! The frequency in Hz at the vertical axis value (0 the bottom of row 0, 256 the top of row 255).
double SonogramValueFrequency(const TSonogramViewSettings& view, double sampleRate, double value,
                              std::uint32_t windowFrames = ClassicWindowFrames);
//! The axis value of a frequency (inverse of SonogramValueFrequency).
double SonogramFrequencyValue(const TSonogramViewSettings& view, double sampleRate, double hertz,
                              std::uint32_t windowFrames = ClassicWindowFrames);
//! The caption of an axis value: the classic text for the linear full-range axis, else the frequency
//! rounded to whole hertz.
QString SonogramFrequencyText(const TSonogramViewSettings& view, double sampleRate, double value,
                              std::uint32_t windowFrames = ClassicWindowFrames);

//! The bins a row shows: every bin whose centre lies in the row's frequencies, or, where a row is finer
//! than a bin, the bin nearest the row's middle. The row's level is the loudest of them.
struct TSonogramRowBins {
    std::uint32_t First { 0 };
    std::uint32_t Last { 0 }; //!< inclusive
};
std::array<TSonogramRowBins, SonogramViewRows> PlanSonogramRows(const TSonogramViewSettings& view, double sampleRate,
                                                                std::uint32_t bins, std::uint32_t windowFrames);

//! The cell of every level code under a view's level and colour map. The classic level and colours give
//! the classic cell (top byte 0); any other gives the level step round(255 t) in the top byte, so that
//! the peaks mode can tell the louder of two cells whatever the map's lightness does.
std::vector<std::uint32_t> SonogramCodeCells(const TSonogramViewSettings& view);

//! A view's row plan and code cells, made once for colouring many columns as they are read.
struct TSonogramColouring {
    TSonogramColouring(const TSonogramViewSettings& view, double sampleRate, std::uint32_t bins, std::uint32_t windowFrames);
    //! The 256 cells of one column from its bins' codes.
    void Colour(const std::uint16_t* codes, std::uint32_t* cells) const;

    std::array<TSonogramRowBins, SonogramViewRows> Rows;
    std::vector<std::uint32_t> CodeCells;
};

//! Cells of columns [first, first + count) of spectra under a view, 256 a column, into cells.
void ColourSonogramColumns(const TSonogramSpectra& spectra, const TSonogramViewSettings& view, std::uint64_t first,
                           std::uint64_t count, std::uint32_t* cells);

} // namespace sondrel::library

// The overview strip's picture and its arithmetic: the whole recording reduced
// to the strip's pixel columns (min/max pairs for waveforms, the loudest cell of
// each row for sonograms) from the data the view already holds, and the box of
// the visible window. Plain values in, plain values out: no widget, no device.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "analysis/PeakSummary.h"

//! Extremes of each of Width pixel columns over Count samples (column x covers samples
//! x * Count / Width up to (x + 1) * Count / Width, at least one). From Summary when given
//! (Samples then only sharpens the partial blocks at the ends), else from every sample.
std::vector<TPeakRange> OverviewPeaks(const TPeakSummary* summary, const TSampleValues& samples, std::uint64_t count,
                                      int width);

//! Draws Peaks (one a column of Image) as vertical strokes in Colour, values -Amplitude .. Amplitude
//! spanning the image's height; empty columns stay as they are.
void PaintOverviewPeaks(QImage& image, const std::vector<TPeakRange>& peaks, float amplitude, QRgb colour);

//! The loudest cell of each of Rows rows for each of Width pixel columns over Columns sonogram
//! columns (Width x Rows words, pixel column after pixel column). From Summary when it holds the
//! cells' columns (Cells then only for the partial blocks), else from Cells.
std::vector<std::uint32_t> OverviewSonogramColumns(const TSonogramSummary* summary, const std::uint32_t* cells,
                                                   std::uint64_t columns, std::uint32_t rows, int width);

//! Fills Image from Reduced (as OverviewSonogramColumns made it for the image's width): row 0 at the
//! bottom, each pixel row showing the cell row under its middle, opaque.
void PaintOverviewSonogram(QImage& image, const std::vector<std::uint32_t>& reduced, std::uint32_t rows);

//! The box of the visible window Start .. Start + Visible of Length over Width pixels, in pixels
//! (fractions kept); the whole width when Length is not positive.
struct TOverviewSpan {
    double Left { 0 };
    double Right { 0 };
};
TOverviewSpan OverviewBox(double start, double visible, double length, int width);

//! The window start that centres a window of Visible at Fraction of Length, kept within 0 .. Length - Visible.
double OverviewCentredStart(double fraction, double visible, double length);

//! The window start after a drag of DeltaFraction of the whole length from StartAtPress, kept within the item.
double OverviewDraggedStart(double startAtPress, double deltaFraction, double visible, double length);

/*
 * Builds the overview strip's picture and box from plain values. Waveform graphs are reduced to
 * one min/max range per pixel column and sonograms to one cell per row per column, each from a
 * summary when it fits and otherwise from the raw data. The reduced vectors are then painted into
 * a QImage. OverviewBox, OverviewCentredStart and OverviewDraggedStart convert between pixels and
 * window starts, and the last two share Clamped's limits.
 */
#include "component/OverviewPicture.h"

#include <algorithm>
#include <cmath>

namespace {

//! Sample range of pixel column X of Width over Count samples: never empty while Count > 0.
std::pair<std::uint64_t, std::uint64_t> ColumnSpan(int x, int width, std::uint64_t count)
{
    // 128-bit products keep x * count from overflowing for long recordings; e.g. width 4, count 10
    // gives spans 0..2, 2..5, 5..7, 7..10.
    const auto w = static_cast<unsigned __int128>(width);
    std::uint64_t first = static_cast<std::uint64_t>(static_cast<unsigned __int128>(x) * count / w);
    std::uint64_t last = static_cast<std::uint64_t>(static_cast<unsigned __int128>(x + 1) * count / w);
    first = std::min(first, count - 1);
    // When there are more columns than samples the raw span can be empty: width 10, count 4 gives
    // 0..0 for column 1, widened to 0..1, so neighbouring columns repeat a sample.
    last = std::clamp(last, first + 1, count);
    return { first, last };
}

double Clamped(double start, double visible, double length)
{
    // A window longer than the item leaves only start 0; a non-finite start also falls back to 0.
    const double last = std::max(0.0, length - visible);
    if (!std::isfinite(start))
        return 0;
    return std::clamp(start, 0.0, last);
}

} // namespace

std::vector<TPeakRange> OverviewPeaks(const TPeakSummary* summary, const TSampleValues& samples, std::uint64_t count,
                                      int width)
{
    std::vector<TPeakRange> peaks(static_cast<std::size_t>(std::max(0, width)));
    if (count == 0 || width <= 0)
        return peaks;
    // The summary is used only when it covers at least Count samples; otherwise the samples must
    // cover all of them, or every column stays default-constructed.
    const bool useSummary = summary && summary->SampleCount() >= count;
    if (!useSummary && !samples.Covers(0, count))
        return peaks;
    for (int x = 0; x < width; ++x) {
        const auto [first, last] = ColumnSpan(x, width, count);
        if (useSummary) {
            // Samples are passed only when they hold this column's whole span, else the summary
            // answers alone.
            peaks[x] = summary->Range(first, last, samples.Covers(first, last) ? &samples : nullptr);
            continue;
        }
        TPeakRange range;
        for (std::uint64_t i = first; i < last; ++i)
            range.Take(samples.At(i));
        peaks[x] = range;
    }
    return peaks;
}

void PaintOverviewPeaks(QImage& image, const std::vector<TPeakRange>& peaks, float amplitude, QRgb colour)
{
    const int height = image.height();
    if (height <= 0)
        return;
    // A non-positive or non-finite amplitude is treated as 1.
    const double scale = amplitude > 0 && std::isfinite(amplitude) ? amplitude : 1.0;
    // Value v stands at row (1 - v / A) x (H - 1) / 2: +A at the top, -A at the bottom.
    const auto rowOf = [&](float value) {
        // With height 101 and amplitude 1: value 1 gives row 0, 0 gives row 50, -1 gives row 100;
        // values beyond the amplitude clamp to the edges.
        const double row = (1.0 - value / scale) * (height - 1) / 2.0;
        return static_cast<int>(std::lround(std::clamp(row, 0.0, double(height - 1))));
    };
    // Limited to both sizes so neither the image nor the peaks are indexed past their end.
    const int width = std::min<int>(image.width(), static_cast<int>(peaks.size()));
    for (int x = 0; x < width; ++x) {
        const TPeakRange& range = peaks[x];
        if (range.Empty)
            continue;
        const int top = rowOf(range.Maximum);
        const int bottom = rowOf(range.Minimum);
        // Maximum maps to the smaller row, so the stroke runs down from it to the minimum's row
        // inclusive.
        for (int y = top; y <= bottom; ++y)
            image.setPixel(x, y, colour);
    }
}

std::vector<std::uint32_t> OverviewSonogramColumns(const TSonogramSummary* summary, const std::uint32_t* cells,
                                                   std::uint64_t columns, std::uint32_t rows, int width)
{
    std::vector<std::uint32_t> reduced(static_cast<std::size_t>(std::max(0, width)) * rows, 0u);
    if (columns == 0 || rows == 0 || width <= 0)
        return reduced;
    // The summary is used only when its columns and rows match exactly.
    const bool useSummary = summary && summary->ColumnCount() == columns && summary->RowCount() == rows;
    if (!useSummary && !cells)
        return reduced;
    for (int x = 0; x < width; ++x) {
        const auto [first, last] = ColumnSpan(x, width, columns);
        std::uint32_t* out = reduced.data() + static_cast<std::size_t>(x) * rows;
        if (useSummary && cells) {
            summary->Reduce(first, last, cells, out);
            continue;
        }
        if (useSummary) {
            // Without the cells only whole blocks can be read: widen to them.
            const std::uint64_t block = TSonogramSummary::BlockColumns;
            // Span first..last widens outward to whole multiples of BlockColumns, the end capped
            // at Columns.
            const std::uint64_t from = first / block * block;
            const std::uint64_t to = std::min(columns, (last + block - 1) / block * block);
            summary->Reduce(from, to, nullptr, out);
            continue;
        }
        for (std::uint64_t c = first; c < last; ++c) {
            const std::uint32_t* column = cells + c * rows;
            for (std::uint32_t r = 0; r < rows; ++r)
                out[r] = c == first ? column[r] : LouderCell(out[r], column[r]);
        }
    }
    return reduced;
}

void PaintOverviewSonogram(QImage& image, const std::vector<std::uint32_t>& reduced, std::uint32_t rows)
{
    const int height = image.height();
    const int width = image.width();
    // A reduced vector shorter than width x rows leaves the image untouched.
    if (rows == 0 || height <= 0 || reduced.size() < static_cast<std::size_t>(width) * rows)
        return;
    for (int y = 0; y < height; ++y) {
        // Pixel row y (0 at the top) shows the cell row under its middle, row 0 at the bottom.
        const double fromBottom = (height - y - 0.5) / height;
        const auto row = std::min<std::uint32_t>(rows - 1, static_cast<std::uint32_t>(fromBottom * rows));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (reduced[static_cast<std::size_t>(x) * rows + row] & 0x00FFFFFFu);
    }
}

TOverviewSpan OverviewBox(double start, double visible, double length, int width)
{
    // Without a positive finite length, the box spans the whole width.
    if (!(length > 0) || !std::isfinite(length) || width <= 0)
        return { 0, double(std::max(0, width)) };
    const double left = std::clamp(start / length, 0.0, 1.0) * width;
    const double right = std::clamp((start + visible) / length, 0.0, 1.0) * width;
    // Start 25, visible 50, length 100, width 200 gives 50..150; the right edge is never left of
    // the left one.
    return { left, std::max(left, right) };
}

double OverviewCentredStart(double fraction, double visible, double length)
{
    // Fraction 0.95, visible 20, length 100: 95 - 10 = 85, clamped to the last start 80.
    return Clamped(fraction * length - visible / 2, visible, length);
}

double OverviewDraggedStart(double startAtPress, double deltaFraction, double visible, double length)
{
    return Clamped(startAtPress + deltaFraction * length, visible, length);
}

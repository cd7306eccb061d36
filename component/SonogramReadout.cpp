#include "component/SonogramReadout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/SonogramView.h"
#include "component/SondrelGraphItems.h"

namespace sondrel::library {

bool ReadSonogramReadout(const TSondrelGraphItem& graph, double timeFraction, double rowValue, double& hertz,
                         double& decibels)
{
    const std::shared_ptr<const TSonogramSpectra> spectra = graph.SonogramSpectra;
    if (!spectra || spectra->Columns == 0 || spectra->Bins == 0 || !(spectra->SampleRate > 0)
        || spectra->Codes.size() < spectra->Columns * spectra->Bins || !std::isfinite(timeFraction)
        || !std::isfinite(rowValue))
        return false;
    const std::uint32_t windowFrames = spectra->WindowFrames != 0 ? spectra->WindowFrames : ClassicWindowFrames;
    const TSonogramViewSettings& view = graph.SonogramView;
    hertz = SonogramValueFrequency(view, spectra->SampleRate, rowValue, windowFrames);
    const auto column = std::min<std::uint64_t>(
        spectra->Columns - 1, static_cast<std::uint64_t>(std::clamp(timeFraction, 0.0, 1.0) * spectra->Columns));
    const auto row = static_cast<std::size_t>(std::clamp(rowValue, 0.0, SonogramViewRows - 1.0));
    const TSonogramRowBins bins = PlanSonogramRows(view, spectra->SampleRate, spectra->Bins, windowFrames)[row];
    const std::uint16_t* codes = spectra->Codes.data() + column * spectra->Bins;
    std::uint16_t loudest = 0;
    std::uint32_t peak = bins.First;
    for (std::uint32_t b = bins.First; b <= std::min(bins.Last, spectra->Bins - 1); ++b)
        if (codes[b] > loudest) {
            loudest = codes[b];
            peak = b;
        }
    const auto level = [&](std::uint32_t b) {
        return TSonogramSpectra::MinimumCodeDb + codes[b] / TSonogramSpectra::CodesPerDb;
    };
    decibels = loudest == 0 ? -std::numeric_limits<double>::infinity() : level(peak);
    // What the cell shows is the loudest bin of its row: where that bin is a peak of the spectrum,
    // the frequency is the peak's, refined by a parabola through its neighbours' levels (a tone
    // between two bins reads its own frequency, not the bin's centre).
    if (loudest != 0 && peak > 0 && peak + 1 < spectra->Bins && codes[peak - 1] != 0 && codes[peak + 1] != 0
        && codes[peak - 1] <= loudest && codes[peak + 1] <= loudest) {
        const double a = level(peak - 1), b = level(peak), c = level(peak + 1);
        const double bend = a - 2 * b + c;
        const double offset = bend < 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
        hertz = (peak + offset) * spectra->SampleRate / windowFrames;
    }
    return true;
}

} // namespace sondrel::library

/*
 * Reads the sonogram under a pointer position. The time fraction picks a spectrum column and the
 * row value picks a display row. The frequency comes from the row value; the level is the loudest
 * stored code among that row's bins, in decibels. It returns false and leaves both outputs unset
 * when spectra are missing, empty, short or the inputs are not finite.
 */
#include "SonogramReadout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SonogramView.h"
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
    // For example, 100 columns and a fraction of 0.995 give column 99. A fraction of 1.0 gives
    // 100, which is clamped back to 99.
    const auto column = std::min<std::uint64_t>(
        spectra->Columns - 1, static_cast<std::uint64_t>(std::clamp(timeFraction, 0.0, 1.0) * spectra->Columns));
    // The row is truncated and clamped, but hertz above uses the unclamped value.
    const auto row = static_cast<std::size_t>(std::clamp(rowValue, 0.0, SonogramViewRows - 1.0));
    const TSonogramRowBins bins = PlanSonogramRows(view, spectra->SampleRate, spectra->Bins, windowFrames)[row];
    const std::uint16_t* codes = spectra->Codes.data() + column * spectra->Bins;
    std::uint16_t loudest = 0;
    for (std::uint32_t b = bins.First; b <= std::min(bins.Last, spectra->Bins - 1); ++b)
        loudest = std::max(loudest, codes[b]);
    // Code 0 means no level, reported as negative infinity. An empty bin range (First above Last)
    // also leaves it 0.
    decibels = loudest == 0 ? -std::numeric_limits<double>::infinity()
                            : TSonogramSpectra::MinimumCodeDb + loudest / TSonogramSpectra::CodesPerDb;
    return true;
}

} // namespace sondrel::library

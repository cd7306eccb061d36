/*
 * Turns spectrum magnitudes into 16-bit level codes on a dB scale, then turns those codes into the
 * 256 coloured cells of a column under a view's frequency axis, level and colour map. Codes are
 * made once, as columns are read. A view needs a row plan from PlanSonogramRows, naming each row's
 * bins, and a 65536-entry code-to-cell table from SonogramCodeCells. Colouring takes the highest
 * code among each row's bins and looks up its cell. ResolvedFrequencyRange feeds the row plan,
 * axis conversions, captions and SonogramViewProblem alike.
 */
#include "SonogramView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "LoadingArithmetic.h"
#include "SonogramColourMaps.h"
#include "TimeTexts.h"

namespace sondrel::library {
namespace {

constexpr double DbPerOctave = 6.020599913279624; // 20 log10(2)
constexpr std::uint32_t MantissaBits = 15;

//! log2 of 1 + mantissa at the middle of each run of 2^(23 - MantissaBits) mantissas: codes from the
//! bits of a float without a logarithm per magnitude (off by under 0.04 of a code step).
const std::vector<float>& MantissaLog2()
{
    // A function-local static, so it is built once on first use even with several threads: 2^15
    // floats, about 128 KiB, with entry m holding log2(1 + (m + 0.5) / 32768).
    static const std::vector<float> table = [] {
        std::vector<float> values(std::size_t {1} << MantissaBits);
        for (std::size_t m = 0; m < values.size(); ++m)
            values[m] = static_cast<float>(std::log2(1.0 + (static_cast<double>(m) + 0.5) / static_cast<double>(values.size())));
        return values;
    }();
    return table;
}

double Mel(double hertz) { return 2595 * std::log10(1 + hertz / 700); }
double MelHertz(double mel) { return 700 * (std::pow(10.0, mel / 2595) - 1); }

bool Classic(const TSonogramViewSettings& view)
{
    return view.Level == TSonogramLevel::Formula && view.ColourMap == TSonogramColourMap::HSL;
}

} // namespace

// Reads log2 of the magnitude from the float's bits instead of calling a logarithm: the exponent
// field gives the integer part and the top 15 mantissa bits index MantissaLog2. The test below
// sends zero, negatives and NaN to code 0.
std::uint16_t SonogramLevelCode(float magnitude)
{
    if (!(magnitude > 0))
        return 0;
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const auto exponent = static_cast<std::int32_t>(bits >> 23) - 127;
    if (exponent == -127 || exponent == 128)
        return exponent == 128 ? 0xFFFF : 0; // subnormals lie far below the range; infinity above it
    // Example: 0.75 has exponent -1 and mantissa bits for 0.5, which is index 16384 with a table
    // value of about 0.585, so log2 is about -0.415 and the level about -2.5 dB.
    const double log2 = exponent + MantissaLog2()[(bits >> (23 - MantissaBits)) & ((1u << MantissaBits) - 1)];
    const double step = (DbPerOctave * log2 - TSonogramSpectra::MinimumCodeDb) * TSonogramSpectra::CodesPerDb;
    // Anything under half a step above MinimumCodeDb rounds to code 0, the same code as silence.
    // From 65534.5 on everything is the top code, which keeps the cast within 16 bits.
    if (step < 0.5)
        return 0;
    return step >= 65534.5 ? 0xFFFF : static_cast<std::uint16_t>(step + 0.5);
}

void SonogramLevelCodes(const float* magnitudes, std::uint16_t* codes, std::size_t count)
{
    // SonogramLevelCode with the table looked up once: the reading codes every magnitude.
    const float* const table = MantissaLog2().data();
    for (std::size_t i = 0; i < count; ++i) {
        const float magnitude = magnitudes[i];
        std::uint16_t code = 0;
        if (magnitude > 0) {
            const auto bits = std::bit_cast<std::uint32_t>(magnitude);
            const auto exponent = static_cast<std::int32_t>(bits >> 23) - 127;
            if (exponent == 128) {
                code = 0xFFFF;
            } else if (exponent != -127) {
                const double log2 = exponent + table[(bits >> (23 - MantissaBits)) & ((1u << MantissaBits) - 1)];
                const double step = (DbPerOctave * log2 - TSonogramSpectra::MinimumCodeDb) * TSonogramSpectra::CodesPerDb;
                code = step < 0.5 ? 0 : step >= 65534.5 ? 0xFFFF : static_cast<std::uint16_t>(step + 0.5);
            }
        }
        codes[i] = code;
    }
}

// Code c stands for MinimumCodeDb + c / CodesPerDb dB; since coding rounds to the nearest code,
// that is the middle of the code's step.
double SonogramCodeMagnitude(std::uint16_t code)
{
    if (code == 0)
        return 0;
    return std::pow(10.0, (TSonogramSpectra::MinimumCodeDb + code / TSonogramSpectra::CodesPerDb) / 20);
}

TSonogramFrequencyRange ResolvedFrequencyRange(const TSonogramViewSettings& view, double sampleRate, std::uint32_t windowFrames)
{
    TSonogramFrequencyRange range;
    const double nyquist = sampleRate / 2;
    range.Maximum = view.MaximumHz > 0 && view.MaximumHz < nyquist ? view.MaximumHz : nyquist;
    range.Minimum = view.MinimumHz;
    if (view.Scale == TSonogramFrequencyScale::Logarithmic && range.Minimum <= 0) {
        // Below the second bin's centre the rows could only repeat bins 0 and 1 (flat blocks).
        const double secondBin = windowFrames > 0 ? sampleRate / windowFrames : 0;
        // At 44100 Hz with 512 frames the second bin lies at about 86.1 Hz. Linear and mel
        // minimums pass through as given; SonogramViewProblem reports one at or above the maximum.
        range.Minimum = secondBin > TSonogramViewSettings::LogFloorHz && secondBin < range.Maximum ? secondBin
                                                                                                  : TSonogramViewSettings::LogFloorHz;
    }
    return range;
}

QString SonogramViewProblem(const TSonogramViewSettings& view, double sampleRate, std::uint32_t windowFrames)
{
    if (!std::isfinite(view.MinimumHz) || !std::isfinite(view.MaximumHz) || view.MinimumHz < 0 || view.MaximumHz < 0)
        return QStringLiteral("The frequency range must be finite and not negative.");
    if (!std::isfinite(view.FloorDb) || view.FloorDb >= 0)
        return QStringLiteral("The dB floor must be below 0 dB.");
    if (!std::isfinite(view.GainDb))
        return QStringLiteral("The gain must be a finite number of dB.");
    if (view.Scale > TSonogramFrequencyScale::Mel || view.ColourMap > TSonogramColourMap::Grey || view.Level > TSonogramLevel::Decibels)
        return QStringLiteral("Unknown frequency scale, level or colour map.");
    if (view.MaximumHz > 0 && view.MinimumHz >= view.MaximumHz)
        return QStringLiteral("The lowest frequency must lie below the highest.");
    // Without a positive sample rate only the raw settings are checked; !(a < b) also rejects a
    // NaN bound.
    if (sampleRate > 0) {
        const TSonogramFrequencyRange range = ResolvedFrequencyRange(view, sampleRate, windowFrames);
        if (!(range.Minimum < range.Maximum))
            return QStringLiteral("The lowest frequency (%1 Hz) must lie below the highest (%2 Hz, at most half the sample rate).")
                .arg(range.Minimum)
                .arg(range.Maximum);
    }
    return {};
}

double SonogramValueFrequency(const TSonogramViewSettings& view, double sampleRate, double value, std::uint32_t windowFrames)
{
    const TSonogramFrequencyRange range = ResolvedFrequencyRange(view, sampleRate, windowFrames);
    // value runs from 0 to 256 across the rows, so share is the fraction of the axis. Log example:
    // 100 to 10000 Hz with value 128 gives share 0.5, and 100 x 100^0.5 = 1000 Hz.
    const double share = value / SonogramViewRows;
    switch (view.Scale) {
    case TSonogramFrequencyScale::Logarithmic: return range.Minimum * std::pow(range.Maximum / range.Minimum, share);
    case TSonogramFrequencyScale::Mel: {
        const double low = Mel(range.Minimum);
        return MelHertz(low + (Mel(range.Maximum) - low) * share);
    }
    case TSonogramFrequencyScale::Linear: break;
    }
    return range.Minimum + (range.Maximum - range.Minimum) * share;
}

double SonogramFrequencyValue(const TSonogramViewSettings& view, double sampleRate, double hertz, std::uint32_t windowFrames)
{
    const TSonogramFrequencyRange range = ResolvedFrequencyRange(view, sampleRate, windowFrames);
    double share = 0;
    switch (view.Scale) {
    case TSonogramFrequencyScale::Logarithmic: share = std::log(hertz / range.Minimum) / std::log(range.Maximum / range.Minimum); break;
    case TSonogramFrequencyScale::Mel: {
        const double low = Mel(range.Minimum);
        share = (Mel(hertz) - low) / (Mel(range.Maximum) - low);
        break;
    }
    case TSonogramFrequencyScale::Linear: share = (hertz - range.Minimum) / (range.Maximum - range.Minimum); break;
    }
    return share * SonogramViewRows;
}

QString SonogramFrequencyText(const TSonogramViewSettings& view, double sampleRate, double value, std::uint32_t windowFrames)
{
    const TSonogramFrequencyRange range = ResolvedFrequencyRange(view, sampleRate, windowFrames);
    // Only the linear axis over the full range from 0 to half the rate keeps the classic text.
    if (view.Scale == TSonogramFrequencyScale::Linear && range.Minimum == 0 && range.Maximum == sampleRate / 2)
        return FrequencyText(sampleRate, value);
    const double hertz = SonogramValueFrequency(view, sampleRate, value, windowFrames);
    if (!std::isfinite(hertz))
        return QStringLiteral("0 Hz");
    // Adding 0.0 turns a rounded -0 into +0, so a value just below 0 Hz does not show as -0 Hz.
    return QString::number(std::round(hertz) + 0.0, 'f', 0) + QStringLiteral(" Hz");
}

std::array<TSonogramRowBins, SonogramViewRows> PlanSonogramRows(const TSonogramViewSettings& view, double sampleRate,
                                                                std::uint32_t bins, std::uint32_t windowFrames)
{
    std::array<TSonogramRowBins, SonogramViewRows> rows {};
    // Without bins, a window or a positive rate, every row keeps First and Last at 0.
    if (bins == 0 || windowFrames == 0 || !(sampleRate > 0))
        return rows;
    const double binHertz = sampleRate / windowFrames;
    const auto binAt = [&](double value) { return SonogramValueFrequency(view, sampleRate, value, windowFrames) / binHertz; };
    const auto lastBin = static_cast<double>(bins - 1);
    // The classic axis puts bin r's centre exactly on row r's lower edge; the tolerance keeps it there
    // through the rounding of the division.
    const auto firstCentreFrom = [](double position) { return std::ceil(position - 1e-9 * std::max(1.0, position)); };
    double low = binAt(0);
    for (std::uint32_t r = 0; r < SonogramViewRows; ++r) {
        const double high = binAt(r + 1.0);
        // This takes the bins whose centres lie in [low, high): first is ceil(low) and last is
        // ceil(high) - 1. On the linear full-range axis with 512 frames and 256 bins, row r spans
        // positions r to r + 1 and gets exactly bin r.
        double first = firstCentreFrom(low);
        double last = firstCentreFrom(high) - 1;
        // A row narrower than a bin may hold no centre: low 10.2 and high 10.6 give first 11 and
        // last 10. Such a row then shows the bin nearest its middle, round(10.4) = 10.
        if (first > last)
            first = last = std::round((low + high) / 2);
        // Positions below 0 or past the last bin clamp to bin 0 and bin bins - 1.
        rows[r].First = static_cast<std::uint32_t>(std::clamp(first, 0.0, lastBin));
        rows[r].Last = static_cast<std::uint32_t>(std::clamp(last, 0.0, lastBin));
        low = high;
    }
    return rows;
}

std::vector<std::uint32_t> SonogramCodeCells(const TSonogramViewSettings& view)
{
    std::vector<std::uint32_t> cells(std::size_t {1} << 16);
    const bool classic = Classic(view);
    for (std::size_t code = 0; code < cells.size(); ++code) {
        const double magnitude = SonogramCodeMagnitude(static_cast<std::uint16_t>(code));
        if (classic) {
            cells[code] = SonogramCellColor(static_cast<float>(magnitude));
            continue;
        }
        double t = 0;
        if (view.Level == TSonogramLevel::Formula) {
            // At the formula level, t is the fourth root of the magnitude, so 0.0625 gives t =
            // 0.5.
            t = std::sqrt(std::sqrt(magnitude));
        } else if (code != 0) {
            const double db = TSonogramSpectra::MinimumCodeDb + code / TSonogramSpectra::CodesPerDb;
            // At the decibel level, t is the position between FloorDb and 0 dB after the gain: a
            // floor of -96 and a gain of 0 put -48 dB at t = 0.5. Code 0 keeps t = 0.
            t = (db + view.GainDb - view.FloorDb) / -view.FloorDb;
        }
        t = std::clamp(t, 0.0, 1.0);
        // The level step is ORed into bits 24 to 31 of the cell the map returns.
        cells[code] = ColourMapCell(view.ColourMap, t) | (static_cast<std::uint32_t>(std::lround(255 * t)) << 24);
    }
    return cells;
}

namespace {

void ColourColumns(const TSonogramSpectra& spectra, const std::array<TSonogramRowBins, SonogramViewRows>& rows,
                   const std::vector<std::uint32_t>& codeCells, std::uint64_t first, std::uint64_t count, std::uint32_t* cells)
{
    // Columns past spectra.Columns are skipped, so a count beyond the end writes only the columns
    // that exist.
    const std::uint64_t end = std::min(first + count, spectra.Columns);
    for (std::uint64_t column = first; column < end; ++column) {
        // Codes are stored column after column, Bins codes each; cells are written from the start
        // of the output buffer, 256 per column.
        const std::uint16_t* codes = spectra.Codes.data() + column * spectra.Bins;
        std::uint32_t* out = cells + (column - first) * SonogramViewRows;
        for (std::uint32_t r = 0; r < SonogramViewRows; ++r) {
            // Codes rise with magnitude, so the highest code among a row's bins belongs to its
            // loudest bin.
            std::uint16_t loudest = codes[rows[r].First];
            for (std::uint32_t bin = rows[r].First + 1; bin <= rows[r].Last; ++bin)
                loudest = std::max(loudest, codes[bin]);
            out[r] = codeCells[loudest];
        }
    }
}

} // namespace

TSonogramColouring::TSonogramColouring(const TSonogramViewSettings& view, double sampleRate, std::uint32_t bins,
                                       std::uint32_t windowFrames)
    : Rows(PlanSonogramRows(view, sampleRate, bins, windowFrames)), CodeCells(SonogramCodeCells(view))
{
}

// codes must hold every bin the plan names, up to the highest Last.
void TSonogramColouring::Colour(const std::uint16_t* codes, std::uint32_t* cells) const
{
    for (std::uint32_t r = 0; r < SonogramViewRows; ++r) {
        std::uint16_t loudest = codes[Rows[r].First];
        for (std::uint32_t bin = Rows[r].First + 1; bin <= Rows[r].Last; ++bin)
            loudest = std::max(loudest, codes[bin]);
        cells[r] = CodeCells[loudest];
    }
}

void ColourSonogramColumns(const TSonogramSpectra& spectra, const TSonogramViewSettings& view, std::uint64_t first,
                           std::uint64_t count, std::uint32_t* cells)
{
    // Builds a fresh row plan and cell table on every call; TSonogramColouring keeps them for
    // repeated colouring.
    ColourColumns(spectra, PlanSonogramRows(view, spectra.SampleRate, spectra.Bins, spectra.WindowFrames),
                  SonogramCodeCells(view), first, count, cells);
}

} // namespace sondrel::library

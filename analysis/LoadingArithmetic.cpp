/*
 * Converts byte counts of interleaved float audio into waveform and sonogram sizes, keeps
 * decimated waveform frames, turns spectrum magnitudes into packed colours, and meters progress
 * and memory. Colours come by three routes that give the same colours: SonogramCellColor works
 * value by value; SonogramCellColors vectorises that formula when every magnitude is at most 1e20;
 * and the shared TSonogramColorTable's Colors settles most magnitudes by a bucket look-up and
 * gathers the rest for SonogramCellColors. TSonogramCellWriter sends its input through that table.
 * TWaveformDecimator carries a countdown between Consume calls, so a stretch may arrive in blocks
 * of any length.
 */
#include "LoadingArithmetic.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "RGBHSLUtils.h"
#include "analysis/VectorClones.h"

namespace sondrel::library {
namespace {

//! Nearest whole number of a non-negative value, halves to even (the default rounding mode).
std::uint64_t RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode. NaN and values at or below 0 fail the test
    // below and give 0.
    const double rounded = std::nearbyint(value);
    if (!(rounded > 0))
        return 0;
    // Casting a value past the uint64 range would be undefined, so anything from 1.8e19 up
    // saturates to all bits set.
    return rounded < 1.8e19 ? static_cast<std::uint64_t>(rounded) : ~std::uint64_t {0};
}

} // namespace

TWaveformPlan PlanWaveform(std::uint64_t totalBytes, std::uint32_t channels, std::int64_t budget)
{
    TWaveformPlan plan;
    if (channels == 0)
        return plan;
    // A float is four bytes and a frame is channels floats, with integer division at each step:
    // 1000 bytes of 2 channels give 500 / 4 = 125 frames.
    plan.Frames = totalBytes / channels / 4;
    if (budget > 0)
        plan.Step = std::max<std::uint64_t>(1, RoundHalfEven(static_cast<double>(plan.Frames) / static_cast<double>(budget) + 0.5));
    // This leaves twenty per cent room over the kept frames: F = 125 with S = 13 gives 9 x 1.2 =
    // 10.8, so 11.
    plan.Capacity = RoundHalfEven(static_cast<double>(plan.Frames / plan.Step) * 1.2);
    return plan;
}

// A countdown of step makes frame step - 1 the first kept one. A step of 0 is raised to 1.
TWaveformDecimator::TWaveformDecimator(std::uint64_t step, std::uint64_t capacity)
    : step_(std::max<std::uint64_t>(1, step)), capacity_(capacity), countdown_(step_)
{
}

void TWaveformDecimator::Consume(const float* interleaved, std::uint64_t frames, std::uint32_t channels,
                                 float* const* destinations, std::uint32_t destinationCount)
{
    // Channels without a destination are read past and not copied.
    const std::uint32_t written = std::min(channels, destinationCount);
    // The kept frame of this block lies countdown - 1 frames in; then every step frames.
    std::uint64_t next = countdown_ - 1;
    for (; next < frames; next += step_) {
        // Once full, the kept frames still in this block, ceil((frames - next) / step) of them,
        // are counted as dropped. next then jumps to the first kept index at or past the block
        // end, so the countdown below stays right. With frames 10, step 3 and next 4, frames 4 and
        // 7 are dropped and next becomes 10.
        if (taken_ >= capacity_) {
            dropped_ += (frames - next + step_ - 1) / step_;
            next += (frames - next + step_ - 1) / step_ * step_;
            break;
        }
        // Frame next starts next x channels floats into the block.
        const float* frame = interleaved + next * channels;
        for (std::uint32_t c = 0; c < written; ++c)
            destinations[c][taken_] = frame[c];
        ++taken_;
    }
    // next is now the first kept index at or past frames, so the countdown is its distance past
    // the block end plus one. next 10 with frames 10 gives 1, which keeps the next block's frame
    // 0.
    countdown_ = next - frames + 1;
}

std::uint64_t SonogramBinCount(std::uint64_t totalBytes, std::uint32_t channels)
{
    if (channels == 0)
        return 0;
    // (T x 256) div 512 is T div 2, without the overflow of T x 256.
    return totalBytes / 2 / channels / 4;
}

std::uint64_t SonogramColumnCount(std::uint64_t binCount)
{
    // This equals binCount div 256 + 1: 0 and 255 bins give 1 column, 256 give 2.
    return (binCount - binCount % SonogramRows + SonogramRows) / SonogramRows;
}

std::uint32_t SonogramCellColor(float v)
{
    const double magnitude = v;
    // The negated test catches NaN as well as 0 and negatives.
    if (!(magnitude > 0))
        return HSLToColor(0, 0.9, 0);
    // Taking the square root twice gives the fourth root: v = 0.0625 gives t = 0.5, so hue 1/3 and
    // lightness 0.5.
    const double t = std::sqrt(std::sqrt(magnitude));
    return HSLToColor(t / 1.5, 0.9, t);
}

namespace {

//! The formula for count magnitudes, all of them at most 1e20 (or not above 0): the arithmetic of
//! SonogramCellColor written without branches so that it vectorises (with wider vectors where the
//! processor has them). Up to 1e20 every component stays below 2^31.
SONDREL_VECTOR_CLONES void OrdinaryCellColors(const float* __restrict magnitudes,
                                                                          std::uint32_t* __restrict cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // NaN and non-positive magnitudes become 0, as SonogramCellColor treats them.
        const double v = magnitudes[i] > 0 ? magnitudes[i] : 0.0f;
        const double t = std::sqrt(std::sqrt(v));
        const double H = t / 1.5;
        const double m2 = hsl::M2(t, 0.9);
        // m1 = 2L - m2, as in the usual HSL to RGB conversion. Red, green and blue read the hue a
        // third above H, at H and a third below H.
        const double m1 = 2 * t - m2;
        const auto red = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H + 1.0 / 3.0)));
        const auto green = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H)));
        const auto blue = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H - 1.0 / 3.0)));
        // Red goes in the low byte, green in the next and blue in the third. The top byte stays 0,
        // so no colour equals byFormula.
        cells[i] = static_cast<std::uint32_t>((red & 0xFF) + (green & 0xFF) * 256 + (blue & 0xFF) * 65536);
    }
}

//! An entry (or a cell on its way) whose colour the formula gives; colours leave the top byte clear.
constexpr std::uint32_t byFormula = 0x80000000u;
// Colors counts flagged cells with a shift by 31, which picks out byFormula only while it is the
// top bit alone.
static_assert(byFormula == 1u << 31, "the gathering counts the top bit");
constexpr std::uint32_t bucketCount = (TSonogramColorTable::EndBits - TSonogramColorTable::LowestBits) >> TSonogramColorTable::BucketShift;
constexpr std::uint32_t tableSpan = TSonogramColorTable::EndBits - TSonogramColorTable::LowestBits;
// The span is a whole number of buckets, so the last bucket is full and no bucket index reaches
// past entries_.
static_assert(tableSpan % (1u << TSonogramColorTable::BucketShift) == 0);

//! The first pass of a look-up, without branches so that it vectorises (gathers where the processor has
//! them): a bucket's colour, the colour of 0 below the table and for negative numbers (sign bit set),
//! byFormula for the rest.
SONDREL_VECTOR_CLONES void LookUpCellColors(const std::uint32_t* __restrict entries,
                                                                        const float* __restrict magnitudes,
                                                                        std::uint32_t* __restrict cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Positive floats order like their bit patterns, so a range of magnitudes is a range of
        // unsigned integers.
        const auto bits = std::bit_cast<std::uint32_t>(magnitudes[i]);
        // Bits below LowestBits wrap round to large offsets, so the one comparison on the next
        // line rejects both ends of the range.
        const std::uint32_t offset = bits - TSonogramColorTable::LowestBits;
        const bool inside = offset < tableSpan;
        // Outside the table, entry 0 is read only to keep the load in bounds, and its value is
        // discarded.
        const std::uint32_t entry = entries[inside ? offset >> TSonogramColorTable::BucketShift : 0];
        // Sign-bit patterns (negatives, -0, negative NaN) and magnitudes under 2^-40 take 0.
        // Magnitudes of 4 and above, infinity and positive NaN go to the formula.
        const std::uint32_t outside = bits < TSonogramColorTable::LowestBits || bits >= 0x80000000u ? 0u : byFormula;
        cells[i] = inside ? entry : outside;
    }
}

} // namespace

void SonogramCellColors(const float* magnitudes, std::uint32_t* cells, std::size_t count)
{
    constexpr float largestOrdinary = 1e20f;
    bool ordinary = true;
    // NaN counts as ordinary because it is not above the limit. Using & rather than && keeps the
    // loop free of branches.
    for (std::size_t i = 0; i < count; ++i)
        ordinary = ordinary & !(magnitudes[i] > largestOrdinary);
    if (ordinary) {
        OrdinaryCellColors(magnitudes, cells, count);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            cells[i] = SonogramCellColor(magnitudes[i]);
    }
}

const TSonogramColorTable& TSonogramColorTable::Instance()
{
    // A function-local static is built once, on the first call, and the language makes that
    // initialisation thread-safe.
    static const TSonogramColorTable table;
    return table;
}

TSonogramColorTable::TSonogramColorTable() : entries_(bucketCount)
{
    // These are each bucket's two end floats: bucket 0 runs from LowestBits to LowestBits + 2047.
    std::vector<float> ends(std::size_t {2} * bucketCount);
    for (std::uint32_t bucket = 0; bucket < bucketCount; ++bucket) {
        const std::uint32_t first = LowestBits + (bucket << BucketShift);
        ends[2 * bucket] = std::bit_cast<float>(first);
        ends[2 * bucket + 1] = std::bit_cast<float>(first + (1u << BucketShift) - 1);
    }
    std::vector<std::uint32_t> colors(ends.size());
    SonogramCellColors(ends.data(), colors.data(), ends.size());
    // A bucket keeps a colour only when both of its ends agree. Otherwise it is flagged, and
    // look-ups send its magnitudes to the formula.
    for (std::uint32_t bucket = 0; bucket < bucketCount; ++bucket)
        entries_[bucket] = colors[2 * bucket] == colors[2 * bucket + 1] ? colors[2 * bucket] : byFormula;
}

void TSonogramColorTable::Colors(const float* magnitudes, std::uint32_t* cells, std::size_t count) const
{
    // In slices that stay in the first-level cache between the passes; the magnitudes the formula
    // colours are gathered so that it works on many at a time.
    constexpr std::size_t slice = 1024;
    // Three stack arrays of 1024 four-byte values each take 12 KiB in all.
    std::uint32_t positions[slice];
    float gathered[slice];
    std::uint32_t colors[slice];
    for (std::size_t start = 0; start < count; start += slice) {
        const std::size_t n = std::min(slice, count - start);
        std::uint32_t* sliceCells = cells + start;
        LookUpCellColors(entries_.data(), magnitudes + start, sliceCells, n);
        std::size_t formula = 0;
        // The compaction has no branches. Each index is written at positions[formula], but the
        // count moves on only for flagged cells, so an unflagged index is overwritten by the next
        // one. Flags 0, 1, 1 leave positions 1, 2 and formula 2.
        for (std::size_t i = 0; i < n; ++i) {
            positions[formula] = static_cast<std::uint32_t>(i);
            formula += sliceCells[i] >> 31; // byFormula
        }
        for (std::size_t k = 0; k < formula; ++k)
            gathered[k] = magnitudes[start + positions[k]];
        // Formula colours keep the top byte clear, so writing them back replaces every flag.
        SonogramCellColors(gathered, colors, formula);
        for (std::size_t k = 0; k < formula; ++k)
            sliceCells[positions[k]] = colors[k];
    }
}

double TSonogramColorTable::FormulaShare() const
{
    return static_cast<double>(std::count(entries_.begin(), entries_.end(), byFormula)) / static_cast<double>(entries_.size());
}

void TSonogramCellWriter::Write(const float* magnitudes, std::size_t count)
{
    // position_ can reach capacity_, but room never goes below 0.
    const std::uint64_t room = capacity_ > position_ ? capacity_ - position_ : 0;
    const std::uint64_t fitting = std::min<std::uint64_t>(room, count);
    TSonogramColorTable::Instance().Colors(magnitudes, cells_ + position_, static_cast<std::size_t>(fitting));
    position_ += fitting;
    // With capacity 1000, position 900 and count 256, 100 colours are written and 156 are dropped.
    dropped_ += count - fitting;
}

std::int32_t ProgressPercent(std::uint64_t part, std::uint64_t whole)
{
    constexpr std::uint64_t failed = ~std::uint64_t {0};
    if (whole == 0 || whole == failed || part == failed)
        return 0;
    // part 1 of 3 gives 33.3, truncated to 33. Results of 2e9 and more saturate to INT32_MAX
    // instead of overflowing the cast.
    const double percent = std::trunc(static_cast<double>(part) / static_cast<double>(whole) * 100);
    return percent < 2.0e9 ? static_cast<std::int32_t>(percent) : INT32_MAX;
}

bool TProgressGate::Due(std::int64_t nowMilliseconds)
{
    // The gap must be strictly more than the interval: 250 ms is not due, 251 ms is. A time
    // earlier than the last report gives a negative gap and is never due.
    if (nowMilliseconds - last_ <= IntervalMilliseconds)
        return false;
    last_ = nowMilliseconds;
    return true;
}

std::uint64_t SonogramMemoryBudget()
{
    constexpr std::uint64_t most = std::uint64_t {4} << 30;
    // sysconf returns -1 when the value is unknown. That, or 0, falls back to the 4 GiB cap.
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0)
        return most;
    // Pages are quartered before multiplying, which keeps the product small: 2097152 pages of 4096
    // bytes (8 GiB) give 2 GiB.
    return std::min(most, static_cast<std::uint64_t>(pages) / 4 * static_cast<std::uint64_t>(pageBytes));
}

std::uint64_t SonogramReadingBytes(std::uint64_t frames, std::uint32_t window, std::uint32_t step)
{
    // A step of 0 reports all bits set, a size that no budget fits.
    if (step == 0)
        return ~std::uint64_t {0};
    const std::uint64_t columns = frames / step + 1;
    // A column takes 1024 bytes of cells plus window rounded down to even bytes of level codes:
    // window 2048 gives 3072 bytes a column.
    const std::uint64_t columnBytes = std::uint64_t {256} * 4 + std::uint64_t {window} / 2 * 2;
    // The product saturates at all bits set instead of wrapping.
    return columns > ~std::uint64_t {0} / columnBytes ? ~std::uint64_t {0} : columns * columnBytes;
}

std::uint64_t SmallestFittingSonogramStep(std::uint64_t frames, std::uint32_t window, std::uint64_t budget,
                                          std::uint64_t minimumStep, std::uint64_t maximumStep)
{
    const std::uint64_t columnBytes = std::uint64_t {256} * 4 + std::uint64_t {window} / 2 * 2;
    const std::uint64_t columns = budget / columnBytes; // at most frames / step + 1 of them
    // A budget smaller than one column fits no step.
    if (columns == 0)
        return 0;
    // frames / step <= columns - 1 holds from step = frames / columns + 1 on.
    const std::uint64_t step = std::max(minimumStep, frames / columns + 1);
    // A step above maximumStep is refused with 0, and one below minimumStep was lifted to it
    // above.
    return step <= maximumStep ? step : 0;
}

} // namespace sondrel::library

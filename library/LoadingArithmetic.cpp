#include "LoadingArithmetic.h"

#include <algorithm>
#include <cmath>

#include "RGBHSLUtils.h"

namespace sondrel::library {
namespace {

//! Nearest whole number of a non-negative value, halves to even (the default rounding mode).
std::uint64_t RoundHalfEven(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded > 0))
        return 0;
    return rounded < 1.8e19 ? static_cast<std::uint64_t>(rounded) : ~std::uint64_t {0};
}

} // namespace

TWaveformPlan PlanWaveform(std::uint64_t totalBytes, std::uint32_t channels, std::int64_t budget)
{
    TWaveformPlan plan;
    if (channels == 0)
        return plan;
    plan.Frames = totalBytes / channels / 4;
    if (budget > 0)
        plan.Step = std::max<std::uint64_t>(1, RoundHalfEven(static_cast<double>(plan.Frames) / static_cast<double>(budget) + 0.5));
    plan.Capacity = RoundHalfEven(static_cast<double>(plan.Frames / plan.Step) * 1.2);
    return plan;
}

TWaveformDecimator::TWaveformDecimator(std::uint64_t step, std::uint64_t capacity)
    : step_(std::max<std::uint64_t>(1, step)), capacity_(capacity), countdown_(step_)
{
}

void TWaveformDecimator::Consume(const float* interleaved, std::uint64_t frames, std::uint32_t channels,
                                 float* const* destinations, std::uint32_t destinationCount)
{
    const std::uint32_t written = std::min(channels, destinationCount);
    // The kept frame of this block lies countdown - 1 frames in; then every step frames.
    std::uint64_t next = countdown_ - 1;
    for (; next < frames; next += step_) {
        if (taken_ >= capacity_) {
            dropped_ += (frames - next + step_ - 1) / step_;
            next += (frames - next + step_ - 1) / step_ * step_;
            break;
        }
        const float* frame = interleaved + next * channels;
        for (std::uint32_t c = 0; c < written; ++c)
            destinations[c][taken_] = frame[c];
        ++taken_;
    }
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
    return (binCount - binCount % SonogramRows + SonogramRows) / SonogramRows;
}

std::uint32_t SonogramCellColor(float v)
{
    const double magnitude = v;
    if (!(magnitude > 0))
        return HSLToColor(0, 0.9, 0);
    const double t = std::sqrt(std::sqrt(magnitude));
    return HSLToColor(t / 1.5, 0.9, t);
}

namespace {

//! Magnitudes up to this keep every component below 2^31 in the loop below.
constexpr float largestVectorMagnitude = 1e20f;

//! SonogramCellColor of count magnitudes, all of them at most largestVectorMagnitude (or not above 0):
//! the same arithmetic as one colour at a time, written without branches so that it vectorises (with
//! wider vectors where the processor has them).
__attribute__((target_clones("avx2", "default"))) void CellColors(const float* __restrict magnitudes,
                                                                  std::uint32_t* __restrict cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double v = magnitudes[i] > 0 ? magnitudes[i] : 0.0f;
        const double t = std::sqrt(std::sqrt(v));
        const double H = t / 1.5;
        const double m2 = hsl::M2(t, 0.9);
        const double m1 = 2 * t - m2;
        const auto red = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H + 1.0 / 3.0)));
        const auto green = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H)));
        const auto blue = static_cast<std::int32_t>(hsl::RoundedComponent(hsl::HueValue(m1, m2, H - 1.0 / 3.0)));
        cells[i] = static_cast<std::uint32_t>((red & 0xFF) + (green & 0xFF) * 256 + (blue & 0xFF) * 65536);
    }
}

} // namespace

void TSonogramCellWriter::Write(const float* magnitudes, std::size_t count)
{
    const std::uint64_t room = capacity_ > position_ ? capacity_ - position_ : 0;
    const std::uint64_t fitting = std::min<std::uint64_t>(room, count);
    bool ordinary = true;
    for (std::uint64_t i = 0; i < fitting; ++i)
        ordinary = ordinary & !(magnitudes[i] > largestVectorMagnitude);
    if (ordinary) {
        CellColors(magnitudes, cells_ + position_, fitting);
    } else {
        for (std::uint64_t i = 0; i < fitting; ++i)
            cells_[position_ + i] = SonogramCellColor(magnitudes[i]);
    }
    position_ += fitting;
    dropped_ += count - fitting;
}

std::int32_t ProgressPercent(std::uint64_t part, std::uint64_t whole)
{
    constexpr std::uint64_t failed = ~std::uint64_t {0};
    if (whole == 0 || whole == failed || part == failed)
        return 0;
    const double percent = std::trunc(static_cast<double>(part) / static_cast<double>(whole) * 100);
    return percent < 2.0e9 ? static_cast<std::int32_t>(percent) : INT32_MAX;
}

bool TProgressGate::Due(std::int64_t nowMilliseconds)
{
    if (nowMilliseconds - last_ <= IntervalMilliseconds)
        return false;
    last_ = nowMilliseconds;
    return true;
}

} // namespace sondrel::library

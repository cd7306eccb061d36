/*
 * Computes a 512-point magnitude spectrum. The constructor sets up the kissfft real transform, the
 * Hann window and the scale once. Each analyze call then mixes interleaved frames to mono, windows
 * them, pads them with zeros to 512 and transforms them. The input buffer is a member, so an
 * analyzer serves one call at a time.
 */
#include "Spectrum.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace sondrel::audio {

SpectrumAnalyzer::SpectrumAnalyzer() : config_(kiss_fftr_alloc(Points, 0, nullptr, nullptr))
{
    if (config_ == nullptr)
        throw std::bad_alloc();
    // Periodic Hann: its sum is exactly Points / 2 and a bin-centred sine leaks 0.5 into each neighbour.
    double sum = 0.0;
    for (std::size_t n = 0; n < Points; ++n) {
        window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / Points));
        sum += window_[n];
    }
    // The sum is 256, so the scale is 1/128: a full-scale sine at a bin centre peaks at 0.5 x 256
    // = 128 and reads 1.0.
    scale_ = static_cast<float>(2.0 / sum);
}

SpectrumAnalyzer::~SpectrumAnalyzer() { kiss_fftr_free(config_); }

void SpectrumAnalyzer::analyze(const float* interleaved, std::size_t frames, std::size_t channels, float* magnitudes)
{
    if (frames > Points)
        frames = Points;
    if (channels == 1) {
        for (std::size_t n = 0; n < frames; ++n)
            input_[n] = interleaved[n] * window_[n];
    } else if (channels == 2) {
        for (std::size_t n = 0; n < frames; ++n)
            input_[n] = (interleaved[2 * n] + interleaved[2 * n + 1]) * 0.5f * window_[n];
    } else {
        const float mix = 1.0f / static_cast<float>(channels);
        for (std::size_t n = 0; n < frames; ++n) {
            const float* frame = interleaved + n * channels;
            float sum = 0.0f;
            for (std::size_t channel = 0; channel < channels; ++channel)
                sum += frame[channel];
            input_[n] = sum * mix * window_[n];
        }
    }
    for (std::size_t n = frames; n < Points; ++n)
        input_[n] = 0.0f;
    // The transform gives 257 bins; only the first 256 are delivered, so the Nyquist bin is
    // dropped.
    kiss_fft_cpx output[Points / 2 + 1];
    kiss_fftr(config_, input_.data(), output);
    // Bin 0 has no mirror image to fold in: half the scale of the others.
    magnitudes[0] = std::abs(output[0].r) * scale_ * 0.5f;
    for (std::size_t bin = 1; bin < Bins; ++bin)
        magnitudes[bin] = std::sqrt(output[bin].r * output[bin].r + output[bin].i * output[bin].i) * scale_;
}

} // namespace sondrel::audio

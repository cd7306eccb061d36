/*
 * Builds window weights, multiplies them into frames of mono audio, runs a real FFT through
 * kiss_fftr and turns the bins into scaled magnitudes. MixSonogramFrames first averages
 * interleaved channels down to mono. A TSonogramSpectrum owns its FFT configuration, window and
 * scratch buffers and reuses them on every Magnitudes call, so one instance serves one thread.
 */
#include "SonogramSpectrum.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <numbers>

namespace sondrel::library {

std::vector<float> SonogramWindowWeights(TSonogramWindowFunction function, std::uint32_t frames)
{
    std::vector<float> weights(frames);
    for (std::uint32_t n = 0; n < frames; ++n) {
        // Dividing by frames rather than frames - 1 makes the window periodic: 4 Hann weights come
        // out as 0, 0.5, 1, 0.5.
        const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / frames;
        double w = 1;
        switch (function) {
        case TSonogramWindowFunction::Hann: w = 0.5 - 0.5 * std::cos(x); break;
        case TSonogramWindowFunction::Hamming: w = 0.54 - 0.46 * std::cos(x); break;
        case TSonogramWindowFunction::BlackmanHarris:
            w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            break;
        case TSonogramWindowFunction::Rectangular: break;
        }
        weights[n] = static_cast<float>(w);
    }
    return weights;
}

// output_ holds frames / 2 + 1 complex values as float pairs, which is the count kiss_fftr writes.
TSonogramSpectrum::TSonogramSpectrum(std::uint32_t frames, TSonogramWindowFunction function)
    : frames_(frames), config_(kiss_fftr_alloc(static_cast<int>(frames), 0, nullptr, nullptr)),
      window_(SonogramWindowWeights(function, frames)), input_(frames), output_(std::size_t {frames} + 2)
{
    // A failed kiss_fftr_alloc becomes bad_alloc, so a constructed object always has a
    // configuration.
    if (config_ == nullptr)
        throw std::bad_alloc();
    double sum = 0.0;
    for (const float w : window_)
        sum += w;
    // A unit sine at a bin centre yields about sum / 2 in that bin, so 2 / sum brings it to 1.0;
    // 512 Hann weights sum to 256, which gives a scale of 1/128.
    scale_ = static_cast<float>(2.0 / sum);
}

TSonogramSpectrum::~TSonogramSpectrum() { kiss_fftr_free(config_); }

void TSonogramSpectrum::Magnitudes(const float* mono, float* magnitudes)
{
    for (std::uint32_t n = 0; n < frames_; ++n)
        input_[n] = mono[n] * window_[n];
    auto* output = reinterpret_cast<kiss_fft_cpx*>(output_.data());
    kiss_fftr(config_, input_.data(), output);
    // Bin 0 has no mirror image to fold in: half the scale of the others.
    magnitudes[0] = std::abs(output[0].r) * scale_ * 0.5f;
    // Bins() stops at frames / 2, so the last complex value kiss_fftr writes is never read.
    for (std::uint32_t bin = 1; bin < Bins(); ++bin)
        magnitudes[bin] = std::sqrt(output[bin].r * output[bin].r + output[bin].i * output[bin].i) * scale_;
}

void MixSonogramFrames(const float* interleaved, std::size_t count, std::uint32_t channels, float* mono)
{
    if (channels == 1) {
        for (std::size_t n = 0; n < count; ++n)
            mono[n] = interleaved[n];
    } else if (channels == 2) {
        for (std::size_t n = 0; n < count; ++n)
            mono[n] = (interleaved[2 * n] + interleaved[2 * n + 1]) * 0.5f;
    } else {
        const float mix = 1.0f / static_cast<float>(channels);
        for (std::size_t n = 0; n < count; ++n) {
            const float* frame = interleaved + n * channels;
            float sum = 0.0f;
            for (std::uint32_t channel = 0; channel < channels; ++channel)
                sum += frame[channel];
            mono[n] = sum * mix;
        }
    }
}

} // namespace sondrel::library

// Magnitude spectra of any window size and window function, for sonograms read with other settings
// than the back end's 512-frame spectra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/SonogramViewSettings.h"

struct kiss_fftr_state;

namespace sondrel::library {

//! The weights of a periodic window function of frames points.
std::vector<float> SonogramWindowWeights(TSonogramWindowFunction function, std::uint32_t frames);

//! One thread's transform: frames mono frames weighted by the window, frames / 2 magnitudes scaled so
//! that a full-scale sine at a bin centre reads 1.0 whatever the window function (the back end's scale).
//! With 512 frames and the Hann window the magnitudes are bit for bit the back end's.
class TSonogramSpectrum {
public:
    TSonogramSpectrum(std::uint32_t frames, TSonogramWindowFunction function);
    ~TSonogramSpectrum();
    TSonogramSpectrum(const TSonogramSpectrum&) = delete;
    TSonogramSpectrum& operator=(const TSonogramSpectrum&) = delete;

    std::uint32_t Bins() const { return frames_ / 2; }
    //! Magnitudes of frames mono frames (exactly the window size) into Bins() floats.
    void Magnitudes(const float* mono, float* magnitudes);

private:
    std::uint32_t frames_;
    kiss_fftr_state* config_ { nullptr };
    std::vector<float> window_;
    std::vector<float> input_;
    std::vector<float> output_; //!< complex pairs
    float scale_ { 0 };
};

//! Mixes count interleaved frames of channels to mono as the back end does before its transform.
void MixSonogramFrames(const float* interleaved, std::size_t count, std::uint32_t channels, float* mono);

} // namespace sondrel::library

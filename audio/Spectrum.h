#pragma once

#include <array>
#include <cstddef>

struct kiss_fftr_state;

namespace sondrel::audio {

//! 512-point magnitude spectrum of interleaved frames mixed to mono, Hann-windowed, scaled so
//! that a full-scale sine at a bin centre reads 1.0.
class SpectrumAnalyzer {
public:
    static constexpr std::size_t Points = 512; //!< frames per transform
    static constexpr std::size_t Bins = 256;   //!< magnitudes delivered

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    //! Transforms up to Points frames (the rest counts as silence) into Bins magnitudes.
    void analyze(const float* interleaved, std::size_t frames, std::size_t channels, float* magnitudes);

private:
    kiss_fftr_state* config_ {nullptr};
    std::array<float, Points> window_ {};
    std::array<float, Points> input_ {};
    float scale_ {0.0f};
};

} // namespace sondrel::audio

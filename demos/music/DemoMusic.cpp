/*
 * Computes a stereo piece frame by frame as a pure function of the frame index and the rate.
 * Because of that, any span can be made on its own and adjacent spans join exactly. Each frame
 * sums a chord pad, a sawtooth bass, a melody, a kick and off-beat hats. tanh then bends each side
 * into -1 to 1.
 */
#include "demos/music/DemoMusic.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatsPerSecond = 2.0; // 120 beats a minute
// I - V - vi - IV in C, one chord a bar of four beats (MIDI note numbers of the triads).
constexpr int kChords[4][3] = { { 60, 64, 67 }, { 55, 59, 62 }, { 57, 60, 64 }, { 53, 57, 60 } };
// One bass note per bar, following the chords.
constexpr int kBass[4] = { 36, 31, 33, 29 };
// Pentatonic melody, one note each half beat over four bars.
constexpr int kMelody[32] = { 72, 76, 79, 76, 74, 72, 69, 72, 74, 79, 83, 79, 76, 74, 71, 74,
                              76, 72, 69, 72, 76, 79, 81, 79, 77, 76, 72, 69, 72, 74, 77, 72 };

// Uses MIDI numbering with note 69 at 440 Hz. For example, note 60 gives 440·2^(-9/12), about
// 261.6 Hz.
double Frequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Deterministic noise of a frame, -1 ... 1.
double Noise(std::int64_t frame)
{
    std::uint64_t x = static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // Keeps the top 53 bits, so the quotient lies in 0 to 2 and the result in -1 to 1.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
}
} // namespace

std::vector<float> DemoMusicFrames(std::int64_t first, std::int64_t count, int rate)
{
    // A negative or zero count gives an empty vector, and the loop below does not run.
    std::vector<float> frames(static_cast<std::size_t>(count > 0 ? count : 0) * 2);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t frame = first + i;
        const double t = static_cast<double>(frame) / rate;
        const double beats = t * kBeatsPerSecond;
        // Four beats make a bar, and the four chords repeat. For example, at 10 s beats = 20, so
        // bar = 5 % 4 = 1.
        const int bar = static_cast<int>(beats / 4.0) % 4;
        const double inBeat = beats - std::floor(beats); // 0 ... 1 within the beat
        const double inHalf = beats * 2.0 - std::floor(beats * 2.0);
        // Seconds since the current beat began, and since the current half beat began. They drive
        // the decays.
        const double beatSeconds = inBeat / kBeatsPerSecond;
        const double halfSeconds = inHalf / (2.0 * kBeatsPerSecond);

        double pad = 0;
        for (int note : kChords[bar])
            pad += std::sin(2 * kPi * Frequency(note) * t) + 0.3 * std::sin(4 * kPi * Frequency(note) * t);
        // A slow 0.25 Hz swell scales the pad between 0.04 and 0.08.
        pad *= 0.08 * (0.75 + 0.25 * std::sin(2 * kPi * 0.25 * t));

        const double bassPhase = std::fmod(Frequency(kBass[bar]) * t, 1.0);
        // A sawtooth from the phase, which dies away within each beat.
        const double bass = 0.22 * (2 * bassPhase - 1) * std::exp(-3.0 * beatSeconds);

        // 32 half beats cover the four bars, so the melody repeats with the chords.
        const int melodyIndex = static_cast<int>(beats * 2.0) % 32;
        const double melody = 0.25 * std::sin(2 * kPi * Frequency(kMelody[melodyIndex]) * t) * std::exp(-6.0 * halfSeconds);

        // The kick's pitch falls from 150 Hz toward 50 Hz as the beat goes on.
        const double kickFrequency = 50.0 + 100.0 * std::exp(-30.0 * beatSeconds);
        const double kick = 0.45 * std::sin(2 * kPi * kickFrequency * beatSeconds) * std::exp(-12.0 * beatSeconds);

        // Hats sound only on odd half beats.
        const bool offBeat = static_cast<std::int64_t>(beats * 2.0) % 2 == 1;
        const double hat = offBeat ? 0.12 * Noise(frame) * std::exp(-40.0 * halfSeconds) : 0.0;

        // The melody leans left and the hats lean right.
        const double left = pad + bass + kick + 0.8 * melody + 0.4 * hat;
        const double right = pad + bass + kick + 0.4 * melody + 0.8 * hat;
        frames[static_cast<std::size_t>(i) * 2] = static_cast<float>(std::tanh(left));
        frames[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(std::tanh(right));
    }
    return frames;
}

// A music-like stereo signal for trying the audio demos: a four-chord pad, a
// bass line, a plucked melody, kick drum and hi-hats at 120 beats a minute.
#pragma once

#include <cstdint>
#include <vector>

//! Interleaved stereo frames [first, first + count) of the piece at rate Hz,
//! each sample within -1 ... 1. The same frame always gives the same values.
std::vector<float> DemoMusicFrames(std::int64_t first, std::int64_t count, int rate);

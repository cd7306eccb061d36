#pragma once
// Small valid files of every format the back end reads, for the fuzzers' corpus and for the
// position fuzzer's channels.
#include <string>
#include <vector>

namespace sondrel::audio::fuzz {

//! A named file image.
struct SeedFile {
    std::string name;
    std::vector<unsigned char> bytes;
};

//! One short file of each sound format libsndfile writes (WAV, AIFF, FLAC, Ogg Vorbis, MP3, Opus).
std::vector<SeedFile> soundSeeds();
//! A short module of each tracker format: ProTracker, FastTracker 2, Scream Tracker 3, Impulse Tracker.
std::vector<SeedFile> moduleSeeds();

} // namespace sondrel::audio::fuzz

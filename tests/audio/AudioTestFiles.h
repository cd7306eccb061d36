#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sondrel::audio::test {

//! A scratch directory removed with the object.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    //! A path inside the directory.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

//! Interleaved test signal: channel c is a sweep from (1 + c) x baseFrequency up an octave, at amplitude / (1 + c).
std::vector<float> makeSignal(int channels, int sampleRate, std::int64_t frames, double baseFrequency, double amplitude);

//! Writes interleaved floats with libsndfile; format is an SF_FORMAT_* combination. False on failure.
bool writeSoundFile(const std::string& path, int format, int channels, int sampleRate, const std::vector<float>& samples);

//! Bytes of a minimal four-channel ProTracker module: one pattern at one tick a row (64 rows,
//! 1.28 s), a square-wave sample played on the first row.
std::vector<unsigned char> makeProTrackerModule();

//! Writes bytes to a file.
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
//! Reads a whole file.
std::vector<unsigned char> readBytes(const std::string& path);

} // namespace sondrel::audio::test

/*
 * Builds the inputs the audio tests read: a temporary directory deleted with its owner, a test
 * signal, sound files written through libsndfile, a small ProTracker module assembled byte by
 * byte, and whole-file byte reads and writes. A test creates a ScratchDirectory, asks it for paths
 * with file, and fills them with writeSoundFile or writeBytes; the directory and all it holds go
 * when the object is destroyed.
 */
#include "AudioTestFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>

namespace sondrel::audio::test {

ScratchDirectory::ScratchDirectory()
{
    std::random_device random;
    // A random number in the name keeps the directories of concurrent test processes apart;
    // create_directories throws if it cannot make the directory.
    path_ = std::filesystem::temp_directory_path() / ("sondrel-audio-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    // The error_code overload keeps the destructor from throwing; a failed removal is dropped.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Only joins the name onto the directory; no file is created.
std::string ScratchDirectory::file(const std::string& name) const { return (path_ / name).string(); }

std::vector<float> makeSignal(int channels, int sampleRate, std::int64_t frames, double baseFrequency, double amplitude)
{
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    const double seconds = static_cast<double>(frames) / sampleRate;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // The phase is the integral of a frequency rising linearly from baseFrequency at time 0 to
        // twice it at time seconds: with 220 Hz over one second, the frequency at 0.5 s is 220 ×
        // 1.5 = 330 Hz.
        const double time = static_cast<double>(frame) / sampleRate;
        // The frequency doubles over the signal: no period repeats, so a misplaced frame shows.
        const double phase = 2.0 * std::numbers::pi * baseFrequency * (time + time * time / (2.0 * seconds));
        // Channel c multiplies that phase and divides the amplitude by 1 + c, so with base 220
        // channel 1 sweeps 440 to 880 Hz at half the level of channel 0.
        for (int channel = 0; channel < channels; ++channel)
            samples[static_cast<std::size_t>(frame * channels + channel)] =
                static_cast<float>(amplitude / (1 + channel) * std::sin(phase * (1 + channel)));
    }
    return samples;
}

bool writeSoundFile(const std::string& path, int format, int channels, int sampleRate, const std::vector<float>& samples)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // In blocks: libvorbis's encoder takes stack in proportion to one write.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    bool written = true;
    // 5 × 44100 = 220500 frames go as 13 full blocks of 16384 and a last one of 7508; the loop
    // ends at the first short write.
    for (sf_count_t at = 0; at < frames && written; at += 16384) {
        const sf_count_t count = std::min<sf_count_t>(16384, frames - at);
        written = sf_writef_float(file, samples.data() + at * channels, count) == count;
    }
    // The file is closed even after a failed write, and either failure makes the result false.
    return sf_close(file) == 0 && written;
}

std::vector<unsigned char> makeProTrackerModule()
{
    std::vector<unsigned char> bytes;
    auto append = [&bytes](std::size_t count, unsigned char value) { bytes.insert(bytes.end(), count, value); };
    auto word = [&bytes](unsigned value) {
        bytes.push_back(static_cast<unsigned char>(value >> 8));
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    };
    const std::string title = "sondrel test";
    for (char letter : title)
        bytes.push_back(static_cast<unsigned char>(letter));
    append(20 - title.size(), 0);
    const unsigned sampleWords = 32;
    // Each of the 31 sample headers is 30 bytes, with big-endian words written through word; only
    // the first has a length and a volume, and the others get a loop length of 1.
    for (int sample = 0; sample < 31; ++sample) {
        append(22, 0);                       // name
        word(sample == 0 ? sampleWords : 0); // length in words
        bytes.push_back(0);                  // finetune
        bytes.push_back(sample == 0 ? 64 : 0); // volume
        word(0);                             // loop start
        word(sample == 0 ? sampleWords : 1); // loop length: the first sample loops for the whole pattern
    }
    bytes.push_back(1);   // song length: one order
    bytes.push_back(127); // restart byte
    append(128, 0);       // order table: pattern 0
    for (char letter : std::string("M.K."))
        bytes.push_back(static_cast<unsigned char>(letter));
    // Pattern 0, 64 rows of four cells. Row 0: sample 1 at period 428 on channel 0, speed 1 (F01) on channel 1.
    for (int row = 0; row < 64; ++row) {
        for (int channel = 0; channel < 4; ++channel) {
            if (row == 0 && channel == 0) {
                const unsigned period = 428;
                bytes.push_back(static_cast<unsigned char>(period >> 8));
                bytes.push_back(static_cast<unsigned char>(period & 0xFF));
                bytes.push_back(0x10);
                bytes.push_back(0x00);
            } else if (row == 0 && channel == 1) {
                bytes.push_back(0);
                bytes.push_back(0);
                bytes.push_back(0x0F);
                bytes.push_back(0x01);
            } else {
                append(4, 0);
            }
        }
    }
    // The sample data: 32 words are 64 bytes, the first half one value and the second half
    // another.
    for (unsigned index = 0; index < sampleWords * 2; ++index)
        bytes.push_back(index < sampleWords ? 0x60 : 0xA0);
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when the file cannot be opened or the write fails.
    return static_cast<bool>(out);
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace sondrel::audio::test

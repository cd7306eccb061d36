// sondrel3d-demo-music: writes the demos' music-like stereo piece as a 16-bit WAV file.
// Usage: sondrel3d-demo-music --out FILE [--seconds N]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "demos/music/DemoMusic.h"

namespace {
// Prints the error and the usage, and returns 2.
int Usage(const char* error)
{
    std::fprintf(stderr, "sondrel3d-demo-music: %s\nusage: sondrel3d-demo-music --out FILE [--seconds N]\n", error);
    return 2;
}

// Writes value little-endian, low byte first. For example, 0x12345678 with 4 bytes gives 78 56 34
// 12.
void Put(std::FILE* file, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}
} // namespace

int main(int argc, char** argv)
{
    std::string out;
    // Three minutes unless --seconds says otherwise.
    long seconds = 180;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtol(argv[++i], &end, 10);
            // The whole argument must be a number from 1 to 3600.
            if (!end || *end != '\0' || seconds < 1 || seconds > 3600)
                return Usage("--seconds takes 1 to 3600");
        } else
            return Usage("unknown argument");
    }
    if (out.empty())
        return Usage("--out FILE is required");

    constexpr int rate = 44100;
    const std::int64_t frames = static_cast<std::int64_t>(seconds) * rate;
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "sondrel3d-demo-music: cannot write %s\n", out.c_str());
        return 1;
    }
    // Four bytes per frame (two 16-bit samples). Even 3600 s gives 635,040,000 bytes, which fits
    // in 32 bits.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 4);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size counts the 36 header bytes after this field plus the data.
    Put(file, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    Put(file, 16, 4);
    Put(file, 1, 2); // PCM
    Put(file, 2, 2);
    Put(file, rate, 4);
    // The byte rate is rate · 4 = 176,400, and the block alignment below is 4 bytes.
    Put(file, rate * 4, 4);
    Put(file, 4, 2);
    Put(file, 16, 2);
    std::fwrite("data", 1, 4, file);
    Put(file, dataBytes, 4);
    // The piece is made one second at a time, so only one second of frames is held in memory.
    for (std::int64_t first = 0; first < frames; first += rate) {
        const std::int64_t count = std::min<std::int64_t>(rate, frames - first);
        for (float sample : DemoMusicFrames(first, count, rate))
            Put(file, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))), 2);
    }
    // The error flag is read before fclose, because the stream cannot be queried afterwards. A
    // failing close also counts as a failed write.
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "sondrel3d-demo-music: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

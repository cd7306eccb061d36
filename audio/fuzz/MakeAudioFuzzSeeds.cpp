// Writes one small file of every supported format into a directory, as the fuzzer's first corpus.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    struct Seed {
        const char* name;
        int format;
        int rate;
    };
    const Seed seeds[] = {
        {"seed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000},  {"seed-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000},
        {"seed.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 8000}, {"seed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000},
        {"seed.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000},   {"seed.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000},
        {"seed.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000},
    };
    std::vector<float> samples(2 * 2000);
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = static_cast<float>(0.5 * std::sin(static_cast<double>(index) * 0.05));
    for (const Seed& seed : seeds) {
        SF_INFO info {};
        info.channels = 2;
        info.samplerate = seed.rate;
        info.format = seed.format;
        SNDFILE* file = sf_open((directory + "/" + seed.name).c_str(), SFM_WRITE, &info);
        if (file == nullptr)
            continue;
        sf_writef_float(file, samples.data(), 2000);
        sf_close(file);
    }
    // A minimal four-channel ProTracker module: header, one pattern, a short sample.
    std::vector<unsigned char> module(20 + 31 * 30 + 2 + 128 + 4 + 1024 + 64, 0);
    std::size_t at = 20;
    module[at + 22] = 0;
    module[at + 23] = 32; // sample 1: 32 words
    module[at + 25] = 64; // volume
    module[at + 29] = 1;  // no loop
    for (int sample = 1; sample < 31; ++sample)
        module[at + sample * 30 + 29] = 1;
    at += 31 * 30;
    module[at] = 1;
    module[at + 1] = 127;
    at += 2 + 128;
    module[at] = 'M'; module[at + 1] = '.'; module[at + 2] = 'K'; module[at + 3] = '.';
    at += 4;
    module[at] = 0x01; module[at + 1] = 0xAC; module[at + 2] = 0x10; // row 0: sample 1, period 428
    for (std::size_t index = 0; index < 64; ++index)
        module[module.size() - 64 + index] = index < 32 ? 0x60 : 0xA0;
    std::ofstream(directory + "/seed.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    return 0;
}

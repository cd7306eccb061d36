// Writes one small file of every supported format into a directory, as the fuzzers' first corpus:
// the sound files through libsndfile, and a module of each tracker format built byte by byte.
#include "FuzzSeedFiles.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    using namespace sondrel::audio::fuzz;
    auto seeds = soundSeeds();
    if (seeds.size() != 10)
        std::fprintf(stderr, "only %zu of 10 sound seeds could be written\n", seeds.size());
    for (auto& module : moduleSeeds())
        seeds.push_back(std::move(module));
    bool written = seeds.size() == 14;
    for (const SeedFile& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        written = written && static_cast<bool>(out);
    }
    return written ? 0 : 1;
}

// Reads a whole audio file as 32-bit floats with libsndfile, in blocks, and
// prints the frame count and the largest magnitude (so the read is not optimised away).
#include <cmath>
#include <cstdio>
#include <vector>

#include <sndfile.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: PlainSndfileRead FILE\n");
        return 2;
    }
    SF_INFO info {};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "PlainSndfileRead: %s\n", sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> block(65536 * static_cast<std::size_t>(info.channels));
    sf_count_t frames = 0;
    float peak = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), 65536);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            peak = std::fmax(peak, std::fabs(block[static_cast<std::size_t>(i)]));
        frames += got;
    }
    sf_close(file);
    std::printf("%lld frames, peak %.6f\n", static_cast<long long>(frames), peak);
    return 0;
}

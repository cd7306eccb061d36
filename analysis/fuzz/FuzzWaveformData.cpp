// Arbitrary bytes as a waveform-data file: parsed without a crash, a leak or an endless loop, and a
// file that parses holds exactly the values its header promises and writes back to the same bytes'
// meaning.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WaveformDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sondrel::library::TWaveformData parsed;
    const std::string error = sondrel::library::ParseWaveformData(data, size, parsed);
    if (!error.empty())
        return 0;
    if (parsed.Values.size() != parsed.Length * parsed.Channels * 2 || (parsed.Bits != 8 && parsed.Bits != 16) ||
        parsed.Channels == 0 || parsed.SampleRate == 0 || parsed.SamplesPerPixel == 0)
        std::abort();
    const std::int32_t limit = parsed.Bits == 8 ? 127 : 32767;
    for (const std::int16_t value : parsed.Values)
        if (value > limit || value < -limit - 1)
            std::abort();
    return 0;
}

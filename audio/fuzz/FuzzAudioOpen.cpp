// libFuzzer target: open arbitrary bytes as a stream and as a module, then read, seek and
// analyse what opened. Any crash, sanitizer report, leak or hang is a finding.
#include "Sondrel3DAudio.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr DWORD decodingStream = 0x00220100u;      // decode + prescan + float
constexpr DWORD decodingModuleQuick = 0x00200100u; // decode + float, no frame count (bounded time)
constexpr DWORD moduleRate = 8000;                 // modules render in proportion to the rate: parse more, render less

//! Reads at most rounds blocks of 4096 frames, seeks, analyses and seeks back.
void exercise(DWORD channel, int rounds)
{
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(channel, &info) || info.chans == 0)
        __builtin_trap(); // an open channel always has a format
    QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    std::vector<float> block(4096 * static_cast<std::size_t>(info.chans));
    // Bounded reading: enough to cross every decoder path without making slow inputs time out.
    for (int round = 0; round < rounds && BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING; ++round) {
        DWORD bytes = static_cast<DWORD>(block.size() * sizeof(float));
        if (BASS_ChannelGetData(channel, block.data(), bytes | BASS_DATA_FLOAT) == ~DWORD {0})
            break;
    }
    float magnitudes[256];
    BASS_ChannelSetPosition(channel, length / 2, BASS_POS_BYTE);
    for (int round = 0; round < 4; ++round)
        BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512);
    BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE);
    BASS_ChannelGetData(channel, block.data(), 64 | BASS_DATA_FLOAT);
    BASS_ChannelBytes2Seconds(channel, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (DWORD stream = BASS_StreamCreateFile(TRUE, data, 0, size, decodingStream)) {
        exercise(stream, 64);
        BASS_StreamFree(stream);
    }
    if (DWORD module = BASS_MusicLoad(TRUE, data, 0, static_cast<DWORD>(size), decodingModuleQuick, moduleRate)) {
        // Modules render as long as they play: a few blocks cross the player; parsing is what varies.
        exercise(module, 8);
        BASS_MusicFree(module);
    }
    return 0;
}

// libFuzzer target: sequences of position and data calls on a valid file of each format, with the
// positions, request sizes and flags taken from the input. Every call succeeds with error code
// BASS_OK or fails with another code; positions never pass the length, the length of these
// complete files never changes, and reads deliver what they say and move the position by as much.
#include "FuzzSeedFiles.h"
#include "Sondrel3DAudio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD decodingStream = 0x00220100u; // decode + prescan + float
constexpr DWORD decodingModule = 0x002A0100u; // decode + stop at the end + prescan + float
constexpr DWORD failed32 = ~DWORD {0};
constexpr QWORD failed64 = ~QWORD {0};
constexpr std::size_t largestRequest = 1 << 20; // bytes; the buffer holds any request up to this

struct Source {
    std::vector<unsigned char> bytes;
    bool module;
};

const std::vector<Source>& sources()
{
    static const std::vector<Source> all = [] {
        std::vector<Source> made;
        for (auto& seed : sondrel::audio::fuzz::soundSeeds())
            made.push_back({std::move(seed.bytes), false});
        for (auto& seed : sondrel::audio::fuzz::moduleSeeds())
            made.push_back({std::move(seed.bytes), true});
        return made;
    }();
    return all;
}

//! Reads the input front to back; zeros once it runs out.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return offset_ >= size_; }
    std::uint64_t take(std::size_t bytes)
    {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < bytes; ++index)
            value = value << 8 | (offset_ < size_ ? data_[offset_++] : 0);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ {0};
};

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

//! A call's outcome agrees with the error code it left.
void requireOutcome(bool succeeded)
{
    require((BASS_ErrorGetCode() == BASS_OK) == succeeded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader input(data, size);
    const Source& source = sources()[input.take(1) % sources().size()];
    const DWORD channel =
        source.module ? BASS_MusicLoad(TRUE, source.bytes.data(), 0, static_cast<DWORD>(source.bytes.size()), decodingModule, 44100)
                      : BASS_StreamCreateFile(TRUE, source.bytes.data(), 0, source.bytes.size(), decodingStream);
    require(channel != 0);
    BASS_CHANNELINFO info {};
    require(BASS_ChannelGetInfo(channel, &info) && info.chans > 0);
    const QWORD frameBytes = QWORD {info.chans} * 4;
    const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    require(length != failed64 && length % frameBytes == 0);
    static std::vector<float> buffer(largestRequest / 4 + 256);

    for (int call = 0; call < 64 && !input.empty(); ++call) {
        const QWORD before = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
        require(before != failed64 && before <= length && before % frameBytes == 0);
        switch (input.take(1) % 4) {
        case 0: { // a position anywhere up to a little past the end, or any 64-bit value
            const std::uint64_t raw = input.take(8);
            const QWORD target = (raw >> 63) != 0 ? raw : raw % (length + 4 * frameBytes + 1);
            const bool moved = BASS_ChannelSetPosition(channel, target, BASS_POS_BYTE) != FALSE;
            const int error = BASS_ErrorGetCode();
            requireOutcome(moved);
            const QWORD after = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
            require(after <= length);
            if (moved)
                require(after == target / frameBytes * frameBytes);
            else
                require(error == BASS_ERROR_POSITION);
            break;
        }
        case 1: { // a sample request: byte count and flag bits from the input
            const auto raw = static_cast<DWORD>(input.take(4));
            const DWORD request = (raw & 0xC0000000u) | ((raw & 0x3FFFFFFFu) % (largestRequest + 1));
            const DWORD got = BASS_ChannelGetData(channel, buffer.data(), request);
            requireOutcome(got != failed32);
            const QWORD after = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
            if (got != failed32) {
                // The spectrum request reports the bytes it consumed, up to 512 frames.
                const QWORD asked = request == BASS_DATA_FFT512 ? 512 * frameBytes : request & 0x3FFFFFFFu;
                require(got > 0 && got % frameBytes == 0 && got <= asked && got <= length - before);
                require(after == before + got);
            } else {
                require(after == before);
            }
            break;
        }
        case 2: { // a spectrum
            const DWORD got = BASS_ChannelGetData(channel, buffer.data(), BASS_DATA_FFT512);
            requireOutcome(got != failed32);
            const QWORD after = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
            if (got != failed32)
                require(got > 0 && got <= 512 * frameBytes && after == before + got);
            else
                require(after == before && before == length);
            break;
        }
        default: { // state
            const DWORD active = BASS_ChannelIsActive(channel);
            requireOutcome(true);
            require(active == (before < length ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED));
            break;
        }
        }
        require(BASS_ChannelGetLength(channel, BASS_POS_BYTE) == length);
    }
    require(BASS_StreamFree(channel));
    return 0;
}

// The waveform-data files web audio players read (".dat", and the same in JSON): the minimum and
// maximum of each run of SamplesPerPixel frames of every channel, as 8- or 16-bit integers, behind a
// little-endian header (version, flags, sample rate, samples per pixel, length, channels). Written
// from decoded frames; read as untrusted input, every header field and length checked; shown by a
// component as a peaks-mode waveform without the audio it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BindAudioLibrary.h"

namespace sondrel::library {

struct TWaveformData {
    std::uint32_t SampleRate { 0 };
    std::uint32_t SamplesPerPixel { 0 };
    std::uint32_t Channels { 0 };
    std::uint32_t Bits { 16 }; //!< 8 or 16
    std::uint64_t Length { 0 }; //!< pairs per channel
    //! Length x Channels x (min, max): pixel after pixel, within one the channels in turn.
    std::vector<std::int16_t> Values;
    bool operator==(const TWaveformData&) const = default;
};

//! The integer a sample value is stored as at Bits bits: the value scaled by 2^(Bits - 1), rounded
//! down and held within the integer's range (a 16-bit PCM sample comes back as itself).
std::int16_t QuantizedSample(float value, std::uint32_t bits);

//! The minimum and maximum of each run of SamplesPerPixel frames (the last run may be shorter),
//! built while interleaved frames stream in.
class TWaveformDataBuilder {
public:
    TWaveformDataBuilder(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t samplesPerPixel, std::uint32_t bits);
    void Add(const float* frames, std::uint64_t count);
    TWaveformData Finish();

private:
    TWaveformData FData;
    std::uint64_t FInPixel = 0;
    std::vector<float> FLow, FHigh;
    void ClosePixel();
};

//! Every frame of a decoding channel from its position to its end, summarised per SamplesPerPixel
//! frames at Bits bits (the channel's sample rate and channels in the header).
TWaveformData ReadChannelWaveformData(const AudioLibraryFunctions& audio, std::uint32_t channel,
                                      std::uint32_t samplesPerPixel, std::uint32_t bits);

//! Writes Data as a binary file (version 2). Returns an error text, empty on success.
std::string WriteWaveformDataBinary(const TWaveformData& data, const std::string& path);
//! Writes Data as JSON. Returns an error text, empty on success.
std::string WriteWaveformDataJson(const TWaveformData& data, const std::string& path);
//! Writes JSON when Path ends in ".json" (any case), else binary.
std::string WriteWaveformData(const TWaveformData& data, const std::string& path);

//! The largest JSON waveform-data file read. JSON is parsed whole and takes about nine times its bytes
//! while it is (a 50 MB file took 437 MB); larger files are refused before they are read or parsed.
//! 32 MiB hold about 4.8 million values (an hour of stereo at 44.1 kHz and 128 frames a pixel); the
//! binary form holds the same in a third of the bytes and has no such limit.
inline constexpr std::size_t MaximumJsonWaveformDataBytes = std::size_t {32} << 20;

//! Reads a binary or JSON waveform-data file (told apart by their first bytes). Returns an error
//! text naming what is wrong, empty on success.
std::string ReadWaveformData(const std::string& path, TWaveformData& data);
//! The same from bytes in memory.
std::string ParseWaveformData(const unsigned char* bytes, std::size_t count, TWaveformData& data);

} // namespace sondrel::library

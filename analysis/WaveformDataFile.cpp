/*
 * Moves waveform summaries between memory, binary files and JSON files, and builds them from
 * decoded float frames. Reading goes through ParseWaveformData, which picks JSON or binary by the
 * first non-space byte and checks every field before filling the result. The writers check that
 * Values matches Length × Channels × 2 and lay out the header in the order the binary parser reads
 * it. TWaveformDataBuilder keeps a running minimum and maximum per channel and appends one pair
 * per channel each time a run of SamplesPerPixel frames ends; ReadChannelWaveformData feeds it
 * from a channel.
 */
#include "WaveformDataFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


namespace sondrel::library {
namespace {

constexpr std::uint32_t eightBitFlag = 1;
// A version 1 header holds five little-endian 32-bit fields; version 2 adds the channel count,
// four bytes more.
constexpr std::size_t headerV1Bytes = 20, headerV2Bytes = 24;
//! Channels a file may declare: far beyond any recording, small enough to keep every product in range.
constexpr std::uint32_t largestChannelCount = 1024;

void PutLE32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::uint32_t GetLE32(const unsigned char* at)
{
    return std::uint32_t {at[0]} | std::uint32_t {at[1]} << 8 | std::uint32_t {at[2]} << 16 | std::uint32_t {at[3]} << 24;
}

// Returns an empty string on success; the stream is checked again after close so that a failed
// write or flush is reported too.
std::string WriteBytes(const std::vector<unsigned char>& bytes, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot write " + path + ": " + std::strerror(errno);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return "cannot write " + path;
    return {};
}

bool Printable(std::uint32_t bits) { return bits == 8 || bits == 16; }

std::string JsonTooLarge(std::uint64_t bytes)
{
    return "JSON waveform data of " + std::to_string(bytes) + " bytes is larger than the limit of " +
           std::to_string(MaximumJsonWaveformDataBytes) + " bytes (the binary form has none)";
}

// Only the first non-space byte decides; a binary header starts with version byte 1 or 2, which is
// neither brace nor bracket.
bool StartsAsJson(const unsigned char* bytes, std::size_t count)
{
    std::size_t first = 0;
    while (first < count && std::isspace(bytes[first]))
        ++first;
    return first < count && (bytes[first] == '{' || bytes[first] == '[');
}

std::string ParseJson(const unsigned char* bytes, std::size_t count, TWaveformData& data)
{
    // The size limit comes before parsing, which also keeps count within the int the raw-data
    // wrapper takes.
    if (count > MaximumJsonWaveformDataBytes)
        return JsonTooLarge(count);
    QJsonParseError error {};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<int>(count)), &error);
    if (error.error != QJsonParseError::NoError)
        return "not valid JSON: " + error.errorString().toStdString() + " at byte " + std::to_string(error.offset);
    if (!document.isObject())
        return "JSON waveform data is not an object";
    const QJsonObject object = document.object();
    // Every number a whole one in the field's range; Name names it in the error.
    const auto whole = [&](const char* name, double least, double most, double fallback, double& value) -> std::string {
        const QJsonValue field = object.value(QLatin1String(name));
        if (field.isUndefined()) {
            if (std::isnan(fallback))
                return std::string("JSON waveform data without \"") + name + "\"";
            value = fallback;
            return {};
        }
        value = field.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!field.isDouble() || !(value >= least && value <= most) || value != std::floor(value))
            return std::string("bad \"") + name + "\" in JSON waveform data (expected a whole number from " +
                   std::to_string(static_cast<long long>(least)) + " to " + std::to_string(static_cast<long long>(most)) + ")";
        return {};
    };
    double version = 0, channels = 0, rate = 0, perPixel = 0, bits = 0, length = 0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    // All six fields are checked before the loop, in list order, and the first error in that order
    // is returned; version and channels default to 1.
    for (std::string error : { whole("version", 1, 2, 1, version), whole("channels", 1, largestChannelCount, 1, channels),
                               whole("sample_rate", 1, std::numeric_limits<std::int32_t>::max(), none, rate),
                               whole("samples_per_pixel", 1, std::numeric_limits<std::int32_t>::max(), none, perPixel),
                               whole("bits", 8, 16, none, bits), whole("length", 0, std::numeric_limits<std::int32_t>::max(), none, length) })
        if (!error.empty())
            return error;
    // The range 8 to 16 admits 9 to 15 as well; this narrows it to the two widths.
    if (!Printable(static_cast<std::uint32_t>(bits)))
        return "bad \"bits\" in JSON waveform data (expected 8 or 16)";
    // Version 1 has no channel count, as in the binary header.
    if (version == 1 && channels != 1)
        return "JSON waveform data of version 1 with more than one channel";
    const QJsonValue values = object.value(QLatin1String("data"));
    if (!values.isArray())
        return "JSON waveform data without a \"data\" array";
    const QJsonArray array = values.toArray();
    // Computed in double: at most (2^31 − 1) × 1024 × 2, which is exactly representable, so no
    // header can overflow the comparison.
    const double expected = length * channels * 2;
    if (static_cast<double>(array.size()) != expected)
        return "JSON waveform data holds " + std::to_string(array.size()) + " values where its length and channels make " +
               std::to_string(static_cast<long long>(expected));
    // Values must lie in the signed range of the width: −128 to 127 at 8 bits, −32768 to 32767 at
    // 16.
    const double limit = bits == 8 ? 127 : 32767;
    data = {};
    data.Values.reserve(static_cast<std::size_t>(expected));
    for (const QJsonValue& value : array) {
        const double v = value.toDouble(none);
        if (!value.isDouble() || !(v >= -limit - 1 && v <= limit) || v != std::floor(v))
            return "JSON waveform data value " + std::to_string(data.Values.size()) + " is not a " +
                   std::to_string(static_cast<int>(bits)) + "-bit integer";
        data.Values.push_back(static_cast<std::int16_t>(v));
    }
    data.SampleRate = static_cast<std::uint32_t>(rate);
    data.SamplesPerPixel = static_cast<std::uint32_t>(perPixel);
    data.Channels = static_cast<std::uint32_t>(channels);
    data.Bits = static_cast<std::uint32_t>(bits);
    data.Length = static_cast<std::uint64_t>(length);
    return {};
}

std::string ParseBinary(const unsigned char* bytes, std::size_t count, TWaveformData& data)
{
    if (count < headerV1Bytes)
        return "waveform data file too short for its header (" + std::to_string(count) + " bytes)";
    // Read as signed so that an error names, for example, a first word of all ones as −1.
    const auto version = static_cast<std::int32_t>(GetLE32(bytes));
    if (version != 1 && version != 2)
        return "unsupported waveform data version " + std::to_string(version) + " (expected 1 or 2)";
    const std::size_t headerBytes = version == 2 ? headerV2Bytes : headerV1Bytes;
    if (count < headerBytes)
        return "waveform data file too short for its header (" + std::to_string(count) + " bytes)";
    const std::uint32_t flags = GetLE32(bytes + 4);
    const auto rate = static_cast<std::int32_t>(GetLE32(bytes + 8));
    const auto perPixel = static_cast<std::int32_t>(GetLE32(bytes + 12));
    const auto length = static_cast<std::int32_t>(GetLE32(bytes + 16));
    const auto channels = version == 2 ? static_cast<std::int32_t>(GetLE32(bytes + 20)) : 1;
    // Only bit 0, the 8-bit flag, may be set.
    if ((flags & ~eightBitFlag) != 0)
        return "unknown flags " + std::to_string(flags) + " in the waveform data header";
    if (rate <= 0)
        return "bad sample rate " + std::to_string(rate) + " in the waveform data header";
    if (perPixel <= 0)
        return "bad samples per pixel " + std::to_string(perPixel) + " in the waveform data header";
    if (length < 0)
        return "negative length " + std::to_string(length) + " in the waveform data header";
    if (channels <= 0 || channels > static_cast<std::int32_t>(largestChannelCount))
        return "bad channel count " + std::to_string(channels) + " in the waveform data header";
    const std::uint32_t bits = (flags & eightBitFlag) ? 8 : 16;
    // With length below 2^31 and at most 1024 channels, count and bytes stay far within 64 bits;
    // for example length 1000 in stereo at 16 bits makes 4000 values in 8000 bytes.
    const std::uint64_t valueCount = std::uint64_t(length) * std::uint64_t(channels) * 2;
    const std::uint64_t dataBytes = valueCount * (bits / 8);
    const std::uint64_t held = count - headerBytes;
    // The data must fill the rest of the file exactly: too few bytes and too many are both
    // refused.
    if (dataBytes > held)
        return "waveform data length " + std::to_string(length) + " needs " + std::to_string(dataBytes) +
               " bytes of pairs but the file holds " + std::to_string(held);
    if (dataBytes < held)
        return "waveform data file holds " + std::to_string(held - dataBytes) + " bytes beyond its length";
    data = {};
    data.SampleRate = static_cast<std::uint32_t>(rate);
    data.SamplesPerPixel = static_cast<std::uint32_t>(perPixel);
    data.Channels = static_cast<std::uint32_t>(channels);
    data.Bits = bits;
    data.Length = static_cast<std::uint64_t>(length);
    // Since dataBytes equals the bytes held, the value count never exceeds the input's byte count.
    data.Values.resize(static_cast<std::size_t>(valueCount));
    const unsigned char* at = bytes + headerBytes;
    for (std::size_t i = 0; i < data.Values.size(); ++i) {
        if (bits == 8) {
            // Each byte is a signed value: 255 reads as −1.
            data.Values[i] = static_cast<std::int8_t>(at[i]);
        } else {
            // Low byte first: bytes 0x00 0x80 read as −32768.
            data.Values[i] = static_cast<std::int16_t>(std::uint16_t(at[2 * i]) | std::uint16_t(at[2 * i + 1]) << 8);
        }
    }
    return {};
}

} // namespace

std::int16_t QuantizedSample(float value, std::uint32_t bits)
{
    // At 16 bits 0.5 gives 16384, 1.0 gives 32768 clamped to 32767 and −1.0 gives −32768; at 8
    // bits −0.004 gives floor(−0.512) = −1.
    const double scale = bits == 8 ? 128.0 : 32768.0;
    const double scaled = std::floor(static_cast<double>(value) * scale);
    // NaN would pass through clamp, and converting it to an integer is undefined; infinities are
    // clamped like any large value.
    if (std::isnan(scaled))
        return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -scale, scale - 1));
}

// Low starts at +∞ and high at −∞ so the first frame of a run sets both; samplesPerPixel 0 is
// taken as 1 so runs still end, and bits other than 8 give 16.
TWaveformDataBuilder::TWaveformDataBuilder(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t samplesPerPixel,
                                           std::uint32_t bits)
    : FLow(channels, std::numeric_limits<float>::infinity()), FHigh(channels, -std::numeric_limits<float>::infinity())
{
    FData.Channels = channels;
    FData.SampleRate = sampleRate;
    FData.SamplesPerPixel = std::max<std::uint32_t>(1, samplesPerPixel);
    FData.Bits = bits == 8 ? 8 : 16;
}

void TWaveformDataBuilder::Add(const float* frames, std::uint64_t count)
{
    const std::uint32_t channels = FData.Channels;
    for (std::uint64_t f = 0; f < count; ++f) {
        const float* frame = frames + f * channels;
        for (std::uint32_t c = 0; c < channels; ++c) {
            // A NaN sample fails both comparisons and leaves the running values as they were.
            FLow[c] = frame[c] < FLow[c] ? frame[c] : FLow[c];
            FHigh[c] = frame[c] > FHigh[c] ? frame[c] : FHigh[c];
        }
        // FInPixel carries a partial run from one Add to the next, so runs do not depend on how
        // frames are split across calls.
        if (++FInPixel == FData.SamplesPerPixel)
            ClosePixel();
    }
}

void TWaveformDataBuilder::ClosePixel()
{
    for (std::uint32_t c = 0; c < FData.Channels; ++c) {
        // A pixel of nothing but NaN shows silence.
        const bool empty = FLow[c] > FHigh[c];
        // Per channel the minimum comes before the maximum, giving the layout of Values.
        FData.Values.push_back(empty ? 0 : QuantizedSample(FLow[c], FData.Bits));
        FData.Values.push_back(empty ? 0 : QuantizedSample(FHigh[c], FData.Bits));
        FLow[c] = std::numeric_limits<float>::infinity();
        FHigh[c] = -std::numeric_limits<float>::infinity();
    }
    ++FData.Length;
    FInPixel = 0;
}

TWaveformData TWaveformDataBuilder::Finish()
{
    // A shorter last run is closed too; FData is then moved out, leaving the builder's data
    // moved-from.
    if (FInPixel > 0)
        ClosePixel();
    return std::move(FData);
}

TWaveformData ReadChannelWaveformData(const AudioLibraryFunctions& audio, std::uint32_t channel,
                                      std::uint32_t samplesPerPixel, std::uint32_t bits)
{
    BASS_CHANNELINFO info {};
    if (!audio.BASS_ChannelGetInfo(channel, &info) || info.chans == 0)
        return {};
    TWaveformDataBuilder builder(info.chans, info.freq, samplesPerPixel, bits);
    const std::uint64_t frameBytes = std::uint64_t {4} * info.chans;
    // A block of 32768 frames; its byte size is asked for with the float flag OR-ed in.
    std::vector<float> block(static_cast<std::size_t>(std::uint64_t {1} << 15) * info.chans);
    while (audio.BASS_ChannelIsActive(channel) != 0) {
        const DWORD got = audio.BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT);
        // All bits set is taken as failure and 0 as nothing more; either ends the read, as does
        // the channel no longer being active.
        if (got == ~DWORD {0} || got == 0)
            break;
        // got is capped at the buffer's bytes and divided down to whole frames; a trailing part
        // frame is dropped.
        builder.Add(block.data(), std::min<std::uint64_t>(got, block.size() * 4) / frameBytes);
    }
    return builder.Finish();
}

std::string WriteWaveformDataBinary(const TWaveformData& data, const std::string& path)
{
    // The header's length field is read back as signed and refused when negative, hence the 2^31 −
    // 1 limit; a Values size other than Length × Channels × 2 is refused as well.
    if (!Printable(data.Bits) || data.Length > std::uint64_t(std::numeric_limits<std::int32_t>::max()) ||
        data.Values.size() != data.Length * data.Channels * 2)
        return "waveform data not writable: " + std::to_string(data.Length) + " pairs of " + std::to_string(data.Bits) +
               " bits (at most 2^31 - 1 pairs of 8 or 16 bits)";
    std::vector<unsigned char> bytes;
    bytes.reserve(headerV2Bytes + data.Values.size() * (data.Bits / 8));
    PutLE32(bytes, 2);
    PutLE32(bytes, data.Bits == 8 ? eightBitFlag : 0);
    PutLE32(bytes, data.SampleRate);
    PutLE32(bytes, data.SamplesPerPixel);
    PutLE32(bytes, static_cast<std::uint32_t>(data.Length));
    PutLE32(bytes, data.Channels);
    for (const std::int16_t value : data.Values) {
        // The two's-complement pattern is written low byte first; at 8 bits only the low byte, so
        // −1 becomes 0xFF, which the reader turns back into −1.
        const auto word = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<unsigned char>(word));
        if (data.Bits == 16)
            bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    return WriteBytes(bytes, path);
}

std::string WriteWaveformDataJson(const TWaveformData& data, const std::string& path)
{
    if (!Printable(data.Bits) || data.Values.size() != data.Length * data.Channels * 2)
        return "waveform data not writable";
    std::string text = "{\"version\":2,\"channels\":" + std::to_string(data.Channels) + ",\"sample_rate\":" +
                       std::to_string(data.SampleRate) + ",\"samples_per_pixel\":" + std::to_string(data.SamplesPerPixel) +
                       ",\"bits\":" + std::to_string(data.Bits) + ",\"length\":" + std::to_string(data.Length) + ",\"data\":[";
    // Seven characters per value cover the longest, "-32768", and its comma.
    text.reserve(text.size() + data.Values.size() * 7);
    for (std::size_t i = 0; i < data.Values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(data.Values[i]);
    }
    text += "]}\n";
    return WriteBytes(std::vector<unsigned char>(text.begin(), text.end()), path);
}

std::string WriteWaveformData(const TWaveformData& data, const std::string& path)
{
    std::string lower = path;
    // The lower-case copy serves only the suffix test; the file is written under the path as
    // given, so "a.JSON" is written as JSON.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool json = lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".json") == 0;
    return json ? WriteWaveformDataJson(data, path) : WriteWaveformDataBinary(data, path);
}

std::string ParseWaveformData(const unsigned char* bytes, std::size_t count, TWaveformData& data)
{
    // Anything not starting as JSON, empty input included, goes to the binary parser, whose first
    // check refuses fewer than 20 bytes.
    if (StartsAsJson(bytes, count))
        return ParseJson(bytes, count, data);
    return ParseBinary(bytes, count, data);
}

std::string ReadWaveformData(const std::string& path, TWaveformData& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path + ": " + std::strerror(errno);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0)
        return "cannot read " + path;
    if (static_cast<std::uint64_t>(size) > MaximumJsonWaveformDataBytes) {
        // A JSON file too large to parse is refused before it is read whole (its first bytes tell).
        unsigned char start[4096];
        in.read(reinterpret_cast<char*>(start), sizeof start);
        const auto got = static_cast<std::size_t>(in.gcount());
        // A full block of nothing but whitespace counts as JSON too, since the first non-space
        // byte, which decides the format, lies further on.
        const bool whitespaceOnly = got == sizeof start && !StartsAsJson(start, got) &&
                                    std::all_of(start, start + got, [](unsigned char c) { return std::isspace(c) != 0; });
        if (StartsAsJson(start, got) || whitespaceOnly)
            return path + ": " + JsonTooLarge(static_cast<std::uint64_t>(size));
        // The stream may have hit end of file or failed; it is cleared before rewinding for the
        // whole read.
        in.clear();
        in.seekg(0);
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return path + " is too large to hold";
    }
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size)
        return "cannot read " + path;
    const std::string error = ParseWaveformData(bytes.data(), bytes.size(), data);
    return error.empty() ? error : path + ": " + error;
}

} // namespace sondrel::library

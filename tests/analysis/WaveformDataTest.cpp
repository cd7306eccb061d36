// Waveform-data files (binary and JSON) written from a real decoded file and read back, against a
// brute-force scan of the file's 16-bit samples; broken headers and bodies refused with a reason;
// a file shown by a component as a summary of its pixels.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "WaveformDataFile.h"
#include "component/WaveformDataDisplay.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::writeBytes;

constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names

//! A 16-bit stereo WAV of random values (full range, both ends included); returns its samples.
std::vector<std::int16_t> WritePcm16(const std::string& path, int channels, std::int64_t frames)
{
    // The fixed seed writes the same samples on every run, so a failing pixel repeats.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels));
    for (auto& s : samples)
        s = static_cast<std::int16_t>(value(random));
    // Both ends of the 16-bit range are forced into the data so the 8-bit shift is checked at
    // -32768 and 32767. Indexes 5 and 11 need at least 12 samples.
    samples[5] = -32768;
    samples[11] = 32767;
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = 22050;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_NE(file, nullptr);
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return samples;
}

//! Little-endian header words of a binary file.
std::vector<unsigned char> Header(std::int32_t version, std::uint32_t flags, std::int32_t rate, std::int32_t perPixel,
                                  std::int32_t length, std::int32_t channels)
{
    // Six 32-bit words are written lowest byte first, 24 bytes in all. For example, 44100
    // (0x0000AC44) becomes 44 AC 00 00. A version 1 header is cut to 20 bytes, which drops the
    // channel word.
    std::vector<unsigned char> bytes;
    for (const std::int32_t word : { version, static_cast<std::int32_t>(flags), rate, perPixel, length, channels })
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(word) >> (8 * i)));
    if (version == 1)
        bytes.resize(20);
    return bytes;
}

// Copies the characters without a terminator, as the body of a file would hold them.
std::vector<unsigned char> Bytes(const std::string& text) { return { text.begin(), text.end() }; }

TEST(WaveformData, WrittenFilesReadBackEqualAndMatchABruteForceScan)
{
    ScratchDirectory scratch;
    const int channels = 2;
    // With 100 frames per pixel this makes 101 pixels, the last holding 7 frames. With 256 it
    // makes 40 pixels, the last holding 23 frames.
    const std::int64_t frames = 10'007; // the last pixel is short
    const std::string wav = scratch.file("noise.wav");
    const std::vector<std::int16_t> samples = WritePcm16(wav, channels, frames);
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    // Every pass opens a fresh decoding stream, reads it once and frees it before checking the
    // result.
    for (const std::uint32_t bits : { 8u, 16u }) {
        for (const std::uint32_t perPixel : { 1u, 100u, 256u }) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << perPixel << " samples per pixel");
            const DWORD channel = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, decodingStream);
            ASSERT_NE(channel, 0u);
            const TWaveformData data = ReadChannelWaveformData(audio, channel, perPixel, bits);
            BASS_StreamFree(channel);
            ASSERT_EQ(data.Channels, 2u);
            EXPECT_EQ(data.SampleRate, 22050u);
            EXPECT_EQ(data.SamplesPerPixel, perPixel);
            EXPECT_EQ(data.Bits, bits);
            // This is a ceiling division. For example, (10007 + 255) / 256 = 40 pixels.
            const std::uint64_t length = (frames + perPixel - 1) / perPixel;
            ASSERT_EQ(data.Length, length);
            // Each pixel holds a low and a high value for each channel, in order pixel, then
            // channel, then low and high.
            ASSERT_EQ(data.Values.size(), length * channels * 2);
            // An 8-bit value is the 16-bit one shifted down (rounded towards minus infinity).
            for (std::uint64_t p = 0; p < length; ++p)
                for (int c = 0; c < channels; ++c) {
                    // The starting values are the opposite extremes, so the first sample of the
                    // pixel replaces both.
                    int low = 32767, high = -32768;
                    // The upper bound is clipped to the frame count so the short last pixel scans
                    // only the frames that exist.
                    for (std::int64_t f = p * perPixel; f < std::min<std::int64_t>(frames, (p + 1) * perPixel); ++f) {
                        low = std::min<int>(low, samples[f * channels + c]);
                        high = std::max<int>(high, samples[f * channels + c]);
                    }
                    // In C++20, >> on a negative int is arithmetic. So -32768 gives -128, 32767
                    // gives 127 and -1 gives -1.
                    const int shift = bits == 8 ? 8 : 0;
                    // This is the index of the low value. For example, pixel 3 and channel 1 give
                    // (3 * 2 + 1) * 2 = 14.
                    const std::size_t at = (p * channels + c) * 2;
                    ASSERT_EQ(data.Values[at], low >> shift) << "pixel " << p << " channel " << c;
                    ASSERT_EQ(data.Values[at + 1], high >> shift) << "pixel " << p << " channel " << c;
                }
            // Each name must write without error and read back equal to the data it came from.
            for (const char* name : { "peaks.dat", "peaks.json", "PEAKS.JSON" }) {
                const std::string out = scratch.file(name);
                ASSERT_EQ(WriteWaveformData(data, out), "");
                TWaveformData back;
                ASSERT_EQ(ReadWaveformData(out, back), "") << name;
                EXPECT_TRUE(back == data) << name;
            }
            // The binary layout itself: version 2, the 8-bit flag, 24 header bytes, then the pairs.
            const std::vector<unsigned char> bytes = audio::test::readBytes(scratch.file("peaks.dat"));
            // 8-bit values take one byte each and 16-bit values take two. For example, 8 bits at 1
            // sample per pixel gives 10007 * 2 * 2 = 40028 bytes after the header.
            ASSERT_EQ(bytes.size(), 24 + data.Values.size() * (bits / 8));
            // These are the lowest bytes of the version word, the flags word and the sixth word,
            // which holds the channel count. peaks.dat was last written in this same pass, so it
            // holds this pass's data.
            EXPECT_EQ(bytes[0], 2);
            EXPECT_EQ(bytes[4], bits == 8 ? 1 : 0);
            EXPECT_EQ(bytes[20], 2);
        }
    }
}

TEST(WaveformData, BrokenFilesAreRefusedWithTheirReason)
{
    // The body is appended as zero bytes. With flags 0 (16-bit), one pixel of one channel needs 2
    // values * 2 bytes = 4 bytes, so 5 bytes leaves one byte too many. Length 1000 with two
    // channels needs 8000 bytes, not 400.
    const auto withPairs = [](std::vector<unsigned char> header, std::size_t bytes) {
        header.resize(header.size() + bytes, 0);
        return header;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason; //!< a part of the error text
    } cases[] = {
        { "empty", {}, "too short" },
        { "header cut", [] { auto h = Header(2, 0, 44100, 256, 0, 1); h.resize(22); return h; }(), "too short" },
        { "version 3", withPairs(Header(3, 0, 44100, 256, 1, 1), 4), "version 3" },
        { "version 0", withPairs(Header(0, 0, 44100, 256, 1, 1), 4), "version 0" },
        { "version -1", withPairs(Header(-1, 0, 44100, 256, 1, 1), 4), "version -1" },
        { "negative length", Header(2, 0, 44100, 256, -5, 1), "negative length -5" },
        { "length beyond the file", withPairs(Header(2, 0, 44100, 256, 1000, 2), 400), "length 1000" },
        { "largest length", Header(2, 1, 44100, 256, 0x7FFFFFFF, 1024), "length 2147483647" },
        { "bytes beyond the length", withPairs(Header(2, 0, 44100, 256, 1, 1), 5), "beyond its length" },
        { "unknown flag", withPairs(Header(2, 2, 44100, 256, 1, 1), 4), "flags" },
        { "no sample rate", withPairs(Header(2, 0, 0, 256, 1, 1), 4), "sample rate" },
        { "negative samples per pixel", withPairs(Header(2, 0, 44100, -256, 1, 1), 4), "samples per pixel" },
        { "no channels", Header(2, 0, 44100, 256, 1, 0), "channel count 0" },
        { "too many channels", Header(2, 0, 44100, 256, 1, 100000), "channel count 100000" },
        { "JSON cut", Bytes("{\"version\":2,\"channels\":1,"), "not valid JSON" },
        { "JSON without data", Bytes("{\"version\":2,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":1}"), "\"data\"" },
        { "JSON data short of its length", Bytes("{\"version\":2,\"channels\":2,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":2,\"data\":[1,2,3,4]}"), "holds 4 values" },
        { "JSON value beyond 8 bits", Bytes("{\"version\":2,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":1,\"data\":[-5,300]}"), "value 1" },
        { "JSON negative length", Bytes("{\"version\":2,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":-1,\"data\":[]}"), "\"length\"" },
        { "JSON version 3", Bytes("{\"version\":3,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":0,\"data\":[]}"), "\"version\"" },
        { "JSON 12 bits", Bytes("{\"version\":2,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":12,\"length\":0,\"data\":[]}"), "\"bits\"" },
        { "JSON fractional rate", Bytes("{\"version\":2,\"channels\":1,\"sample_rate\":8000.5,\"samples_per_pixel\":64,\"bits\":8,\"length\":0,\"data\":[]}"), "\"sample_rate\"" },
        { "JSON array", Bytes("[1,2]"), "not an object" },
    };
    // Each case only needs its reason to appear somewhere in the error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveformData data;
        const std::string error = ParseWaveformData(c.bytes.data(), c.bytes.size(), data);
        EXPECT_NE(error.find(c.reason), std::string::npos) << "error: '" << error << "'";
    }
    // What the checks let through: a version 1 file (one channel), and a JSON file without channels.
    TWaveformData data;
    // The 20-byte version 1 header has no channel word, and the checks below expect one channel
    // with 8-bit values.
    const std::vector<unsigned char> v1 = { 1, 0, 0, 0, 1, 0, 0, 0, 0x40, 0x1F, 0, 0, 64, 0, 0, 0, 1, 0, 0, 0, 0xFB, 0x05 };
    ASSERT_EQ(ParseWaveformData(v1.data(), v1.size(), data), "");
    EXPECT_EQ(data.Channels, 1u);
    EXPECT_EQ(data.Bits, 8u);
    EXPECT_EQ(data.SampleRate, 8000u);
    EXPECT_EQ(data.Values, (std::vector<std::int16_t> { -5, 5 }));
    // This text has a leading space, version 1, no "channels" key and 16-bit values outside the
    // 8-bit range, and it is still accepted.
    const auto json = Bytes(" {\"version\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":16,\"length\":1,\"data\":[-300,-299]}");
    ASSERT_EQ(ParseWaveformData(json.data(), json.size(), data), "");
    EXPECT_EQ(data.Values, (std::vector<std::int16_t> { -300, -299 }));
    ScratchDirectory scratch;
    // A path that does not exist gives an open error, not a parse error.
    EXPECT_NE(ReadWaveformData(scratch.file("missing.dat"), data).find("cannot open"), std::string::npos);
}

TEST(WaveformData, JsonLargerThanItsLimitIsRefusedUnparsed)
{
    // A valid file padded with spaces to the limit, and one byte beyond it.
    const std::string text = "{\"version\":2,\"channels\":1,\"sample_rate\":8000,\"samples_per_pixel\":64,\"bits\":8,\"length\":1,\"data\":[-5,5]}";
    ScratchDirectory scratch;
    const struct {
        const char* name;
        std::size_t bytes;
        bool refused;
    } cases[] = {
        { "at the limit", MaximumJsonWaveformDataBytes, false },
        { "a byte beyond", MaximumJsonWaveformDataBytes + 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is all spaces, with the valid text copied over its start. Trailing whitespace
        // is allowed after a JSON value, so only the size decides the result.
        std::vector<unsigned char> bytes(c.bytes, ' ');
        std::copy(text.begin(), text.end(), bytes.begin());
        TWaveformData data;
        const std::string parsed = ParseWaveformData(bytes.data(), bytes.size(), data);
        const std::string path = scratch.file("padded.json");
        ASSERT_TRUE(writeBytes(path, bytes));
        const std::string read = ReadWaveformData(path, data);
        // Parsing from memory and reading from disk must both apply the same limit.
        for (const std::string& error : { parsed, read }) {
            if (c.refused)
                EXPECT_NE(error.find("larger than the limit"), std::string::npos) << "error: '" << error << "'";
            else
                EXPECT_EQ(error, "");
        }
    }
}

TEST(WaveformData, AComponentShowsTheFileAsASummaryOfItsPixels)
{
    TWaveformData data;
    data.Channels = 2;
    data.SampleRate = 44100;
    data.SamplesPerPixel = 512;
    data.Bits = 16;
    data.Length = 1000;
    for (std::uint64_t p = 0; p < data.Length; ++p)
        for (int c = 0; c < 2; ++c) {
            // v runs from 0 to 29999, and channel 1 is offset by 1000. The low value is -v / 2, so
            // low never exceeds high. For example, pixel 1 on channel 1 gives v = 1037 and low =
            // -518.
            const auto v = static_cast<std::int16_t>((p * 37 + c * 1000) % 30000);
            data.Values.push_back(static_cast<std::int16_t>(-v / 2));
            data.Values.push_back(v);
        }
    TSondrel3D component;
    // One item gets two graph items, one for each channel of the file.
    TSondrelItem* item = component.Items()->Add();
    item->GraphItems->Add();
    item->GraphItems->Add();
    // The expected return is 1000 pixels * 512 * 2 channels * 4 = 4,096,000.
    EXPECT_EQ(ShowWaveformData(component, data), 1000u * 512 * 2 * 4);
    EXPECT_EQ(component.DetailMode.Load(), TSondrelDetailMode::sddmPeaks);
    for (int c = 0; c < 2; ++c) {
        TSondrelGraphItem* graph = item->GraphItems->Items(c);
        ASSERT_EQ(graph->SampleCount.Load(), 1000u);
        ASSERT_TRUE(graph->PeakSource);
        const TPeakSummary& summary = graph->PeakSource->Summary();
        // The summary spans all 512,000 frames, while the graph holds 1000 samples, one per pixel.
        EXPECT_EQ(summary.SampleCount(), 1000u * 512);
        EXPECT_EQ(graph->PeakSource->FramesPerSample(), 512u);
        for (std::uint64_t p : { 0u, 1u, 500u, 999u }) {
            const TPeakRange range = summary.Range(p * 512, (p + 1) * 512, nullptr);
            // A 16-bit value maps to v / 32768, and frames p * 512 up to (p + 1) * 512 return
            // pixel p's own pair. For example, pixel 500 on channel 0 has a high of 18500, which
            // gives about 0.5646.
            EXPECT_FLOAT_EQ(range.Minimum, data.Values[(p * 2 + c) * 2] / 32768.0f);
            EXPECT_FLOAT_EQ(range.Maximum, data.Values[(p * 2 + c) * 2 + 1] / 32768.0f);
            // The graph's float samples hold each pixel's high value.
            EXPECT_FLOAT_EQ(static_cast<const float*>(graph->Samples)[p], data.Values[(p * 2 + c) * 2 + 1] / 32768.0f);
        }
        // Zoomed in to a few frames: no exact frames ever come, the pixel's pair answers.
        graph->PeakSource->Request({ 600, 700 });
        EXPECT_EQ(graph->PeakSource->Window(), nullptr);
        const TPeakRange inside = summary.Range(600, 700, nullptr);
        EXPECT_FLOAT_EQ(inside.Maximum, data.Values[(1 * 2 + c) * 2 + 1] / 32768.0f);
    }
}

} // namespace
} // namespace sondrel::library

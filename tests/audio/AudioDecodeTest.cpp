// Decoding through the flat interface: lengths, positions, sample data and spectra of files the tests write.
#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace sondrel::audio::test {
namespace {

// Both flag words clear BASS_UNICODE, so names go in as UTF-8. The UTF-16 test adds the bit back.
constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE;
constexpr DWORD decodingModule = 0x802A0100u & ~BASS_UNICODE;

//! Reads a decoding channel to its end in blocks of blockFrames; stops on failure.
std::vector<float> readAll(DWORD channel, int channels, std::size_t blockFrames = 4096)
{
    std::vector<float> all;
    std::vector<float> block(blockFrames * channels);
    // Reads until the channel reports stopped. Each call asks for a whole block in bytes with the
    // float flag, and the result is a byte count, divided here by sizeof(float).
    while (BASS_ChannelIsActive(channel) != BASS_ACTIVE_STOPPED) {
        DWORD got = BASS_ChannelGetData(channel, block.data(),
                                        static_cast<DWORD>(block.size() * sizeof(float)) | BASS_DATA_FLOAT);
        // ~0 is the failure return, and stopping on it keeps a failing channel from looping
        // forever.
        if (got == ~DWORD {0})
            break;
        all.insert(all.end(), block.begin(), block.begin() + got / sizeof(float));
    }
    return all;
}

//! Largest difference between decoded samples and the source, over the decoded part.
float largestError(const std::vector<float>& decoded, const std::vector<float>& source, std::size_t sourceOffset = 0)
{
    float largest = 0.0f;
    // Only the overlap is compared, so a shorter decode or source just ends the scan. Empty input
    // gives 0.
    for (std::size_t index = 0; index < decoded.size() && sourceOffset + index < source.size(); ++index)
        largest = std::max(largest, std::abs(decoded[index] - source[sourceOffset + index]));
    return largest;
}

struct FormatCase {
    const char* name;        //!< file name, also the case's label
    int format;              //!< libsndfile format written
    int sampleRate;          //!< rate written
    DWORD contentType;       //!< BASS_CTYPE_* expected
    std::int64_t lengthSlack; //!< frames the decoded length may differ from the source (codec padding)
    float tolerance;         //!< largest sample error
};

// Lets gtest label a case by its file name in failure output.
void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

// Lossy codecs keep a low sine within a few percent; MPEG may pad to whole frames.
const FormatCase formatCases[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, BASS_CTYPE_WAV, 0, 1.0f / 32768 + 1e-6f},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, BASS_CTYPE_WAV, 0, 0.0f},
    {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, BASS_CTYPE_WAV, 0, 1.0f / 8388608 + 1e-6f},
    {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, BASS_CTYPE_FLAC, 0, 1.0f / 32768 + 1e-6f},
    {"lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, BASS_CTYPE_VORBIS, 0, 0.05f},
    {"lossy.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, BASS_CTYPE_MP3, 1152, 0.08f},
    {"lossy.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, BASS_CTYPE_OPUS, 0, 0.08f},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    static constexpr int channels = 2;
    static constexpr std::int64_t frames = 100000;

    // Writes the case's file and opens it as a decoding stream. If an ASSERT here fails, the test
    // body is skipped but TearDown still runs.
    void SetUp() override
    {
        const FormatCase& format = GetParam();
        path = scratch.file(format.name);
        source = makeSignal(channels, format.sampleRate, frames, 441.0, 0.5);
        ASSERT_TRUE(writeSoundFile(path, format.format, channels, format.sampleRate, source)) << sf_strerror(nullptr);
        channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        ASSERT_NE(channel, 0u) << "error " << BASS_ErrorGetCode();
    }
    void TearDown() override
    {
        if (channel != 0) {
            EXPECT_TRUE(BASS_StreamFree(channel));
        }
    }

    ScratchDirectory scratch;
    std::string path;
    std::vector<float> source;
    // A value of 0 means nothing is open, so TearDown frees only a channel that SetUp opened.
    DWORD channel = 0;
};

TEST_P(FormatTest, ReportsFormatAndAnExactLength)
{
    BASS_CHANNELINFO info {};
    ASSERT_TRUE(BASS_ChannelGetInfo(channel, &info));
    EXPECT_EQ(info.freq, static_cast<DWORD>(GetParam().sampleRate));
    EXPECT_EQ(info.chans, static_cast<DWORD>(channels));
    EXPECT_EQ(info.ctype, GetParam().contentType);
    EXPECT_STREQ(info.filename, path.c_str());

    // Lengths are counted in float bytes, 8 per stereo frame. For example, 100000 frames is 800000
    // bytes, and MP3 may differ by up to 1152 frames.
    QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    EXPECT_NEAR(static_cast<double>(length / (channels * 4)), static_cast<double>(frames),
                static_cast<double>(GetParam().lengthSlack));
    // The length must cover whole frames only.
    EXPECT_EQ(length % (channels * 4), 0u);
    // With the prescan flag the length is what decoding really delivers.
    std::vector<float> decoded = readAll(channel, channels);
    EXPECT_EQ(decoded.size() * sizeof(float), length);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), length);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    // The time in seconds is bytes / 8 / rate. For example, 800000 / 8 / 44100 is about 2.268 s.
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(channel, length),
                     static_cast<double>(length) / (channels * 4) / GetParam().sampleRate);
}

TEST_P(FormatTest, DecodesTheSourceWithinTheCodecTolerance)
{
    std::vector<float> decoded = readAll(channel, channels, 1000);
    // The decode may fall short of the source by at most lengthSlack frames, which is lengthSlack
    // * channels samples.
    ASSERT_GE(decoded.size() + GetParam().lengthSlack * channels, source.size());
    // Lossy encoders may smear the last frame of the stream: compare up to there.
    decoded.resize(std::min(decoded.size(), source.size() - 2048 * channels));
    // One 16-bit step is 1/32768 and one 24-bit step is 1/8388608, each with 1e-6 added for float
    // rounding. Float WAV must match exactly.
    EXPECT_LE(largestError(decoded, source), GetParam().tolerance);
}

TEST_P(FormatTest, SeeksToExactPositions)
{
    // The targets are out of order and include 0, so seeks go both forwards and back.
    const std::int64_t targets[] = {12345, 99000, 0, 50000};
    const QWORD frameBytes = channels * 4;
    std::vector<float> block(256 * channels);
    for (std::int64_t target : targets) {
        SCOPED_TRACE(target);
        // Each frame is 8 bytes, so 12345 frames is 98760 bytes.
        ASSERT_TRUE(BASS_ChannelSetPosition(channel, static_cast<QWORD>(target) * frameBytes, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), static_cast<QWORD>(target) * frameBytes);
        DWORD got = BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT);
        ASSERT_EQ(got, block.size() * 4);
        // The source is interleaved, so the offset in samples is target * channels.
        EXPECT_LE(largestError(block, source, static_cast<std::size_t>(target * channels)), GetParam().tolerance);
        // Reading must advance the position by exactly the 256 frames it read.
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), static_cast<QWORD>(target + 256) * frameBytes);
    }
    // A position inside a frame goes to that frame's start; the end is a valid position, past it is not.
    QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    // 1000 * 8 + 3 = 8003 bytes must land on 8000, the start of that frame.
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 1000 * frameBytes + 3, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 1000 * frameBytes);
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, length, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetData(channel, block.data(), 1024 | BASS_DATA_FLOAT), ~DWORD {0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    // One frame past the end is refused with a position error, and the position is not clamped.
    EXPECT_FALSE(BASS_ChannelSetPosition(channel, length + frameBytes, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    // Seeking back from the end makes the channel active again.
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
}

// gtest names allow only letters, digits and underscores, so "pcm16.wav" becomes "pcm16_wav".
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(formatCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

struct LongFileCase {
    const char* name;
    int format;
    int sampleRate;
    float tolerance;       //!< largest sample error against the source
    // When this is false, only the source tolerance is checked after a seek.
    bool exactAfterSeek;   //!< a seek gives the samples of a decode from the start (up to float rounding)
};

void PrintTo(const LongFileCase& format, std::ostream* out) { *out << format.name; }

// Long enough that a seek that decodes forward from the start, or lands by estimate, shows.
const LongFileCase longFileCases[] = {
    {"long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 0.08f, true},
    {"long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0.05f, true},
    {"long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1.0f / 32768 + 1e-6f, true},
    {"long.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 0.08f, false},
};

class LongFileTest : public ::testing::TestWithParam<LongFileCase> {};

TEST_P(LongFileTest, SeeksNearTheEndLandOnTheExactSamples)
{
    const LongFileCase& format = GetParam();
    // 90 seconds is 3,969,000 frames at 44100 and 4,320,000 at 48000.
    const std::int64_t frames = std::int64_t {format.sampleRate} * 90;
    ScratchDirectory scratch;
    const std::string path = scratch.file(format.name);
    const auto source = makeSignal(1, format.sampleRate, frames, 220.0, 0.5);
    ASSERT_TRUE(writeSoundFile(path, format.format, 1, format.sampleRate, source));

    DWORD whole = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(whole, 0u) << BASS_ErrorGetCode();
    const std::vector<float> decoded = readAll(whole, 1, 65536);
    // The file is mono float, 4 bytes per frame, so this length is in frames and also indexes
    // decoded.
    const QWORD length = BASS_ChannelGetLength(whole, BASS_POS_BYTE) / 4;
    EXPECT_EQ(decoded.size(), length);
    EXPECT_TRUE(BASS_StreamFree(whole));
    // The full decode may be up to 2048 frames shorter than the source, but no more.
    ASSERT_GT(length, static_cast<QWORD>(frames - 2048));

    // A second stream, so the seeks start on a fresh channel rather than one already at its end.
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    // Backwards and forwards near the end, and once from the start: each lands exactly.
    const QWORD targets[] = {length - 3000, length - 20000, length * 9 / 10, length - 3000, 1000, length - 5000};
    std::vector<float> block(2048);
    for (QWORD target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(BASS_ChannelSetPosition(channel, target * 4, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), target * 4);
        ASSERT_EQ(BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT),
                  block.size() * 4);
        // The source is only compared where the block, plus a 2048-frame margin, lies inside the
        // source.
        if (target + block.size() + 2048 <= static_cast<QWORD>(frames)) {
            EXPECT_LE(largestError(block, source, static_cast<std::size_t>(target)), format.tolerance);
        }
        if (format.exactAfterSeek) {
            const std::vector<float> expected(decoded.begin() + static_cast<std::ptrdiff_t>(target),
                                              decoded.begin() + static_cast<std::ptrdiff_t>(target + block.size()));
            // The same samples; the synthesis filter may round the last bit differently after a seek.
            EXPECT_LE(largestError(block, expected), 1e-6f);
        }
    }
    EXPECT_TRUE(BASS_StreamFree(channel));
}

INSTANTIATE_TEST_SUITE_P(Formats, LongFileTest, ::testing::ValuesIn(longFileCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(AudioDecode, NamesInUtf16AndUtf8AndPartsOfFiles)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("t\xC3\xB6n \xF0\x9F\x8E\xB5.wav"); // "tön 🎵.wav"
    const auto source = makeSignal(1, 22050, 5000, 100.0, 0.5);
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, source));

    std::u16string wide;
    // The directory part of the path, up to and including the last '/'.
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    // Each byte becomes one UTF-16 unit, which matches only when the directory path is ASCII.
    for (char letter : directory)
        wide += static_cast<char16_t>(static_cast<unsigned char>(letter));
    // The emoji becomes a surrogate pair here but four bytes in the UTF-8 path, so both encodings
    // are exercised.
    wide += u"t\u00F6n \U0001F3B5.wav";
    DWORD unicode = BASS_StreamCreateFile(FALSE, wide.c_str(), 0, 0, decodingStream | BASS_UNICODE);
    ASSERT_NE(unicode, 0u) << BASS_ErrorGetCode();
    // Mono float: 5000 frames * 4 = 20000 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(unicode, BASS_POS_BYTE), 5000u * 4);
    BASS_CHANNELINFO info {};
    ASSERT_TRUE(BASS_ChannelGetInfo(unicode, &info));
    // The name reported back is the UTF-8 path, even for a stream opened by its UTF-16 name.
    EXPECT_STREQ(info.filename, path.c_str());
    EXPECT_TRUE(BASS_StreamFree(unicode));

    DWORD utf8 = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(utf8, 0u);
    EXPECT_TRUE(BASS_StreamFree(utf8));

    // The same WAV behind 1000 bytes of something else, opened by offset and length.
    auto bytes = readBytes(path);
    // Filler bytes on both sides, so the stream must honour both the offset and the length.
    std::vector<unsigned char> wrapped(1000 + bytes.size() + 777, 0xA5);
    std::fill_n(wrapped.begin(), 1000, 0x5A);
    std::copy(bytes.begin(), bytes.end(), wrapped.begin() + 1000);
    const std::string container = scratch.file("container.bin");
    ASSERT_TRUE(writeBytes(container, wrapped));
    DWORD part = BASS_StreamCreateFile(FALSE, container.c_str(), 1000, bytes.size(), decodingStream);
    ASSERT_NE(part, 0u) << BASS_ErrorGetCode();
    // The file holds floats, so the decode must equal the source exactly.
    EXPECT_EQ(readAll(part, 1), source);
    EXPECT_TRUE(BASS_StreamFree(part));

    // Memory stream over bytes. The vector must outlive the stream, and it is freed below while
    // bytes is still in scope.
    DWORD memory = BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), decodingStream);
    ASSERT_NE(memory, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(readAll(memory, 1), source);
    ASSERT_TRUE(BASS_ChannelGetInfo(memory, &info));
    EXPECT_EQ(info.filename, nullptr);
    EXPECT_TRUE(BASS_StreamFree(memory));
}

TEST(AudioDecode, ModulesDecodeWithAnExactLengthAndSeek)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("tiny.mod");
    ASSERT_TRUE(writeBytes(path, makeProTrackerModule()));

    DWORD module = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, decodingModule, 44100);
    ASSERT_NE(module, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info {};
    ASSERT_TRUE(BASS_ChannelGetInfo(module, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, BASS_CTYPE_MODULE);
    // 64 rows at one tick of 20 ms each.
    QWORD length = BASS_ChannelGetLength(module, BASS_POS_BYTE);
    // 1.28 s at 44100 is 56448 frames, which is 451,584 bytes at 8 bytes per frame.
    EXPECT_NEAR(static_cast<double>(length) / 8 / 44100, 1.28, 0.01);
    std::vector<float> decoded = readAll(module, 2);
    EXPECT_EQ(decoded.size() * 4, length);
    EXPECT_GT(*std::max_element(decoded.begin(), decoded.end()), 0.05f) << "the sample is heard";

    // 20000 frames * 8 = 160000 bytes, and reading from there must deliver exactly the rest.
    ASSERT_TRUE(BASS_ChannelSetPosition(module, 20000 * 8, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(module, BASS_POS_BYTE), 20000u * 8);
    EXPECT_EQ(readAll(module, 2).size() * 4, length - 20000 * 8);

    EXPECT_TRUE(BASS_MusicFree(module));

    // Each opener refuses the other's files.
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
    const std::string wav = scratch.file("plain.wav");
    ASSERT_TRUE(writeSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, 1000, 440, 0.5)));
    EXPECT_EQ(BASS_MusicLoad(FALSE, wav.c_str(), 0, 0, decodingModule, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
}

TEST(AudioDecode, StreamFreeFreesEveryChannelMusicFreeOnlyModules)
{
    ScratchDirectory scratch;
    const std::string modulePath = scratch.file("tiny.mod");
    ASSERT_TRUE(writeBytes(modulePath, makeProTrackerModule()));
    const std::string wavPath = scratch.file("plain.wav");
    ASSERT_TRUE(writeSoundFile(wavPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, 1000, 440, 0.5)));
    auto openModule = [&] { return BASS_MusicLoad(FALSE, modulePath.c_str(), 0, 0, decodingModule, 44100); };
    auto openStream = [&] { return BASS_StreamCreateFile(FALSE, wavPath.c_str(), 0, 0, decodingStream); };

    struct Case {
        const char* name;
        std::function<DWORD()> open;
        // A plain function pointer, which both free calls fit.
        BOOL (*free)(DWORD);
        bool freed;
    };
    const Case cases[] = {
        {"stream by StreamFree", openStream, BASS_StreamFree, true},
        {"module by StreamFree", openModule, BASS_StreamFree, true},
        {"module by MusicFree", openModule, BASS_MusicFree, true},
        {"stream by MusicFree", openStream, BASS_MusicFree, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DWORD channel = test.open();
        ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
        // BOOL is compared with FALSE to get a bool that can be matched against freed.
        EXPECT_EQ(test.free(channel) != FALSE, test.freed);
        EXPECT_EQ(BASS_ErrorGetCode(), test.freed ? BASS_OK : BASS_ERROR_HANDLE);
        // A freed handle is gone; a refused one still works and is freed by the other call.
        EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE) == ~QWORD {0}, test.freed);
        if (!test.freed) {
            EXPECT_TRUE(BASS_StreamFree(channel));
        }
        // A second free always fails with a handle error, whichever call freed the channel.
        EXPECT_FALSE(BASS_StreamFree(channel));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
}

TEST(AudioDecode, WideFilesReadInTheWaveformLoadersBlockSize)
{
    // The waveform loader asks for channels x 2^22 bytes; from 64 channels on that passes 2^28.
    ScratchDirectory scratch;
    const std::string path = scratch.file("wide.wav");
    const auto source = makeSignal(64, 8000, 100, 50, 0.5);
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 64, 8000, source));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
    // The back end writes only the frames it has: 100 of them.
    std::vector<float> decoded(source.size());
    // 64 << 22 is 2^28 bytes asked for. The call must return exactly 100 * 64 * 4 = 25,600 bytes,
    // all the frames there are.
    EXPECT_EQ(BASS_ChannelGetData(channel, decoded.data(), (64u << 22) | BASS_DATA_FLOAT), source.size() * 4);
    EXPECT_EQ(decoded, source);
    EXPECT_TRUE(BASS_StreamFree(channel));
}

class LoaderBlockTest : public ::testing::TestWithParam<int> {};

TEST_P(LoaderBlockTest, ReadingLoopEndsWithEveryFrameOrAnError)
{
    // The waveform loader reads while the channel is active, asking for channels x 2^22 bytes with
    // the float flag. From 256 channels on that count reaches the flag bits: the request must then be
    // served or refused, never answered with 0 bytes while the channel stays active.
    const int channels = GetParam();
    ScratchDirectory scratch;
    const std::string path = scratch.file("wide.wav");
    const auto source = makeSignal(channels, 8000, 50, 50, 0.5);
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 8000, source));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
    std::vector<float> decoded(source.size());
    // The shift is done in 64 bits and then cut to 32. For example, 256 channels gives 0x40000000
    // and 512 gives 0x80000000.
    const DWORD request = static_cast<DWORD>(static_cast<QWORD>(channels) << 22) | BASS_DATA_FLOAT;
    std::size_t offset = 0;
    int rounds = 0;
    bool refused = false;
    // The cap of 100 rounds ends the loop if the channel never stops.
    while (BASS_ChannelIsActive(channel) != BASS_ACTIVE_STOPPED && rounds++ < 100) {
        // The buffer holds the whole file: every request is larger than what is left.
        DWORD got = BASS_ChannelGetData(channel, decoded.data() + offset, request);
        if (got == ~DWORD {0}) {
            refused = true;
            EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
            break;
        }
        // got is in bytes. The ASSERT stops the test before offset could run past the buffer.
        ASSERT_LE(offset + got / 4, decoded.size());
        offset += got / 4;
    }
    EXPECT_LT(rounds, 100) << "the channel stayed active without delivering";
    // A refusal ends the test with only the checks above. Otherwise every sample must have arrived
    // unchanged.
    if (!refused) {
        EXPECT_EQ(offset, source.size());
        EXPECT_EQ(decoded, source);
    }
    EXPECT_TRUE(BASS_StreamFree(channel));
}

// The values bracket 255 and 256, where the shifted count first reaches the flag bits.
INSTANTIATE_TEST_SUITE_P(Channels, LoaderBlockTest, ::testing::Values(1, 64, 128, 255, 256, 384, 512));

struct SpectrumCase {
    int channels;
    double amplitude;
};

class SpectrumTest : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectrumTest, FullScaleSineAtBinCentreReadsOneWithHalfInItsNeighbours)
{
    const int channels = GetParam().channels;
    // 32 * 44100 / 512 = 2756.25 Hz, exactly the centre of bin 32 of a 512-point transform.
    const double frequency = 32.0 * 44100 / 512;
    ScratchDirectory scratch;
    const std::string path = scratch.file("sine.wav");
    std::vector<float> samples(static_cast<std::size_t>(2048 * channels));
    for (std::size_t frame = 0; frame < 2048; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples[frame * channels + channel] = static_cast<float>(
                GetParam().amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / 44100));
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, samples));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);

    float magnitudes[256];
    // FFT512 gives 256 magnitudes but consumes 512 frames. The return is the bytes consumed, 512 *
    // channels * 4, which is 4096 for stereo.
    ASSERT_EQ(BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512), 512u * channels * 4);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 512u * channels * 4);
    const double peak = GetParam().amplitude;
    // The amplitude in bin 32 and half of it in each neighbour is the shape a Hann window gives a
    // bin-centred sine.
    EXPECT_NEAR(magnitudes[32], peak, 1e-3);
    EXPECT_NEAR(magnitudes[31], peak / 2, 1e-3);
    EXPECT_NEAR(magnitudes[33], peak / 2, 1e-3);
    for (int bin = 0; bin < 256; ++bin)
        if (bin < 31 || bin > 33) {
            EXPECT_LT(magnitudes[bin], 1e-3) << "bin " << bin;
        }
    EXPECT_TRUE(BASS_StreamFree(channel));
}

// Stereo with equal channels must read the same as mono, and 0.25 shows the reading scales with
// amplitude.
INSTANTIATE_TEST_SUITE_P(Mixes, SpectrumTest,
                         ::testing::Values(SpectrumCase {1, 1.0}, SpectrumCase {2, 1.0}, SpectrumCase {1, 0.25}));

TEST(AudioDecode, SpectrumConsumesTheTailZeroPaddedThenEnds)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("short.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, makeSignal(2, 44100, 1000, 440, 0.5)));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    float magnitudes[256];
    // 1000 stereo frames: the first transform takes 512 frames (4096 bytes), and the second takes
    // the remaining 488 (3904 bytes), padded with zeros.
    const DWORD expected[] = {512 * 8, 488 * 8};
    for (DWORD bytes : expected) {
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
        EXPECT_EQ(BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512), bytes);
    }
    // Once the tail is used up, the channel is stopped and a further transform fails as ended.
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512), ~DWORD {0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    EXPECT_TRUE(BASS_StreamFree(channel));
}

} // namespace
} // namespace sondrel::audio::test

// Bad input through the flat interface: clear error codes, no crash, no hang, consistent lengths.
#include "AudioTestFiles.h"
#include "LeakAiffOggInput.h"
#include "Sondrel3DAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace sondrel::audio::test {
namespace {

// Every stream opened in these tests uses these flags unless a case passes its own; the quick
// variants further down differ from these, so the flag word alone decides whether a length is
// prescanned.
constexpr DWORD decodingStream = 0x00220100u;
constexpr DWORD decodingModule = 0x002A0100u;
// All bits set, the failure return of DWORD-valued calls such as BASS_ChannelGetData; failed64 is
// the QWORD counterpart that length and position queries return on failure.
constexpr DWORD failed32 = ~DWORD {0};
constexpr QWORD failed64 = ~QWORD {0};

// Builds a stereo 16-bit 44100 Hz WAV of the given frame count through libsndfile and returns its
// bytes. Decoded as float, each frame becomes 2 × 4 = 8 bytes, so 1000 frames decode to 8000
// bytes.
std::vector<unsigned char> wavBytes(int frames)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("source.wav");
    writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, frames, 300, 0.5));
    return readBytes(path);
}

// Like wavBytes but with a caller-chosen format and rate and a fixed 200000 frames, long enough
// that cutting half still leaves many decodable frames. The path has no extension because
// libsndfile is given the format explicitly.
std::vector<unsigned char> encodedBytes(int format, int sampleRate)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("source");
    writeSoundFile(path, format, 2, sampleRate, makeSignal(2, sampleRate, 200000, 300, 0.5));
    return readBytes(path);
}

//! Reads a channel to its end; the bytes delivered. Fails the test if it does not end.
QWORD drain(DWORD channel)
{
    std::vector<float> block(8192);
    QWORD total = 0;
    // The guard bounds the loop; 100000 reads of up to 32768 bytes is far beyond any file here, so
    // reaching it means the channel keeps returning data and never ends.
    for (int guard = 0; guard < 100000; ++guard) {
        // The request is the byte count 8192 × 4 = 32768, the size of block, with the float flag
        // ORed in; got is in bytes, not samples.
        DWORD got = BASS_ChannelGetData(channel, block.data(), 8192 * 4 | BASS_DATA_FLOAT);
        // Failure is the only end signal, and its code must be ENDED, so a decoder error partway
        // through fails the test instead of passing as a short file.
        if (got == failed32) {
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
            return total;
        }
        total += got;
    }
    ADD_FAILURE() << "the channel never ended";
    return total;
}

struct BadFile {
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
    // Each entry's bytes are built on demand, so every parameterised run writes a fresh file of
    // its own.
    int error; //!< expected error, or BASS_OK when the file opens and must then be consistent
};

std::vector<unsigned char> truncated(std::vector<unsigned char> bytes, double fraction)
{
    // The new size is truncated toward zero. A 1000-frame 16-bit stereo WAV holds 4000 sample
    // bytes alone, so 0.005 keeps about 20 bytes, fewer than the 36 that the RIFF header plus a
    // 16-byte fmt chunk need.
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    return bytes;
}

std::vector<unsigned char> randomBytes(std::size_t count, unsigned seed)
{
    // The fixed seed makes every run produce the same bytes, so a failure repeats; the cast keeps
    // only the low 8 bits of each 32-bit draw.
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

//! A WAV whose data chunk claims ten times the bytes the file holds.
std::vector<unsigned char> overclaimingWav()
{
    auto bytes = wavBytes(1000);
    // Walks the RIFF chunks from offset 12, just past "RIFF", the file size and "WAVE". Each chunk
    // is a 4-byte id and a 4-byte size, and the loop stops unless a whole chunk header is in
    // range.
    for (std::size_t index = 12; index + 8 <= bytes.size(); ) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[index + 4], 4);
        if (std::memcmp(&bytes[index], "data", 4) == 0) {
            // For 1000 frames the data chunk holds 4000 bytes, so it now claims 40000, which at 4
            // file bytes per frame is 10000 frames.
            std::uint32_t claimed = size * 10;
            std::memcpy(&bytes[index + 4], &claimed, 4);
            break;
        }
        // Chunks are padded to even length, so an odd size skips one extra byte. If no data chunk
        // is found, the bytes come back unchanged.
        index += 8 + size + (size & 1);
    }
    return bytes;
}

// Entries expecting BASS_OK must open and then report a length equal to what they decode. The
// others must be refused at open with exactly the listed code.
const BadFile badFiles[] = {
    {"empty", [] { return std::vector<unsigned char> {}; }, BASS_ERROR_FORMAT},
    {"random", [] { return randomBytes(5000, 7); }, BASS_ERROR_FORMAT},
    {"wav_header_cut", [] { return truncated(wavBytes(1000), 0.005); }, BASS_ERROR_FORMAT},
    {"riff_garbage", [] { auto b = randomBytes(3000, 3); std::memcpy(b.data(), "RIFF\x10\0\0\0WAVEfmt ", 16); return b; },
     BASS_ERROR_FORMAT},
    {"wav_claims_more", overclaimingWav, BASS_OK},
    {"wav_cut", [] { return truncated(wavBytes(1000), 0.6); }, BASS_OK},
    {"flac_cut", [] { return truncated(encodedBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100), 0.5); }, BASS_OK},
    {"vorbis_cut", [] { return truncated(encodedBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100), 0.5); }, BASS_OK},
    {"mp3_cut", [] { return truncated(encodedBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100), 0.5); }, BASS_OK},
    // libsndfile needs an Opus stream's last page to open it.
    {"opus_cut", [] { return truncated(encodedBytes(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000), 0.5); }, BASS_ERROR_FORMAT},
    {"module_cut", [] { return truncated(makeProTrackerModule(), 0.3); }, BASS_ERROR_FORMAT},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, FailsClearlyOrStaysConsistent)
{
    ScratchDirectory scratch;
    // The file name is the case name with no extension, so any format detection has only the
    // content to go on.
    const std::string path = scratch.file(GetParam().name);
    const auto bytes = GetParam().bytes();
    ASSERT_TRUE(writeBytes(path, bytes));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    // A refusal must return handle 0 and leave the listed code, not merely some failure.
    if (GetParam().error != BASS_OK) {
        EXPECT_EQ(channel, 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), GetParam().error);
    } else {
        ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
        // Whatever the header claimed, the length ends up being what was decodable.
        QWORD delivered = drain(channel);
        EXPECT_GT(delivered, 0u);
        // The length is read only after draining, so it must already reflect the real end even if
        // the header or prescan said otherwise.
        EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE), delivered);
        // Once drained to its end, the channel must report itself stopped rather than still
        // active.
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
        EXPECT_TRUE(BASS_StreamFree(channel));
    }
    // Nothing here is a module either.
    DWORD module = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, decodingModule, 0);
    EXPECT_EQ(module, 0u);
    // Only an unexpected success is freed, so that handle does not linger into later cases.
    if (module != 0) {
        BASS_MusicFree(module);
    }
}

// Test names come from the name field; gtest accepts only letters, digits and underscores there,
// which is why the names use underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

//! Reads a channel to its end; the samples delivered.
std::vector<float> drainSamples(DWORD channel)
{
    // Unlike drain, this checks no error code and keeps the samples themselves, interleaved, so
    // later reads can be compared with them. got / 4 turns bytes into floats.
    std::vector<float> all;
    std::vector<float> block(8192);
    for (int guard = 0; guard < 100000; ++guard) {
        DWORD got = BASS_ChannelGetData(channel, block.data(), 8192 * 4 | BASS_DATA_FLOAT);
        if (got == failed32)
            return all;
        all.insert(all.end(), block.begin(), block.begin() + got / 4);
    }
    ADD_FAILURE() << "the channel never ended";
    return all;
}

struct ShortFile {
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
    // When set, the file is opened with BASS_MusicLoad at 44100 Hz instead of as a stream.
    bool module;
    DWORD flags;
    bool exactAfterSeek; //!< decoding after a seek gives the very samples of decoding from the start
};

// gtest prints the parameter through this in failure messages, showing the name instead of the raw
// bytes of a struct that holds a std::function.
void PrintTo(const ShortFile& file, std::ostream* out) { *out << file.name; }

class ShortFileSeekTest : public ::testing::TestWithParam<ShortFile> {};

TEST_P(ShortFileSeekTest, PositionIsWhereTheDecoderIsOrTheSeekFails)
{
    // Files whose header states more than they hold: seeks between the real end and the stated one
    // cannot land. Either the position is the one asked for and decoding goes on from there, or the
    // call fails with BASS_ERROR_POSITION and the position is wherever the decoder really is.
    ScratchDirectory scratch;
    const std::string path = scratch.file(GetParam().name);
    ASSERT_TRUE(writeBytes(path, GetParam().bytes()));
    auto open = [&] {
        return GetParam().module ? BASS_MusicLoad(FALSE, path.c_str(), 0, 0, GetParam().flags, 44100)
                                 : BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, GetParam().flags);
    };
    DWORD reference = open();
    ASSERT_NE(reference, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info {};
    ASSERT_TRUE(BASS_ChannelGetInfo(reference, &info));
    // Output is float, so a frame is chans × 4 bytes; for stereo that is 8.
    const QWORD frameBytes = info.chans * 4;
    // The reference channel decodes from the start to fix both the real frame count and the
    // samples that later seeks are compared against.
    const std::vector<float> all = drainSamples(reference);
    const QWORD realFrames = all.size() / info.chans;
    ASSERT_GT(realFrames, 0u);
    EXPECT_TRUE(BASS_StreamFree(reference));

    for (double fraction : {0.3, 0.6, 0.9, 1.0}) {
        DWORD channel = open();
        ASSERT_NE(channel, 0u);
        // The length is read before any decoding, so it is whatever the channel states at open,
        // header-based for the quick flags.
        const QWORD stated = BASS_ChannelGetLength(channel, BASS_POS_BYTE) / frameBytes;
        // For example, if the channel states 10000 frames but 1000 decode, 0.3 targets frame 3000,
        // past the real end, so the seek must either fail with POSITION or leave the position
        // consistent with what follows.
        const QWORD target = static_cast<QWORD>(static_cast<double>(stated) * fraction);
        SCOPED_TRACE(testing::Message() << "target " << target << " of " << stated << ", real end " << realFrames);
        QWORD at = target;
        if (!BASS_ChannelSetPosition(channel, target * frameBytes, BASS_POS_BYTE)) {
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
            // After a refused seek, the decoder's own position becomes the reference for the
            // checks below.
            at = BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / frameBytes;
        }
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), at * frameBytes);
        ASSERT_LE(at, realFrames);
        const std::vector<float> rest = drainSamples(channel);
        // Frames already skipped plus frames still decoded must add up to the real count, so the
        // reported position matches where the decoder really is.
        EXPECT_EQ(at + rest.size() / info.chans, realFrames);
        EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE), realFrames * frameBytes);
        // The count check also keeps std::equal within all, since at × chans + rest.size() then
        // cannot pass its end.
        if (GetParam().exactAfterSeek && at + rest.size() / info.chans == realFrames) {
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + static_cast<std::ptrdiff_t>(at * info.chans)));
        }
        EXPECT_TRUE(BASS_StreamFree(channel));
    }
}

constexpr DWORD decodingStreamQuick = 0x00200100u; // no prescan: the length is what the header states
constexpr DWORD decodingModuleQuick = 0x00280100u;

const ShortFile shortFiles[] = {
    {"wav_claims_more", overclaimingWav, false, decodingStream, true},
    {"wav_cut", [] { return truncated(wavBytes(100000), 0.6); }, false, decodingStream, true},
    {"flac_cut", [] { return truncated(encodedBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100), 0.5); }, false, decodingStream, true},
    {"vorbis_cut", [] { return truncated(encodedBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100), 0.5); }, false, decodingStream, true},
    {"mp3_cut", [] { return truncated(encodedBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100), 0.5); }, false, decodingStream, true},
    {"mp3_cut_quick", [] { return truncated(encodedBytes(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100), 0.5); }, false, decodingStreamQuick, true},
    {"module_quick", makeProTrackerModule, true, decodingModuleQuick, false},
};

INSTANTIATE_TEST_SUITE_P(Files, ShortFileSeekTest, ::testing::ValuesIn(shortFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Same as encodedBytes but with a caller-chosen frame count, so parts of different lengths can be
// joined.
std::vector<unsigned char> soundBytes(int format, int sampleRate, int frames)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("part");
    writeSoundFile(path, format, 2, sampleRate, makeSignal(2, sampleRate, frames, 300, 0.5));
    return readBytes(path);
}

// Concatenates whole files byte for byte; for Ogg parts this forms a chained stream of several
// links.
std::vector<unsigned char> joined(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct OggChain {
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
    DWORD contentType; //!< BASS_CTYPE_* of the channel, 0 when the file must be refused
};

const OggChain oggChains[] = {
    // Links that vorbisfile opens one after the other play as one channel.
    {"vorbis_then_vorbis", [] {
         // Two Vorbis links of 30000 and 20000 frames at the same rate; they must decode as a
         // single Vorbis channel.
         return joined({soundBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 30000),
                        soundBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 20000)});
     }, BASS_CTYPE_VORBIS},
    // A later link that is not Vorbis: vorbisfile would leak opening it.
    {"vorbis_then_opus", [] {
         return joined({soundBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 30000),
                        soundBytes(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 20000)});
     }, 0},
    // The same behind an AIFF header: vorbisfile finds the pages after it; libsndfile reads the AIFF.
    {"aiff_vorbis_opus", [] {
         // A 100-frame AIFF comes first, so libsndfile reads the file as AIFF and the Ogg links
         // follow it as trailing bytes.
         return joined({soundBytes(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 100),
                        soundBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 30000),
                        soundBytes(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 20000)});
     }, BASS_CTYPE_WAV},
    // The input on which fuzzing first found the leak.
    {"fuzz_leak_aiff_ogg", [] { return std::vector<unsigned char>(std::begin(leakAiffOgg), std::end(leakAiffOgg)); },
     BASS_CTYPE_WAV},
};

void PrintTo(const OggChain& chain, std::ostream* out) { *out << chain.name; }

class OggChainTest : public ::testing::TestWithParam<OggChain> {};

TEST_P(OggChainTest, ChainedOggPlaysWholeOrIsRefused)
{
    // Under LeakSanitizer (SONDREL_ASAN) these also show that nothing leaks.
    ScratchDirectory scratch;
    const std::string path = scratch.file(GetParam().name);
    ASSERT_TRUE(writeBytes(path, GetParam().bytes()));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    // A content type of 0 means the file must be refused with BASS_ERROR_FORMAT, and nothing is
    // left to free.
    if (GetParam().contentType == 0) {
        EXPECT_EQ(channel, 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
        return;
    }
    ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info {};
    ASSERT_TRUE(BASS_ChannelGetInfo(channel, &info));
    EXPECT_EQ(info.ctype, GetParam().contentType);
    // Whatever the pages promise, the length ends up being what decodes, and seeks stay inside it.
    const QWORD delivered = drain(channel);
    // Only the all-Vorbis chain must deliver audio; for the AIFF-headed entries the check is that
    // length and delivered bytes agree.
    if (GetParam().contentType == BASS_CTYPE_VORBIS) {
        EXPECT_GT(delivered, 0u);
    }
    const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    EXPECT_EQ(length, delivered);
    const QWORD frameBytes = info.chans * 4;
    // The seek goes to 1000 frames before the end and must yield exactly those 1000 frames again,
    // 8000 bytes for stereo, even though the channel had already been read to its end.
    if (length >= 1000 * frameBytes) {
        ASSERT_TRUE(BASS_ChannelSetPosition(channel, length - 1000 * frameBytes, BASS_POS_BYTE));
        EXPECT_EQ(drain(channel), 1000 * frameBytes);
    }
    EXPECT_TRUE(BASS_StreamFree(channel));
}

INSTANTIATE_TEST_SUITE_P(Files, OggChainTest, ::testing::ValuesIn(oggChains),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioErrors, WavClaimingMoreThanItHoldsReportsWhatItHolds)
{
    ScratchDirectory scratch;
    const std::string path = scratch.file("claims.wav");
    ASSERT_TRUE(writeBytes(path, overclaimingWav()));
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    // The header claims 10000 frames, yet the length must be the 1000 frames present: 1000 × 2
    // channels × 4 float bytes = 8000.
    EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE), 1000u * 8);
    EXPECT_TRUE(BASS_StreamFree(channel));
}

TEST(AudioErrors, FilesThatCannotBeOpened)
{
    ScratchDirectory scratch;
    const std::string directory = scratch.file("folder");
    std::filesystem::create_directories(directory);
    const std::string wav = scratch.file("ok.wav");
    ASSERT_TRUE(writeBytes(wav, wavBytes(100)));
    // 0xD800 is a high surrogate with no low one after it, so the name cannot be converted and the
    // open must fail with FILEOPEN rather than crash.
    const char16_t loneSurrogate[] = {u'/', 0xD800, u'x', 0};
    const unsigned char memory[] = {1, 2, 3};

    struct Case {
        const char* name;
        std::function<DWORD()> open;
        int error;
    };
    // The offset 1 << 20 = 1048576 lies far past the end of a 100-frame WAV. The two "before init"
    // cases request playable channels and depend on no device being initialised while this test
    // runs.
    const Case cases[] = {
        {"missing file", [&] { return BASS_StreamCreateFile(FALSE, scratch.file("none.wav").c_str(), 0, 0, decodingStream); }, BASS_ERROR_FILEOPEN},
        {"directory", [&] { return BASS_StreamCreateFile(FALSE, directory.c_str(), 0, 0, decodingStream); }, BASS_ERROR_FILEOPEN},
        {"directory as module", [&] { return BASS_MusicLoad(FALSE, directory.c_str(), 0, 0, decodingModule, 0); }, BASS_ERROR_FILEOPEN},
        {"empty name", [&] { return BASS_StreamCreateFile(FALSE, "", 0, 0, decodingStream); }, BASS_ERROR_FILEOPEN},
        {"null name", [&] { return BASS_StreamCreateFile(FALSE, nullptr, 0, 0, decodingStream); }, BASS_ERROR_ILLPARAM},
        {"null module name", [&] { return BASS_MusicLoad(FALSE, nullptr, 0, 0, decodingModule, 0); }, BASS_ERROR_ILLPARAM},
        {"invalid UTF-16", [&] { return BASS_StreamCreateFile(FALSE, loneSurrogate, 0, 0, decodingStream | BASS_UNICODE); }, BASS_ERROR_FILEOPEN},
        {"offset past the end", [&] { return BASS_StreamCreateFile(FALSE, wav.c_str(), 1 << 20, 0, decodingStream); }, BASS_ERROR_ILLPARAM},
        {"memory without length", [&] { return BASS_StreamCreateFile(TRUE, memory, 0, 0, decodingStream); }, BASS_ERROR_ILLPARAM},
        {"module rate out of range", [&] { return BASS_MusicLoad(FALSE, wav.c_str(), 0, 0, decodingModule, 100); }, BASS_ERROR_ILLPARAM},
        {"playing stream before init", [&] { return BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, 0x00020100); }, BASS_ERROR_INIT},
        {"playing module before init", [&] { return BASS_MusicLoad(FALSE, wav.c_str(), 0, 0, 0x000A0100, 0); }, BASS_ERROR_INIT},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case must return handle 0 and leave its listed code; SCOPED_TRACE names the case
        // on failure.
        EXPECT_EQ(test.open(), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), test.error);
    }
}

TEST(AudioErrors, InvalidAndFreedHandles)
{
    ScratchDirectory scratch;
    const std::string wav = scratch.file("ok.wav");
    ASSERT_TRUE(writeBytes(wav, wavBytes(100)));
    DWORD freed = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, decodingStream);
    ASSERT_NE(freed, 0u);
    // A handle that was valid and then freed must be rejected just like 0 and a value that was
    // never issued.
    ASSERT_TRUE(BASS_StreamFree(freed));

    float buffer[256];
    BASS_CHANNELINFO info;
    for (DWORD handle : {DWORD {0}, DWORD {0xDEADBEEF}, freed}) {
        SCOPED_TRACE(handle);
        // The call inside the argument runs before the lambda reads BASS_ErrorGetCode, so the code
        // checked is the one that call set.
        auto expectHandleError = [](bool failedAsExpected) {
            EXPECT_TRUE(failedAsExpected);
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        };
        expectHandleError(BASS_ChannelGetLength(handle, BASS_POS_BYTE) == failed64);
        expectHandleError(BASS_ChannelGetPosition(handle, BASS_POS_BYTE) == failed64);
        expectHandleError(!BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE));
        // A bad handle still yields STOPPED, indistinguishable from a real stopped channel except
        // by the HANDLE error code.
        expectHandleError(BASS_ChannelIsActive(handle) == BASS_ACTIVE_STOPPED);
        expectHandleError(BASS_ChannelGetData(handle, buffer, sizeof buffer | BASS_DATA_FLOAT) == failed32);
        expectHandleError(BASS_ChannelGetData(handle, buffer, BASS_DATA_FFT512) == failed32);
        expectHandleError(!BASS_ChannelGetInfo(handle, &info));
        // The failure return is negative, which no real byte-to-seconds conversion produces.
        expectHandleError(BASS_ChannelBytes2Seconds(handle, 100) < 0);
        expectHandleError(!BASS_ChannelPlay(handle, FALSE));
        expectHandleError(!BASS_ChannelPause(handle));
        expectHandleError(!BASS_ChannelStop(handle));
        expectHandleError(BASS_ChannelSetSync(handle, BASS_SYNC_POS, 0, [](HSYNC, DWORD, DWORD, void*) {}, nullptr) == 0);
        expectHandleError(!BASS_ChannelRemoveSync(handle, 1));
        expectHandleError(!BASS_StreamFree(handle));
        expectHandleError(!BASS_MusicFree(handle));
    }
}

TEST(AudioErrors, InvalidRequestsOnAValidChannel)
{
    ScratchDirectory scratch;
    const std::string wav = scratch.file("ok.wav");
    ASSERT_TRUE(writeBytes(wav, wavBytes(100)));
    DWORD channel = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    // 1024 floats are 4096 bytes, more than the 800 that 100 stereo frames decode to.
    float buffer[1024];
    struct Case {
        const char* name;
        std::function<bool()> fails;
        int error;
    };
    // 101 × 8 is one frame past the 800-byte end, so that seek must fail. Cases without a channel
    // also depend on no device being initialised.
    const Case cases[] = {
        {"null data buffer", [&] { return BASS_ChannelGetData(channel, nullptr, 64 | BASS_DATA_FLOAT) == failed32; }, BASS_ERROR_ILLPARAM},
        {"other FFT size", [&] { return BASS_ChannelGetData(channel, buffer, 0x80000002u) == failed32; }, BASS_ERROR_NOTAVAIL},
        {"null info", [&] { return !BASS_ChannelGetInfo(channel, nullptr); }, BASS_ERROR_ILLPARAM},
        {"length in another unit", [&] { return BASS_ChannelGetLength(channel, 1) == failed64; }, BASS_ERROR_NOTAVAIL},
        {"position past the end", [&] { return !BASS_ChannelSetPosition(channel, 101 * 8, BASS_POS_BYTE); }, BASS_ERROR_POSITION},
        {"play a decoding channel", [&] { return !BASS_ChannelPlay(channel, FALSE); }, BASS_ERROR_DECODE},
        {"pause a decoding channel", [&] { return !BASS_ChannelPause(channel); }, BASS_ERROR_DECODE},
        {"unknown sync type", [&] { return BASS_ChannelSetSync(channel, 7, 0, [](HSYNC, DWORD, DWORD, void*) {}, nullptr) == 0; }, BASS_ERROR_NOTAVAIL},
        {"sync without procedure", [&] { return BASS_ChannelSetSync(channel, BASS_SYNC_POS, 0, nullptr, nullptr) == 0; }, BASS_ERROR_ILLPARAM},
        {"unknown sync", [&] { return !BASS_ChannelRemoveSync(channel, 0xFFFFFF); }, BASS_ERROR_HANDLE},
        {"free a stream as a module", [&] { return !BASS_MusicFree(channel); }, BASS_ERROR_HANDLE},
        {"free before init", [] { return !BASS_Free(); }, BASS_ERROR_INIT},
        {"stop before init", [] { return !BASS_Stop(); }, BASS_ERROR_INIT},
        {"invalid device", [] { return !BASS_Init(7, 44100, 0, nullptr, nullptr); }, BASS_ERROR_DEVICE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(test.fails());
        EXPECT_EQ(BASS_ErrorGetCode(), test.error);
    }
    // A read that holds no whole frame is refused (a loop reading 0 bytes while the channel is
    // active would never end); reads past the end fail too.
    for (DWORD request : {DWORD {7} | BASS_DATA_FLOAT, DWORD {0} | BASS_DATA_FLOAT, DWORD {0}, DWORD {4}}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(BASS_ChannelGetData(channel, buffer, request), failed32);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u);
    }
    // With nothing consumed earlier, one read returns the whole stream: 100 frames × 8 bytes =
    // 800.
    EXPECT_EQ(BASS_ChannelGetData(channel, buffer, sizeof buffer | BASS_DATA_FLOAT), 100u * 8);
    // Reading after the end keeps failing with ENDED on every call instead of returning 0 or
    // changing state.
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(BASS_ChannelGetData(channel, buffer, sizeof buffer | BASS_DATA_FLOAT), failed32);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    }
    // The channel survived every refusal.
    EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE), 800u);
    EXPECT_TRUE(BASS_StreamFree(channel));
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
}

} // namespace
} // namespace sondrel::audio::test

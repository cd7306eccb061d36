/*
 * Builds small, valid audio files in memory. The sound formats come from a short sine written
 * through libsndfile into a byte vector by way of virtual I/O callbacks. The four tracker modules
 * are laid out byte by byte with the Bytes writer: headers, then patterns, then sample data.
 * Module builders write zeros where an offset or length belongs, write the data it describes, and
 * only then patch in the real value with putWord or putDword, so each patch has to follow the data
 * it measures. Every call builds new images from scratch.
 */
#include "FuzzSeedFiles.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace sondrel::audio::fuzz {
namespace {

//! Little- and big-endian byte writers over one growing file image.
class Bytes {
public:
    void byte(unsigned value) { data.push_back(static_cast<unsigned char>(value & 0xFF)); }
    void fill(std::size_t count, unsigned value) { data.insert(data.end(), count, static_cast<unsigned char>(value)); }
    void text(const std::string& value, std::size_t width)
    {
        for (std::size_t index = 0; index < width; ++index)
            byte(index < value.size() ? static_cast<unsigned char>(value[index]) : 0);
    }
    // Little-endian: 0x0104 is written as 0x04 then 0x01; dword writes the low word first in the
    // same way.
    void word(unsigned value) { byte(value); byte(value >> 8); }
    void dword(std::uint32_t value) { word(value & 0xFFFF); word(value >> 16); }
    // Big-endian, as the ProTracker sample table needs: 16 is written as 0x00 then 0x10.
    void wordBigEndian(unsigned value) { byte(value >> 8); byte(value); }
    // Overwrites two bytes that are already in the image, so the position must be below size() -
    // 1; used to patch pointers and lengths reserved earlier.
    void putWord(std::size_t at, unsigned value)
    {
        data[at] = static_cast<unsigned char>(value & 0xFF);
        data[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    }
    void putDword(std::size_t at, std::uint32_t value)
    {
        putWord(at, value & 0xFFFF);
        putWord(at + 2, value >> 16);
    }
    // Pads with zeros up to the next multiple of boundary, e.g. size 102 with boundary 16 adds 10
    // bytes to reach 112; an image that is already aligned gets nothing, because of the outer
    // modulo.
    void align(std::size_t boundary) { fill((boundary - data.size() % boundary) % boundary, 0); }
    std::size_t size() const { return data.size(); }

    std::vector<unsigned char> data;
};

//! One cycle of a square wave, 8-bit signed.
std::vector<unsigned char> squareWave(std::size_t length)
{
    // With length 32, bytes 0 to 15 are 0x60 (+96 as signed) and bytes 16 to 31 are 0xA0 (-96), so
    // the wave has no DC offset.
    std::vector<unsigned char> wave(length);
    for (std::size_t index = 0; index < length; ++index)
        wave[index] = index < length / 2 ? 0x60 : 0xA0;
    return wave;
}

//! ProTracker: 31 sample slots, one pattern of 4 channels, a looping square wave on row 0.
std::vector<unsigned char> protrackerModule()
{
    Bytes file;
    file.text("seed mod", 20);
    for (int sample = 0; sample < 31; ++sample) {
        file.text("", 22);
        // 16 words is 32 bytes, the length of the wave appended at the end; the empty slots get a
        // loop length of 1 and no data.
        file.wordBigEndian(sample == 0 ? 16 : 0); // length in words
        file.byte(0);                              // finetune
        file.byte(sample == 0 ? 64 : 0);           // volume
        file.wordBigEndian(0);                     // loop start
        file.wordBigEndian(sample == 0 ? 16 : 1);  // loop length
    }
    file.byte(1);   // orders
    file.byte(127); // restart
    // All 128 order entries are zero, so the single order plays pattern 0.
    file.fill(128, 0);
    file.text("M.K.", 4);
    // 64 rows x 4 channels x 4 bytes gives a 1024-byte pattern, followed directly by sample 1's
    // data.
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel) {
            if (row == 0 && channel == 0) {
                // 0x01 and 0xAC together hold the period 0x1AC = 428, and the high nibble of 0x10
                // is the low part of the sample number.
                file.byte(0x01); file.byte(0xAC); file.byte(0x10); file.byte(0x00); // period 428, sample 1
            } else if (row == 0 && channel == 1) {
                file.byte(0); file.byte(0); file.byte(0x0F); file.byte(0x03); // speed 3
            } else {
                file.fill(4, 0);
            }
        }
    auto wave = squareWave(32);
    file.data.insert(file.data.end(), wave.begin(), wave.end());
    return file.data;
}

//! FastTracker 2: two channels, one pattern, one instrument with a looping square wave.
std::vector<unsigned char> fastTrackerModule()
{
    Bytes file;
    file.text("Extended Module: ", 17);
    file.text("seed xm", 20);
    file.byte(0x1A);
    file.text("sondrel", 20);
    file.word(0x0104);
    // 276 counts from the start of this dword: 4 + eight words (16) + the 256-byte order table =
    // 276.
    file.dword(276); // header size from here
    file.word(1);    // song length
    file.word(0);    // restart
    file.word(2);    // channels
    file.word(1);    // patterns
    file.word(1);    // instruments
    file.word(1);    // linear frequencies
    file.word(3);    // speed
    file.word(125);  // tempo
    file.fill(256, 0);
    // Pattern 0: 16 rows, packed; row 0 channel 0 plays C-4 with instrument 1.
    file.dword(9);
    file.byte(0);
    file.word(16);
    std::size_t sizeAt = file.size();
    file.word(0);
    std::size_t start = file.size();
    for (int row = 0; row < 16; ++row)
        for (int channel = 0; channel < 2; ++channel) {
            if (row == 0 && channel == 0) {
                // 0x83 is followed by two bytes, note 49 and instrument 1; every other cell is the
                // lone byte 0x80, so the packed data is 3 + 31 x 1 = 34 bytes, the value patched
                // into sizeAt.
                file.byte(0x83); file.byte(49); file.byte(1);
            } else {
                file.byte(0x80);
            }
        }
    file.putWord(sizeAt, static_cast<unsigned>(file.size() - start));
    // Instrument 1 with one sample.
    file.dword(263);
    file.text("square", 22);
    file.byte(0);
    file.word(1);
    // Sample header size: three dwords, six bytes and a 22-byte name add up to 40.
    file.dword(40);
    file.fill(96 + 48 + 48, 0); // keymap, envelopes
    file.fill(14, 0);           // envelope counts and types, vibrato
    file.word(0);               // fadeout
    file.fill(22, 0);           // reserved
    const auto wave = squareWave(32);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.dword(0);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.byte(64);  // volume
    file.byte(0);   // finetune
    file.byte(1);   // forward loop, 8-bit
    file.byte(128); // panning
    file.byte(0);   // relative note
    file.byte(0);
    file.text("square", 22);
    // Delta-coded sample data.
    unsigned char previous = 0;
    // The first byte stores 0x60, the next 15 store 0, byte 16 stores 0xA0 - 0x60 = 0x40, and the
    // remaining bytes store 0.
    for (unsigned char value : wave) {
        file.byte(static_cast<unsigned char>(value - previous));
        previous = value;
    }
    return file.data;
}

//! Scream Tracker 3: two channels, one pattern, one looping square-wave instrument.
std::vector<unsigned char> screamTrackerModule()
{
    Bytes file;
    file.text("seed s3m", 28);
    file.byte(0x1A);
    file.byte(16); // module type
    file.word(0);
    file.word(2);      // orders
    file.word(1);      // instruments
    file.word(1);      // patterns
    file.word(0);      // flags
    file.word(0x1320); // tracker version
    file.word(2);      // unsigned samples
    file.text("SCRM", 4);
    file.byte(64);   // global volume
    file.byte(3);    // speed
    file.byte(125);  // tempo
    file.byte(0xB0); // stereo, master volume 48
    file.byte(0);
    file.byte(0);
    file.fill(8, 0);
    file.word(0);
    for (int channel = 0; channel < 32; ++channel)
        file.byte(channel < 2 ? channel * 8 : 255);
    file.byte(0);   // order 0: pattern 0
    file.byte(255); // end of song
    const std::size_t instrumentPointerAt = file.size();
    file.word(0);
    const std::size_t patternPointerAt = file.size();
    file.word(0);
    // The header ends at offset 102, so the instrument starts at 112 and its pointer stores 112 /
    // 16 = 7.
    file.align(16);
    const std::size_t instrumentAt = file.size();
    file.putWord(instrumentPointerAt, static_cast<unsigned>(instrumentAt / 16));
    const auto wave = squareWave(32);
    file.byte(1); // sample
    file.text("square.smp", 12);
    // Three zero bytes are kept for the sample's paragraph address, which is known only once the
    // pattern has been written.
    const std::size_t memsegAt = file.size();
    file.fill(3, 0);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.dword(0);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.byte(64); // volume
    file.byte(0);
    file.byte(0); // not packed
    file.byte(1); // looped
    file.dword(8363);
    file.fill(12, 0);
    file.text("square", 28);
    file.text("SCRS", 4);
    // The instrument takes 80 bytes, so the pattern starts at 192 (pointer 12) without padding.
    file.align(16);
    const std::size_t patternAt = file.size();
    file.putWord(patternPointerAt, static_cast<unsigned>(patternAt / 16));
    const std::size_t lengthAt = file.size();
    file.word(0);
    // Each row ends with a 0 byte; row 0 adds three bytes before it, so the pattern is 2 + 3 + 64
    // = 69 bytes, and the stored length includes its own length word.
    for (int row = 0; row < 64; ++row) {
        if (row == 0) {
            file.byte(0x20); // channel 0: note and instrument
            file.byte(0x40); // C-4
            file.byte(1);
        }
        file.byte(0);
    }
    file.putWord(lengthAt, static_cast<unsigned>(file.size() - lengthAt));
    file.align(16);
    const std::size_t sampleAt = file.size();
    // Sample data at 272 gives paragraph 17: the first byte holds 17 >> 16 = 0 and the following
    // word holds 17.
    file.data[memsegAt] = static_cast<unsigned char>((sampleAt / 16) >> 16);
    file.putWord(memsegAt + 1, static_cast<unsigned>((sampleAt / 16) & 0xFFFF));
    for (unsigned char value : wave)
        file.byte(static_cast<unsigned char>(value ^ 0x80)); // unsigned
    return file.data;
}

//! Impulse Tracker: sample mode, one pattern, one looping square-wave sample.
std::vector<unsigned char> impulseTrackerModule()
{
    Bytes file;
    file.text("IMPM", 4);
    file.text("seed it", 26);
    file.word(0x1004); // pattern highlight
    file.word(2);      // orders
    file.word(0);      // instruments
    file.word(1);      // samples
    file.word(1);      // patterns
    file.word(0x0214); // created with
    file.word(0x0200); // compatible with
    file.word(1);      // stereo, sample mode
    file.word(0);
    file.byte(128); // global volume
    file.byte(48);  // mix volume
    file.byte(3);   // speed
    file.byte(125); // tempo
    file.byte(128); // separation
    file.byte(0);
    file.word(0);  // message length
    file.dword(0); // message offset
    file.dword(0);
    file.fill(64, 32); // channel pan
    file.fill(64, 64); // channel volume
    file.byte(0);
    file.byte(255);
    const std::size_t samplePointerAt = file.size();
    file.dword(0);
    const std::size_t patternPointerAt = file.size();
    file.dword(0);
    const auto wave = squareWave(32);
    // The sample header follows the pointer tables directly, at absolute offset 202; unlike S3M,
    // IT pointers are byte offsets, not paragraphs.
    file.putDword(samplePointerAt, static_cast<std::uint32_t>(file.size()));
    file.text("IMPS", 4);
    file.text("square.its", 12);
    file.byte(0);
    file.byte(64);       // global volume
    file.byte(1 | 0x10); // sample present, looped, 8-bit
    file.byte(64);       // volume
    file.text("square", 26);
    file.byte(1); // signed
    file.byte(0);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.dword(0);
    file.dword(static_cast<std::uint32_t>(wave.size()));
    file.dword(8363);
    file.dword(0);
    file.dword(0);
    const std::size_t dataPointerAt = file.size();
    file.dword(0);
    file.fill(4, 0); // vibrato
    // The 80-byte sample header ends at 282, which is where the pattern begins.
    file.putDword(patternPointerAt, static_cast<std::uint32_t>(file.size()));
    const std::size_t lengthAt = file.size();
    file.word(0);
    file.word(32); // rows
    file.fill(4, 0);
    const std::size_t packedAt = file.size();
    // Packed rows: 5 bytes for row 0 and 1 byte for each of the other 31 rows gives 36, stored
    // without the 8-byte pattern header; the sample data therefore starts at 282 + 8 + 36 = 326.
    for (int row = 0; row < 32; ++row) {
        if (row == 0) {
            file.byte(0x81); // channel 1 with a mask
            file.byte(0x03); // note and sample
            file.byte(60);   // C-5
            file.byte(1);
        }
        file.byte(0);
    }
    file.putWord(lengthAt, static_cast<unsigned>(file.size() - packedAt));
    file.putDword(dataPointerAt, static_cast<std::uint32_t>(file.size()));
    file.data.insert(file.data.end(), wave.begin(), wave.end());
    return file.data;
}



//! Virtual I/O writing into a growing byte vector.
struct MemoryFile {
    // The file image libsndfile writes into; position can lie beyond its end until a write fills
    // the gap.
    std::vector<unsigned char> bytes;
    sf_count_t position {0};
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end of the image.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : static_cast<sf_count_t>(file->bytes.size());
    // A seek before the start is refused with -1 and the position stays where it was.
    if (base + offset < 0)
        return -1;
    file->position = base + offset;
    return file->position;
}
sf_count_t memoryRead(void* destination, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    // Reads are clamped to the bytes that remain, so reading from a position at or past the end
    // returns 0.
    sf_count_t available = std::max<sf_count_t>(0, static_cast<sf_count_t>(file->bytes.size()) - file->position);
    count = std::min(count, available);
    if (count > 0)
        std::memcpy(destination, file->bytes.data() + file->position, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}
sf_count_t memoryWrite(const void* source, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(file->position + count);
    // A write past the end grows the vector, and resize zero-fills any gap: position 10 in a
    // 4-byte image with a 2-byte write leaves bytes 4 to 9 at zero and a size of 12.
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, source, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}
sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

} // namespace

std::vector<SeedFile> soundSeeds()
{
    struct Format {
        const char* name;
        int format;
        int rate;
        int channels;
    };
    // A format this libsndfile build cannot write is skipped below, so the result can hold fewer
    // than these ten entries.
    const Format formats[] = {
        {"seed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2},
        {"seed-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2},
        {"seed-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
        {"seed.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 8000, 2},
        {"seed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2},
        {"seed.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 2},
        {"seed-mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1},
        {"seed.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, 2},
        {"seed-44k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1},
        {"seed.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, 2},
    };
    constexpr int frames = 2000;
    std::vector<SeedFile> seeds;
    for (const Format& format : formats) {
        std::vector<float> samples(static_cast<std::size_t>(format.channels) * frames);
        for (std::size_t index = 0; index < samples.size(); ++index)
            samples[index] = static_cast<float>(0.5 * std::sin(static_cast<double>(index) * 0.05));
        SF_INFO info {};
        info.channels = format.channels;
        info.samplerate = format.rate;
        info.format = format.format;
        MemoryFile memory;
        SF_VIRTUAL_IO io {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
        // sf_open_virtual returns null when this build cannot write the format; that seed is left
        // out.
        if (file == nullptr)
            continue;
        sf_writef_float(file, samples.data(), frames);
        // The bytes are moved out only after sf_close, which finishes writing the file through
        // these callbacks.
        sf_close(file);
        seeds.push_back({format.name, std::move(memory.bytes)});
    }
    return seeds;
}

std::vector<SeedFile> moduleSeeds()
{
    // Returns the four modules in a fixed order, after the sound seeds in the position fuzzer's
    // source list.
    return {{"seed.mod", protrackerModule()},
            {"seed.xm", fastTrackerModule()},
            {"seed.s3m", screamTrackerModule()},
            {"seed.it", impulseTrackerModule()}};
}

} // namespace sondrel::audio::fuzz

#include "AudioDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sondrel::audio {
namespace {

//! True for Ogg content that libsndfile should not see: anything whose first packet is not an Opus
//! or FLAC identification header.
bool oggForVorbisfileOnly(ByteSource& source)
{
    unsigned char head[512] {};
    source.seek(0, SEEK_SET);
    std::size_t got = source.read(head, sizeof head);
    source.seek(0, SEEK_SET);
    if (got < 27 || std::memcmp(head, "OggS", 4) != 0)
        return false;
    // The first packet follows the page header (27 bytes) and its segment table.
    std::size_t packet = 27 + head[26];
    auto startsWith = [&](const char* text, std::size_t length) {
        return packet + length <= got && std::memcmp(head + packet, text, length) == 0;
    };
    return !startsWith("OpusHead", 8) && !startsWith("\x7f" "FLAC", 5);
}

} // namespace

std::unique_ptr<AudioDecoder> openStreamDecoder(std::unique_ptr<ByteSource> source, bool prescan, DecoderError& error)
{
    error = DecoderError::Format;
    if (!source || source->size() <= 0)
        return nullptr;
    // libsndfile reads Ogg Vorbis too, but lands on wrong samples after a seek: vorbisfile goes first.
    if (auto decoder = openVorbisDecoder(source, error))
        return decoder;
    // Ogg that vorbisfile refuses and that is not Opus is broken Vorbis; libsndfile leaks memory on it.
    if (error == DecoderError::Memory || oggForVorbisfileOnly(*source))
        return nullptr;
    source->seek(0, SEEK_SET);
    return openSndfileDecoder(source, prescan, error);
}

} // namespace sondrel::audio

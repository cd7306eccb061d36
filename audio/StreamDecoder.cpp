#include "AudioDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sondrel::audio {
namespace {

//! True for Ogg content that libsndfile should not see: anything but an Opus or FLAC first page.
bool oggForVorbisfileOnly(ByteSource& source)
{
    char head[256] {};
    source.seek(0, SEEK_SET);
    std::size_t got = source.read(head, sizeof head);
    source.seek(0, SEEK_SET);
    std::string_view bytes(head, got);
    return bytes.substr(0, 4) == "OggS" && bytes.find("OpusHead") == std::string_view::npos &&
           bytes.find("\x7f" "FLAC") == std::string_view::npos;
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

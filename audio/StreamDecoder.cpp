#include "AudioDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sondrel::audio {
namespace {

//! True for Ogg content that libsndfile should not see: unless every stream that begins on the
//! first pages is Opus (or FLAC), it is Vorbis or broken, and libsndfile leaks on broken Vorbis.
bool oggForVorbisfileOnly(ByteSource& source)
{
    std::vector<unsigned char> head(65536);
    source.seek(0, SEEK_SET);
    head.resize(source.read(head.data(), head.size()));
    source.seek(0, SEEK_SET);
    if (head.size() < 27 || std::memcmp(head.data(), "OggS", 4) != 0)
        return false;
    // Every page that begins a stream (flag 2) names its codec in its first packet. Readers resync
    // on the capture pattern, so look at every one in the first bytes, not just a clean page chain.
    for (std::size_t page = 0; page + 27 <= head.size(); ++page) {
        if (std::memcmp(&head[page], "OggS", 4) != 0 || (head[page + 5] & 2) == 0)
            continue;
        const std::size_t packet = page + 27 + head[page + 26];
        auto startsWith = [&](const char* text, std::size_t length) {
            return packet + length <= head.size() && std::memcmp(&head[packet], text, length) == 0;
        };
        if (!startsWith("OpusHead", 8) && !startsWith("\x7f" "FLAC", 5))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<AudioDecoder> openStreamDecoder(std::unique_ptr<ByteSource> source, bool /*prescan*/, DecoderError& error)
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
    // libsndfile decides what is MPEG, as it does for every other format; libmpg123 decodes it with
    // a frame index, so that seeks cost the same anywhere in the file.
    if (sndfileSeesMpeg(*source))
        return openMpegDecoder(source, error);
    return openSndfileDecoder(source, error);
}

} // namespace sondrel::audio

#include "AudioDecoder.h"

#include <cstdio>

namespace sondrel::audio {

std::unique_ptr<AudioDecoder> openStreamDecoder(std::unique_ptr<ByteSource> source, bool prescan, DecoderError& error)
{
    error = DecoderError::Format;
    if (!source || source->size() <= 0)
        return nullptr;
    // libsndfile reads Ogg Vorbis too, but lands on wrong samples after a seek: vorbisfile goes first.
    if (auto decoder = openVorbisDecoder(source, error))
        return decoder;
    if (error == DecoderError::Memory)
        return nullptr;
    source->seek(0, SEEK_SET);
    return openSndfileDecoder(source, prescan, error);
}

} // namespace sondrel::audio

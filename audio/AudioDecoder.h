#pragma once

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sondrel::audio {

//! Kind of content a decoder produces, reported in the channel information.
enum class ContentType { Pcm = 1, Flac = 2, Mpeg = 3, Opus = 4, Vorbis = 5, Module = 6 };

//! What a decoder knows about its audio once open.
struct DecoderInfo {
    int channels {0};               //!< samples per frame
    int sampleRate {0};             //!< frames per second
    std::uint64_t frames {0};       //!< length in frames (exact when exactLength)
    bool exactLength {false};       //!< false while frames is the container's estimate
    int sourceBits {0};             //!< bits per sample of the source, 0 when not meaningful
    ContentType type {ContentType::Pcm}; //!< format family
};

//! Turns a source into interleaved float frames. Not thread-safe: the channel serialises calls.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    //! Format, rate, channels and length.
    virtual const DecoderInfo& info() const = 0;
    //! Decodes up to frames frames into interleaved floats; fewer only at the end (0 there).
    virtual std::size_t read(float* interleaved, std::size_t frames) = 0;
    //! Moves to a frame; returns the frame reached, which differs when the data ends before the
    //! frame or the decoder cannot get there (it is then wherever it really is).
    virtual std::uint64_t seek(std::uint64_t frame) = 0;
};

//! Why opening a decoder failed.
enum class DecoderError { None, Format, Memory, Unknown };

//! Opens an audio stream (WAV, AIFF, FLAC, MP3, Opus, Ogg Vorbis). Lengths are exact at open
//! (prescan changes nothing: MPEG's frame headers are always scanned) unless a file is cut short.
std::unique_ptr<AudioDecoder> openStreamDecoder(std::unique_ptr<ByteSource> source, bool prescan, DecoderError& error);
//! Opens a tracker module rendered as stereo at sampleRate; prescan counts its frames for an exact length.
std::unique_ptr<AudioDecoder> openModuleDecoder(std::unique_ptr<ByteSource> source, int sampleRate, bool prescan,
                                                DecoderError& error);

//! Wraps a decoder so that small reads are served from blocks decoded ahead.
std::unique_ptr<AudioDecoder> makeBufferedDecoder(std::unique_ptr<AudioDecoder> decoder);

//! Each back end's own opener, tried in turn by openStreamDecoder.
std::unique_ptr<AudioDecoder> openVorbisDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error);
std::unique_ptr<AudioDecoder> openSndfileDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error);
//! MPEG audio through libmpg123, with its exact length from a scan of the frame headers (no decoding).
std::unique_ptr<AudioDecoder> openMpegDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error);
//! False for Ogg files on which libvorbisfile would leak: chained files with a link it cannot open.
bool vorbisfileMayOpen(ByteSource& source);
//! True when libsndfile takes the source for MPEG audio.
bool sndfileSeesMpeg(ByteSource& source);

} // namespace sondrel::audio

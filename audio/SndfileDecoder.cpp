#include "AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace sondrel::audio {
namespace {

sf_count_t sourceLength(void* source) { return static_cast<ByteSource*>(source)->size(); }

sf_count_t seekSource(sf_count_t offset, int whence, void* source)
{
    return static_cast<ByteSource*>(source)->seek(offset, whence);
}

sf_count_t readSource(void* destination, sf_count_t count, void* source)
{
    if (count <= 0)
        return 0;
    return static_cast<sf_count_t>(static_cast<ByteSource*>(source)->read(destination, static_cast<std::size_t>(count)));
}

sf_count_t refuseWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellSource(void* source) { return static_cast<ByteSource*>(source)->tell(); }

ContentType contentType(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC: return ContentType::Flac;
    case SF_FORMAT_MPEG: return ContentType::Mpeg;
    case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? ContentType::Opus : ContentType::Vorbis;
    default: return ContentType::Pcm;
    }
}

int sourceBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
    }
}

class SndfileDecoder final : public AudioDecoder {
public:
    explicit SndfileDecoder(ByteSource* source) : source_(source) {}
    ~SndfileDecoder() override
    {
        if (file_ != nullptr)
            sf_close(file_);
    }

    bool open(bool prescan, DecoderError& error)
    {
        error = DecoderError::Format;
        io_ = {sourceLength, seekSource, readSource, refuseWrite, tellSource};
        SF_INFO format {};
        source_->seek(0, SEEK_SET);
        file_ = sf_open_virtual(&io_, SFM_READ, &format, source_);
        if (file_ == nullptr)
            return false;
        // The sizes below guard the frame arithmetic (frames x channels x 4 bytes in 64 bits).
        if (format.channels <= 0 || format.channels > 1024 || format.samplerate <= 0 || format.samplerate > 1000000 ||
            format.frames < 0 || format.frames > (INT64_C(1) << 50))
            return false;
        info_.channels = format.channels;
        info_.sampleRate = format.samplerate;
        info_.frames = static_cast<std::uint64_t>(format.frames);
        info_.type = contentType(format.format);
        info_.sourceBits = sourceBits(format.format);
        // MPEG without a LAME/Xing header reports an estimate; every other container states its length.
        info_.exactLength = info_.type != ContentType::Mpeg;
        if (prescan && !info_.exactLength && !countFrames())
            return false;
        error = DecoderError::None;
        return true;
    }

    const DecoderInfo& info() const override { return info_; }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        if (file_ == nullptr)
            return 0;
        sf_count_t got = sf_readf_float(file_, interleaved, static_cast<sf_count_t>(frames));
        std::size_t done = got > 0 ? static_cast<std::size_t>(got) : 0;
        position_ += done;
        return done;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        if (file_ == nullptr)
            return position_;
        if (info_.type != ContentType::Mpeg) {
            if (frame == 0)
                return sf_seek(file_, 0, SEEK_SET) == 0 ? (position_ = 0) : reopen();
            // A cut file states more frames than it holds, and libsndfile may accept a seek past its
            // data: the frame before the target must decode for the target to be reached.
            float scratch[1024];
            if (info_.channels <= 1024 && frame <= info_.frames &&
                sf_seek(file_, static_cast<sf_count_t>(frame - 1), SEEK_SET) >= 0 && sf_readf_float(file_, scratch, 1) == 1)
                return position_ = frame;
            // A failed seek can leave the decoder unable to read on: start again from the beginning.
            return reopen();
        }
        // MPEG seeks land thousands of frames off: rewind and decode forward to the exact frame.
        if (frame < position_) {
            if (sf_seek(file_, 0, SEEK_SET) != 0)
                return position_;
            position_ = 0;
        }
        skip(frame - position_);
        return position_;
    }

    void adopt(std::unique_ptr<ByteSource> source) { owned_ = std::move(source); }

private:
    //! Opens the source afresh at frame 0 (the frame reached); reads deliver nothing when that fails.
    std::uint64_t reopen()
    {
        sf_close(file_);
        source_->seek(0, SEEK_SET);
        SF_INFO format {};
        file_ = sf_open_virtual(&io_, SFM_READ, &format, source_);
        position_ = 0;
        return 0;
    }

    //! Decodes and drops frames; false when the data ends first.
    bool skip(std::uint64_t frames)
    {
        std::vector<float> scratch(static_cast<std::size_t>(info_.channels) * 4096);
        while (frames > 0) {
            std::size_t got = read(scratch.data(), static_cast<std::size_t>(std::min<std::uint64_t>(frames, 4096)));
            if (got == 0)
                return false;
            frames -= got;
        }
        return true;
    }

    //! Decodes the whole stream once to learn its exact length, then rewinds.
    bool countFrames()
    {
        std::vector<float> scratch;
        try {
            scratch.resize(static_cast<std::size_t>(info_.channels) * 16384);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::uint64_t total = 0;
        while (true) {
            sf_count_t got = sf_readf_float(file_, scratch.data(), 16384);
            if (got <= 0)
                break;
            total += static_cast<std::uint64_t>(got);
        }
        info_.frames = total;
        info_.exactLength = true;
        return sf_seek(file_, 0, SEEK_SET) == 0;
    }

    std::unique_ptr<ByteSource> owned_;
    ByteSource* source_;
    SF_VIRTUAL_IO io_ {};
    SNDFILE* file_ {nullptr};
    DecoderInfo info_;
    std::uint64_t position_ {0};
};

} // namespace

std::unique_ptr<AudioDecoder> openSndfileDecoder(std::unique_ptr<ByteSource>& source, bool prescan, DecoderError& error)
{
    auto decoder = std::unique_ptr<SndfileDecoder>(new (std::nothrow) SndfileDecoder(source.get()));
    if (!decoder) {
        error = DecoderError::Memory;
        return nullptr;
    }
    if (!decoder->open(prescan, error))
        return nullptr;
    decoder->adopt(std::move(source));
    return decoder;
}

} // namespace sondrel::audio

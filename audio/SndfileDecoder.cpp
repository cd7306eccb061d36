#include "AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <new>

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

    bool open(DecoderError& error)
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
        // Every container here states its length (MPEG goes to libmpg123); a cut file's is
        // corrected when decoding reaches the real end.
        info_.exactLength = true;
        error = DecoderError::None;
        return true;
    }

    const DecoderInfo& info() const override { return info_; }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        if (file_ == nullptr)
            return 0;
        sf_count_t got = sf_readf_float(file_, interleaved, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        if (file_ == nullptr)
            return 0;
        if (frame == 0)
            return sf_seek(file_, 0, SEEK_SET) == 0 ? 0 : reopen();
        // A cut file states more frames than it holds, and libsndfile may accept a seek past its
        // data: the frame before the target must decode for the target to be reached.
        float scratch[1024]; // one frame: at most 1024 channels
        if (frame <= info_.frames && sf_seek(file_, static_cast<sf_count_t>(frame - 1), SEEK_SET) >= 0 &&
            sf_readf_float(file_, scratch, 1) == 1)
            return frame;
        // A failed seek can leave the decoder unable to read on: start again from the beginning.
        return reopen();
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
        return 0;
    }

    std::unique_ptr<ByteSource> owned_;
    ByteSource* source_;
    SF_VIRTUAL_IO io_ {};
    SNDFILE* file_ {nullptr};
    DecoderInfo info_;
};

} // namespace

bool sndfileSeesMpeg(ByteSource& source)
{
    SF_VIRTUAL_IO io {sourceLength, seekSource, readSource, refuseWrite, tellSource};
    SF_INFO format {};
    source.seek(0, SEEK_SET);
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &format, &source);
    if (file == nullptr)
        return false;
    sf_close(file);
    source.seek(0, SEEK_SET);
    return (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

std::unique_ptr<AudioDecoder> openSndfileDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error)
{
    auto decoder = std::unique_ptr<SndfileDecoder>(new (std::nothrow) SndfileDecoder(source.get()));
    if (!decoder) {
        error = DecoderError::Memory;
        return nullptr;
    }
    if (!decoder->open(error))
        return nullptr;
    decoder->adopt(std::move(source));
    return decoder;
}

} // namespace sondrel::audio

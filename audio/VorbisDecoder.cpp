#include "AudioDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace sondrel::audio {
namespace {

std::size_t readSource(void* destination, std::size_t size, std::size_t count, void* source)
{
    // vorbisfile takes 0 bytes with errno set for a read error: the end must not look like one
    // because of an errno left from elsewhere.
    errno = 0;
    if (size == 0)
        return 0;
    return static_cast<ByteSource*>(source)->read(destination, size * count) / size;
}

int seekSource(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<ByteSource*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}

long tellSource(void* source)
{
    return static_cast<long>(static_cast<ByteSource*>(source)->tell());
}

class VorbisDecoder final : public AudioDecoder {
public:
    explicit VorbisDecoder(ByteSource* source) : source_(source) {}
    ~VorbisDecoder() override
    {
        if (open_)
            ov_clear(&file_);
    }

    bool open(DecoderError& error)
    {
        if (!vorbisfileMayOpen(*source_)) {
            error = DecoderError::Format;
            return false;
        }
        ov_callbacks callbacks {readSource, seekSource, nullptr, tellSource};
        if (ov_open_callbacks(source_, &file_, nullptr, 0, callbacks) != 0) {
            error = DecoderError::Format;
            return false;
        }
        open_ = true;
        const vorbis_info* first = ov_info(&file_, 0);
        // A chained file whose links change rate or channel count cannot be one channel.
        for (long link = 0; first != nullptr && link < ov_streams(&file_); ++link) {
            const vorbis_info* other = ov_info(&file_, static_cast<int>(link));
            if (other == nullptr || other->channels != first->channels || other->rate != first->rate)
                first = nullptr;
        }
        ogg_int64_t total = ov_pcm_total(&file_, -1);
        if (first == nullptr || first->channels <= 0 || first->rate <= 0 || first->rate > 1000000 || total < 0 ||
            ov_seekable(&file_) == 0) {
            error = DecoderError::Format;
            return false;
        }
        info_.channels = first->channels;
        info_.sampleRate = static_cast<int>(first->rate);
        info_.frames = static_cast<std::uint64_t>(total);
        info_.exactLength = true;
        info_.type = ContentType::Vorbis;
        error = DecoderError::None;
        return true;
    }

    const DecoderInfo& info() const override { return info_; }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        std::size_t done = 0;
        int holes = 0;
        while (done < frames) {
            float** planes = nullptr;
            int link = 0;
            int wanted = static_cast<int>(std::min<std::size_t>(frames - done, 1 << 16));
            long got = ov_read_float(&file_, &planes, wanted, &link);
            if (got == OV_HOLE && ++holes < 64)
                continue; // a gap in the data: vorbisfile resumes after it
            if (got <= 0)
                break;
            const int channels = info_.channels;
            float* out = interleaved + done * static_cast<std::size_t>(channels);
            for (long frame = 0; frame < got; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    *out++ = planes[channel][frame];
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        if (frame <= info_.frames)
            ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame));
        // Where vorbisfile stands, whether the seek worked or not.
        ogg_int64_t at = ov_pcm_tell(&file_);
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    //! Keeps the source alive for as long as the decoder reads it.
    void adopt(std::unique_ptr<ByteSource> source) { owned_ = std::move(source); }

private:
    // Declared first so that it is destroyed after the vorbisfile state that reads it.
    std::unique_ptr<ByteSource> owned_;
    ByteSource* source_;
    OggVorbis_File file_ {};
    bool open_ {false};
    DecoderInfo info_;
};

} // namespace

std::unique_ptr<AudioDecoder> openVorbisDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error)
{
    auto decoder = std::unique_ptr<VorbisDecoder>(new (std::nothrow) VorbisDecoder(source.get()));
    if (!decoder) {
        error = DecoderError::Memory;
        return nullptr;
    }
    // On failure the source stays with the caller for the next back end to try.
    if (!decoder->open(error))
        return nullptr;
    decoder->adopt(std::move(source));
    return decoder;
}

} // namespace sondrel::audio

// MPEG audio (layers I-III) through libmpg123 directly: its frame index makes seeks cost the same
// anywhere in the file, and gapless decoding keeps positions sample-exact.
#include "AudioDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

namespace sondrel::audio {
namespace {

mpg123_ssize_t readSource(void* source, void* destination, size_t count)
{
    return static_cast<mpg123_ssize_t>(static_cast<ByteSource*>(source)->read(destination, count));
}

off_t seekSource(void* source, off_t offset, int whence)
{
    return static_cast<off_t>(static_cast<ByteSource*>(source)->seek(offset, whence));
}

//! Frame index entries: a seek reads at most length / entries frame headers past the nearest entry.
constexpr long indexEntries = 4096;
//! Frames decoded ahead of a seek's target.
constexpr long seekPreframes = 16;

class MpegDecoder final : public AudioDecoder {
public:
    explicit MpegDecoder(ByteSource* source) : source_(source) {}
    ~MpegDecoder() override
    {
        if (handle_ != nullptr) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }

    bool open(DecoderError& error)
    {
        error = DecoderError::Format;
        static std::once_flag initialised;
        std::call_once(initialised, [] { mpg123_init(); });
        int status = MPG123_OK;
        handle_ = mpg123_new(nullptr, &status);
        if (handle_ == nullptr) {
            error = DecoderError::Memory;
            return false;
        }
        // A stream that changes format midway cannot be one channel: it ends where the change is.
        mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_NO_FRANKENSTEIN, 0);
        mpg123_param(handle_, MPG123_INDEX_SIZE, indexEntries, 0);
        // After a seek, layer III needs the frames whose bit reservoir the target frame draws on
        // (511 bytes back, many small frames at low bit rates) before it decodes the very samples
        // of a decode from the start; libmpg123's default of 4 falls short.
        mpg123_param(handle_, MPG123_PREFRAMES, seekPreframes, 0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t index = 0; index < rateCount; ++index)
            mpg123_format(handle_, rates[index], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(handle_, readSource, seekSource, nullptr) != MPG123_OK)
            return false;
        source_->seek(0, SEEK_SET);
        if (mpg123_open_handle(handle_, source_) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0 ||
            encoding != MPG123_ENC_FLOAT_32)
            return false;
        // The scan reads every frame header without decoding: the exact length and a full index. It
        // runs whether or not an exact length is asked for: a scan changes what libmpg123 makes of
        // a cut file's gapless information, and decoding must not depend on whether one happened.
        if (!scan())
            return false;
        off_t samples = mpg123_length(handle_);
        if (samples < 0)
            samples = 0;
        info_.channels = channels;
        info_.sampleRate = static_cast<int>(rate);
        info_.frames = static_cast<std::uint64_t>(samples);
        info_.exactLength = true;
        info_.type = ContentType::Mpeg;
        error = DecoderError::None;
        return true;
    }

    const DecoderInfo& info() const override { return info_; }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        const std::size_t frameBytes = static_cast<std::size_t>(info_.channels) * sizeof(float);
        auto* out = reinterpret_cast<unsigned char*>(interleaved);
        std::size_t filled = 0;
        const std::size_t wanted = frames * frameBytes;
        while (filled < wanted && !ended_) {
            size_t done = 0;
            int status = mpg123_read(handle_, out + filled, wanted - filled, &done);
            filled += done;
            if (status == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0;
                int encoding = 0;
                mpg123_getformat(handle_, &rate, &channels, &encoding);
                if (rate != info_.sampleRate || channels != info_.channels || encoding != MPG123_ENC_FLOAT_32)
                    ended_ = true;
                continue;
            }
            if (status != MPG123_OK || done == 0)
                ended_ = true; // the end, or data it cannot decode on from
        }
        // Whole frames only: a torn frame at the very end is dropped.
        return filled / frameBytes;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        // libmpg123 would place a seek past the data by estimate and report it reached.
        off_t reached = -1;
        if (frame <= scannedFrames_) {
            ended_ = false;
            reached = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
        }
        if (reached < 0)
            reached = mpg123_tell(handle_);
        return reached < 0 ? 0 : static_cast<std::uint64_t>(reached);
    }

    void adopt(std::unique_ptr<ByteSource> source) { owned_ = std::move(source); }

private:
    //! Reads every frame header (no decoding): the exact length and a full frame index.
    bool scan()
    {
        if (mpg123_scan(handle_) != MPG123_OK)
            return false;
        off_t samples = mpg123_length(handle_);
        scannedFrames_ = samples < 0 ? 0 : static_cast<std::uint64_t>(samples);
        return true;
    }

    // Declared first so that it is destroyed after the decoder that reads it.
    std::unique_ptr<ByteSource> owned_;
    ByteSource* source_;
    mpg123_handle* handle_ {nullptr};
    DecoderInfo info_;
    bool ended_ {false};
    std::uint64_t scannedFrames_ {0};
};

} // namespace

std::unique_ptr<AudioDecoder> openMpegDecoder(std::unique_ptr<ByteSource>& source, DecoderError& error)
{
    auto decoder = std::unique_ptr<MpegDecoder>(new (std::nothrow) MpegDecoder(source.get()));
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

/*
 * Wraps a decoder so that reads are served from a 16384-frame block that the wrapped decoder fills
 * in one call. The block is refilled only once it is drained, and a read whose remainder is at
 * least a block long goes straight to the wrapped decoder. Seeking drops the block, and info() is
 * the wrapped decoder's.
 */
#include "AudioDecoder.h"

#include <algorithm>
#include <vector>

namespace sondrel::audio {
namespace {

//! Decodes in large blocks and serves small reads (a spectrum's 512 frames) from memory: the
//! decoders' cost per call then no longer dominates. Large reads bypass the block.
class BufferedDecoder final : public AudioDecoder {
public:
    explicit BufferedDecoder(std::unique_ptr<AudioDecoder> decoder) : decoder_(std::move(decoder)) {}

    const DecoderInfo& info() const override { return decoder_->info(); }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        const auto channels = static_cast<std::size_t>(decoder_->info().channels);
        std::size_t done = 0;
        while (done < frames) {
            if (offset_ == filled_) {
                // Once the block is drained, a remainder of 16384 frames or more is decoded
                // straight into the caller's buffer, after any frames already copied.
                if (frames - done >= blockFrames)
                    return done + decoder_->read(interleaved + done * channels, frames - done);
                if (block_.empty())
                    block_.resize(blockFrames * channels);
                filled_ = decoder_->read(block_.data(), blockFrames);
                offset_ = 0;
                // A refill of 0 frames means the decoder has nothing more, so the frames copied so
                // far are returned.
                if (filled_ == 0)
                    break;
            }
            std::size_t step = std::min(frames - done, filled_ - offset_);
            std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(offset_ * channels), step * channels,
                        interleaved + done * channels);
            offset_ += step;
            done += step;
        }
        return done;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        // Emptying the block keeps frames from before the seek from being served after it.
        offset_ = filled_ = 0;
        return decoder_->seek(frame);
    }

private:
    static constexpr std::size_t blockFrames = 16384;
    std::unique_ptr<AudioDecoder> decoder_;
    std::vector<float> block_;
    std::size_t offset_ {0};
    std::size_t filled_ {0};
};

} // namespace

std::unique_ptr<AudioDecoder> makeBufferedDecoder(std::unique_ptr<AudioDecoder> decoder)
{
    return std::make_unique<BufferedDecoder>(std::move(decoder));
}

} // namespace sondrel::audio

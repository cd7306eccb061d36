#include "AudioDecoder.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace sondrel::audio {
namespace {

//! Modules stop at their end instead of looping, so that they have a length.
const openmpt_module_initial_ctl stopAtEnd[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};

openmpt_module* createModule(const std::vector<unsigned char>& bytes)
{
    int error = 0;
    return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, &error, nullptr, stopAtEnd);
}

class ModuleDecoder final : public AudioDecoder {
public:
    ModuleDecoder(openmpt_module* module, int sampleRate) : module_(module)
    {
        info_.channels = 2;
        info_.sampleRate = sampleRate;
        info_.type = ContentType::Module;
        double seconds = openmpt_module_get_duration_seconds(module);
        info_.frames = std::isfinite(seconds) && seconds > 0 ? static_cast<std::uint64_t>(std::llround(seconds * sampleRate)) : 0;
    }
    ~ModuleDecoder() override { openmpt_module_destroy(module_); }

    //! Renders a second copy of the module to count its frames; the stated duration can be off by thousands.
    void countFrames(const std::vector<unsigned char>& bytes)
    {
        openmpt_module* counter = createModule(bytes);
        if (counter == nullptr)
            return;
        // Frame counts do not depend on interpolation: the cheapest filter renders fastest.
        openmpt_module_set_render_param(counter, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
        std::vector<float> scratch(16384);
        std::uint64_t total = 0;
        while (std::size_t got = openmpt_module_read_float_mono(counter, info_.sampleRate, scratch.size(), scratch.data()))
            total += got;
        openmpt_module_destroy(counter);
        info_.frames = total;
        info_.exactLength = true;
    }

    const DecoderInfo& info() const override { return info_; }

    std::size_t read(float* interleaved, std::size_t frames) override
    {
        std::size_t done = 0;
        while (done < frames) {
            std::size_t got = openmpt_module_read_interleaved_float_stereo(module_, info_.sampleRate, frames - done,
                                                                           interleaved + 2 * done);
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    std::uint64_t seek(std::uint64_t frame) override
    {
        // Seeking lands on a row at or before the time; render on to the exact frame.
        double reached = openmpt_module_set_position_seconds(module_, static_cast<double>(frame) / info_.sampleRate);
        auto at = static_cast<std::uint64_t>(std::max(0.0, std::floor(reached * info_.sampleRate)));
        if (at > frame) {
            openmpt_module_set_position_seconds(module_, 0.0);
            at = 0;
        }
        std::vector<float> scratch(2 * 4096);
        while (at < frame) {
            std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(frame - at, 4096));
            std::size_t got = read(scratch.data(), step);
            if (got == 0)
                break; // the module ends before the frame
            at += got;
        }
        return at;
    }

private:
    openmpt_module* module_;
    DecoderInfo info_;
};

} // namespace

std::unique_ptr<AudioDecoder> openModuleDecoder(std::unique_ptr<ByteSource> source, int sampleRate, bool prescan,
                                                DecoderError& error)
{
    error = DecoderError::Format;
    if (!source || source->size() <= 0)
        return nullptr;
    // Probe the header first: any audio file may be offered as a module, and reading a long
    // recording whole only to have it refused would cost its full size in memory.
    std::vector<unsigned char> head(std::min<std::size_t>(openmpt_probe_file_header_get_recommended_size(),
                                                          static_cast<std::size_t>(source->size())));
    source->seek(0, SEEK_SET);
    head.resize(source->read(head.data(), head.size()));
    int probeError = 0;
    if (openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), head.size(),
                                  static_cast<std::uint64_t>(source->size()), openmpt_log_func_silent, nullptr,
                                  openmpt_error_func_ignore, nullptr, &probeError, nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE)
        return nullptr;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(source->size()));
    } catch (const std::bad_alloc&) {
        error = DecoderError::Memory;
        return nullptr;
    }
    source->seek(0, SEEK_SET);
    if (source->read(bytes.data(), bytes.size()) != bytes.size()) {
        error = DecoderError::Format;
        return nullptr;
    }
    openmpt_module* module = createModule(bytes);
    if (module == nullptr)
        return nullptr;
    auto decoder = std::unique_ptr<ModuleDecoder>(new (std::nothrow) ModuleDecoder(module, sampleRate));
    if (!decoder) {
        openmpt_module_destroy(module);
        error = DecoderError::Memory;
        return nullptr;
    }
    if (prescan)
        decoder->countFrames(bytes);
    error = DecoderError::None;
    return decoder;
}

} // namespace sondrel::audio

// The only file that talks to SDL.
#include "AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace sondrel::audio {
namespace {

std::once_flag sdlStarted;
bool sdlAudioReady = false;

bool startSdlAudio()
{
    std::call_once(sdlStarted, [] {
        // SDL's audio starts its event loop, which would take SIGINT and SIGTERM from the host
        // (queuing a quit event no one reads). A host that asked SDL for them keeps its choice.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
        sdlAudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return sdlAudioReady;
}

//! Plays through an SDL device; the position interpolates from the last callback's frame count and time stamp.
class SdlOutput final : public AudioOutput {
public:
    SdlOutput(int sampleRate, int channels, RenderFunction render)
        : sampleRate_(sampleRate), channels_(channels), render_(std::move(render))
    {
    }
    ~SdlOutput() override { stop(); }

    bool start() override
    {
        if (device_ != 0)
            return true;
        if (!startSdlAudio())
            return false;
        SDL_AudioSpec wanted {};
        wanted.freq = sampleRate_;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(std::clamp(channels_, 1, 255));
        wanted.samples = 1024;
        wanted.callback = &SdlOutput::callback;
        wanted.userdata = this;
        // No allowed changes: SDL converts rate, channels and format for the device.
        SDL_AudioSpec obtained {};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0)
            return false;
        bufferFrames_ = obtained.samples;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void stop() override
    {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_); // returns after the callback has finished
            device_ = 0;
        }
    }

    std::uint64_t framesHeard() const override
    {
        std::lock_guard lock(stampMutex_);
        if (!stamped_)
            return 0;
        auto elapsed = std::chrono::duration<double>(OutputClock::now() - stamp_).count();
        auto extra = static_cast<std::uint64_t>(std::max(0.0, elapsed) * sampleRate_);
        return framesBefore_ + std::min(extra, framesDelivered_ - framesBefore_);
    }

    bool waitsForSyncs() const override { return false; }

private:
    static void callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(user);
        self->fill(reinterpret_cast<float*>(stream),
                   static_cast<std::size_t>(bytes) / sizeof(float) / static_cast<std::size_t>(self->channels_));
    }

    void fill(float* out, std::size_t frames)
    {
        const auto now = OutputClock::now();
        // What SDL asks for now is heard after the buffer queued before it.
        const auto presentation = now + std::chrono::duration_cast<OutputClock::duration>(
                                            std::chrono::duration<double>(static_cast<double>(bufferFrames_) / sampleRate_));
        std::size_t done = 0;
        while (done < frames) {
            auto offset = std::chrono::duration_cast<OutputClock::duration>(
                std::chrono::duration<double>(static_cast<double>(done) / sampleRate_));
            RenderResult result = render_(out + done * channels_, frames - done, presentation + offset);
            done += result.frames;
            if (result.frames == 0)
                break;
        }
        std::memset(out + done * channels_, 0, (frames - done) * channels_ * sizeof(float));
        std::lock_guard lock(stampMutex_);
        framesBefore_ = framesDelivered_;
        framesDelivered_ += done;
        stamp_ = presentation;
        stamped_ = true;
    }

    const int sampleRate_;
    const int channels_;
    RenderFunction render_;
    SDL_AudioDeviceID device_ {0};
    std::size_t bufferFrames_ {0};
    mutable std::mutex stampMutex_;
    std::uint64_t framesBefore_ {0};
    std::uint64_t framesDelivered_ {0};
    OutputClock::time_point stamp_ {};
    bool stamped_ {false};
};

} // namespace

std::unique_ptr<AudioOutput> makeDeviceOutput(int sampleRate, int channels, RenderFunction render)
{
    if (!startSdlAudio())
        return nullptr;
    return std::make_unique<SdlOutput>(sampleRate, channels, std::move(render));
}

bool deviceOutputAvailable()
{
    if (!startSdlAudio())
        return false;
    // Opening the default device is the only reliable test: some drivers cannot count devices.
    SDL_AudioSpec wanted {};
    wanted.freq = 44100;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0)
        return false;
    SDL_CloseAudioDevice(device);
    return true;
}

} // namespace sondrel::audio

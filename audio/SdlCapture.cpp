// Capture through SDL: the other file that talks to SDL (playback is SdlOutput.cpp).
#include "AudioCapture.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace sondrel::audio {
namespace {

bool startSdlCapture()
{
    static std::once_flag started;
    static bool ready = false;
    std::call_once(started, [] {
        // As for playback: SDL's audio must not take the host's SIGINT and SIGTERM.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ready;
}

class SdlCapture final : public AudioCapture {
public:
    SdlCapture(std::string device, int sampleRate, int channels, CaptureFunction deliver)
        : device_(std::move(device)), sampleRate_(sampleRate), channels_(channels), deliver_(std::move(deliver))
    {
    }
    ~SdlCapture() override { stop(); }

    bool start() override
    {
        if (device_id_ != 0)
            return true;
        SDL_AudioSpec wanted {};
        wanted.freq = sampleRate_;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(std::clamp(channels_, 1, 255));
        wanted.samples = 512;
        wanted.callback = &SdlCapture::callback;
        wanted.userdata = this;
        // No allowed changes: SDL converts the device's own format, rate and channels to these.
        SDL_AudioSpec obtained {};
        device_id_ = SDL_OpenAudioDevice(device_.empty() ? nullptr : device_.c_str(), 1, &wanted, &obtained, 0);
        if (device_id_ == 0)
            return false;
        SDL_PauseAudioDevice(device_id_, 0);
        return true;
    }

    void stop() override
    {
        if (device_id_ != 0) {
            SDL_CloseAudioDevice(device_id_); // returns after the callback has finished
            device_id_ = 0;
        }
    }

    bool lost() const override
    {
        // SDL marks a device that went away as stopped; one we run is otherwise playing.
        return device_id_ != 0 && SDL_GetAudioDeviceStatus(device_id_) == SDL_AUDIO_STOPPED;
    }

private:
    static void callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlCapture*>(user);
        const std::size_t frames = static_cast<std::size_t>(bytes) / sizeof(float) / static_cast<std::size_t>(self->channels_);
        self->deliver_(reinterpret_cast<const float*>(stream), frames);
    }

    const std::string device_;
    const int sampleRate_;
    const int channels_;
    CaptureFunction deliver_;
    SDL_AudioDeviceID device_id_ {0};
};

} // namespace

std::vector<CaptureDeviceInfo> captureDevices()
{
    std::vector<CaptureDeviceInfo> devices;
    if (!startSdlCapture())
        return devices;
    char* defaultName = nullptr;
    SDL_AudioSpec spec {};
    const bool haveDefault = SDL_GetDefaultAudioInfo(&defaultName, &spec, 1) == 0 && defaultName != nullptr;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name == nullptr)
            continue;
        devices.push_back({name, haveDefault && std::string(name) == defaultName, name});
    }
    // Drivers that cannot list their devices (count 0 or -1) still open the default one.
    if (devices.empty())
        devices.push_back({haveDefault ? std::string(defaultName) : std::string("Default capture device"), true, {}});
    else if (std::none_of(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; }))
        devices.front().isDefault = true;
    SDL_free(defaultName);
    return devices;
}

std::unique_ptr<AudioCapture> makeDeviceCapture(const std::string& device, int sampleRate, int channels, CaptureFunction deliver)
{
    if (!startSdlCapture())
        return nullptr;
    return std::make_unique<SdlCapture>(device, sampleRate, channels, std::move(deliver));
}

} // namespace sondrel::audio

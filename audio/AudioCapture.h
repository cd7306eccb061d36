#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sondrel::audio {

//! A capture device as the platform names it.
struct CaptureDeviceInfo {
    std::string name;
    bool isDefault {false};
    std::string openAs; //!< the name to open it by; empty for the default device of a driver that lists none
};

//! Receives captured interleaved float frames on the capture thread.
using CaptureFunction = std::function<void(const float* interleaved, std::size_t frames)>;

//! A capture device delivering frames while it runs.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    //! Begins delivering; false when the device cannot open at this rate and channel count.
    virtual bool start() = 0;
    //! Stops delivering and returns once no delivery runs; safe to call twice. Not from a delivery.
    virtual void stop() = 0;
    //! True once the device went away while running (unplugged, its server gone).
    virtual bool lost() const = 0;
};

//! The capture devices there are now (empty when there is no audio at all).
std::vector<CaptureDeviceInfo> captureDevices();
//! A capture of the named device (empty: the default one), converted to the rate and channel count
//! asked for; null when there is no audio at all.
std::unique_ptr<AudioCapture> makeDeviceCapture(const std::string& device, int sampleRate, int channels,
                                                CaptureFunction deliver);

} // namespace sondrel::audio

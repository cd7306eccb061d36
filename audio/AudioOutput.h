#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace sondrel::audio {

using OutputClock = std::chrono::steady_clock;

//! What one render call delivered.
struct RenderResult {
    std::size_t frames {0}; //!< frames written to the buffer
    bool finished {false};  //!< the source has nothing more to play
};

//! Fills a buffer with up to frames interleaved frames; presentation is when the first one is heard.
using RenderFunction = std::function<RenderResult(float* interleaved, std::size_t frames, OutputClock::time_point presentation)>;

//! A sink that pulls a channel's frames at real-time pace and counts the frames heard.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    //! Begins pulling; false when the device cannot start.
    virtual bool start() = 0;
    //! Stops pulling and returns once no render call is running; safe to call twice.
    virtual void stop() = 0;
    //! Frames of rendered audio heard since start (silence padding not counted).
    virtual std::uint64_t framesHeard() const = 0;
    //! True when rendering may wait at a sync until its procedure has run (no device deadline to meet).
    virtual bool waitsForSyncs() const = 0;
};

//! Where playback goes.
enum class OutputKind {
    RealTimeThread, //!< our own thread consuming audio at real-time pace, no sound
    Device          //!< a sound device through SDL
};

//! Our own output: a thread that consumes frames against the steady clock with absolute wake-up times.
std::unique_ptr<AudioOutput> makeRealTimeOutput(int sampleRate, int channels, RenderFunction render);
//! A sound device through SDL (start() fails when none opens); null when SDL has no audio at all.
std::unique_ptr<AudioOutput> makeDeviceOutput(int sampleRate, int channels, RenderFunction render);
//! True when a sound device can be opened at all.
bool deviceOutputAvailable();

} // namespace sondrel::audio

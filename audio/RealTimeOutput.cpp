#include "AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sondrel::audio {
namespace {

using namespace std::chrono_literals;

//! Consumes audio in small steps at the steady clock's pace. Wake-ups are absolute, so the pace does
//! not drift with scheduling delays; after a long stall (a slow sync procedure, a starved machine) it
//! catches up at most maximumLag and then takes the stall as lost time, like a device underrun.
class RealTimeOutput final : public AudioOutput {
public:
    RealTimeOutput(int sampleRate, int channels, RenderFunction render)
        : sampleRate_(sampleRate), channels_(channels), render_(std::move(render))
    {
    }
    ~RealTimeOutput() override { stop(); }

    bool start() override
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable())
            return true;
        stopRequested_ = false;
        try {
            buffer_.resize(static_cast<std::size_t>(channels_) * bufferFrames);
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    void stop() override
    {
        std::thread finishing;
        {
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
            finishing = std::move(thread_);
        }
        wake_.notify_all();
        if (finishing.joinable())
            finishing.join();
    }

    std::uint64_t framesHeard() const override { return heard_.load(std::memory_order_acquire); }
    bool presentsImmediately() const override { return true; }

private:
    static constexpr auto period = 2ms;
    static constexpr auto maximumLag = 250ms;
    static constexpr std::size_t bufferFrames = 4096;

    std::uint64_t framesIn(OutputClock::duration span) const
    {
        return static_cast<std::uint64_t>(std::chrono::duration<double>(span).count() * sampleRate_);
    }

    void run()
    {
        auto anchor = OutputClock::now();
        std::uint64_t anchorFrames = heard_.load();
        auto wakeAt = anchor;
        std::unique_lock lock(mutex_);
        while (!stopRequested_) {
            wake_.wait_until(lock, wakeAt, [this] { return stopRequested_; });
            if (stopRequested_)
                break;
            lock.unlock();
            const auto now = OutputClock::now();
            std::uint64_t heard = heard_.load(std::memory_order_relaxed);
            std::uint64_t due = anchorFrames + framesIn(now - anchor);
            if (due > heard + framesIn(maximumLag)) {
                anchor = now;
                anchorFrames = heard;
                due = heard;
            }
            bool finished = false;
            while (heard < due) {
                auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(due - heard, bufferFrames));
                RenderResult result = render_(buffer_.data(), wanted, now);
                heard += result.frames;
                heard_.store(heard, std::memory_order_release);
                finished = result.finished;
                if (result.frames < wanted)
                    break; // held by a sync, or at the end
            }
            lock.lock();
            if (finished)
                break;
            wakeAt += period;
            if (wakeAt < now - maximumLag)
                wakeAt = now;
        }
    }

    const int sampleRate_;
    const int channels_;
    RenderFunction render_;
    std::vector<float> buffer_;
    std::atomic<std::uint64_t> heard_ {0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ {false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<AudioOutput> makeRealTimeOutput(int sampleRate, int channels, RenderFunction render)
{
    return std::make_unique<RealTimeOutput>(sampleRate, channels, std::move(render));
}

} // namespace sondrel::audio

#include "AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sondrel::audio {
namespace {

using namespace std::chrono_literals;

//! Plays at the steady clock's pace without sound. A frame counts as heard when the clock reaches
//! it: the heard count comes from the clock and the anchor pair (time, frames), read together, and
//! never passes what was rendered. Rendering runs a little ahead with absolute wake-up times, so a
//! late wake-up does not hold the position back; after a long stall (a slow sync procedure, a
//! starved machine) the stall counts as lost time, like a device underrun.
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
            {
                std::lock_guard pair(pairMutex_);
                anchor_ = OutputClock::now();
                anchorFrames_ = rendered_;
            }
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
        // Nothing more will be heard: freeze the count where the clock stands now.
        std::lock_guard pair(pairMutex_);
        anchorFrames_ = heardLocked(OutputClock::now());
        anchor_ = OutputClock::time_point::max();
    }

    std::uint64_t framesHeard() const override
    {
        std::lock_guard pair(pairMutex_);
        return heardLocked(OutputClock::now());
    }

    bool waitsForSyncs() const override { return true; }

private:
    static constexpr auto period = 2ms;
    static constexpr auto lead = 40ms;
    static constexpr auto maximumLag = 250ms;
    static constexpr std::size_t bufferFrames = 4096;

    std::uint64_t framesIn(OutputClock::duration span) const
    {
        if (span <= OutputClock::duration::zero())
            return 0;
        return static_cast<std::uint64_t>(std::chrono::duration<double>(span).count() * sampleRate_);
    }

    OutputClock::duration timeOf(std::uint64_t frames) const
    {
        return std::chrono::duration_cast<OutputClock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / sampleRate_));
    }

    std::uint64_t heardLocked(OutputClock::time_point now) const
    {
        if (anchor_ == OutputClock::time_point::max())
            return anchorFrames_;
        return std::min(rendered_, anchorFrames_ + framesIn(now - anchor_));
    }

    void run()
    {
        auto wakeAt = OutputClock::now();
        std::unique_lock lock(mutex_);
        while (!stopRequested_) {
            wake_.wait_until(lock, wakeAt, [this] { return stopRequested_; });
            if (stopRequested_)
                break;
            lock.unlock();
            const auto now = OutputClock::now();
            std::uint64_t rendered = 0;
            std::uint64_t target = 0;
            OutputClock::time_point anchor;
            std::uint64_t anchorFrames = 0;
            {
                std::lock_guard pair(pairMutex_);
                std::uint64_t due = anchorFrames_ + framesIn(now - anchor_);
                if (due > rendered_ + framesIn(maximumLag)) {
                    anchor_ = now;
                    anchorFrames_ = rendered_;
                    due = rendered_;
                }
                rendered = rendered_;
                target = due + framesIn(lead);
                anchor = anchor_;
                anchorFrames = anchorFrames_;
            }
            bool finished = false;
            while (rendered < target) {
                auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(target - rendered, bufferFrames));
                // The first frame of this block is heard when the clock reaches it.
                auto presentation = anchor + timeOf(rendered - std::min(rendered, anchorFrames));
                RenderResult result = render_(buffer_.data(), wanted, std::max(presentation, now));
                rendered += result.frames;
                {
                    std::lock_guard pair(pairMutex_);
                    rendered_ = rendered;
                }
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

    // The anchor pair and the rendered count, read together by framesHeard.
    mutable std::mutex pairMutex_;
    OutputClock::time_point anchor_ {};
    std::uint64_t anchorFrames_ {0};
    std::uint64_t rendered_ {0};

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

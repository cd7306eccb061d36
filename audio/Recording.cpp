// The exported capture calls: devices, recordings and their handles. A recording delivers what its
// device captures to the host's procedure on the capture thread; a watcher thread closes it when the
// procedure asks to stop, and notices a device that went away.
#include "AudioCapture.h"
#include "Sondrel3DAudio.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sondrel::audio {

// Every call below reports its outcome through this, BASS_OK on success and a BASS_ERROR code
// otherwise.
void recordLastError(int code);

namespace {

// The high bit marks a handle as a recording; BASS_RecordStart masks its counter so the counter
// never sets it, and the first handle is 0x40000001.
constexpr DWORD recordHandleTag = 0x40000000u;
constexpr int largestChannelCount = 32;
// True on a thread while it runs the host's procedure; recordStop and BASS_RecordFree then only
// request a stop, because finish would join the watcher, whose device close waits for the very
// callback now running.
thread_local bool insideRecordProc = false;

// One capture device, the host's procedure and a watcher thread; stopRequested_, guarded by
// mutex_, is the single stop signal for both the capture thread and the watcher.
class Recording {
public:
    Recording(HRECORD handle, RECORDPROC* proc, void* user) : handle_(handle), proc_(proc), user_(user) {}
    ~Recording() { finish(); }

    bool start(const std::string& device, int rate, int channels)
    {
        // Set before the capture exists: deliver turns frame counts into byte counts with it.
        frameBytes_ = static_cast<std::size_t>(channels) * sizeof(float);
        capture_ = makeDeviceCapture(device, rate, channels, [this](const float* frames, std::size_t count) { deliver(frames, count); });
        if (!capture_ || !capture_->start())
            return false;
        // Callbacks that arrive before this see running_ false and are dropped.
        running_ = true;
        watcher_ = std::thread([this] { watch(); });
        return true;
    }

    //! Asks the watcher to close the device; returns at once.
    void requestStop()
    {
        {
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_all();
    }

    //! Stops and waits until the device is closed (not from the procedure).
    void finish()
    {
        // With no watcher (start failed or never ran) there is nothing to join, so the destructor
        // is harmless then.
        requestStop();
        if (watcher_.joinable())
            watcher_.join();
    }

    bool running() const { return running_; }

private:
    void deliver(const float* frames, std::size_t count)
    {
        // Once a stop is requested the procedure is not called again, even before the watcher has
        // closed the device.
        if (!running_ || stopping())
            return;
        insideRecordProc = true;
        // The byte count is frames times channels times four, so 512 frames of stereo is 4096
        // bytes.
        const BOOL goOn = proc_(handle_, frames, static_cast<DWORD>(count * frameBytes_), user_);
        insideRecordProc = false;
        // Only a request: this is the capture thread, and closing the device from it would wait on
        // itself.
        if (!goOn)
            requestStop();
    }

    bool stopping()
    {
        std::lock_guard lock(mutex_);
        return stopRequested_;
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Wakes at once on a stop request, otherwise every 50 ms to look for a lost device.
            if (wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopRequested_; }))
                break;
            if (capture_->lost()) {
                // Set first so that callbacks still under way drop their buffers.
                stopRequested_ = true;
                // Unlocked before stop, because closing the device waits for the callback, and the
                // callback takes mutex_ in stopping().
                lock.unlock();
                capture_->stop();
                running_ = false;
                // The procedure hears of the end: no buffer, no bytes.
                insideRecordProc = true;
                proc_(handle_, nullptr, 0, user_);
                insideRecordProc = false;
                return;
            }
        }
        lock.unlock();
        capture_->stop();
        running_ = false;
    }

    const HRECORD handle_;
    RECORDPROC* const proc_;
    void* const user_;
    std::size_t frameBytes_ {sizeof(float)};
    std::unique_ptr<AudioCapture> capture_;
    // Atomic because recordActivity and the capture thread read it while the watcher clears it.
    std::atomic<bool> running_ {false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ {false};
    std::thread watcher_;
};

// Process-wide state under mutex; recordings are shared so one stays alive while finish runs
// outside the lock.
struct Recorder {
    std::mutex mutex;
    bool initialised = false;
    std::string device; //!< the name to open; empty for the default
    std::map<HRECORD, std::shared_ptr<Recording>> recordings;
    DWORD next = 1;
    // A deque keeps earlier elements in place on push_back, so pointers handed out stay valid
    // until 256 newer names push them out.
    std::deque<std::string> names; //!< device names handed out; they stay valid
};

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

// Exceptions must not cross the C interface: they become a last error and the failure value.
template <typename Result, typename Body>
Result guardedRecord(Result failure, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        recordLastError(BASS_ERROR_MEM);
    } catch (...) {
        recordLastError(BASS_ERROR_UNKNOWN);
    }
    return failure;
}

BOOL fail(int code)
{
    recordLastError(code);
    return FALSE;
}

} // namespace

bool isRecordHandle(DWORD handle)
{
    return (handle & recordHandleTag) != 0;
}

DWORD recordActivity(DWORD handle)
{
    // A recording that stopped or lost its device reports stopped but stays known until
    // recordStop.
    return guardedRecord<DWORD>(BASS_ACTIVE_STOPPED, [&]() -> DWORD {
        Recorder& r = recorder();
        std::lock_guard lock(r.mutex);
        const auto found = r.recordings.find(handle);
        if (found == r.recordings.end()) {
            recordLastError(BASS_ERROR_HANDLE);
            return BASS_ACTIVE_STOPPED;
        }
        recordLastError(BASS_OK);
        return found->second->running() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
    });
}

BOOL recordStop(DWORD handle)
{
    return guardedRecord<BOOL>(FALSE, [&]() -> BOOL {
        Recorder& r = recorder();
        std::shared_ptr<Recording> recording;
        {
            std::lock_guard lock(r.mutex);
            const auto found = r.recordings.find(handle);
            if (found == r.recordings.end())
                return fail(BASS_ERROR_HANDLE);
            // Copied so the recording can be finished after r.mutex is released; a procedure on
            // the watcher thread may call back into these functions.
            recording = found->second;
            // From its own procedure the device cannot be closed yet: the watcher does it.
            if (!insideRecordProc)
                r.recordings.erase(found);
        }
        if (insideRecordProc)
            recording->requestStop();
        else
            recording->finish();
        recordLastError(BASS_OK);
        return TRUE;
    });
}

} // namespace sondrel::audio

using namespace sondrel::audio;

extern "C" {

BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info)
{
    return guardedRecord<BOOL>(FALSE, [&]() -> BOOL {
        if (info == nullptr)
            return fail(BASS_ERROR_ILLPARAM);
        const std::vector<CaptureDeviceInfo> devices = captureDevices();
        // The device number is unsigned here, so a single comparison bounds it.
        if (device >= devices.size())
            return fail(BASS_ERROR_DEVICE);
        Recorder& r = recorder();
        std::lock_guard lock(r.mutex);
        r.names.push_back(devices[device].name);
        if (r.names.size() > 256)
            r.names.pop_front(); // the oldest texts go; callers copy what they keep
        info->name = r.names.back().c_str();
        info->driver = "SDL";
        info->flags = BASS_DEVICE_ENABLED | (devices[device].isDefault ? BASS_DEVICE_DEFAULT : 0u);
        recordLastError(BASS_OK);
        return TRUE;
    });
}

BOOL BASS_RecordInit(int device)
{
    return guardedRecord<BOOL>(FALSE, [&]() -> BOOL {
        // -1 chooses the default device: name stays empty, which the capture opens as the default.
        if (device < -1)
            return fail(BASS_ERROR_DEVICE);
        // Listing may connect to a sound server: not under the lock.
        const std::vector<CaptureDeviceInfo> devices = captureDevices();
        if (devices.empty())
            return fail(BASS_ERROR_DRIVER);
        std::string name;
        if (device >= 0) {
            if (static_cast<std::size_t>(device) >= devices.size())
                return fail(BASS_ERROR_DEVICE);
            // The fallback entry for drivers that list nothing has an empty openAs, so it too
            // opens the default.
            name = devices[static_cast<std::size_t>(device)].openAs;
        }
        Recorder& r = recorder();
        std::lock_guard lock(r.mutex);
        if (r.initialised)
            return fail(BASS_ERROR_ALREADY);
        r.initialised = true;
        r.device = name;
        recordLastError(BASS_OK);
        return TRUE;
    });
}

BOOL BASS_RecordFree(void)
{
    return guardedRecord<BOOL>(FALSE, [&]() -> BOOL {
        // Freeing would finish recordings, which cannot be done from a procedure.
        if (insideRecordProc)
            return fail(BASS_ERROR_BUSY);
        Recorder& r = recorder();
        std::map<HRECORD, std::shared_ptr<Recording>> recordings;
        {
            std::lock_guard lock(r.mutex);
            if (!r.initialised)
                return fail(BASS_ERROR_INIT);
            // Swapped out so each finish runs without holding r.mutex.
            recordings.swap(r.recordings);
            r.initialised = false;
        }
        for (auto& [handle, recording] : recordings)
            recording->finish();
        recordLastError(BASS_OK);
        return TRUE;
    });
}

HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user)
{
    (void)flags; // every recording delivers 32-bit floats
    return guardedRecord<HRECORD>(0, [&]() -> HRECORD {
        // Accepts 1000 to 384000 Hz and 1 to 32 channels.
        if (proc == nullptr || freq < 1000 || freq > 384000 || chans < 1 || chans > largestChannelCount) {
            recordLastError(BASS_ERROR_ILLPARAM);
            return 0;
        }
        Recorder& r = recorder();
        std::string device;
        HRECORD handle = 0;
        {
            std::lock_guard lock(r.mutex);
            if (!r.initialised) {
                recordLastError(BASS_ERROR_INIT);
                return 0;
            }
            device = r.device;
            handle = recordHandleTag | (r.next++ & ~recordHandleTag);
        }
        auto recording = std::make_shared<Recording>(handle, proc, user);
        {
            // Registered first: the procedure may stop it from its first call.
            std::lock_guard lock(r.mutex);
            // Must be found by recordStop as soon as start begins delivering.
            r.recordings[handle] = recording;
        }
        if (!recording->start(device, static_cast<int>(freq), static_cast<int>(chans))) {
            std::lock_guard lock(r.mutex);
            // Dropping the entry destroys the recording; its finish has no watcher to join.
            r.recordings.erase(handle);
            recordLastError(BASS_ERROR_DRIVER);
            return 0;
        }
        recordLastError(BASS_OK);
        return handle;
    });
}

} // extern "C"

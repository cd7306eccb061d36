// The exported C functions: handle registry, per-thread error codes, device state.
#include "Channel.h"
#include "Spectrum.h"
#include "Sondrel3DAudio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sondrel::audio {

// Recording handles are answered by these functions rather than by the channel registry;
// BASS_ChannelIsActive and BASS_ChannelStop ask isRecordHandle first.
bool isRecordHandle(DWORD handle);
DWORD recordActivity(DWORD handle);
BOOL recordStop(DWORD handle);

namespace {

// Per-thread, so a code set by one thread's call is never overwritten by another thread's call
// before BASS_ErrorGetCode reads it. Every export sets it, success included.
thread_local int lastError = BASS_OK;

//! Library-wide state: the device choice, the open channels and the sync thread.
class Library final : public ChannelServices {
public:
    // Runs at program exit through the static in library(). Channels are first taken out of the
    // registry and then closed without the lock held, and the sync dispatcher is shut down last.
    ~Library() override
    {
        for (auto& channel : takeAllChannels())
            channel->close();
        if (auto dispatcher = takeDispatcher())
            dispatcher->shutdown();
    }

    // Device -1 prefers a sound device and falls back to the real-time thread, 0 always uses the
    // thread, and 1 demands a device, failing with BASS_ERROR_DRIVER when none opens. Rates
    // outside 8000–192000 become 44100: 0 gives 44100, while 48000 stays.
    int initialise(int device, DWORD rate)
    {
        if (device < -1 || device > 1)
            return BASS_ERROR_DEVICE;
        // An early exit that lets an already initialised library skip the slow device probe.
        if (initialised())
            return BASS_ERROR_ALREADY;
        // Our own output stands in when asked for (device 0, or the environment for tests and CI)
        // and whenever no sound device opens: machines without audio still play in real time.
        const char* forced = std::getenv("SONDREL_AUDIO_OUTPUT");
        bool internalOnly = device == 0 || (forced != nullptr && std::strcmp(forced, "internal") == 0);
        // Connecting to a device can take long: look for one without the lock that every call takes.
        bool deviceFound = !internalOnly && deviceOutputAvailable();
        std::lock_guard lock(mutex_);
        // Checked again under the lock, because another thread may have finished initialising
        // while this one probed for a device.
        if (initialised_)
            return BASS_ERROR_ALREADY;
        if (!internalOnly && !deviceFound && device == 1)
            return BASS_ERROR_DRIVER;
        outputKind_ = deviceFound ? OutputKind::Device : OutputKind::RealTimeThread;
        deviceRate_ = rate >= 8000 && rate <= 192000 ? rate : 44100;
        initialised_ = true;
        return BASS_OK;
    }

    // The registry is emptied and the dispatcher shut down before initialised_ is cleared. Each
    // step takes the lock only briefly, so closing channels runs without it.
    int release()
    {
        {
            std::lock_guard lock(mutex_);
            if (!initialised_)
                return BASS_ERROR_INIT;
        }
        auto dispatcher = peekDispatcher();
        // A sync procedure calling BASS_Free is refused with BASS_ERROR_BUSY instead of shutting
        // down the dispatcher it runs on.
        if (dispatcher && dispatcher->onDispatcherThread())
            return BASS_ERROR_BUSY;
        for (auto& channel : takeAllChannels())
            channel->close();
        if (auto taken = takeDispatcher())
            taken->shutdown();
        std::lock_guard lock(mutex_);
        initialised_ = false;
        return BASS_OK;
    }

    // Pauses every registered channel that is not decoding-only; decoding channels are left as
    // they are.
    int stopAll()
    {
        std::vector<std::shared_ptr<Channel>> playing;
        {
            std::lock_guard lock(mutex_);
            if (!initialised_)
                return BASS_ERROR_INIT;
            // Copies are collected under the lock and paused after it is released, so channel work
            // runs without holding mutex_, which makeOutput and postSync also take.
            for (auto& [handle, channel] : channels_)
                if (!channel->decoding())
                    playing.push_back(channel);
        }
        for (auto& channel : playing)
            channel->pauseIfPlaying();
        return BASS_OK;
    }

    bool initialised()
    {
        std::lock_guard lock(mutex_);
        return initialised_;
    }

    // Used by BASS_MusicLoad for freq 0, so a module loaded before BASS_Init renders at 44100.
    DWORD deviceRate()
    {
        std::lock_guard lock(mutex_);
        return initialised_ ? deviceRate_ : 44100;
    }

    // Handles start at 1 and skip 0 when the counter wraps, because 0 is the failure value of the
    // create calls: after 0xFFFFFFFF is handed out, the counter wraps to 0 and is set to 1.
    DWORD add(Channel::Kind kind, DWORD flags, std::unique_ptr<AudioDecoder> decoder, std::string path)
    {
        std::lock_guard lock(mutex_);
        DWORD handle = nextHandle_++;
        if (nextHandle_ == 0)
            nextHandle_ = 1;
        channels_[handle] = std::make_shared<Channel>(handle, kind, flags, std::move(decoder), std::move(path), *this);
        return handle;
    }

    // Returns a shared owner, so a channel that another thread frees meanwhile stays alive until
    // the caller drops it.
    std::shared_ptr<Channel> find(DWORD handle)
    {
        std::lock_guard lock(mutex_);
        auto found = channels_.find(handle);
        return found == channels_.end() ? nullptr : found->second;
    }

    //! Takes a channel out of the registry; with a kind, only a channel of that kind.
    std::shared_ptr<Channel> remove(DWORD handle, std::optional<Channel::Kind> kind)
    {
        std::lock_guard lock(mutex_);
        auto found = channels_.find(handle);
        // A kind mismatch leaves the channel registered: BASS_MusicFree on a stream handle fails
        // with BASS_ERROR_HANDLE and the stream stays open.
        if (found == channels_.end() || (kind && found->second->kind() != *kind))
            return nullptr;
        auto channel = found->second;
        channels_.erase(found);
        return channel;
    }

    // Returns null before BASS_Init. With a device chosen, a device output that cannot be made
    // falls back to the real-time thread, so playback still advances.
    std::unique_ptr<AudioOutput> makeOutput(int sampleRate, int channels, RenderFunction render) override
    {
        OutputKind kind;
        {
            std::lock_guard lock(mutex_);
            if (!initialised_)
                return nullptr;
            kind = outputKind_;
        }
        if (kind == OutputKind::Device)
            if (auto output = makeDeviceOutput(sampleRate, channels, render))
                return output;
        return makeRealTimeOutput(sampleRate, channels, std::move(render));
    }

    // The dispatcher is made on the first posted sync, and again after release() has taken it
    // away. The call itself is posted outside the lock.
    void postSync(SyncDispatcher::Call call) override
    {
        std::shared_ptr<SyncDispatcher> dispatcher;
        {
            std::lock_guard lock(mutex_);
            if (!dispatcher_)
                dispatcher_ = std::make_shared<SyncDispatcher>();
            dispatcher = dispatcher_;
        }
        dispatcher->post(std::move(call));
    }

    // Follows the same wrap rule as channel handles, so 0 stays free as the failure value of
    // BASS_ChannelSetSync.
    HSYNC nextSyncHandle() override
    {
        std::lock_guard lock(mutex_);
        HSYNC sync = nextSync_++;
        if (nextSync_ == 0)
            nextSync_ = 1;
        return sync;
    }

private:
    // Empties the registry under the lock, so the caller can close the channels without holding it
    // and no later find() returns them.
    std::vector<std::shared_ptr<Channel>> takeAllChannels()
    {
        std::vector<std::shared_ptr<Channel>> all;
        std::lock_guard lock(mutex_);
        for (auto& [handle, channel] : channels_)
            all.push_back(channel);
        channels_.clear();
        return all;
    }
    std::shared_ptr<SyncDispatcher> peekDispatcher()
    {
        std::lock_guard lock(mutex_);
        return dispatcher_;
    }
    // Leaves dispatcher_ null, so a later postSync starts a new dispatcher.
    std::shared_ptr<SyncDispatcher> takeDispatcher()
    {
        std::lock_guard lock(mutex_);
        return std::move(dispatcher_);
    }

    // Guards every field below it.
    std::mutex mutex_;
    bool initialised_ {false};
    OutputKind outputKind_ {OutputKind::RealTimeThread};
    DWORD deviceRate_ {44100};
    std::unordered_map<DWORD, std::shared_ptr<Channel>> channels_;
    DWORD nextHandle_ {1};
    HSYNC nextSync_ {1};
    std::shared_ptr<SyncDispatcher> dispatcher_;
};

// A function-local static that is built once on first use, even with concurrent callers, and
// destroyed at exit, which runs ~Library.
Library& library()
{
    static Library instance;
    return instance;
}

} // namespace

// Outside the anonymous namespace so that code elsewhere in the library can set the calling
// thread's error code.
void recordLastError(int code)
{
    lastError = code;
}

namespace {

//! Records the outcome of a call for BASS_ErrorGetCode; true on success.
bool succeed(int code)
{
    lastError = code;
    return code == BASS_OK;
}

//! UTF-16 text to UTF-8; false for unpaired surrogates or text without an end in sight.
bool utf16ToUtf8(const char16_t* text, std::string& utf8)
{
    // Bounds the scan at 65536 code units, so text with no terminator is not read without end.
    constexpr std::size_t longestPath = 65536;
    for (std::size_t index = 0; text[index] != 0; ++index) {
        if (index >= longestPath)
            return false;
        char32_t code = text[index];
        // A high surrogate combines with the next unit: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600, which is written as four bytes below.
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate just before the terminator reads the 0 here, which fails the range
            // check, so the scan never passes the terminator.
            char32_t low = text[index + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++index;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        // Picks the UTF-8 length by code point: U+00E9 takes the two-byte branch and becomes 0xC3
        // 0xA9.
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

// SourceError::None also maps to BASS_ERROR_FILEOPEN, but openSource calls this only when no
// source came back.
int sourceErrorCode(SourceError error)
{
    return error == SourceError::IllegalParameter ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN;
}

// Any other decoder error becomes BASS_ERROR_FORMAT.
int decoderErrorCode(DecoderError error)
{
    switch (error) {
    case DecoderError::Memory: return BASS_ERROR_MEM;
    case DecoderError::Unknown: return BASS_ERROR_UNKNOWN;
    default: return BASS_ERROR_FORMAT;
    }
}

//! Opens the bytes a create call names; the UTF-8 path (empty for memory) comes back in path.
std::unique_ptr<ByteSource> openSource(BOOL memory, const void* file, QWORD offset, QWORD length, DWORD flags,
                                       std::string& path, int& error)
{
    // error is written only on failure; the callers preset it to BASS_OK.
    if (file == nullptr) {
        error = BASS_ERROR_ILLPARAM;
        return nullptr;
    }
    SourceError sourceError = SourceError::None;
    std::unique_ptr<ByteSource> source;
    if (memory) {
        source = openMemorySource(file, offset, length, sourceError);
    } else {
        // With BASS_UNICODE, the file pointer is read as a null-terminated UTF-16 path and
        // converted. Without it, the pointer is a narrow string used unchanged.
        if (flags & BASS_UNICODE) {
            if (!utf16ToUtf8(static_cast<const char16_t*>(file), path)) {
                error = BASS_ERROR_FILEOPEN;
                return nullptr;
            }
        } else {
            path = static_cast<const char*>(file);
        }
        source = openFileSource(path, offset, length, sourceError);
    }
    if (!source)
        error = sourceErrorCode(sourceError);
    return source;
}

//! Runs an export body, turning exceptions into error codes: nothing escapes the C interface.
template <typename Result, typename Body>
Result guarded(Result failure, Body body)
{
    // Catches everything so that no C++ exception crosses the C boundary: allocation failure
    // reports BASS_ERROR_MEM, anything else reports BASS_ERROR_UNKNOWN, and the caller gets the
    // export's failure value.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        lastError = BASS_ERROR_MEM;
    } catch (...) {
        lastError = BASS_ERROR_UNKNOWN;
    }
    return failure;
}

template <typename Result, typename Body>
Result withChannel(DWORD handle, Result failure, Body body)
{
    // Looks the handle up inside guarded, so a lookup that throws is also turned into an error
    // code, and an unknown handle gives BASS_ERROR_HANDLE. The shared_ptr held here keeps the
    // channel alive for the whole body even if another thread frees it.
    return guarded(failure, [&]() -> Result {
        auto channel = library().find(handle);
        if (!channel) {
            lastError = BASS_ERROR_HANDLE;
            return failure;
        }
        return body(*channel);
    });
}

} // namespace
} // namespace sondrel::audio

using namespace sondrel::audio;

extern "C" {

DWORD BASS_GetVersion(void)
{
    lastError = BASS_OK;
    // BASS_VERSION_2_4 fills the upper 16 bits and 1 the lower 16 bits.
    return (BASS_VERSION_2_4 << 16) | 0x0001;
}

// flags, window and classId are accepted and ignored; only device and freq reach initialise().
BOOL BASS_Init(int device, DWORD freq, DWORD /*flags*/, void* /*window*/, const void* /*classId*/)
{
    return guarded<BOOL>(FALSE, [&] { return succeed(library().initialise(device, freq)) ? TRUE : FALSE; });
}

BOOL BASS_Free(void)
{
    return guarded<BOOL>(FALSE, [&] { return succeed(library().release()) ? TRUE : FALSE; });
}

BOOL BASS_Stop(void)
{
    return guarded<BOOL>(FALSE, [&] { return succeed(library().stopAll()) ? TRUE : FALSE; });
}

HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    return guarded<HSTREAM>(0, [&]() -> HSTREAM {
        // Decode-only streams can be made before BASS_Init because they never play, while any
        // other stream needs an initialised library.
        if (!(flags & BASS_STREAM_DECODE) && !library().initialised()) {
            lastError = BASS_ERROR_INIT;
            return 0;
        }
        std::string path;
        int error = BASS_OK;
        auto source = openSource(memory, file, offset, length, flags, path, error);
        if (!source) {
            lastError = error;
            return 0;
        }
        DecoderError decoderError = DecoderError::None;
        // The decoder takes ownership of the source, and BASS_STREAM_PRESCAN is passed on as a
        // flag.
        auto decoder = openStreamDecoder(std::move(source), (flags & BASS_STREAM_PRESCAN) != 0, decoderError);
        if (!decoder) {
            lastError = decoderErrorCode(decoderError);
            return 0;
        }
        lastError = BASS_OK;
        // The UTF-8 path (empty for memory) and the caller's flags are kept with the channel.
        return library().add(Channel::Kind::Stream, flags, std::move(decoder), path);
    });
}

HMUSIC BASS_MusicLoad(BOOL memory, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq)
{
    return guarded<HMUSIC>(0, [&]() -> HMUSIC {
        if (!(flags & BASS_MUSIC_DECODE) && !library().initialised()) {
            lastError = BASS_ERROR_INIT;
            return 0;
        }
        // freq 0 means the device rate, which is 44100 before BASS_Init. Explicit rates outside
        // 8000–192000, such as 4000, are refused with BASS_ERROR_ILLPARAM.
        if (freq == 0)
            freq = library().deviceRate();
        if (freq < 8000 || freq > 192000) {
            lastError = BASS_ERROR_ILLPARAM;
            return 0;
        }
        std::string path;
        int error = BASS_OK;
        // length is a DWORD here and widens to QWORD for openSource.
        auto source = openSource(memory, file, offset, length, flags, path, error);
        if (!source) {
            lastError = error;
            return 0;
        }
        DecoderError decoderError = DecoderError::None;
        auto decoder = openModuleDecoder(std::move(source), static_cast<int>(freq), (flags & BASS_MUSIC_PRESCAN) != 0,
                                         decoderError);
        if (!decoder) {
            lastError = decoderErrorCode(decoderError);
            return 0;
        }
        lastError = BASS_OK;
        return library().add(Channel::Kind::Module, flags, std::move(decoder), path);
    });
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info)
{
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL {
        // A null info records BASS_ERROR_ILLPARAM and returns FALSE.
        if (info == nullptr)
            return succeed(BASS_ERROR_ILLPARAM) ? TRUE : FALSE;
        return succeed(channel.getInfo(*info)) ? TRUE : FALSE;
    });
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    return withChannel<QWORD>(handle, ~QWORD {0}, [&](Channel& channel) -> QWORD {
        // Only byte positions are supported: any other mode records BASS_ERROR_NOTAVAIL and
        // returns ~0, the failure value.
        if (mode != BASS_POS_BYTE)
            return succeed(BASS_ERROR_NOTAVAIL) ? 0 : ~QWORD {0};
        QWORD bytes = 0;
        return succeed(channel.length(bytes)) ? bytes : ~QWORD {0};
    });
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    return withChannel<QWORD>(handle, ~QWORD {0}, [&](Channel& channel) -> QWORD {
        // As in BASS_ChannelGetLength, a mode other than bytes records BASS_ERROR_NOTAVAIL and
        // returns ~0.
        if (mode != BASS_POS_BYTE)
            return succeed(BASS_ERROR_NOTAVAIL) ? 0 : ~QWORD {0};
        QWORD bytes = 0;
        return succeed(channel.position(bytes)) ? bytes : ~QWORD {0};
    });
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode)
{
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL {
        // Any mode other than bytes records BASS_ERROR_NOTAVAIL and returns FALSE.
        if (mode != BASS_POS_BYTE)
            return succeed(BASS_ERROR_NOTAVAIL) ? TRUE : FALSE;
        return succeed(channel.setPosition(position)) ? TRUE : FALSE;
    });
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    // Recording handles are answered before the registry lookup. An unknown handle returns
    // BASS_ACTIVE_STOPPED with BASS_ERROR_HANDLE recorded.
    if (isRecordHandle(handle))
        return recordActivity(handle);
    return withChannel<DWORD>(handle, BASS_ACTIVE_STOPPED, [&](Channel& channel) -> DWORD {
        lastError = BASS_OK;
        return channel.activity();
    });
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    constexpr DWORD failure = ~DWORD {0};
    return withChannel<DWORD>(handle, failure, [&](Channel& channel) -> DWORD {
        if (buffer == nullptr)
            return succeed(BASS_ERROR_ILLPARAM) ? 0 : failure;
        DWORD bytes = 0;
        // Only the exact BASS_DATA_FFT512 request gives a spectrum, and bytes then reports how
        // much was written into buffer.
        if (length == BASS_DATA_FFT512)
            return succeed(channel.readSpectrum(static_cast<float*>(buffer), bytes)) ? bytes : failure;
        // Other spectrum sizes and options are refused. Every bit but the two request flags counts
        // bytes, so that a block of channels x 2^22 bytes stays a byte count for 64 channels and more.
        if ((length & 0x80000000u) != 0)
            return succeed(BASS_ERROR_NOTAVAIL) ? 0 : failure;
        // BASS_DATA_FLOAT is masked off and the rest is the byte count, so a plain 4096 asks for
        // up to 4096 bytes of float samples; bytes reports what was filled.
        return succeed(channel.readData(static_cast<float*>(buffer), length & ~BASS_DATA_FLOAT, bytes)) ? bytes : failure;
    });
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD position)
{
    // An unknown handle gives -1.0.
    return withChannel<double>(handle, -1.0, [&](Channel& channel) {
        lastError = BASS_OK;
        return channel.seconds(position);
    });
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL {
        // Any nonzero restart counts as a restart request.
        return succeed(channel.play(restart != FALSE)) ? TRUE : FALSE;
    });
}

BOOL BASS_ChannelPause(DWORD handle)
{
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL { return succeed(channel.pause()) ? TRUE : FALSE; });
}

BOOL BASS_ChannelStop(DWORD handle)
{
    // Recording handles are stopped by recordStop before any registry lookup.
    if (isRecordHandle(handle))
        return recordStop(handle);
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL { return succeed(channel.stop()) ? TRUE : FALSE; });
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user)
{
    return withChannel<HSYNC>(handle, 0, [&](Channel& channel) -> HSYNC {
        HSYNC sync = 0;
        // On failure the returned handle is 0, which nextSyncHandle never hands out.
        return succeed(channel.addSync(type, param, proc, user, sync)) ? sync : 0;
    });
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    return withChannel<BOOL>(handle, FALSE, [&](Channel& channel) -> BOOL {
        return succeed(channel.removeSync(sync)) ? TRUE : FALSE;
    });
}

int BASS_ErrorGetCode(void)
{
    return lastError;
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // Any channel: hosts free what they opened with one call, module or not.
        auto channel = library().remove(handle, std::nullopt);
        if (!channel)
            return succeed(BASS_ERROR_HANDLE) ? TRUE : FALSE;
        // The channel is closed after it has left the registry, so no new export finds it, and
        // threads already holding it keep the object alive until they finish.
        channel->close();
        return succeed(BASS_OK) ? TRUE : FALSE;
    });
}

BOOL BASS_MusicFree(HMUSIC handle)
{
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // Only modules are freed here: a stream handle is refused with BASS_ERROR_HANDLE and stays
        // open.
        auto channel = library().remove(handle, Channel::Kind::Module);
        if (!channel)
            return succeed(BASS_ERROR_HANDLE) ? TRUE : FALSE;
        channel->close();
        return succeed(BASS_OK) ? TRUE : FALSE;
    });
}

DWORD Sondrel3DAudio_Spectra512(const float* interleaved, QWORD frames, DWORD channels, float* magnitudes)
{
    return guarded<DWORD>(0, [&]() -> DWORD {
        // Null pointers or zero channels record BASS_ERROR_ILLPARAM, and the return is 0 either
        // way.
        if (interleaved == nullptr || magnitudes == nullptr || channels == 0)
            return succeed(BASS_ERROR_ILLPARAM) ? 0 : 0;
        // One transform set-up per thread, made on first use: the callers are reading threads that
        // turn many columns in a row.
        thread_local std::unique_ptr<SpectrumAnalyzer> analyzer;
        if (!analyzer)
            analyzer = std::make_unique<SpectrumAnalyzer>();
        constexpr QWORD points = SpectrumAnalyzer::Points;
        // One column per Points frames, rounded up: with 512 points, 1000 frames make 2 columns,
        // the second analysed from 488 frames. magnitudes must hold columns × Bins floats.
        const QWORD columns = frames / points + (frames % points != 0 ? 1 : 0);
        // The column count is returned as a DWORD and must fit in one.
        if (columns > 0xFFFFFFFFu)
            return succeed(BASS_ERROR_ILLPARAM) ? 0 : 0;
        for (QWORD column = 0; column < columns; ++column) {
            // Column c starts at frame c × points, which is sample c × points × channels of the
            // interleaved input.
            const QWORD first = column * points;
            analyzer->analyze(interleaved + first * channels, static_cast<std::size_t>(std::min(points, frames - first)),
                              channels, magnitudes + column * SpectrumAnalyzer::Bins);
        }
        lastError = BASS_OK;
        return static_cast<DWORD>(columns);
    });
}

} // extern "C"

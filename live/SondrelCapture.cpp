/*
 * Records from a BASS input device and hands each delivered block to a callback and to a live
 * view. Start chooses the device, builds a fresh shared state and starts recording with Deliver as
 * the callback. Deliver runs on the back end's thread under the state's lock. A null buffer from
 * the back end marks the device gone and posts OnEnded to the context object's thread. Stop halts
 * recording, and Running combines the state flag with the back end's own view.
 */
#include "live/SondrelCapture.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>

#include "Sondrel3DAudio.h"
#include "live/SondrelLive.h"

struct TSondrelCapture::TState {
    std::mutex Lock; //!< guards Live and the handlers against Stop
    TSondrelLive* Live = nullptr;
    TBlockFunction OnBlock;
    TEndedFunction OnEnded;
    QPointer<QObject> Context;
    std::uint32_t Channels = 1;
    double Rate = 0;
    std::atomic<std::uint64_t> Frames { 0 };
    std::atomic<bool> Running { false };
};

namespace {

QString BackEndError(const char* what)
{
    return QStringLiteral("%1 failed (audio back end error %2).").arg(QLatin1String(what)).arg(BASS_ErrorGetCode());
}

BOOL Deliver(HRECORD, const void* buffer, DWORD length, void* user)
{
    auto* state = static_cast<TSondrelCapture::TState*>(user);
    std::lock_guard lock(state->Lock);
    if (buffer == nullptr) {
        // The device went away: what arrived stays; the host hears of it on its own thread.
        state->Running = false;
        if (state->Context && state->OnEnded)
            QMetaObject::invokeMethod(state->Context, [ended = state->OnEnded] {
                ended(QStringLiteral("The capture device went away; what was recorded until then is kept."));
            }, Qt::QueuedConnection);
        // Returning FALSE asks the back end to stop recording; TRUE keeps it going.
        return FALSE;
    }
    const auto* frames = static_cast<const float*>(buffer);
    // For example, 4096 bytes with 2 channels of 4-byte samples give 512 frames. A trailing
    // partial frame is not counted.
    const std::uint64_t count = length / (sizeof(float) * state->Channels);
    state->Frames += count;
    // Both consumers run on the back end's thread with the state's lock held.
    if (state->OnBlock)
        state->OnBlock(frames, count);
    if (state->Live)
        state->Live->Append(frames, count, state->Channels, state->Rate);
    return TRUE;
}

} // namespace

TSondrelCapture::TSondrelCapture(QObject* context) : FContext(context), FState(std::make_shared<TState>()) {}

TSondrelCapture::~TSondrelCapture()
{
    Stop();
}

QStringList TSondrelCapture::Devices(int* defaultIndex)
{
    QStringList names;
    if (defaultIndex)
        *defaultIndex = -1;
    BASS_DEVICEINFO info {};
    // Devices are numbered from 0 until the back end reports no more. If several are flagged
    // default, the last one wins; if none is, the index stays -1.
    for (DWORD device = 0; BASS_RecordGetDeviceInfo(device, &info); ++device) {
        if (defaultIndex && (info.flags & BASS_DEVICE_DEFAULT))
            *defaultIndex = static_cast<int>(device);
        names << QString::fromUtf8(info.name);
    }
    return names;
}

QString TSondrelCapture::Start(int device, std::uint32_t rate, std::uint32_t channels, TSondrelLive* live,
                               TBlockFunction onBlock, TEndedFunction onEnded)
{
    if (Running())
        return QStringLiteral("The capture is already running.");
    Stop();
    // The back end records from one chosen device: choose it again.
    if (!BASS_RecordInit(device)) {
        // An init that failed only because recording was already set up is undone and retried, so
        // the requested device is used.
        if (BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            return BackEndError("Opening the capture device");
        BASS_RecordFree();
        if (!BASS_RecordInit(device))
            return BackEndError("Opening the capture device");
    }
    // Each run gets new state, so the frame count starts again at 0.
    FState = std::make_shared<TState>();
    FState->Live = live;
    FState->OnBlock = std::move(onBlock);
    FState->OnEnded = std::move(onEnded);
    FState->Context = FContext;
    FState->Channels = channels;
    FState->Rate = rate;
    FState->Running = true;
    FHandle = BASS_RecordStart(rate, channels, 0, &Deliver, FState.get());
    if (FHandle == 0) {
        FState->Running = false;
        return BackEndError("Starting the capture");
    }
    return {};
}

void TSondrelCapture::Stop()
{
    if (FHandle != 0) {
        // Clearing FHandle makes Running false even before the state flag is reset.
        BASS_ChannelStop(FHandle); // returns once no delivery runs
        FHandle = 0;
    }
    FState->Running = false;
}

bool TSondrelCapture::Running() const
{
    // All three must hold: the flag is cleared when the device goes away, and the back end must
    // still report the channel as recording.
    return FState->Running && FHandle != 0 && BASS_ChannelIsActive(FHandle) == BASS_ACTIVE_PLAYING;
}

std::uint64_t TSondrelCapture::FramesCaptured() const
{
    return FState->Frames;
}

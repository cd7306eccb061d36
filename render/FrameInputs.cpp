// Drawing on change: what wakes the render thread, what an idle display still
// looks at (playback, numbers written straight into the model) and how fast
// frames come while something moves.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <QScreen>

#include "component/Sondrel3D.h"
#include "render/FrameRequests.h"
#include "render/NewestFrame.h"
#include "render/SD3DRenderer.h"

namespace {

// FNV-1a over the bytes of each value.
class TDigest {
public:
    template <class T>
    TDigest& operator<<(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes) {
            FValue ^= byte;
            FValue *= 0x100000001B3ull;
        }
        return *this;
    }
    template <class T>
    TDigest& operator<<(const RelaxedAtomic<T>& value)
    {
        return *this << value.Load();
    }
    std::uint64_t Value() const { return FValue; }

private:
    std::uint64_t FValue = 0xCBF29CE484222325ull;
};

} // namespace

void TSondrel3D::RequestFrame()
{
    FFrameRequests->Request();
    AnnounceAccessibleChanges();
}

std::uint64_t TSondrel3D::FrameGeneration() const
{
    return FFrameRequests->Generation();
}

bool TSondrel3D::StartupRotationPending(const TSondrelItem& item) const
{
    return item.StartupAnim && Animations.Load().Contains(TSondrelAnimation::sdaStartupRotation);
}

std::uint64_t TSondrel3D::FrameInputsSignature(const TSondrelItem& item) const
{
    // The overlay buffers are rebuilt by every frame from these numbers, so
    // their identities are left out; the sample geometry's are not.
    TDigest digest;
    digest << &item << Renderer.get() << FActiveMarker << ShowCursor << ShowSelection << ShowMarkers << CursorColor
           << SolidCursor << CameraDistanceOffset << DetailMode << Animate << FFrameVisible;
    digest << item.FPosition << item.FLength << item.Zoom << item.SelectionStart << item.SelectionEnd << item.BackColor
           << item.SelectionColor << item.SelectionLineColor << item.DisplayType << item.SelectionMode << item.MultiCount
           << item.SampleAmplitude << item.StartupAnim;
    const TSondrelItemAxis& axis = *item.Axis;
    digest << axis.CenterLine << axis.CenterLinePosition << axis.AxisX.GridVisible << axis.AxisX.GridCount
           << axis.AxisX.GridColor << axis.AxisY.GridVisible << axis.AxisY.GridCount << axis.AxisY.GridColor;
    const TSondrelMarkers& markers = *item.Markers;
    digest << markers.Visible << markers.Count();
    for (std::int32_t m = 0; m < markers.Count(); ++m) {
        const TSondrelMarker* marker = markers.Items(m);
        digest << marker->Position << marker->Color;
    }
    const TSondrelGraphItems& graphs = *item.GraphItems;
    digest << graphs.Count();
    for (std::int32_t g = 0; g < graphs.Count(); ++g) {
        const TSondrelGraphItem* graph = graphs.Items(g);
        digest << graph->VertexBufferSamples.get() << graph->VertexCountSamples << graph->SamplesGeneration << graph->Visible
               << graph->FPosition << graph->Color << graph->BottomColor << graph->SampleAmplitude << graph->SelectionStart
               << graph->SelectionEnd << graph->AllowSelection << graph->DisplayType << graph->StereoID << graph->Group;
    }
    return digest.Value();
}

TSondrel3D::TPlaybackAnswers TSondrel3D::AskPlayback(std::int32_t active, bool cursorPosition)
{
    // The handlers and the item are read under the lock, the host is asked after it: a host
    // handler may wait for a thread of the host that is calling into the display.
    TPlaybackAnswers answers;
    TSondrelNeedPlayStatusEvent status;
    TSondrelNeedPlaybackPositionEvent position;
    bool follows = false;
    {
        std::lock_guard initializationLock(InitializationCriticalSection);
        answers.Item = FItems->Share(active);
        if (!answers.Item)
            return answers;
        if (SampleScroll || ShowCursor)
            status = OnNeedPlayStatus;
        position = OnNeedPlaybackPosition;
        follows = SampleScroll;
    }
    answers.Playing = status && status(this, answers.Item.get()) == TSondrelPlayStatus::sdpsPlaying;
    if (position && (cursorPosition || (follows && answers.Playing))) {
        answers.Position = position(this, answers.Item.get());
        answers.HasPosition = true;
    }
    return answers;
}

void TSondrel3D::LetGoOfAskedItem(std::shared_ptr<TSondrelItem>& item)
{
    // Removed from the list while the host answered: the main thread frees items, and must do so
    // while the component is whole (a queued call that owned it would run, or be dropped, after).
    if (item && item.use_count() == 1) {
        FRetiredItems.push_back(std::move(item));
        QMetaObject::invokeMethod(this, [this] { FreeRetiredItems(); }, Qt::QueuedConnection);
    }
    item.reset();
}

void TSondrel3D::FreeRetiredItems()
{
    std::vector<std::shared_ptr<TSondrelItem>> retired;
    {
        std::lock_guard initializationLock(InitializationCriticalSection);
        retired.swap(FRetiredItems);
    }
}

bool TSondrel3D::PictureMovedWhileIdle()
{
    const std::int32_t active = FActiveIndex;
    if (active < 0 || FNoRender)
        return false;
    // The host starts playback by answering "playing" (no call of ours): ask.
    const bool cursorShown = ShowCursor && FFrameVisible;
    TPlaybackAnswers answers = AskPlayback(active, cursorShown);
    std::lock_guard initializationLock(InitializationCriticalSection);
    bool moved = answers.Playing || (cursorShown && answers.HasPosition && answers.Position != FDrawnPlaybackPosition);
    if (!moved && answers.Item && FItems->Find(active) == answers.Item.get()) {
        std::lock_guard renderLock(answers.Item->RenderCriticalSection);
        moved = FrameInputsSignature(*answers.Item) != FDrawnSignature;
    }
    LetGoOfAskedItem(answers.Item);
    return moved;
}

std::chrono::steady_clock::duration TSondrel3D::FramePeriod() const
{
    const double rate = std::clamp<double>(FRefreshRate, 1.0, 1000.0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

void TSondrel3D::TakeRefreshRate()
{
    // Virtual and offscreen screens may say 0: keep the usual 60 Hz then.
    const QScreen* shownOn = screen();
    const double rate = shownOn ? shownOn->refreshRate() : 0.0;
    FRefreshRate = std::isfinite(rate) && rate >= 1.0 ? rate : 60.0;
}

void TSondrel3D::WaitForFrameTaken(const std::function<bool()>& stop)
{
    std::shared_ptr<TNewestFrame> slot;
    {
        std::lock_guard lock(InitializationCriticalSection);
        slot = FFrameSlot;
    }
    // Hidden, nobody paints: frames go on at the screen's pace.
    if (!slot || !FFrameVisible)
        return;
    // Taking the frame wakes this wait (the slot tells the frame requests).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (slot->Untaken() && !stop() && std::chrono::steady_clock::now() < end) {
        FFrameRequests->WaitUntil(end, [&] { return !slot->Untaken() || stop(); });
        FTakeWakeups = FTakeWakeups + 1;
    }
    if (slot->Untaken() && !stop())
        FTakeTimeouts = FTakeTimeouts + 1;
}

bool TSondrel3D::ReleaseIdleBuffers()
{
    std::lock_guard lock(InitializationCriticalSection);
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Ready())
        return false;
    // A frame the host has not read yet is read from the slot, not the targets; still, its
    // reader may be on its way: wait for the read.
    if (FFrameSlot && FFrameSlot->Untaken())
        return false;
    renderer->ReleaseTargets();
    if (FFrameSlot)
        FFrameSlot->DropSpare();
    return renderer->TargetsReleased();
}

std::uint64_t TSondrel3D::IdleBufferReleases() const
{
    std::lock_guard lock(const_cast<std::recursive_mutex&>(InitializationCriticalSection));
    return Renderer ? Renderer->TargetReleases() : 0;
}

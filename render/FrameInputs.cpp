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

bool TSondrel3D::PictureMovedWhileIdle()
{
    const std::int32_t active = FActiveIndex;
    if (active < 0 || FNoRender)
        return false;
    std::lock_guard initializationLock(InitializationCriticalSection);
    TSondrelItem* item = FItems->Find(active);
    if (!item)
        return false;
    std::lock_guard renderLock(item->RenderCriticalSection);
    // The host starts playback by answering "playing" (no call of ours): ask.
    if ((SampleScroll || ShowCursor) && OnNeedPlayStatus && OnNeedPlayStatus(this, item) == TSondrelPlayStatus::sdpsPlaying)
        return true;
    if (ShowCursor && FFrameVisible && OnNeedPlaybackPosition && OnNeedPlaybackPosition(this, item) != FDrawnPlaybackPosition)
        return true;
    return FrameInputsSignature(*item) != FDrawnSignature;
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
    // Taking a frame tells nobody; look every 2 ms (this runs only while something moves).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (slot->Untaken() && !stop() && std::chrono::steady_clock::now() < end)
        FFrameRequests->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(2), stop);
}

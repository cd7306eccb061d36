// Lifecycle of the component: initialising an item, rendering start and stop,
// re-initialisation on request and on resize, closing items.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <QGuiApplication>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/ViewPresentation.h"
#include "render/NewestFrame.h"
#include "render/RenderThread.h"
#include "render/SD3DRenderer.h"
#include "render/VertexColor.h"

namespace {
// Clears a flag when the scope ends, also when an error leaves it.
class TNoRenderScope {
public:
    TNoRenderScope(RelaxedAtomic<bool>& flag, TSondrel3D& component) : Flag(flag), Component(component) { Flag = true; }
    // The frames skipped meanwhile are drawn now.
    ~TNoRenderScope()
    {
        Flag = false;
        Component.RequestFrame();
    }

private:
    RelaxedAtomic<bool>& Flag;
    TSondrel3D& Component;
};
} // namespace

bool TSondrel3D::Initialize(std::int32_t index)
{
    if (Animate && Animations.Load().Contains(TSondrelAnimation::sdaStartupRotation))
        SetupStartupAnim(index);
    if (SampleInSeparateThread)
        return true;
    InitD3D(index);
    if (Renderer)
        InitializeGeometries(index);
    return true;
}

std::shared_ptr<TDXRenderer> TSondrel3D::CreateViewRenderer()
{
    // The back buffer has the view's size in device pixels: on a screen of
    // ratio 2 lines stay one device pixel wide instead of being scaled up.
    const double ratio = FrameRatio > 0 ? FrameRatio : PanelSample->devicePixelRatioF();
    const int width = std::max(1, static_cast<int>(std::lround(PanelSample->width() * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(PanelSample->height() * ratio)));
    const QString platform = PresentAsImages && !OffscreenRendering ? QStringLiteral("offscreen") : QGuiApplication::platformName();
    switch (ChooseViewPresentation(platform, OffscreenRendering)) {
    case TViewPresentation::NativeWindow: {
        FFrameSlot.reset();
        PanelSample->ShowFrames(nullptr);
        PanelSample->setAttribute(Qt::WA_NativeWindow);
        return std::make_shared<TDXRenderer>(static_cast<std::uint64_t>(PanelSample->winId()), width, height, Antialiasing);
    }
    case TViewPresentation::Toolkit: {
        auto renderer = std::make_shared<TDXRenderer>(0, width, height, Antialiasing);
        std::shared_ptr<TNewestFrame> frames = PanelSample->Frames();
        if (!frames)
            frames = std::make_shared<TNewestFrame>();
        frames->WakeOnTake(FFrameRequests);
        TPanelSample* panel = PanelSample;
        renderer->PresentInto(frames, [panel, published = OnFramePublished] {
            panel->FrameReady();
            if (published)
                published();
        }, ratio);
        FFrameSlot = frames;
        PanelSample->ShowFrames(std::move(frames));
        return renderer;
    }
    case TViewPresentation::None:
        break;
    }
    FFrameSlot.reset();
    PanelSample->ShowFrames(nullptr);
    return std::make_shared<TDXRenderer>(0, width, height, Antialiasing);
}

bool TSondrel3D::InitializeGeometries(std::int32_t index)
{
    if (index < 0 || index >= FItems->Count())
        return false;
    TSondrelItem* item = FItems->Items(index);
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        CreateVertexesFromSamples(index, g);
    return true;
}

bool TSondrel3D::SetupStartupAnim(std::int32_t index)
{
    TSondrelItem* item = FItems->Find(index);
    if (!item)
        return false;
    item->StartupAnim = true;
    item->StartupAnimAngle = 0.0f;
    item->StartupAnimStartTime = 0.0;
    RequestFrame();
    return true;
}

void TSondrel3D::SetActiveIndex(std::int32_t value)
{
    FActiveIndex = value;
    if (Animate && value >= 0 && value < FItems->Count())
        SetupStartupAnim(value);
    SetScrollBar();
    RequestFrame();
}

void TSondrel3D::ReInitialize()
{
    TNoRenderScope noRender(FNoRender, *this);
    D3DFree(true);
    InitD3D(FActiveIndex);
    InitializeGeometries(FActiveIndex);
}

void TSondrel3D::Resized()
{
    AdjustPanels();
    if (AutoReInit && FActive) {
        TNoRenderScope noRender(FNoRender, *this);
        D3DFree(false);
        InitD3D(FActiveIndex);
        InitializeGeometries(FActiveIndex);
    }
}

void TSondrel3D::StartRendering()
{
    StopRendering();
    RenderThread = std::make_shared<TSondrel3DRenderThread>(this);
}

void TSondrel3D::StopRendering()
{
    if (!RenderThread)
        return;
    RenderThread->Terminate();
    RenderThread->WaitFor();
    RenderThread.reset();
}

void TSondrel3D::EndRenderingSoon()
{
    if (RenderThread)
        RenderThread->Terminate();
}

void TSondrel3D::StreamClose(std::int32_t index)
{
    // The initialization lock keeps frames out while the item goes. The item's
    // own render lock is taken by its destructor: holding it here would mean
    // destroying a lock that is still held.
    {
        std::lock_guard lock(InitializationCriticalSection);
        try {
            FItems->Delete(index);
        } catch (...) {
            // A failed deletion still frees the device resources below.
        }
    }
    D3DFree(false);
}

bool TSondrel3D::PauseStream(std::int32_t index)
{
    if (!OnPause)
        return false;
    OnPause(this, FItems->Items(index));
    return true;
}

bool TSondrel3D::IsPlaying()
{
    if (!OnNeedPlayStatus)
        return false;
    return OnNeedPlayStatus(this, FItems->Items(FActiveIndex)) == TSondrelPlayStatus::sdpsPlaying;
}

void TSondrel3D::Clear()
{
    std::lock_guard lock(InitializationCriticalSection);
    if (Renderer)
        Renderer->Clear(ColorToVertexColor(FItems->Items(FActiveIndex)->BackColor));
}

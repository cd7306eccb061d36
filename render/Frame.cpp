// The frame of TSondrel3D: device creation and release, one frame of the active
// item with its passes in a fixed order, and the transforms that place the
// geometry. Runs on the render thread except InitD3D and D3DFree (main thread).
//
// Locks: InitializationCriticalSection, then the item's RenderCriticalSection,
// then its SelectionCriticalSection, then the device's own lock (taken by a
// TDXContextScope, which also makes the GL context current on this thread).
// The frame takes the selection lock before its context scope: the selection
// builders of the main thread hold the selection lock while they create a
// buffer, which takes the device lock.
//
// A frame records its passes under the item's locks (every transform, buffer
// reference, count and state is taken then, so zoom, scroll range and position
// come from one moment) and draws the recording after releasing them: on a
// software rasterizer the draws of a large data set take seconds, and the main
// thread's zoom steps must not wait for them.
#include <algorithm>

#include <QLabel>
#include <QTimer>

#include "component/PanelSample.h"
#include "component/SamplePicture.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SondrelPanel.h"
#include "component/ZoomSteps.h"
#include "render/FrameBands.h"
#include "render/RegionBands.h"
#include "render/OverlayVertices.h"
#include "render/PeakGeometry.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

//! Tells the consumer of a frame drawn without a window about it when it goes out of scope:
//! declared before a frame's locks, it runs after they are released.
struct TFrameAnnouncement {
    std::shared_ptr<TDXRenderer> Renderer;
    ~TFrameAnnouncement()
    {
        try {
            if (Renderer)
                Renderer->AnnounceFrame();
        } catch (...) {
            // The next frame tells it.
        }
    }
};

constexpr TFourSingleArray kBlendFactor { 1, 1, 1, 1 };
constexpr std::uint32_t kSampleMask = 0xFFFFFFFF;

void SetBlend(TDXRenderer& renderer, const TDXBlendDesc& description)
{
    TBlendStateRef state;
    renderer.Device()->CreateBlendState(description, state);
    renderer.DeviceContext()->OMSetBlendState(state, kBlendFactor, kSampleMask);
}

// Runs one guarded group: an error ends the group, the frame goes on.
template <class Group>
void Guarded(Group&& group)
{
    try {
        group();
    } catch (...) {
    }
}

} // namespace

void SetFrameRasterizerState(TDXRenderer& renderer)
{
    // The default description (lines without multisampling) with culling off.
    TDXRasterizerDesc rasterizer;
    rasterizer.CullMode = TDXCullMode::None;
    TRasterizerStateRef state;
    renderer.Device()->CreateRasterizerState(rasterizer, state);
    renderer.DeviceContext()->RSSetState(state);
}

bool TSondrel3D::InitD3D(std::int32_t index)
{
    if (index == -1)
        return false;
    std::lock_guard initializationLock(InitializationCriticalSection);
    TSondrelItem* item = FItems->Items(index);
    std::lock_guard renderLock(item->RenderCriticalSection);
    std::lock_guard selectionLock(item->SelectionCriticalSection);
    if (!Renderer) {
        D3DFree(false);
        const int width = PanelSample->width();
        const int height = PanelSample->height();
        if (width < 1 || height < 1)
            return false;
        Picture->hide();
        PanelSample->show();
        SetScrollBarType(FScrollBarType);
        if (ShowControls)
            PanelControls->DisplayControls();
        else
            PanelControls->hide();
        AdjustPanels();
        FPanelContainer->show();
        PanelSample->show();
        for (TSondrelPanel* panel : { PanelCaptionsTop, PanelCaptionsLeft, PanelCaptionsBottom, PanelCaptionsRight })
            panel->show();
        SetCaption(QString());

        auto renderer = CreateViewRenderer();
        SetFrameRasterizerState(*renderer);
        Renderer = std::move(renderer);
    }
    InitCoordGeometry(index);
    InitGridVertical(index);
    InitCursorGeometry(index, 0);
    FCaptionTimerEnabled = true;
    FCaptionTimer->start();
    FActive = true;
    TakeRefreshRate();
    RequestFrame();
    return true;
}

void TSondrel3D::D3DFree(bool /*force*/)
{
    FCaptionTimerEnabled = false;
    FCaptionTimer->stop();
    if (Renderer) {
        std::lock_guard initializationLock(InitializationCriticalSection);
        TSondrelItem* item = FItems->Find(FActiveIndex);
        std::unique_lock<std::recursive_mutex> renderLock, selectionLock;
        if (item) {
            renderLock = std::unique_lock(item->RenderCriticalSection);
            selectionLock = std::unique_lock(item->SelectionCriticalSection);
        }
        std::shared_ptr<TDXRenderer> renderer = std::move(Renderer);
        renderer.reset();
        if (OnD3DDestroy)
            OnD3DDestroy(this);
    }
    ShowLogo(); // also deletes the axis caption labels
}

QImage TSondrel3D::LastFrame() const
{
    // The renderer keeps the last presented frame in its resolve target.
    std::lock_guard lock(const_cast<std::recursive_mutex&>(InitializationCriticalSection));
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    return renderer ? renderer->ReadFrame() : QImage();
}

TFrameOutcome TSondrel3D::Render()
{
    const std::int32_t active = FActiveIndex;
    if (active < 0 || FNoRender)
        return TFrameOutcome::Skipped;
    TFrameAnnouncement announcement; // before the locks: the host hears of the frame after them
    // Playback moves the picture without a call: asked before the locks, as no host code may
    // run under them.
    TPlaybackAnswers answers = AskPlayback(active, ShowCursor && FFrameVisible);
    std::lock_guard initializationLock(InitializationCriticalSection);
    struct TLetGo {
        TSondrel3D* Self;
        std::shared_ptr<TSondrelItem>& Item;
        ~TLetGo() { Self->LetGoOfAskedItem(Item); }
    } letGo { this, answers.Item };
    TSondrelItem* item = FItems->Find(active); // null outside the list
    if (!item)
        return TFrameOutcome::Skipped;
    if (item != answers.Item.get()) {
        // The item changed while the host answered: the next frame asks about the new one.
        RequestFrame();
        return TFrameOutcome::Skipped;
    }
    std::unique_lock renderLock(item->RenderCriticalSection);
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    announcement.Renderer = renderer;
    if (!renderer || !renderer->Device() || item->Rendering)
        return TFrameOutcome::Skipped;
    item->Rendering = true;
    TFrameOutcome outcome = TFrameOutcome::Skipped;
    try {
        // Everything below works on the item read above: the main thread may
        // change ActiveIndex meanwhile.
        const bool rotatingBefore = StartupRotationPending(*item);
        if (ShowSelection) {
            UpdateSelectionGeometryOf(active, false);
            for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
                UpdateGraphItemSelectionGeometryOf(active, false, item->GraphItems->Items(g));
        }
        item->VertexCountMarkers = ShowMarkers ? InitMarkersGeometry(active, static_cast<std::int32_t>(FActiveMarker.Load())) : 0u;
        item->VertexCountRegions = ShowRegions ? InitRegionsGeometry(active) : 0u;
        // While playing, frames go on.
        const bool playing = answers.Playing;
        if (SampleScroll && playing && answers.HasPosition) {
            const TFollowPlayback follow = FollowPlayback(answers.Position, item->FLength, VisibleLengthOf(*item));
            if (follow.Follow) {
                item->FPosition = follow.NewPosition;
                PostMessage(SM_SCROLLBARPOSITION, 0, std::make_unique<TScrollBarPositionPacket>(follow.Fraction));
            }
        }
        const double cursorBefore = FDrawnPlaybackPosition;
        if (ShowCursor && FFrameVisible && answers.HasPosition)
            UpdateCursorGeometryAt(active, answers.Position);
        const bool cursorMoved = FDrawnPlaybackPosition != cursorBefore;
        OverviewFrameDrawn(*item);
        FDrawnSignature = FrameInputsSignature(*item);
        // The item's locks guard what the passes read; drawing the recording
        // and presenting read no item state and need only the device, so the
        // main thread's zoom steps do not wait for them.
        TDXCommandList passes;
        if (RecordItemFrame(active, passes)) {
            // The frame that ends the rotation is followed by one without it; a
            // rotation that no pass steps (nothing to draw) does not keep frames going.
            const bool rotating = rotatingBefore && (!StartupRotationPending(*item) || item->StartupAnimStartTime != 0.0);
            renderLock.unlock();
            DrawRecordedFrame(*renderer, passes);
            outcome = rotating || playing || cursorMoved ? TFrameOutcome::Moving : TFrameOutcome::Still;
        }
    } catch (...) {
        // The frame is skipped; the next one tries again.
    }
    item->Rendering = false;
    return outcome;
}

bool TSondrel3D::RenderItemFrame(std::int32_t index)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    const TFrameAnnouncement announcement { renderer };
    TDXCommandList passes;
    return renderer && RecordItemFrame(index, passes) && DrawRecordedFrame(*renderer, passes);
}

bool TSondrel3D::DrawRecordedFrame(TDXRenderer& renderer, const TDXCommandList& passes)
{
    if (!renderer.Device() || !renderer.DeviceContext())
        return false;
    // One scope for the draws and the presentation: nothing of another thread
    // falls between them.
    TDXContextScope scope(*renderer.Device()->SharedCore());
    passes.Replay(*renderer.DeviceContext());
    if (Failed(renderer.Present()))
        return false;
    ++dwFrames;
    FFramesDrawn = FFramesDrawn + 1;
    return true;
}

bool TSondrel3D::RecordItemFrame(std::int32_t index, TDXCommandList& passes)
{
    if (index < 0 || index >= FItems->Count())
        return false;
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Device() || !renderer->DeviceContext())
        return false;
    TSondrelItem* item = FItems->Items(index);
    std::lock_guard renderLock(item->RenderCriticalSection);
    std::lock_guard selectionLock(item->SelectionCriticalSection);
    TDXDeviceContext& context = *renderer->DeviceContext();
    // Holds the device's scope; buffers created meanwhile (overlays, peaks) are
    // created at once, draws and states wait in Passes.
    TDXContextRecording recording(context, passes);

    std::uint32_t fps = FFPS;
    if (UpdateFrameRate(TickCountMs(), dwLastTime, dwFrames, fps))
        FFPS = fps;

    if (Failed(renderer->Clear(ColorToVertexColor(item->BackColor)))) {
        if (SuppressErrors)
            return false;
        throw ESondrelError(QStringLiteral("Error while clearing D3D device!"));
    }
    SetBlend(*renderer, TDXBlendDesc {});

    if (BeforeD3DRender)
        BeforeD3DRender(this, item);

    const TSondrelType displayType = item->DisplayType;
    // Below one lane the multi layout draws as one, as its transforms do.
    const std::int32_t multiCount = std::max<std::int32_t>(1, item->MultiCount);
    // Draws Count vertices of the bound buffer once per band of the layout.
    auto drawBands = [&](std::uint32_t count) {
        switch (displayType) {
        case TSondrelType::sdtSonogramMono:
            // A sonogram of several lanes has a grid in each.
            for (std::int32_t row = multiCount > 1 ? 1 : 0; row <= (multiCount > 1 ? multiCount : 0); ++row) {
                SetupOverlayMatrices(index, TSondrelGraphItemStereoID::sdgisidLeft, row);
                context.Draw(count, 0);
            }
            break;
        case TSondrelType::sdtPositive:
        case TSondrelType::sdtMono:
            SetupOverlayMatrices(index, TSondrelGraphItemStereoID::sdgisidLeft, 0);
            context.Draw(count, 0);
            break;
        case TSondrelType::sdtStereo:
            for (auto id : { TSondrelGraphItemStereoID::sdgisidLeft, TSondrelGraphItemStereoID::sdgisidRight }) {
                SetupOverlayMatrices(index, id, 0);
                context.Draw(count, 0);
            }
            break;
        case TSondrelType::sdtMulti:
            for (std::int32_t row = 1; row <= multiCount; ++row) {
                SetupOverlayMatrices(index, TSondrelGraphItemStereoID::sdgisidLeft, row);
                context.Draw(count, 0);
            }
            break;
        default:
            break;
        }
    };
    // The centre line (first two vertices of the coordinate frame) in each graph's band.
    auto drawCentreLine = [&] {
        auto drawWith = [&](std::int32_t graphIndex) {
            SetupSamplesMatrices(index, graphIndex);
            context.Draw(2, 0);
        };
        switch (displayType) {
        case TSondrelType::sdtPositive:
        case TSondrelType::sdtMono:
        case TSondrelType::sdtSonogramMono:
            drawWith(0);
            break;
        case TSondrelType::sdtStereo:
            drawWith(0);
            drawWith(1);
            break;
        case TSondrelType::sdtMulti:
            for (std::int32_t row = 1; row <= multiCount; ++row)
                drawWith(row - 1);
            break;
        default:
            break;
        }
    };

    Guarded([&] {
        InitCoordGeometry(index);
        context.IASetVertexBuffer(item->VertexBufferGridHorizontal);
        context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
        if (item->Axis->AxisY.GridVisible)
            drawBands(item->VertexCountCoords);
        if (item->Axis->CenterLine)
            drawCentreLine();
    });
    Guarded([&] {
        InitGridVertical(index);
        context.IASetVertexBuffer(item->VertexBufferGridVertical);
        context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
        if (item->Axis->AxisX.GridVisible)
            drawBands(static_cast<std::uint32_t>(item->VertexCountGridVertical.Load()));
    });
    Guarded([&] {
        if (BeforeD3DSamplesRender)
            BeforeD3DSamplesRender(this, item);
        // Filled peaks hide much of each other: each graph's bars skip what later
        // ones draw over, unless a handler may have changed how draws blend.
        std::vector<std::optional<TPreparedPeakBars>> preparedBars;
        if (DetailMode == TSondrelDetailMode::sddmPeaks && !BeforeD3DSamplesRender
            && !(Animations.Load().Contains(TSondrelAnimation::sdaStartupRotation) && item->StartupAnim))
            preparedBars = BuildCoveredPeakBars(*this, *renderer, index);
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g) {
            TSondrelGraphItem* graphItem = item->GraphItems->Items(g);
            if (graphItem->VertexCountSamples == 0 || !graphItem->Visible)
                continue;
            SetupSamplesMatrices(index, g);
            const auto prepared = static_cast<std::size_t>(g) < preparedBars.size() && preparedBars[static_cast<std::size_t>(g)]
                ? &*preparedBars[static_cast<std::size_t>(g)]
                : nullptr;
            if (DetailMode == TSondrelDetailMode::sddmPeaks && DrawPeakGeometry(*this, *renderer, index, g, prepared))
                continue;
            context.IASetVertexBuffer(graphItem->VertexBufferSamples);
            context.IASetPrimitiveTopology(graphItem->D3DVertexType);
            context.Draw(graphItem->VertexCountSamples, 0);
        }
        if (AfterD3DSamplesRender)
            AfterD3DSamplesRender(this, item);
    });
    if (item->Axis->CenterLine)
        Guarded([&] {
            context.IASetVertexBuffer(item->VertexBufferGridHorizontal);
            context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
            drawCentreLine();
        });

    // Markers, selection and cursor wait for the start-up rotation to end. They
    // are placed by graph item 0; an item without graphs has nothing to place them by.
    auto overlaysShown = [&] { return !(Animate && item->StartupAnim) && item->GraphItems->Count() > 0; };
    auto drawMarkers = [&] {
        if (!item->Markers->Visible || !overlaysShown())
            return;
        SetupSamplesMatrices(index, 0, true);
        Guarded([&] {
            if (item->VertexCountMarkers > 0) {
                context.IASetVertexBuffer(item->VertexBufferMarkers);
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
                context.Draw(item->VertexCountMarkers, 0);
            }
        });
    };
    if (overlaysShown())
        Guarded([&] { DrawRegions(*this, *renderer, index); });
    drawMarkers();
    if (ShowSelection && !(Animate && item->StartupAnim))
        Guarded([&] {
            SetBlend(*renderer, SelectionBlendDesc());
            auto drawSelection = [&](const TVertexBufferRef& buffer) {
                context.IASetVertexBuffer(buffer);
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
                context.Draw(6, 0);
                SetBlend(*renderer, TDXBlendDesc {});
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
                context.Draw(2, 6);
                context.Draw(2, 8);
            };
            if (item->SelectionMode == TSondrelItemSelectionMode::sdismGlobal) {
                SetupSamplesMatrices(index, 0, true);
                drawSelection(item->VertexBufferSelection);
            } else {
                for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g) {
                    TSondrelGraphItem* graphItem = item->GraphItems->Items(g);
                    if (!graphItem->AllowSelection)
                        continue;
                    SetupSelectionMatrices(index, g);
                    SetBlend(*renderer, SelectionBlendDesc());
                    drawSelection(graphItem->VertexBufferSelection);
                }
            }
        });
    drawMarkers();
    if (ShowCursor && overlaysShown()) {
        SetupSamplesMatrices(index, 0, true);
        Guarded([&] {
            context.IASetVertexBuffer(item->VertexBufferCursor);
            if (SolidCursor) {
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
                context.Draw(2, 0);
            } else {
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
                context.Draw(6, 0);
                context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
                context.Draw(2, 3);
            }
        });
    }

    if (AfterD3DRender)
        AfterD3DRender(this, item);
    return true;
}

// The back buffer's width is the view panel's width when the renderer was
// created; reading it does not touch the widget from the render thread.
double RendererViewWidth(const TDXRenderer* renderer)
{
    return renderer ? renderer->Width() : 0;
}

namespace {

double ViewWidth(const std::shared_ptr<TDXRenderer>& renderer)
{
    return RendererViewWidth(renderer.get());
}

void LoadMatrices(const std::shared_ptr<TDXRenderer>& renderer, const TMatrix4x4& world, float cameraDistanceOffset)
{
    if (!renderer || !renderer->Shader() || !renderer->DeviceContext())
        return;
    const double width = ViewWidth(renderer);
    renderer->Shader()->SetMatrices(*renderer->DeviceContext(), world, CameraView(width, cameraDistanceOffset),
                                    CameraProjection());
}

} // namespace

TBandTransformInput BandInput(const TSondrelItem& item, const TSondrelGraphItem& graphItem, double viewWidth)
{
    TBandTransformInput in;
    in.ViewWidth = viewWidth;
    in.Zoom = LimitedZoom(item.Zoom);
    in.MaximumVertexCount = item.MaximumVertexCount();
    in.GraphAmplitude = graphItem.SampleAmplitude;
    in.ItemAmplitude = item.SampleAmplitude;
    in.DisplayType = ResolveDisplayType(graphItem.DisplayType, item.DisplayType);
    in.StereoID = graphItem.StereoID;
    in.Group = graphItem.Group;
    in.MultiCount = item.MultiCount;
    in.SonogramRowCount = graphItem.SonogramRowCount;
    // The window start (data units) at the left edge, whatever the bar shows;
    // an empty item stands at 0.
    in.ItemPosition = item.FLength == 0.0 ? 0.0 : WindowStartItemPosition(item.FPosition / item.FLength, in.Zoom, viewWidth);
    in.GraphPosition = graphItem.FPosition;
    return in;
}

double FirstGraphScaleY(const TSondrelItem& item, double viewWidth)
{
    if (item.GraphItems->Count() == 0)
        return 0;
    TBandTransformInput in = BandInput(item, *item.GraphItems->Items(0), viewWidth);
    in.SpanLanes = true;
    return BandTransformTerms(in, TBandTransformKind::Samples).ScaleY;
}

void TSondrel3D::SetupSamplesMatrices(std::int32_t index, std::int32_t graphIndex, bool spanLanes)
{
    TSondrelItem* item = FItems->Items(index);
    const TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    TBandTransformInput in = BandInput(*item, *graphItem, ViewWidth(renderer));
    in.SpanLanes = spanLanes;
    const TBandTransformTerms terms = BandTransformTerms(in, TBandTransformKind::Samples);
    bool rotate = false;
    double progress = 1;
    if (Animations.Load().Contains(TSondrelAnimation::sdaStartupRotation) && item->StartupAnim) {
        const TStartupRotationStep step = StepStartupRotation(PerformanceClockMs(), item->StartupAnimStartTime, AnimationDuration);
        item->StartupAnimStartTime = step.StartTime;
        if (step.Finished) {
            item->StartupAnim = false;
        } else {
            rotate = true;
            progress = step.Progress;
        }
    }
    item->WorldMatrix = BandWorldMatrix(terms, rotate, progress);
    LoadMatrices(renderer, item->WorldMatrix, CameraDistanceOffset);
}

void TSondrel3D::SetupSelectionMatrices(std::int32_t index, std::int32_t graphIndex)
{
    TSondrelItem* item = FItems->Items(index);
    const TSondrelGraphItem* graphItem = item->GraphItems->Items(graphIndex);
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    item->WorldMatrix = BandWorldMatrix(BandTransformTerms(BandInput(*item, *graphItem, ViewWidth(renderer)),
                                                           TBandTransformKind::Selection));
    LoadMatrices(renderer, item->WorldMatrix, CameraDistanceOffset);
}

void TSondrel3D::SetupOverlayMatrices(std::int32_t index, TSondrelGraphItemStereoID stereoID, std::int32_t row)
{
    TSondrelItem* item = FItems->Items(index);
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    item->WorldMatrix = OverlayWorldMatrix(ViewWidth(renderer), item->DisplayType, stereoID, row, item->MultiCount);
    LoadMatrices(renderer, item->WorldMatrix, CameraDistanceOffset);
}

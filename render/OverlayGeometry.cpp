// The overlay geometry of TSondrel3D: the coordinate frame, the vertical grid,
// the selections, the markers and the cursor. Vertices come from
// OverlayVertices; here they are uploaded under the lock the frame holds while
// it draws them. Failures are reported after the lock is released, so that a
// report never holds up the other thread.
#include <QMetaObject>
#include <QThread>

#include <QLabel>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "render/FrameBands.h"
#include "render/OverlayVertices.h"
#include "render/SD3DRenderer.h"

namespace {

// Only the mono sonogram type counts as a sonogram for the x mappings here.
bool IsSonogramItem(const TSondrelItem& item)
{
    return item.DisplayType == TSondrelType::sdtSonogramMono;
}

// Rows of graph item 0, which the sonogram mappings use (0 without graph items).
std::uint32_t FirstGraphRowCount(const TSondrelItem& item)
{
    return item.GraphItems->Count() > 0 ? item.GraphItems->Items(0)->SonogramRowCount.Load() : 0u;
}

// Replaces Slot by a buffer of Vertices; the caller holds the guarding lock.
HRESULT ReplaceBuffer(TDXRenderer& renderer, TVertexBufferRef& slot, const std::vector<TDXVertex>& vertices)
{
    // The old buffer is released before the new one is made, so a failed creation leaves Slot with
    // whatever Buffer holds then, not the old geometry.
    slot.reset();
    TVertexBufferRef buffer;
    const HRESULT created = renderer.Device()->CreateVertexBuffer(vertices.data(), vertices.size(), buffer);
    slot = std::move(buffer);
    return created;
}

QString CreateBufferMessage(const char* builder)
{
    // E.g. builder "InitCursorGeometry" gives "Error: CreateBuffer() InitCursorGeometry.".
    return QStringLiteral("Error: CreateBuffer() ") + QLatin1String(builder) + QStringLiteral(".");
}

} // namespace

std::int32_t TSondrel3D::InitCoordGeometry(std::int32_t index)
{
    // The local copy keeps the renderer alive for the whole call even if Renderer is replaced
    // meanwhile.
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    // Without a renderer or device nothing is built and 0 vertices are reported.
    if (!renderer || !renderer->Device())
        return 0;
    TSondrelItem* item = FItems->Items(index);
    const TSondrelItemAxis& axis = *item->Axis;
    // Built before the lock, so only the upload and the count change hold up the frame.
    const auto vertices = CoordinateFrameVertices(axis.AxisY.GridCount, axis.AxisY.GridColor, axis.CenterLinePosition);
    const auto count = static_cast<std::int32_t>(vertices.size());
    HRESULT created;
    {
        // The buffer and VertexCountCoords change together under this lock, so the frame never
        // draws one with the other's old value.
        std::lock_guard lock(item->RenderCriticalSection);
        created = ReplaceBuffer(*renderer, item->VertexBufferGridHorizontal, vertices);
        item->VertexCountCoords = static_cast<std::uint32_t>(count);
    }
    // The count is returned even when creation failed.
    if (Failed(created))
        ReportError(CreateBufferMessage("InitCoordGeometry"));
    return count;
}

std::int32_t TSondrel3D::InitGridVertical(std::int32_t index)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Device())
        return 0;
    TSondrelItem* item = FItems->Items(index);
    // Same pattern as the coordinate frame, for the x-axis grid.
    const auto vertices = GridVerticalVertices(item->Axis->AxisX.GridCount, item->Axis->AxisX.GridColor);
    const auto count = static_cast<std::int32_t>(vertices.size());
    HRESULT created;
    {
        std::lock_guard lock(item->RenderCriticalSection);
        created = ReplaceBuffer(*renderer, item->VertexBufferGridVertical, vertices);
        item->VertexCountGridVertical = count;
    }
    if (Failed(created))
        ReportError(CreateBufferMessage("InitGridVertical"));
    return count;
}

bool TSondrel3D::InitSelectionGeometry(std::int32_t index, float xStart, float xEnd)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    // A negative index builds nothing and answers false; a failed creation still answers true.
    if (index < 0 || !renderer || !renderer->Device())
        return false;
    TSondrelItem* item = FItems->Items(index);
    // The half-height comes from the item's maximum amplitude, capped by CoveringHalfHeight
    // against the first graph's y scale.
    const float halfHeight = CoveringHalfHeight(ItemSelectionHalfHeight(item->MaximumAmplitude()),
                                                FirstGraphScaleY(*item, RendererViewWidth(renderer.get())));
    const auto vertices = SelectionVertices(xStart, xEnd, halfHeight, item->SelectionColor, item->SelectionLineColor);
    HRESULT created;
    {
        // Selection buffers have their own lock, apart from RenderCriticalSection.
        std::lock_guard lock(item->SelectionCriticalSection);
        created = ReplaceBuffer(*renderer, item->VertexBufferSelection, vertices);
    }
    if (Failed(created))
        ReportError(CreateBufferMessage("InitSelectionGeometry"));
    return true;
}

bool TSondrel3D::InitSelectionGeometryForItem(std::int32_t index, TSondrelGraphItem* graphItem, float xStart, float xEnd)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (index < 0 || !graphItem || !renderer || !renderer->Device())
        return false;
    TSondrelItem* item = FItems->Items(index);
    HRESULT created;
    {
        // Render lock first, then selection lock; other code taking both must keep this order, or
        // the two could deadlock.
        std::lock_guard renderLock(item->RenderCriticalSection);
        std::lock_guard selectionLock(item->SelectionCriticalSection);
        // The selection transform supplies the height: the rectangle spans y = -1 to 1.
        const auto vertices = SelectionVertices(xStart, xEnd, 1.0f, item->SelectionColor, item->SelectionLineColor);
        // The buffer belongs to the graph item, not to the item.
        created = ReplaceBuffer(*renderer, graphItem->VertexBufferSelection, vertices);
    }
    if (Failed(created))
        ReportError(CreateBufferMessage("InitSelectionGeometryForItem"));
    return true;
}

std::uint32_t TSondrel3D::InitMarkersGeometry(std::int32_t index, std::int32_t activeMarker)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Device())
        return 0;
    TSondrelItem* item = FItems->Items(index);
    HRESULT created;
    std::uint32_t count;
    {
        // The markers list changes under this lock too.
        std::lock_guard lock(item->RenderCriticalSection);
        // An empty list returns 0 early and keeps the previous marker buffer.
        const std::int32_t markerCount = item->Markers->Count();
        if (markerCount == 0)
            return 0;
        std::vector<TMarkerPlacement> markers;
        markers.reserve(static_cast<std::size_t>(markerCount));
        // Copies positions and colours into plain placements for MarkerVertices.
        for (std::int32_t i = 0; i < markerCount; ++i) {
            const TSondrelMarker* marker = item->Markers->Items(i);
            markers.push_back({ marker->Position, marker->Color });
        }
        // The factor scales a position fraction to x; e.g. 1200 vertices and no sonogram give 600,
        // so a marker at half the length sits at x = 300.
        const std::int64_t factor = MarkerFactor(item->MaximumVertexCount(), IsSonogramItem(*item), FirstGraphRowCount(*item));
        const float halfHeight = CoveringHalfHeight(kOverlayHalfHeight, FirstGraphScaleY(*item, RendererViewWidth(renderer.get())));
        // The active index is passed so that marker is drawn at full lightness.
        const auto vertices = MarkerVertices(markers, factor, item->FLength, activeMarker, halfHeight);
        count = static_cast<std::uint32_t>(vertices.size());
        created = ReplaceBuffer(*renderer, item->VertexBufferMarkers, vertices);
    }
    if (Failed(created))
        ReportError(CreateBufferMessage("InitMarkersGeometry"));
    return count;
}

std::int32_t TSondrel3D::InitCursorGeometry(std::int32_t index, float x)
{
    const std::shared_ptr<TDXRenderer> renderer = Renderer;
    if (!renderer || !renderer->Device())
        return 0;
    TSondrelItem* item = FItems->Items(index);
    HRESULT created;
    // Declared outside the lock so its size can be returned after it.
    std::vector<TDXVertex> vertices;
    {
        std::lock_guard lock(item->RenderCriticalSection);
        const float halfHeight = CoveringHalfHeight(kOverlayHalfHeight, FirstGraphScaleY(*item, RendererViewWidth(renderer.get())));
        // SolidCursor chooses a two-vertex line in CursorColor or a six-vertex shaded band.
        vertices = CursorVertices(SolidCursor, x, CursorColor, halfHeight);
        created = ReplaceBuffer(*renderer, item->VertexBufferCursor, vertices);
    }
    if (Failed(created))
        ReportError(CreateBufferMessage("InitCursorGeometry"));
    return static_cast<std::int32_t>(vertices.size());
}

// Answers true only on the object's own thread and only while a render thread exists; on the
// render thread itself, or without one, callers build the selection directly.
bool TSondrel3D::RenderThreadRebuildsSelections() const
{
    // Every frame of the render thread rebuilds the selections from their
    // numbers before drawing them; on the main thread building one as well
    // would wait for a frame that is presenting (it holds the device).
    return QThread::currentThread() == thread() && RenderThread != nullptr;
}

void TSondrel3D::UpdateSelectionGeometry(bool notify)
{
    // Requests a frame first: when the render thread rebuilds the selection, that frame is what
    // shows the change.
    RequestFrame();
    UpdateSelectionGeometryOf(FActiveIndex, notify);
}

void TSondrel3D::UpdateSelectionGeometryOf(std::int32_t active, bool notify)
{
    try {
        // An index past the last item does nothing and sends no notification.
        if (active > FItems->Count() - 1)
            return;
        TSondrelItem* item = FItems->Items(active);
        const double length = item->FLength;
        const std::uint32_t vertexCount = item->MaximumVertexCount();
        const bool sonogram = IsSonogramItem(*item);
        const std::uint32_t rows = sonogram ? FirstGraphRowCount(*item) : 0u;
        // Selection bounds map to x like the cursor does; sonograms divide by the first graph's
        // row count.
        const auto xStart = static_cast<float>(PositionToSampleX(item->SelectionStart, length, vertexCount, sonogram, rows));
        const auto xEnd = static_cast<float>(PositionToSampleX(item->SelectionEnd, length, vertexCount, sonogram, rows));
        if (!RenderThreadRebuildsSelections())
            InitSelectionGeometry(active, xStart, xEnd);
        // Notification happens whether the geometry was built here or left to the render thread.
        if (notify && OnSelection)
            OnSelection(this, item, nullptr);
        // Label texts are only produced while the panel controls are shown.
        if (ShowControls) {
            QString start, end, selectionLength;
            if (OnSelectionTextNeeded)
                OnSelectionTextNeeded(this, item, nullptr, start, end, selectionLength);
            // The labels belong to the main thread: from the render thread the
            // texts are handed over and set there.
            auto setLabels = [this, start, end, selectionLength] {
                RunSilently([&] {
                    if (PanelControls)
                        PanelControls->SetSelectionTexts(start, end, selectionLength);
                });
            };
            if (QThread::currentThread() == thread())
                setLabels();
            else
                QMetaObject::invokeMethod(this, setLabels, Qt::QueuedConnection);
        }
    } catch (...) {
        // A failed selection update leaves the previous selection on screen.
    }
}

void TSondrel3D::UpdateGraphItemSelectionGeometry(bool notify, TSondrelGraphItem* graphItem)
{
    RequestFrame();
    // Like the item version: request a frame, then rebuild for the active item.
    UpdateGraphItemSelectionGeometryOf(FActiveIndex, notify, graphItem);
}

void TSondrel3D::UpdateGraphItemSelectionGeometryOf(std::int32_t active, bool notify, TSondrelGraphItem* graphItem)
{
    try {
        // A graph item that disallows selection is left untouched and gets no notification.
        if (!graphItem || !graphItem->AllowSelection)
            return;
        TSondrelItem* item = FItems->Items(active);
        const double length = item->FLength;
        const std::uint32_t vertexCount = item->MaximumVertexCount();
        // Graph item selections always use the plain mapping, never the sonogram row division.
        const auto xStart = static_cast<float>(PositionToSampleX(graphItem->SelectionStart, length, vertexCount, false, 0));
        const auto xEnd = static_cast<float>(PositionToSampleX(graphItem->SelectionEnd, length, vertexCount, false, 0));
        if (!RenderThreadRebuildsSelections())
            InitSelectionGeometryForItem(active, graphItem, xStart, xEnd);
        if (notify && OnSelection)
            OnSelection(this, item, graphItem);
    } catch (...) {
        // As for the item's selection.
    }
}

void TSondrel3D::UpdateCursorGeometry(std::int32_t index)
{
    // Nothing is built while the frame is hidden or no handler supplies the playback position.
    if (!FFrameVisible || !OnNeedPlaybackPosition)
        return;
    UpdateCursorGeometryAt(index, OnNeedPlaybackPosition(this, FItems->Items(index)));
}

void TSondrel3D::UpdateCursorGeometryAt(std::int32_t index, double position)
{
    TSondrelItem* item = FItems->Items(index);
    // Records the position the cursor is built for before building it.
    FDrawnPlaybackPosition = position;
    const bool sonogram = IsSonogramItem(*item);
    // A zero Length maps to x = 0 rather than stopping the frames.
    const double x = PositionToSampleX(position, item->FLength, item->MaximumVertexCount(), sonogram,
                                       sonogram ? FirstGraphRowCount(*item) : 0u);
    // E.g. position 5 of length 10 with 1200 vertices, not a sonogram, gives x = 300.
    InitCursorGeometry(index, static_cast<float>(x));
}

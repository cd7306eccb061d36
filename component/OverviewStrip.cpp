/*
 * Draws the overview strip for the active item and lets the left button move the component's
 * visible window. Picture caches the reduced image under a key of everything it depends on and
 * rebuilds it through BuildPicture only when that key changes. paintEvent then lays the window's
 * box and the cursor line over it and stores the box edges. The press, move and release handlers
 * use those edges together with FPressed, FDragged and FStartAtPress to tell a jump, a drag and a
 * click apart.
 */
#include "component/OverviewStrip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/OverviewPicture.h"
#include "component/Sondrel3D.h"
#include "component/SondrelGraphItems.h"
#include "component/SondrelPanel.h"
#include "render/PeakGeometry.h"
#include "analysis/PeakSource.h"

namespace {

bool IsSonogram(const TSondrelGraphItem& graph)
{
    return graph.GraphDataType == TGraphDataType::sdgdtSampleSonogram;
}

//! The highlighted box: a light veil over the window with a brighter outline.
constexpr QRgb kBoxFill = 0x40FFFFFF;
constexpr QRgb kBoxEdge = 0xD0FFFFFF;

} // namespace

TOverviewStrip::TOverviewStrip(TSondrel3D* component)
    : QWidget(component)
    , FComponent(component)
{
    // The cached picture covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, which is all the drag
    // needs.
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
}

// Any change in the item, the strip size, the background, or a visible graph's identity,
// generation, count, summaries, colour, visibility, type or amplitude gives a different key and
// forces a rebuild.
std::vector<std::uint64_t> TOverviewStrip::SourceKey(const TSondrelItem& item) const
{
    std::vector<std::uint64_t> key { reinterpret_cast<std::uintptr_t>(&item), std::uint64_t(width()),
                                     std::uint64_t(height()), item.BackColor.Load() };
    for (std::int32_t g = 0; g < item.GraphItems->Count(); ++g) {
        const TSondrelGraphItem* graph = item.GraphItems->Items(g);
        key.insert(key.end(), { reinterpret_cast<std::uintptr_t>(graph), graph->SamplesGeneration.Load(),
                                graph->SampleCount.Load(), reinterpret_cast<std::uintptr_t>(graph->PeakState.get()),
                                reinterpret_cast<std::uintptr_t>(graph->PeakSource.get()), graph->Color.Load(),
                                std::uint64_t(graph->Visible.Load()), std::uint64_t(graph->GraphDataType.Load()),
                                std::bit_cast<std::uint32_t>(graph->SampleAmplitude.Load()) });
    }
    return key;
}

void TOverviewStrip::BuildPicture(TSondrelItem& item)
{
    // At least one pixel each way, so the picture is never null while an item exists.
    FPicture = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    FPicture.fill(ToQColor(item.BackColor));
    ++FPicturesBuilt;
    // The summaries and samples are swapped under these locks; the frame reads them the same way.
    std::lock_guard renderLock(item.RenderCriticalSection);
    for (std::int32_t g = 0; g < item.GraphItems->Count(); ++g) {
        TSondrelGraphItem& graph = *item.GraphItems->Items(g);
        if (!graph.Visible)
            continue;
        std::lock_guard samplesLock(graph.SamplesLock);
        const std::shared_ptr<TPeakState> state = graph.PeakState;
        // Without a sample buffer the graph counts as holding no elements.
        const std::uint64_t elements = graph.Samples ? graph.SampleCount.Load() : 0;
        if (IsSonogram(graph)) {
            const std::uint32_t rows = graph.SonogramRowCount;
            if (rows == 0)
                continue;
            // A sonogram's elements are its cells, Rows a column.
            const std::uint64_t columns = elements / rows;
            const TSonogramSummary* summary = state ? &state->Sonogram : nullptr;
            // When no cells are held, the summary's own column count is used, so the summary alone
            // fills the picture.
            const std::uint64_t held = columns > 0 ? columns : (summary ? summary->ColumnCount() : 0);
            const std::vector<std::uint32_t> reduced = OverviewSonogramColumns(
                summary, columns > 0 ? static_cast<const std::uint32_t*>(graph.Samples) : nullptr, held, rows,
                FPicture.width());
            PaintOverviewSonogram(FPicture, reduced, rows);
            // One sonogram fills the strip: the mix or the first channel.
            break;
        }
        const QRgb colour = ToQColor(graph.Color).rgb();
        const float amplitude = graph.SampleAmplitude > 0 ? graph.SampleAmplitude.Load() : 1.0f;
        const TSampleValues samples { graph.Samples, SampleElementSize(graph.GraphDataType), elements, 0 };
        // A peak source's summary is drawn alone, without samples, over the count it holds.
        if (const std::shared_ptr<TPeakSource> source = graph.PeakSource) {
            const TPeakSummary& summary = source->Summary();
            const TSampleValues none {};
            PaintOverviewPeaks(FPicture, OverviewPeaks(&summary, none, summary.SampleCount(), FPicture.width()),
                               amplitude, colour);
        } else if (state && state->Summary.SampleCount() == elements && elements > 0) {
            PaintOverviewPeaks(FPicture, OverviewPeaks(&state->Summary, samples, elements, FPicture.width()), amplitude,
                               colour);
        } else {
            PaintOverviewPeaks(FPicture, OverviewPeaks(nullptr, samples, elements, FPicture.width()), amplitude, colour);
        }
    }
}

const QImage& TOverviewStrip::Picture()
{
    TSondrelItem* item = FComponent->Items()->Find(FComponent->ActiveIndex());
    if (!item) {
        FKey.clear();
        FPicture = QImage();
        return FPicture;
    }
    std::vector<std::uint64_t> key = SourceKey(*item);
    // A null picture is rebuilt even with an unchanged key.
    if (key != FKey || FPicture.isNull()) {
        BuildPicture(*item);
        FKey = std::move(key);
    }
    return FPicture;
}

void TOverviewStrip::paintEvent(QPaintEvent*)
{
    ++FPaints;
    RunSilently([&] {
        QPainter painter(this);
        TSondrelItem* item = FComponent->Items()->Find(FComponent->ActiveIndex());
        if (!item) {
            painter.fillRect(rect(), ToQColor(FComponent->BackgroundColor()));
            return;
        }
        painter.drawImage(0, 0, Picture());
        const double length = item->Length();
        const TOverviewSpan box = OverviewBox(item->FPosition, FComponent->VisibleLength(), length, width());
        // The box edges are kept for the next press to test against.
        FBoxLeft = box.Left;
        FBoxRight = box.Right;
        // At least one pixel wide, so a very short window still shows.
        const QRectF area(box.Left, 0, std::max(1.0, box.Right - box.Left), height());
        painter.fillRect(area, QColor::fromRgba(kBoxFill));
        painter.setPen(QColor::fromRgba(kBoxEdge));
        // Shrunk by one pixel so the right and bottom outline stays inside the strip.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        if (const std::optional<double> cursor = FComponent->OverviewCursor(); cursor && length > 0) {
            const double x = std::clamp(*cursor / length, 0.0, 1.0) * width();
            // Alpha is forced to full on the cursor colour.
            painter.setPen(QColor::fromRgb(FComponent->CursorColor.Load() | 0xFF000000u)); // 0xAARRGGBB
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
    });
}

double TOverviewStrip::FractionAt(double x) const
{
    return width() > 0 ? std::clamp(x / width(), 0.0, 1.0) : 0.0;
}

void TOverviewStrip::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    RunSilently([&] {
        TSondrelItem* item = FComponent->Items()->Find(FComponent->ActiveIndex());
        if (!item)
            return;
        FPressed = true;
        FDragged = false;
        FPressX = e->position().x();
        // A press outside the box brings the window there at once; inside it, the
        // window stays until the pointer moves or is released.
        if (FPressX < FBoxLeft || FPressX > FBoxRight)
            FComponent->MoveVisibleWindowStart(
                OverviewCentredStart(FractionAt(FPressX), FComponent->VisibleLength(), item->Length()));
        // Taken after any jump, so a drag continues from where the window now is.
        FStartAtPress = item->FPosition;
    });
}

void TOverviewStrip::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!FPressed || !(e->buttons() & Qt::LeftButton))
        return;
    RunSilently([&] {
        TSondrelItem* item = FComponent->Items()->Find(FComponent->ActiveIndex());
        if (!item || width() <= 0)
            return;
        // A fraction of the whole length: on a 200-pixel strip, 50 pixels of movement shift the
        // window by a quarter of the item.
        const double delta = (e->position().x() - FPressX) / width();
        // Any nonzero movement marks a drag, which stops the release from re-centring.
        if (delta != 0)
            FDragged = true;
        FComponent->MoveVisibleWindowStart(
            OverviewDraggedStart(FStartAtPress, delta, FComponent->VisibleLength(), item->Length()));
    });
}

void TOverviewStrip::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton || !FPressed)
        return;
    // Cleared before the item is looked up, so the press ends even when no item exists.
    FPressed = false;
    RunSilently([&] {
        TSondrelItem* item = FComponent->Items()->Find(FComponent->ActiveIndex());
        // A click without a drag centres the view there, inside the box too.
        if (item && !FDragged)
            FComponent->MoveVisibleWindowStart(
                OverviewCentredStart(FractionAt(e->position().x()), FComponent->VisibleLength(), item->Length()));
    });
}

void TOverviewStrip::wheelEvent(QWheelEvent* e)
{
    // The strip handles the wheel itself: it does not travel on to the component.
    e->accept();
    // A horizontal-only turn gives no delta and is ignored.
    if (const std::optional<std::int16_t> delta = VerticalWheelDelta(e))
        RunSilently([&] { FComponent->OverviewWheelZoom(*delta); });
}

// The readout under the pointer: what the view shows at the pointer (time and
// value on a waveform; time, frequency, note and level on a sonogram), drawn in a
// label next to the pointer and kept inside the view, and told to the host.
#include "component/Sondrel3D.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QLabel>
#include <QLocale>

#include "component/CaptionNumberText.h"
#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/PanelSample.h"
#include "component/PointerReadout.h"
#include "component/SondrelGraphItems.h"
#include "analysis/PeakSource.h"

namespace {

//! Pixels between the pointer and the label's nearest corner: the pointer never covers it.
constexpr int kReadoutGap = 14;

bool IsSonogramGraph(const TSondrelGraphItem& graph)
{
    return graph.GraphDataType == TGraphDataType::sdgdtSampleSonogram;
}

//! The waveform graph item the pointer's lane shows (stereo: left above, right below; multi: by group).
TSondrelGraphItem* GraphUnderPointer(TSondrelItem& item, std::int32_t lane, std::int32_t& graphIndex)
{
    TSondrelGraphItem* first = nullptr;
    for (std::int32_t g = 0; g < item.GraphItems->Count(); ++g) {
        TSondrelGraphItem* graph = item.GraphItems->Items(g);
        if (!graph->Visible || IsSonogramGraph(*graph))
            continue;
        bool inLane = false;
        switch (item.DisplayType.Load()) {
        case TSondrelType::sdtStereo:
            inLane = static_cast<std::int32_t>(graph->StereoID.Load()) == std::clamp(lane, 0, 1);
            break;
        case TSondrelType::sdtMulti: inLane = graph->Group == lane; break;
        default: inLane = true; break;
        }
        if (inLane) {
            graphIndex = g;
            return graph;
        }
        if (!first) {
            first = graph;
            graphIndex = g;
        }
    }
    return first;
}

//! The value of Graph at Fraction of the item's length: its exact frames where held, else its samples.
std::optional<float> ValueAt(TSondrelGraphItem& graph, double fraction)
{
    if (const std::shared_ptr<TPeakSource> source = graph.PeakSource) {
        const std::uint64_t frames = source->Summary().SampleCount();
        if (frames > 0) {
            const auto frame = std::min<std::uint64_t>(frames - 1, static_cast<std::uint64_t>(fraction * frames));
            if (const std::shared_ptr<const TPeakWindow> window = source->Window();
                window && frame >= window->First && frame - window->First < window->Values.size())
                return window->Values[frame - window->First];
        }
    }
    std::lock_guard samplesLock(graph.SamplesLock);
    const std::uint64_t count = graph.SampleCount;
    if (!graph.Samples || count == 0)
        return std::nullopt;
    const auto index = std::min<std::uint64_t>(count - 1, static_cast<std::uint64_t>(fraction * count));
    const TSampleValues samples { graph.Samples, SampleElementSize(graph.GraphDataType), count, 0 };
    return samples.At(index);
}

} // namespace

void TSondrel3D::SetShowReadout(bool value)
{
    FReadoutShown = value;
    if (!value)
        HidePointerReadout();
}

TPointerReadout TSondrel3D::ReadoutAt(std::int32_t x, std::int32_t y)
{
    TPointerReadout readout;
    TSondrelItem* item = FItems->Find(FActiveIndex);
    const int height = PanelSample ? PanelSample->height() : 0;
    if (!item || !(item->Length() > 0) || height <= 0 || x < 0 || y < 0 || y >= height || x >= PanelSample->width())
        return readout;
    const QLocale locale;
    const TSondrelItemAxis& axis = *item->Axis;
    // The time at column X as the horizontal captions place their values: a label's text and the
    // readout at its column agree (the mouse's own mapping spreads the window over W - 2 columns).
    const double length = item->Length();
    const double max = LogicalScrollMax();
    const double start = max > 0 ? LogicalScrollPosition() / max * length : 0;
    const double visible = max > 0 ? length / (max / 10000) : length;
    readout.Time = start + visible * x / PanelSample->width();
    // The time as the horizontal captions write it.
    const QString timeText = OnNeedAxisXText ? OnNeedAxisXText(this, item, readout.Time)
                                             : CaptionNumberText(readout.Time, axis.AxisX.FloatFormat,
                                                                 axis.AxisX.Precision, axis.AxisX.Digits, locale);
    const double fraction = std::clamp(readout.Time / item->Length(), 0.0, 1.0);
    TSondrelGraphItem* sonogram = nullptr;
    for (std::int32_t g = 0; g < item->GraphItems->Count() && !sonogram; ++g)
        if (TSondrelGraphItem* graph = item->GraphItems->Items(g); graph->Visible && IsSonogramGraph(*graph)) {
            sonogram = graph;
            readout.GraphIndex = g;
        }
    if (sonogram) {
        readout.Valid = true;
        readout.Sonogram = true;
        // Row values run from 0 at the view's bottom edge to 256 at its top.
        const double rowValue = (height - y - 0.5) / height * 256.0;
        double hertz = 0, decibels = 0;
        readout.HasLevel = SonogramReadoutReader && SonogramReadoutReader(*sonogram, fraction, rowValue, hertz, decibels);
        QStringList lines { timeText };
        if (readout.HasLevel) {
            readout.Frequency = hertz;
            readout.Level = decibels;
            lines << FrequencyReadoutText(hertz) << LevelReadoutText(decibels);
        }
        readout.Text = lines.join(QLatin1Char('\n'));
        return readout;
    }
    std::int32_t graphIndex = -1;
    TSondrelGraphItem* graph = GraphUnderPointer(*item, MousePosition2Index(static_cast<std::uint32_t>(y)), graphIndex);
    if (!graph)
        return readout;
    const std::optional<float> value = ValueAt(*graph, fraction);
    if (!value)
        return readout;
    readout.Valid = true;
    readout.GraphIndex = graphIndex;
    readout.Value = *value;
    const QString valueText = OnNeedAxisYText ? OnNeedAxisYText(this, item, readout.Value)
                                              : CaptionNumberText(readout.Value, axis.AxisY.FloatFormat,
                                                                  axis.AxisY.Precision, axis.AxisY.Digits, locale);
    readout.Text = timeText + QLatin1Char('\n') + valueText;
    return readout;
}

void TSondrel3D::UpdatePointerReadout(std::int32_t x, std::int32_t y)
{
    if (!FReadoutShown || !PanelSample)
        return;
    TPointerReadout readout = ReadoutAt(x, y);
    if (!readout.Valid) {
        HidePointerReadout();
        return;
    }
    if (!FReadoutLabel) {
        FReadoutLabel = new QLabel(this);
        FReadoutLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Over a view drawn into its own native window, the label needs one of its own to be seen.
        if (PanelSample->internalWinId() != 0)
            FReadoutLabel->setAttribute(Qt::WA_NativeWindow);
        FReadoutLabel->setAutoFillBackground(true);
        FReadoutLabel->setStyleSheet(
            QStringLiteral("QLabel { background: #E0202020; color: #FFFFFF; border: 1px solid #808080; padding: 2px; }"));
    }
    const bool changed = readout.Text != FReadout.Text || !FReadout.Valid;
    FReadout = std::move(readout);
    if (changed) {
        FReadoutLabel->setText(FReadout.Text);
        FReadoutLabel->adjustSize();
    }
    // Right of and below the pointer, or on the other side where the view ends; never outside it.
    const QRect view(PanelSample->mapTo(this, QPoint(0, 0)), PanelSample->size());
    const QSize size = FReadoutLabel->size();
    const QPoint pointer = view.topLeft() + QPoint(x, y);
    int left = pointer.x() + kReadoutGap;
    if (left + size.width() > view.right() + 1)
        left = pointer.x() - kReadoutGap - size.width();
    int top = pointer.y() + kReadoutGap;
    if (top + size.height() > view.bottom() + 1)
        top = pointer.y() - kReadoutGap - size.height();
    left = std::clamp(left, view.left(), std::max(view.left(), view.right() + 1 - size.width()));
    top = std::clamp(top, view.top(), std::max(view.top(), view.bottom() + 1 - size.height()));
    FReadoutLabel->move(left, top);
    FReadoutLabel->show();
    FReadoutLabel->raise();
    if (changed && OnReadout)
        OnReadout(this, FReadout);
}

void TSondrel3D::HidePointerReadout()
{
    const bool wasValid = FReadout.Valid;
    FReadout = TPointerReadout {};
    if (FReadoutLabel)
        FReadoutLabel->hide();
    if (wasValid && FReadoutShown && OnReadout)
        OnReadout(this, FReadout);
}

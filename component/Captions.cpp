// The axis caption labels around the view: their values, texts and places, and
// the timer that rewrites their texts after scrolling, zooming and amplitude keys.
#include <algorithm>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainterPath>
#include <QThread>
#include <QTimer>

#include "component/CaptionNumberText.h"
#include "component/CaptionPositions.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"

namespace {

using PX = TSondrelItemAxisXPosition;
using PY = TSondrelItemAxisYPosition;

bool HasLeft(PY p) { return p == PY::sdiapyLeft || p == PY::sdiapyBoth; }
bool HasRight(PY p) { return p == PY::sdiapyRight || p == PY::sdiapyBoth; }
bool HasBottom(PX p) { return p == PX::sdiapxBottom || p == PX::sdiapxBoth; }
bool HasTop(PX p) { return p == PX::sdiapxTop || p == PX::sdiapxBoth; }

//! Axis settings used when no item is active: the defaults.
const TSondrelItemAxis& DefaultAxis()
{
    static const TSondrelItemAxis axis;
    return axis;
}

QLabel* CreateCaptionLabel(TSondrelPanel* panel, const QString& text, const QFont& font, TColor fontColor, QPoint place)
{
    auto* label = new QLabel(panel);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ToQColor(panel->Color())); // opaque on the panel's colour
    palette.setColor(QPalette::WindowText, ToQColor(fontColor));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setText(text);
    label->move(place);
    label->adjustSize();
    label->show();
    return label;
}

//! Rewrites the label at Index (if it exists) and advances Index.
void RewriteCaption(const QList<QLabel*>& labels, std::int32_t& index, const QString& text)
{
    if (index >= 0 && index < labels.size()) {
        QLabel* label = labels[index];
        label->setText(text);
        label->adjustSize(); // auto-sized: grows to the right of its fixed left edge
    }
    ++index;
}

//! The outline of Text as drawn from a baseline at 0 (the rasterised glyph boxes
//! are rounded outwards and would make neighbours that only touch meet).
QRectF TextOutline(const QFont& font, const QString& text)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path.boundingRect();
}

//! Rows a vertical label with its top at Top (view pixels) draws its text on.
TCaptionExtent VerticalTextExtent(const QFont& font, const QString& text, int top)
{
    if (text.isEmpty())
        return { double(top), double(top) };
    const QRectF ink = TextOutline(font, text);
    const double baseline = top + QFontMetricsF(font).ascent();
    return { baseline + ink.top(), baseline + ink.bottom() };
}

//! Columns a horizontal label with its left at Left draws its text on.
TCaptionExtent HorizontalTextExtent(const QFont& font, const QString& text, int left)
{
    if (text.isEmpty())
        return { double(left), double(left) };
    const QRectF ink = TextOutline(font, text);
    return { left + ink.left(), left + ink.right() };
}

} // namespace

void TSondrel3D::UpdateCaptions()
{
    if (TSondrelItem* item = FItems->Find(FActiveIndex))
        UpdateCaptions(item, true, true, true);
}

void TSondrel3D::UpdateCaptions(TSondrelItem* item, bool reCreate, bool x, bool y)
{
    FCaptionsXNeedUpdating = false;
    FCaptionsYNeedUpdating = false;
    if (!item)
        return;
    const TSondrelItemAxis& axis = *item->Axis;
    if (!axis.AxisX.Visible && !axis.AxisY.Visible)
        return;
    FReCreatingCaptions = reCreate;
    FCaptionIndexX = 0;
    FCaptionIndexY = 0;
    if (reCreate) {
        if (x)
            DeleteAllCaptionLabelsX();
        if (y)
            DeleteAllCaptionLabelsY();
    }
    TSondrelItem* active = FItems->Find(FActiveIndex);
    const TSondrelItemAxis& activeAxis = active ? *active->Axis : DefaultAxis();
    const QLocale locale;

    FCaptionFont = ToQFont(activeAxis.AxisY.Font, font());
    if (y && axis.AxisY.Visible) {
        const TSondrelItemAxisY& axisY = axis.AxisY;
        TVerticalCaptionInput in;
        in.DisplayType = item->DisplayType;
        in.ViewHeight = PanelSample->height();
        in.GridCount = axisY.GridCount;
        in.FontSize = axisY.Font.Size;
        in.Range = VerticalCaptionRange(axisY.RangeType, item->MaximumAmplitude(), item->MinimumAmplitude(),
                                        axisY.CustomRangeMaximum, axisY.CustomRangeMinimum, item->SampleAmplitude);
        in.Base = VerticalCaptionBase(axisY.RangeType, item->MinimumAmplitudeValue(), axisY.CustomRangeMinimum);
        in.MultiCount = item->MultiCount;
        const PY position = axisY.Position;
        const std::vector<TVerticalCaption> labels = VerticalCaptions(in);
        QStringList texts;
        for (const TVerticalCaption& label : labels)
            texts.append(OnNeedAxisYText
                    ? OnNeedAxisYText(this, item, label.Value)
                    : QString(label.Upward ? QLatin1Char('+') : QLatin1Char('-'))
                        + CaptionNumberText(label.Magnitude, axisY.FloatFormat, axisY.Precision, axisY.Digits, locale));
        // In a small view the texts would run into each other: some steps are left out.
        std::vector<TCaptionExtent> extents;
        for (qsizetype i = 0; i < texts.size(); ++i)
            extents.push_back(VerticalTextExtent(FCaptionFont, texts[i], labels[i].Top));
        // Neighbours may share one row of their glyphs' soft edges, as the steps of
        // a stereo view of ordinary size do.
        const std::vector<bool> shown = ShownCaptions(extents, std::max<std::int32_t>(1, axisY.GridCount), -1);
        const bool reCreating = FReCreatingCaptions;
        if (!reCreating && shown != FCaptionShownY) {
            DeleteAllCaptionLabelsY(); // other labels are shown now: they are made anew
            FReCreatingCaptions = true;
        }
        FCaptionShownY = shown;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (!shown[i])
                continue;
            if (HasLeft(position))
                DrawCaptionYLeft(texts[i], QRect(3, labels[i].Top, 0, 0), axisY.Font.Color);
            if (HasRight(position))
                DrawCaptionYRight(texts[i], QRect(0, labels[i].Top, 0, 0), axisY.Font.Color);
        }
        FReCreatingCaptions = reCreating;
    }

    if (y && axis.AxisY.Visible && WidenCaptionMarginForLabelsY() && axis.AxisX.Visible) {
        // The view got narrower: the horizontal labels are placed anew for its width.
        if (!(reCreate && x))
            DeleteAllCaptionLabelsX();
        FReCreatingCaptions = true;
        FCaptionIndexX = 0;
        x = true;
    }

    FCaptionFont = ToQFont(activeAxis.AxisX.Font, font());
    if (x && axis.AxisX.Visible) {
        const TSondrelItemAxisX& axisX = axis.AxisX;
        THorizontalCaptionInput in;
        in.ScrollBarPosition = LogicalScrollPosition();
        in.ScrollBarMax = LogicalScrollMax();
        in.Length = item->Length();
        in.GridCount = axisX.GridCount;
        in.ViewWidth = PanelSample->width();
        const PX position = axisX.Position;
        const std::vector<THorizontalCaption> labels = HorizontalCaptions(in);
        QStringList texts;
        std::vector<int> lefts;
        std::vector<TCaptionExtent> extents;
        const QFontMetricsF metrics(FCaptionFont);
        for (const THorizontalCaption& label : labels) {
            texts.append(OnNeedAxisXText ? OnNeedAxisXText(this, item, label.Value)
                                         : CaptionNumberText(label.Value, axisX.FloatFormat, axisX.Precision, axisX.Digits, locale));
            QRect measured(0, 0, 0, 0);
            DrawCaptionCalcTextRect(texts.back(), measured);
            lefts.push_back(CenteredCaptionLeft(label.GridX, measured.width()));
            extents.push_back(HorizontalTextExtent(FCaptionFont, texts.back(), lefts.back()));
        }
        // Texts that would run into each other leave out steps; a space keeps the shown ones apart.
        const std::vector<bool> shown = ShownCaptions(extents, static_cast<std::int32_t>(labels.size()),
                                                      metrics.horizontalAdvance(QLatin1Char(' ')));
        if (!FReCreatingCaptions && shown != FCaptionShownX) {
            DeleteAllCaptionLabelsX();
            FReCreatingCaptions = true;
        }
        FCaptionShownX = shown;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (!shown[i])
                continue;
            if (HasBottom(position))
                DrawCaptionXBottom(texts[i], QRect(lefts[i], 0, 0, 0), axisX.Font.Color);
            if (HasTop(position))
                DrawCaptionXTop(texts[i], QRect(lefts[i], 1, 0, 0), axisX.Font.Color);
        }
    }
}

void TSondrel3D::DrawCaptionCalcTextRect(const QString& text, QRect& calcRect) const
{
    const QFontMetrics metrics(FCaptionFont);
    calcRect.setWidth(metrics.horizontalAdvance(text));
    calcRect.setHeight(metrics.height());
}

void TSondrel3D::DrawCaptionXTop(const QString& text, const QRect& drawRect, TColor /*color: the font's*/)
{
    DrawCaptionX(text, drawRect, PanelCaptionsTop, drawRect.top());
}

void TSondrel3D::DrawCaptionXBottom(const QString& text, const QRect& drawRect, TColor /*color: the font's*/)
{
    DrawCaptionX(text, drawRect, PanelCaptionsBottom, 0);
}

void TSondrel3D::DrawCaptionYLeft(const QString& text, const QRect& drawRect, TColor /*color: the font's*/)
{
    DrawCaptionY(text, drawRect, PanelCaptionsLeft, drawRect.left());
}

void TSondrel3D::DrawCaptionYRight(const QString& text, const QRect& drawRect, TColor /*color: the font's*/)
{
    DrawCaptionY(text, drawRect, PanelCaptionsRight, 2);
}

void TSondrel3D::DrawCaptionX(const QString& text, const QRect& drawRect, TSondrelPanel* panel, int top)
{
    if (text.isEmpty())
        return;
    if (!FReCreatingCaptions) {
        RewriteCaption(FCaptionLabelsX, FCaptionIndexX, text);
        return;
    }
    TSondrelItem* active = FItems->Find(FActiveIndex);
    const TSondrelItemAxis& axis = active ? *active->Axis : DefaultAxis();
    // A view-panel x becomes a caption-panel x.
    const int left = HasLeft(axis.AxisY.Position) ? drawRect.left() + (PanelCaptionsLeft->width() - 1) : drawRect.left() - 1;
    FCaptionLabelsX.append(CreateCaptionLabel(panel, text, ToQFont(axis.AxisX.Font, font()), axis.AxisX.Font.Color, QPoint(left, top)));
}

void TSondrel3D::DrawCaptionY(const QString& text, const QRect& drawRect, TSondrelPanel* panel, int left)
{
    if (text.isEmpty())
        return;
    if (!FReCreatingCaptions) {
        RewriteCaption(FCaptionLabelsY, FCaptionIndexY, text);
        return;
    }
    TSondrelItem* active = FItems->Find(FActiveIndex);
    const TSondrelItemAxis& axis = active ? *active->Axis : DefaultAxis();
    // A view-panel y becomes a caption-panel y.
    const int top = HasTop(axis.AxisX.Position) ? drawRect.top() + (PanelCaptionsTop->height() - 3) : drawRect.top() - 3;
    FCaptionLabelsY.append(CreateCaptionLabel(panel, text, ToQFont(axis.AxisY.Font, font()), axis.AxisY.Font.Color, QPoint(left, top)));
}

void TSondrel3D::CaptionTimerTick()
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item || !(FCaptionsXNeedUpdating || FCaptionsYNeedUpdating)) {
        // An idle display keeps no timer running; the next stale mark starts it again.
        FCaptionTimer->stop();
        return;
    }
    UpdateCaptions(item, false, FCaptionsXNeedUpdating, FCaptionsYNeedUpdating);
}

void TSondrel3D::MarkCaptionsStale(bool horizontal, bool vertical)
{
    FCaptionsXNeedUpdating = FCaptionsXNeedUpdating || horizontal;
    FCaptionsYNeedUpdating = FCaptionsYNeedUpdating || vertical;
    if (!FCaptionTimerEnabled)
        return;
    if (QThread::currentThread() == FCaptionTimer->thread()) {
        if (!FCaptionTimer->isActive())
            FCaptionTimer->start();
    } else {
        QMetaObject::invokeMethod(FCaptionTimer, [timer = FCaptionTimer] { if (!timer->isActive()) timer->start(); }, Qt::QueuedConnection);
    }
}

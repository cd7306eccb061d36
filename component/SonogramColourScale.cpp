/*
 * Maps levels in dB to positions on a colour bar and back under either level mode of a sonogram
 * view, and picks the bar's labels. Show keeps the view and the cell of every level code; painting
 * fills each bar row with the cell of its level, then draws a tick and text at each label.
 * BarRect, Labels, LabelRow and ColourAt give callers the same rows and colours painting uses.
 */
#include "component/SonogramColourScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetrics>
#include <QPainter>

namespace {

// Pixel sizes: the bar's width, the tick's length, and the space at the left edge, before the text
// and after it.
constexpr int barWidth = 14;
constexpr int tickLength = 4;
constexpr int gap = 3;

QColor CellColour(std::uint32_t cell)
{
    // As the sonogram geometry reads a cell: 0xAARRGGBB.
    return QColor(static_cast<int>((cell >> 16) & 0xFF), static_cast<int>((cell >> 8) & 0xFF), static_cast<int>(cell & 0xFF));
}

} // namespace

double ColourScalePosition(const TSonogramViewSettings& view, double decibels)
{
    // With floor -80 and gain 0, -40 dB lands at (-40 + 80) / 80 = 0.5.
    if (view.Level == TSonogramLevel::Decibels)
        return (decibels + view.GainDb - view.FloorDb) / -view.FloorDb;
    // t = fourth root of the magnitude 10^(dB / 20).
    return std::pow(10.0, decibels / 80.0);
}

double ColourScaleDecibels(const TSonogramViewSettings& view, double position)
{
    if (view.Level == TSonogramLevel::Decibels)
        return position * -view.FloorDb + view.FloorDb - view.GainDb;
    // The fourth root never reaches 0, so the bottom and anything below it map to minus infinity.
    if (position <= 0)
        return -std::numeric_limits<double>::infinity();
    return 80.0 * std::log10(position);
}

std::uint16_t ColourScaleCode(double decibels)
{
    const double code = std::round((decibels - TSonogramSpectra::MinimumCodeDb) * TSonogramSpectra::CodesPerDb);
    // The negated test also sends NaN and minus infinity to the silence code 0; -40 dB gives (-40
    // + 220) x 256 = 46080.
    if (!(code >= 1))
        return 0;
    return static_cast<std::uint16_t>(std::min(code, 65535.0));
}

std::vector<TColourScaleLabel> ColourScaleLabels(const TSonogramViewSettings& view, int barHeight, int textHeight)
{
    std::vector<TColourScaleLabel> labels;
    if (barHeight <= 0)
        return labels;
    // This is 0 dB in the formula mode and minus the gain in dB mode.
    const double top = ColourScaleDecibels(view, 1.0);
    // The formula's bottom is -infinity: its labels stop at -120 dB (a fortieth of the height).
    const double bottom = view.Level == TSonogramLevel::Decibels ? ColourScaleDecibels(view, 0.0) : -120.0;
    // The dB level is linear: one step for the whole bar, the smallest that keeps the labels apart.
    double step = 10;
    if (view.Level == TSonogramLevel::Decibels) {
        const double pixelsPerDb = barHeight / (top - bottom);
        // A 100-pixel bar over 80 dB with 16-pixel text: a 10 dB step takes 12.5 pixels, so the
        // step doubles to 20.
        while (step * pixelsPerDb < textHeight && step < 1000)
            step *= 2;
    }
    double previous = std::numeric_limits<double>::infinity();
    for (double db = std::floor(top / step) * step; db >= bottom - 1e-9; db -= step) {
        const double position = ColourScalePosition(view, db);
        if (position < 0 || position > 1)
            continue;
        const double y = position * barHeight;
        // y rises from the bar's bottom, so previous - y is the gap below the last kept label;
        // labels that would crowd it are dropped.
        if (previous - y < textHeight)
            continue;
        labels.push_back({ db, position });
        previous = y;
    }
    return labels;
}

TSonogramColourScale::TSonogramColourScale(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSonogramColourScale::Show(const TSonogramViewSettings& view, const TCodeCells& codeCells)
{
    // An empty cell list is fetched again on every call.
    if (FHasView && view == FView && !FCodeCells.empty())
        return;
    FView = view;
    FHasView = true;
    // Without a cell source, the bar paints only its background.
    FCodeCells = codeCells ? codeCells(view) : std::vector<std::uint32_t> {};
    update();
}

void TSonogramColourScale::SetColours(const QColor& background, const QColor& text, const QFont& font)
{
    if (background == FBackground && text == FText && font == this->font())
        return;
    FBackground = background;
    FText = text;
    setFont(font);
    update();
}

int TSonogramColourScale::NeededWidth(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The text column is sized for "-120 dB", the lowest label of the formula mode.
    return gap + barWidth + tickLength + gap + metrics.horizontalAdvance(QStringLiteral("-120 dB")) + gap;
}

QRect TSonogramColourScale::BarRect() const
{
    // The rows of the sonogram: as its captions place them, 2.75 % of the height free above and below.
    const int top = static_cast<int>(std::lround(0.0275 * height()));
    const int bottom = static_cast<int>(std::lround(0.9725 * height()));
    // A 400-row widget gives bar rows 11 to 388, 378 rows tall.
    return QRect(gap, top, barWidth, std::max(0, bottom - top));
}

std::vector<TColourScaleLabel> TSonogramColourScale::Labels() const
{
    if (!FHasView)
        return {};
    return ColourScaleLabels(FView, BarRect().height(), QFontMetrics(font()).height());
}

int TSonogramColourScale::LabelRow(const TColourScaleLabel& label) const
{
    const QRect bar = BarRect();
    // Position 1 works out to one row above the bar; the clamp pulls it back to the top row.
    const int row = bar.top() + bar.height() - 1 - static_cast<int>(std::floor(label.Position * bar.height()));
    return std::clamp(row, bar.top(), bar.top() + std::max(0, bar.height() - 1));
}

QColor TSonogramColourScale::ColourAt(double decibels) const
{
    if (FCodeCells.empty())
        return FBackground;
    return CellColour(FCodeCells[ColourScaleCode(decibels)]);
}

void TSonogramColourScale::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBackground);
    if (!FHasView || FCodeCells.empty())
        return;
    const QRect bar = BarRect();
    // Each row shows the level at its middle.
    for (int row = 0; row < bar.height(); ++row) {
        const double position = (row + 0.5) / bar.height();
        painter.fillRect(QRect(bar.left(), bar.top() + bar.height() - 1 - row, bar.width(), 1),
                         ColourAt(ColourScaleDecibels(FView, position)));
    }
    const QFontMetrics metrics(font());
    painter.setFont(font());
    for (const TColourScaleLabel& label : Labels()) {
        const int y = LabelRow(label);
        // The labelled row shows the labelled level itself.
        painter.fillRect(QRect(bar.left(), y, bar.width(), 1), ColourAt(label.Decibels));
        painter.fillRect(QRect(bar.right() + 1, y, tickLength, 1), FText);
        painter.setPen(FText);
        // Adding 0.0 turns a negative zero positive, so no label reads -0 dB.
        const QString text = QString::number(label.Decibels + 0.0, 'f', 0) + QStringLiteral(" dB");
        const int textTop = std::clamp(y - metrics.height() / 2, 0, std::max(0, height() - metrics.height()));
        painter.drawText(QRect(bar.right() + 1 + tickLength + gap, textTop, width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// A bar beside a sonogram showing what its colours mean: the colour of every level from the bottom of
// the view's range to its top, labelled in dB. It follows the view settings of the sonogram shown.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QWidget>

#include "component/SonogramViewSettings.h"

//! One label of the scale: the level in dB and where the bar shows it (0 its bottom, 1 its top).
struct TColourScaleLabel {
    double Decibels { 0 };
    double Position { 0 };
};

//! Where the bar shows the level of a magnitude of dB decibels under the view's level: the dB level's
//! (dB + gain - floor) / -floor, the formula's fourth root of the magnitude; not clamped.
double ColourScalePosition(const TSonogramViewSettings& view, double decibels);
//! The level in dB the bar shows at a position (inverse of ColourScalePosition; -infinity at the
//! formula's bottom).
double ColourScaleDecibels(const TSonogramViewSettings& view, double position);
//! The level code of TSonogramSpectra for a level in dB (0 below the codes' range).
std::uint16_t ColourScaleCode(double decibels);
//! The labels of a bar barHeight pixels high whose text is textHeight high: whole multiples of 10 dB
//! (20 or more where 10 would crowd) within the bar, none closer than textHeight to the previous one,
//! from the top down.
std::vector<TColourScaleLabel> ColourScaleLabels(const TSonogramViewSettings& view, int barHeight, int textHeight);

class TSonogramColourScale : public QWidget {
public:
    //! The cells of every level code under a view, as the sonogram's cells are made.
    using TCodeCells = std::function<std::vector<std::uint32_t>(const TSonogramViewSettings&)>;

    explicit TSonogramColourScale(QWidget* parent);

    //! Shows the view with cells from codeCells; repaints only when either changed.
    void Show(const TSonogramViewSettings& view, const TCodeCells& codeCells);
    void SetColours(const QColor& background, const QColor& text, const QFont& font);
    //! Width the bar and its labels take with a font.
    static int NeededWidth(const QFont& font);
    //! The bar's rows within the widget: top and bottom (exclusive) pixel rows, and its columns.
    QRect BarRect() const;
    //! The labels as drawn (positions within BarRect()).
    std::vector<TColourScaleLabel> Labels() const;
    //! The row of the widget a label is drawn at.
    int LabelRow(const TColourScaleLabel& label) const;
    //! The colour the sonogram shows for a level in dB under the current view.
    QColor ColourAt(double decibels) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSonogramViewSettings FView;
    bool FHasView { false };
    std::vector<std::uint32_t> FCodeCells;
    QColor FBackground { Qt::black };
    QColor FText { Qt::white };
};

// Placement of the caption panels, the view panel, the picture and the scroll
// bars around the 3D view, from the axis settings of the active item.
#include <algorithm>
#include <utility>

#include <QFontMetrics>
#include <QLayout>
#include <QLabel>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SamplePicture.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "component/SonogramColourScale.h"

namespace {
// Width is the advance of the whole string; height is the font's line height and does not depend
// on the text.
QSize MeasureText(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}
} // namespace

// Sets FMarginHorizontal (side caption panel width plus 2) and FMarginVertical (top and bottom
// caption panel height) from the active item's axis fonts, or from the widget font when there is
// no active item. PlacePanels reads both.
void TSondrel3D::CalculateCaptionMargins()
{
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (!item) {
        const QSize size = MeasureText(font(), kMeasuringText);
        FMarginHorizontal = size.width() + 4;
        FMarginVertical = size.height() + 2;
        return;
    }
    const TSondrelItemAxis& axis = *item->Axis;
    // The character count is clamped to 0..length of kMarginMeasuringText so left() never runs
    // past it; a count of 0 measures empty text, giving a margin of 4 and a side panel 2 pixels
    // wide.
    const int charsY = std::clamp<int>(axis.AxisY.MarginWidthChars, 0, kMarginMeasuringText.size());
    FMarginHorizontal = MeasureText(ToQFont(axis.AxisY.Font, font()), kMarginMeasuringText.left(charsY)).width() + 4;
    const int charsX = std::clamp<int>(axis.AxisX.MarginWidthChars, 0, kMarginMeasuringText.size());
    // Only the height of the measured text is used, so AxisX.MarginWidthChars has no effect on the
    // result; only the font does.
    FMarginVertical = MeasureText(ToQFont(axis.AxisX.Font, font()), kMarginMeasuringText.left(charsX)).height() + 2;
}

// Order matters: layout geometry first, then margins, then placement, then captions. Captions are
// rebuilt only when the active item holds data.
void TSondrel3D::AdjustPanels()
{
    // Aligned children follow at once (the controls bar may just have been shown
    // or sized), so PanelGraph has its final size before anything is placed in it.
    if (QLayout* aligned = layout())
        aligned->setGeometry(rect());
    CalculateCaptionMargins();
    PlacePanels();
    TSondrelItem* item = FItems->Find(FActiveIndex);
    if (item && item->Length() != 0)
        UpdateCaptions(item, true, true, true);
}

// Returns true only when the margin grew and the panels were placed again. needed starts at the
// current margin, so the margin never shrinks here. Example: a label at x 3, 40 wide needs 45; a
// margin of 30 becomes 45 and the side panel becomes 43 wide.
bool TSondrel3D::WidenCaptionMarginForLabelsY()
{
    if (!FItems->Find(FActiveIndex))
        return false;
    // A side panel is FMarginHorizontal - 2 wide: it grows until its widest label
    // shows its whole text. Margins that already hold every label stay as they are.
    int needed = FMarginHorizontal;
    for (const QLabel* label : std::as_const(FCaptionLabelsY))
        needed = std::max(needed, label->x() + label->width() + 2);
    if (needed == FMarginHorizontal)
        return false;
    FMarginHorizontal = needed;
    PlacePanels();
    return true;
}

// With no active item, the caption panels keep their current geometry and visibility; only the
// view, the container and the picture are updated.
void TSondrel3D::PlacePanels()
{
    const bool hasRenderer = Renderer != nullptr;
    TSondrelItem* item = FItems->Find(FActiveIndex);

    if (item) {
        const TSondrelItemAxisY& axisY = item->Axis->AxisY;
        if (!axisY.Visible) {
            PanelCaptionsLeft->hide();
            PanelCaptionsRight->hide();
            // Hidden panels are set to zero width (or zero height below) because the view
            // rectangle further down subtracts their sizes whether or not they are shown.
            PanelCaptionsLeft->resize(0, PanelCaptionsLeft->height());
            PanelCaptionsRight->resize(0, PanelCaptionsRight->height());
        } else {
            const TSondrelItemAxisYPosition position = axisY.Position;
            using P = TSondrelItemAxisYPosition;
            if (position == P::sdiapyLeft) {
                PanelCaptionsRight->hide();
                PanelCaptionsRight->resize(0, PanelCaptionsRight->height());
            } else if (position == P::sdiapyRight) {
                PanelCaptionsLeft->hide();
                PanelCaptionsLeft->resize(0, PanelCaptionsLeft->height());
            }
            if (position == P::sdiapyLeft || position == P::sdiapyBoth) {
                // Side panels span this widget's full height inside a 1-pixel border, while the
                // top and bottom panels are sized from PanelGraph.
                PanelCaptionsLeft->setGeometry(1, 1, FMarginHorizontal - 2, height() - 2);
                PanelCaptionsLeft->lower();
                if (hasRenderer)
                    PanelCaptionsLeft->show();
            }
            if (position == P::sdiapyRight || position == P::sdiapyBoth) {
                PanelCaptionsRight->setGeometry(width() - FMarginHorizontal + 1, 1, FMarginHorizontal - 2, height() - 2);
                PanelCaptionsRight->lower();
                if (hasRenderer)
                    PanelCaptionsRight->show();
            }
        }

        const TSondrelItemAxisX& axisX = item->Axis->AxisX;
        if (!axisX.Visible) {
            PanelCaptionsBottom->hide();
            PanelCaptionsTop->hide();
            PanelCaptionsBottom->resize(PanelCaptionsBottom->width(), 0);
            PanelCaptionsTop->resize(PanelCaptionsTop->width(), 0);
        } else {
            const TSondrelItemAxisXPosition position = axisX.Position;
            using P = TSondrelItemAxisXPosition;
            if (position == P::sdiapxBottom) {
                PanelCaptionsTop->hide();
                PanelCaptionsTop->resize(PanelCaptionsTop->width(), 0);
            } else if (position == P::sdiapxTop) {
                PanelCaptionsBottom->hide();
                PanelCaptionsBottom->resize(PanelCaptionsBottom->width(), 0);
            }
            if (position == P::sdiapxBottom || position == P::sdiapxBoth) {
                PanelCaptionsBottom->setGeometry(1, PanelGraph->height() - FMarginVertical, PanelGraph->width() - 2, FMarginVertical);
                PanelCaptionsBottom->lower();
                if (hasRenderer)
                    PanelCaptionsBottom->show();
            }
            if (position == P::sdiapxTop || position == P::sdiapxBoth) {
                PanelCaptionsTop->setGeometry(1, 1, PanelGraph->width() - 2, FMarginVertical);
                PanelCaptionsTop->lower();
                if (hasRenderer)
                    PanelCaptionsTop->show();
            }
        }
    }

    // Caption panels get their geometry even without a renderer, but the view and its container
    // are shown only when a renderer exists.
    PanelSample->setVisible(hasRenderer);
    FPanelContainer->setVisible(hasRenderer);
    FPanelContainer->lower();

    // The picture stays visible only if it already was and there is no renderer.
    Picture->setVisible(Picture->isVisibleTo(this) && !hasRenderer);

    // The view panel lives in the container, which fills PanelGraph: its
    // bounds in PanelGraph coordinates are its bounds in the container.
    const int left = PanelCaptionsLeft->width() + 1;
    const int top = PanelCaptionsTop->height() + 1;
    // Example: PanelGraph 800×600 with a left panel 48 wide, right 0, top 0, bottom 20 and no
    // colour scale gives left 49, top 1, width 800−0−48−3 = 749, height 600−0−20−3 = 577.
    const int viewWidth = PanelGraph->width() - PanelCaptionsRight->width() - PanelCaptionsLeft->width() - 3
        - SonogramColourScaleWidth();
    const int viewHeight = PanelGraph->height() - PanelCaptionsTop->height() - PanelCaptionsBottom->height() - 3;
    // Clamped to 0 when the caption panels and the colour scale take more than PanelGraph's size.
    PanelSample->setGeometry(left, top, std::max(0, viewWidth), std::max(0, viewHeight));
    PanelSample->raise();
    PlaceSonogramColourScale(left, top, std::max(0, viewWidth), std::max(0, viewHeight));
    if (Picture->isVisibleTo(this))
        Picture->raise();

    // The scroll bars are bottom-aligned: the alignment above has placed them
    // flush with the bottom edge, so they are only repainted here.
    for (QWidget* bar : { static_cast<QWidget*>(ScrollBarSample), static_cast<QWidget*>(FlatScrollBarSample) })
        bar->repaint();
    repaint();
}

// Hides everything drawn over the view and puts the picture on top. The caption labels are deleted
// rather than hidden.
void TSondrel3D::ShowLogo()
{
    FPanelContainer->hide();
    Picture->show();
    Picture->raise();
    for (TSondrelPanel* panel : { PanelCaptionsTop, PanelCaptionsLeft, PanelCaptionsBottom, PanelCaptionsRight })
        panel->hide();
    if (FSonogramColourScale)
        FSonogramColourScale->hide();
    DeleteAllCaptionLabelsX();
    DeleteAllCaptionLabelsY();
}

void TSondrel3D::DeleteAllCaptionLabelsX()
{
    // takeLast removes each pointer from the list before it is deleted, so the list never holds a
    // deleted label and ends empty.
    while (!FCaptionLabelsX.isEmpty())
        delete FCaptionLabelsX.takeLast();
}

void TSondrel3D::DeleteAllCaptionLabelsY()
{
    while (!FCaptionLabelsY.isEmpty())
        delete FCaptionLabelsY.takeLast();
}

/*
 * Builds the controls bar and keeps it fitted to its width. It has a left-to-right row of
 * clickable labels (commands, the scroll toggle, arrow and play symbols, then the host's custom
 * texts) and, if enabled, position and selection texts right-aligned at the far edge.
 * DisplayControls builds everything once, placing each label after the right edge of the one
 * before. FitControls runs after the build and on every resize: it shows the row, then hides
 * position texts, then symbols, then anything still cut off. Clicks and hovers reach the handlers
 * through callbacks set in CreateLabel, and the handlers forward to ParentSondrel3D, doing nothing
 * while it is null.
 */
#include "component/Sondrel3DPanelControls.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLayout>

#include "component/ControlLabel.h"
#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "component/SondrelAccessible.h"
#include "component/SondrelFonts.h"

namespace {
const QString kCheckMark = QString::fromUtf16(u"\u2714");
const QString kNoCheckMark = QStringLiteral("   ");
const QString kSelectFromStart = QString::fromUtf16(u"\u21E4");
const QString kSelectToEnd = QString::fromUtf16(u"\u21E5");
const QString kPlay = QString::fromUtf16(u"\u25B6");
const QString kPause = QString::fromUtf16(u"\u23F8");

// The x just past a label's right side; following labels are placed from it plus a spacing.
int RightEdge(const QWidget* label)
{
    return label->x() + label->width();
}
} // namespace

TSondrel3DPanelControls::TSondrel3DPanelControls(QWidget* parent)
    : TSondrelPanel(parent)
{
}

TSondrel3DPanelControls::~TSondrel3DPanelControls()
{
    // Deletes every label the bar built and nulls each field, so code that tests the fields finds
    // the bar not built.
    qDeleteAll(LabelsCustom);
    LabelsCustom.clear();
    for (TControlLabel** label : { &LabelZoom, &LabelShowAll, &LabelSelectAll, &LabelScrollCheck, &LabelScroll, &LabelSelectFromStart,
                                   &LabelSelectToEnd, &LabelPlayPause, &LabelPosition, &LabelSelection, &LabelStart, &LabelEnd }) {
        delete *label;
        *label = nullptr;
    }
}

bool TSondrel3DPanelControls::event(QEvent* e)
{
    // A label whose text changed asks its parent for a new layout; the bar
    // answers by fitting every label to its text, keeping its top left corner.
    if (e->type() == QEvent::LayoutRequest)
        RunSilently([this] {
            // Only the bar's own labels are searched; the size-hint test skips labels that already
            // fit their text.
            for (TControlLabel* label : findChildren<TControlLabel*>(Qt::FindDirectChildrenOnly))
                if (label->size() != label->sizeHint())
                    label->adjustSize();
        });
    return TSondrelPanel::event(e);
}

// Makes one label on the bar with its top-left corner at left, top. It is sized to its text before
// returning, so callers can use its right edge at once. Hover picks the colouring: Single lights
// only the label under the mouse, ScrollPair lights the check mark and the Scroll text together,
// and None (the position texts) adds no hover handlers.
TControlLabel* TSondrel3DPanelControls::CreateLabel(const QString& text, const QFont& font, int left, int top, THover hover)
{
    auto* label = new TControlLabel(this);
    label->setFont(font);
    QPalette palette = label->palette();
    // The label fills its background with the bar's colour rather than showing the bar through it.
    palette.setColor(QPalette::Window, ToQColor(Color())); // opaque on the bar's colour
    palette.setColor(QPalette::WindowText, ToQColor(ParentSondrel3D->ControlsFont.Color));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setText(text);
    label->move(left, top);
    label->adjustSize();
    // Failures are forwarded to the component as it is at report time, so a bar without a
    // component drops them.
    label->ReportFailure = [this](const QString& message) {
        if (ParentSondrel3D)
            ParentSondrel3D->ReportError(message);
    };
    if (hover == THover::Single) {
        label->OnMouseEnter = [this](QObject* sender) { LabelMouseEnter(sender); };
        label->OnMouseLeave = [this](QObject* sender) { LabelMouseLeave(sender); };
    } else if (hover == THover::ScrollPair) {
        label->OnMouseEnter = [this](QObject* sender) { LabelScrollMouseEnter(sender); };
        label->OnMouseLeave = [this](QObject* sender) { LabelScrollMouseLeave(sender); };
    }
    label->show();
    return label;
}

// May be called again: after the first build it only shows the bar, because a non-null LabelZoom
// means the labels already exist. Building also needs ParentSondrel3D, since every size, colour
// and text comes from it.
void TSondrel3DPanelControls::DisplayControls()
{
    show();
    if (LabelZoom || !ParentSondrel3D)
        return;
    TSondrel3D& c = *ParentSondrel3D;
    const QFont font = ToQFont(c.ControlsFont);
    // The labels sit at top 4, so the font height plus 8 leaves a 4-pixel margin above and below,
    // e.g. a 16-pixel font gives a 24-pixel bar.
    setFixedHeight(QFontMetrics(font).height() + 8);
    // The bar is top-aligned: take the parent's width now, as the position
    // texts are placed against its right edge.
    if (QWidget* parent = parentWidget())
        if (QLayout* aligned = parent->layout())
            aligned->setGeometry(parent->rect());
    const int s = c.ControlsSpacing;
    // Kept so later fitting uses the spacing the labels were built with.
    FSpacing = s;

    // Each label starts s pixels after the previous one's right edge, e.g. Zoom at 16 with width
    // 40 puts Show all at 56 + s.
    LabelZoom = CreateLabel(QStringLiteral("Zoom"), font, 16, 4, THover::Single);
    LabelZoom->OnClick = [this](QObject* sender) { LabelZoomClick(sender); };
    LabelShowAll = CreateLabel(QStringLiteral("Show all"), font, RightEdge(LabelZoom) + s, 4, THover::Single);
    LabelShowAll->OnClick = [this](QObject* sender) { LabelShowAllClick(sender); };
    LabelSelectAll = CreateLabel(QStringLiteral("Select all"), font, RightEdge(LabelShowAll) + s, 4, THover::Single);
    LabelSelectAll->OnClick = [this](QObject* sender) { LabelSelectAllClick(sender); };
    LabelScrollCheck = CreateLabel(c.SampleScroll ? kCheckMark : kNoCheckMark, font, RightEdge(LabelSelectAll) + s, 4, THover::ScrollPair);
    LabelScrollCheck->OnClick = [this](QObject* sender) { LabelScrollClick(sender); };
    // Scroll follows its check mark by half the font size instead of the spacing, e.g. size 10
    // gives 5 pixels, so the two read as one control.
    LabelScroll = CreateLabel(QStringLiteral("Scroll"), font, RightEdge(LabelScrollCheck) + c.ControlsFont.Size / 2, 4, THover::ScrollPair);
    LabelScroll->OnClick = [this](QObject* sender) { LabelScrollClick(sender); };
    LabelScroll->raise();

    // The arrows use a font of twice the size, centred by the same top T.
    QFont arrows = font;
    arrows.setPointSizeF(font.pointSizeF() * 2);
    // Point size converted to pixels at the screen's vertical DPI.
    const double h = arrows.pointSizeF() * logicalDpiY() / 72.0;
    // Worked through: a 24-pixel bar, a 10-point font and 96 DPI give 20 points and h = 26.67;
    // trunc(35.33) = 35, halved to 17; (24 - 2) / 2 = 11, so t = -6 and the arrows start above the
    // bar's top.
    const int t = (height() - 2) / 2 - static_cast<int>(std::trunc(1.325 * h)) / 2;
    LabelSelectFromStart = CreateLabel(kSelectFromStart, arrows, RightEdge(LabelScroll) + s, t, THover::Single);
    LabelSelectFromStart->OnClick = [this](QObject* sender) { LabelSelectFromStartClick(sender); };
    LabelSelectToEnd = CreateLabel(kSelectToEnd, arrows, RightEdge(LabelSelectFromStart) + s, t, THover::Single);
    LabelSelectToEnd->OnClick = [this](QObject* sender) { LabelSelectToEndClick(sender); };
    // Placed for the play symbol; SetPlayPauseLabel later moves it by status.
    LabelPlayPause = CreateLabel(kPlay, SymbolFont(font), RightEdge(LabelSelectToEnd) + s, 3, THover::Single);
    LabelPlayPause->OnClick = [this](QObject* sender) { LabelPlayPauseClick(sender); };

    for (int i = 0; i < c.ControlsCustom.size(); ++i) {
        // Created at x 0 and placed by PlaceCustomLabels below; Tag holds the index into
        // ControlsCustom, which LabelCustomClick hands back to the host.
        TControlLabel* label = CreateLabel(c.ControlsCustom[i], font, 0, 4, THover::Single);
        label->Tag = i;
        label->OnClick = [this](QObject* sender) { LabelCustomClick(sender); };
        LabelsCustom.append(label);
    }
    PlaceCustomLabels();
    // Runs before the position texts exist; those have no click handler and would not get focus
    // anyway.
    MakeControlsKeyboardReachable(*this);

    if (c.ShowControlsPositions) {
        // Right-aligned from the bar's right edge as it is now; they stay there.
        int edge = width();
        // Built right to left: End at the edge, then each next one s pixels left of the last, so
        // the screen reads Position, Selection, Start, End. With width 800, s 8 and End 100 wide,
        // End sits at 692; a 110-wide Start then sits at 574. The zero times give each label its
        // starting width.
        for (TControlLabel** label : { &LabelEnd, &LabelStart, &LabelSelection, &LabelPosition }) {
            const QString text = label == &LabelEnd ? QStringLiteral("End: 00:00:00.00")
                : label == &LabelStart              ? QStringLiteral("Start: 00:00:00.00")
                : label == &LabelSelection          ? QStringLiteral("Selection: 00:00:00.00")
                                                    : QStringLiteral("Position: 00:00:00.00");
            *label = CreateLabel(text, font, 0, 4, THover::None);
            (*label)->move(edge - (*label)->width() - s, 4);
            edge = (*label)->x();
        }
    }
    FitControls();
}

void TSondrel3DPanelControls::resizeEvent(QResizeEvent* e)
{
    // The base handling runs first, so width() below is the new width.
    TSondrelPanel::resizeEvent(e);
    RunSilently([this] { FitControls(); });
}

void TSondrel3DPanelControls::FitControls()
{
    // Nothing to fit before the labels are built.
    if (!LabelZoom || !ParentSondrel3D)
        return;
    for (TControlLabel* label : { LabelZoom, LabelShowAll, LabelSelectAll, LabelScrollCheck, LabelScroll, LabelSelectFromStart,
                                  LabelSelectToEnd, LabelPlayPause })
        label->show();
    for (TControlLabel* label : std::as_const(LabelsCustom))
        label->show();
    // Every row label is shown before fitting, so a wider bar brings back what an earlier,
    // narrower fit hid.
    PlaceCustomLabels();

    // The position texts give way first, from the left: one that would come
    // closer than the spacing to the row on the left, or is cut by the bar's
    // edge, is hidden with the ones to its left.
    const int limit = RowRightEdge() + FSpacing;
    bool fits = true;
    // Walks the texts right to left; once one fails, fits stays false and every text after it in
    // the loop, which sits further left, is hidden too. With a row ending at 500 and spacing 8 the
    // limit is 508, so a Selection at 505 hides Selection and Position but keeps Start and End.
    for (TControlLabel* label : { LabelEnd, LabelStart, LabelSelection, LabelPosition }) {
        if (!label)
            continue;
        fits = fits && label->x() >= limit && RightEdge(label) <= width();
        label->setVisible(fits);
    }

    // Then a row wider than the bar gives up its symbols, the play symbol
    // first; what still does not fit whole is hidden rather than cut.
    for (TControlLabel* symbol : { LabelPlayPause, LabelSelectToEnd, LabelSelectFromStart }) {
        // Symbols go one at a time only while the row is still too wide; custom labels move left
        // after each one.
        if (RowRightEdge() <= width())
            break;
        symbol->hide();
        PlaceCustomLabels();
    }
    // Final pass, custom labels included: a label that still crosses the right edge is hidden
    // rather than shown cut off.
    for (TControlLabel* label : RowLabels())
        if (RightEdge(label) > width())
            label->hide();
}

QList<TControlLabel*> TSondrel3DPanelControls::RowLabels() const
{
    QList<TControlLabel*> row;
    for (TControlLabel* label : { LabelZoom, LabelShowAll, LabelSelectAll, LabelScrollCheck, LabelScroll, LabelSelectFromStart,
                                  LabelSelectToEnd, LabelPlayPause })
        if (label && !label->isHidden())
            row.append(label);
    // Custom labels are added whatever their visibility.
    row.append(LabelsCustom);
    return row;
}

int TSondrel3DPanelControls::RowRightEdge() const
{
    // 0 when the row is empty.
    int right = 0;
    for (const TControlLabel* label : RowLabels())
        right = std::max(right, RightEdge(label));
    return right;
}

void TSondrel3DPanelControls::PlaceCustomLabels()
{
    // The first follows the last symbol shown (the play symbol unless it gave way).
    int right = 0;
    // Later entries overwrite earlier ones, so right ends at the right edge of the last one shown;
    // with all four hidden it stays 0 and the first custom label sits at FSpacing.
    for (const TControlLabel* label : { LabelScroll, LabelSelectFromStart, LabelSelectToEnd, LabelPlayPause })
        if (label && !label->isHidden())
            right = RightEdge(label);
    for (TControlLabel* label : std::as_const(LabelsCustom)) {
        label->move(right + FSpacing, 4);
        right = RightEdge(label);
    }
}

// The bool says whether status is usable: true without a component or callback (status stopped),
// false when the host must be asked but no item is active.
bool TSondrel3DPanelControls::PlayStatus(TSondrelPlayStatus& status) const
{
    status = TSondrelPlayStatus::sdpsStoped;
    if (!ParentSondrel3D || !ParentSondrel3D->OnNeedPlayStatus)
        return true;
    TSondrelItem* item = ParentSondrel3D->Items()->Find(ParentSondrel3D->ActiveIndex());
    if (!item)
        return false;
    status = ParentSondrel3D->OnNeedPlayStatus(ParentSondrel3D, item);
    return true;
}

void TSondrel3DPanelControls::SetPlayPauseLabel()
{
    // Without a play label (the bar is not built yet) there is nothing to show.
    if (!LabelPlayPause || !LabelSelectToEnd || !ParentSondrel3D)
        return;
    TSondrelPlayStatus status;
    if (!PlayStatus(status))
        return;
    // Uses the component's current spacing, not FSpacing.
    const int left = RightEdge(LabelSelectToEnd) + ParentSondrel3D->ControlsSpacing;
    switch (status) {
    case TSondrelPlayStatus::sdpsPlaying:
        LabelPlayPause->setText(kPause);
        // The pause symbol sits one pixel higher than play, while play is shifted two pixels left.
        LabelPlayPause->move(left, 2);
        break;
    case TSondrelPlayStatus::sdpsStoped:
    case TSondrelPlayStatus::sdpsPaused:
        LabelPlayPause->setText(kPlay);
        LabelPlayPause->move(left - 2, 3);
        break;
    case TSondrelPlayStatus::sdpsRecording:
        // A recording leaves the label exactly as it was, without resizing it.
        return;
    }
    LabelPlayPause->adjustSize();
}

void TSondrel3DPanelControls::SetSelectionTexts(const QString& selectionStart, const QString& selectionEnd, const QString& selectionLength)
{
    // Note the pairing: the Selection label takes the length text, Start the start and End the
    // end. Labels are null when the position texts were not built, and are skipped.
    for (auto [label, text] : { std::pair { LabelSelection, &selectionLength }, std::pair { LabelStart, &selectionStart },
                                std::pair { LabelEnd, &selectionEnd } }) {
        if (!label)
            continue;
        label->setText(*text);
        label->adjustSize();
    }
}

void TSondrel3DPanelControls::SetPositionText(const QString& position)
{
    if (!LabelPosition)
        return;
    LabelPosition->setText(position);
    LabelPosition->adjustSize();
}

// Only the text colour changes; the opaque background set in CreateLabel stays.
void TSondrel3DPanelControls::SetTextColor(QWidget* label, std::uint32_t color)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(palette);
}

void TSondrel3DPanelControls::LabelMouseEnter(QObject* sender)
{
    if (ParentSondrel3D)
        SetTextColor(qobject_cast<QWidget*>(sender), ParentSondrel3D->ControlsFontHotColor);
}

void TSondrel3DPanelControls::LabelMouseLeave(QObject* sender)
{
    if (ParentSondrel3D)
        SetTextColor(qobject_cast<QWidget*>(sender), ParentSondrel3D->ControlsFont.Color);
}

// Either label of the pair lights both, whichever sent the event.
void TSondrel3DPanelControls::LabelScrollMouseEnter(QObject* /*sender*/)
{
    if (!ParentSondrel3D)
        return;
    SetTextColor(LabelScroll, ParentSondrel3D->ControlsFontHotColor);
    SetTextColor(LabelScrollCheck, ParentSondrel3D->ControlsFontHotColor);
}

void TSondrel3DPanelControls::LabelScrollMouseLeave(QObject* /*sender*/)
{
    if (!ParentSondrel3D)
        return;
    SetTextColor(LabelScroll, ParentSondrel3D->ControlsFont.Color);
    SetTextColor(LabelScrollCheck, ParentSondrel3D->ControlsFont.Color);
}

void TSondrel3DPanelControls::LabelZoomClick(QObject* /*sender*/)
{
    if (ParentSondrel3D)
        ParentSondrel3D->Zoom();
}

void TSondrel3DPanelControls::LabelShowAllClick(QObject* /*sender*/)
{
    if (ParentSondrel3D)
        ParentSondrel3D->ShowAll();
}

void TSondrel3DPanelControls::LabelSelectAllClick(QObject* /*sender*/)
{
    if (ParentSondrel3D)
        ParentSondrel3D->SelectAll();
}

void TSondrel3DPanelControls::LabelSelectFromStartClick(QObject* /*sender*/)
{
    if (ParentSondrel3D)
        ParentSondrel3D->SelectFromBeginning();
}

void TSondrel3DPanelControls::LabelSelectToEndClick(QObject* /*sender*/)
{
    if (ParentSondrel3D)
        ParentSondrel3D->SelectToEnd();
}

void TSondrel3DPanelControls::LabelScrollClick(QObject* /*sender*/)
{
    if (!ParentSondrel3D || !LabelScrollCheck)
        return;
    // Toggles the component's scroll setting and shows it through the check mark's text.
    const bool follow = !ParentSondrel3D->SampleScroll;
    ParentSondrel3D->SampleScroll = follow;
    LabelScrollCheck->setText(follow ? kCheckMark : kNoCheckMark);
    LabelScrollCheck->adjustSize();
    // The announcer's check then sends a checked state change for the Scroll label.
    ParentSondrel3D->AnnounceAccessibleChanges();
}

void TSondrel3DPanelControls::LabelCustomClick(QObject* sender)
{
    auto* label = qobject_cast<TControlLabel*>(sender);
    // Also checks the sender really is a label, since Tag comes from it.
    if (ParentSondrel3D && label && ParentSondrel3D->OnCustomControlClick)
        ParentSondrel3D->OnCustomControlClick(ParentSondrel3D, label->Tag);
}

void TSondrel3DPanelControls::LabelPlayPauseClick(QObject* /*sender*/)
{
    if (!ParentSondrel3D)
        return;
    TSondrelPlayStatus status;
    if (!PlayStatus(status))
        return;
    TSondrelItem* item = ParentSondrel3D->Items()->Find(ParentSondrel3D->ActiveIndex());
    switch (status) {
    // Stopped starts playback at the active item's selection start.
    case TSondrelPlayStatus::sdpsStoped:
        // Playback starts at the selection start, so it needs an item.
        if (item && ParentSondrel3D->OnPlay)
            ParentSondrel3D->OnPlay(ParentSondrel3D, item, item->SelectionStart);
        break;
    case TSondrelPlayStatus::sdpsPlaying:
    // Playing and paused both call OnPause.
    case TSondrelPlayStatus::sdpsPaused:
        if (ParentSondrel3D->OnPause)
            ParentSondrel3D->OnPause(ParentSondrel3D, item);
        break;
    case TSondrelPlayStatus::sdpsRecording:
        break;
    }
    // The symbol is set from the status asked for again, after the host has acted.
    SetPlayPauseLabel();
}

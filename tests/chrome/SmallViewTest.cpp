// The chrome of a small view (a host's sidebar, a track lane): no caption text
// and no control runs into another, judged on the pixels the labels draw; at
// the usual sizes every label stays where the layout rules put it.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "component/CaptionNumberText.h"
#include "component/CaptionPositions.h"
#include "component/PanelSample.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

using T = TSondrelType;

//! The pixels a widget draws other than its background, in its parent's device pixels.
QRect InkInParent(QWidget* widget)
{
    // grab() renders the widget into a pixmap, and the image keeps its device pixel ratio, so
    // every coordinate found below is in device pixels, not logical ones.
    const QImage picture = widget->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // The top-left pixel is taken as the background colour, so any pixel of exactly that colour
    // counts as background wherever it lies.
    const QRgb background = picture.pixel(0, 0);
    // Starts as a null rectangle that each differing pixel widens to the bounding box of all ink;
    // a widget that draws only background keeps it null, and a null box meets nothing.
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    // pos() is in logical pixels, so it is scaled by the ratio before the box is shifted into the
    // parent's frame; at ratio 2 a label at (10, 5) moves its box by (20, 10).
    return ink.translated(widget->pos() * ratio);
}

//! Texts of the shown labels among Widgets (same parent) whose drawn pixels meet.
std::vector<std::string> Overlaps(const QList<QWidget*>& widgets)
{
    // Widgets not visible within their parent are dropped first, so a label the layout left out
    // never counts, whatever geometry it still has.
    std::vector<std::pair<QWidget*, QRect>> inks;
    for (QWidget* widget : widgets)
        if (widget->isVisibleTo(widget->parentWidget()))
            inks.emplace_back(widget, InkInParent(widget));
    std::vector<std::string> overlaps;
    // Each unordered pair is tested once because j starts after i, so n shown widgets give
    // n(n-1)/2 tests and each clashing pair yields one entry.
    for (std::size_t i = 0; i < inks.size(); ++i)
        for (std::size_t j = i + 1; j < inks.size(); ++j)
            if (inks[i].second.intersects(inks[j].second)) {
                // A widget that is not a QLabel gives an empty text, but its clash is still
                // reported, as " | text" or "text | ".
                auto* a = qobject_cast<QLabel*>(inks[i].first);
                auto* b = qobject_cast<QLabel*>(inks[j].first);
                overlaps.push_back((a ? a->text() : QString()).toStdString() + " | " + (b ? b->text() : QString()).toStdString());
            }
    // An empty result means no two ink boxes meet; callers compare it with an empty vector so a
    // failure prints the clashing texts.
    return overlaps;
}

// Keeps, in the given order, only the labels whose direct parent is panel; the axis lists span
// several panels, and the order matters where the tests compare labels index by index.
QList<QWidget*> LabelsIn(const QList<QLabel*>& labels, const QWidget* panel)
{
    QList<QWidget*> result;
    for (QLabel* label : labels)
        if (label->parentWidget() == panel)
            result.append(label);
    return result;
}

// Formats a value as minutes:seconds:milliseconds padded to 2, 2 and 3 digits after truncating to
// int; 65432.9 becomes 65432 and gives "01:05:432". Minutes are not wrapped, so 6000000 gives
// "100:00:000".
QString TimeText(double value)
{
    const int ms = static_cast<int>(value);
    return QStringLiteral("%1:%2:%3").arg(ms / 60000, 2, 10, QLatin1Char('0')).arg(ms / 1000 % 60, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// One display setup under test: its display type, the lane count used only by the multi type (zero
// otherwise), and how many graphs the item gets.
struct Layout {
    const char* name;
    TSondrelType type;
    int multiCount;
    int graphs;
};

const Layout kLayouts[] = {
    { "mono", T::sdtMono, 0, 1 },
    { "stereo", T::sdtStereo, 0, 2 },
    { "multi, 3 lanes", T::sdtMulti, 3, 3 },
    { "positive", T::sdtPositive, 0, 1 },
};

// At 450 x 210, with numeric captions and with time texts, no labels of one caption panel meet, no
// controls of the bar meet or leave it, each axis still starts with its first grid step, and the
// bottom axis thins its labels while keeping at least two.
TEST(SmallView, CaptionTextsAndControlsDoNotOverlapAtFourHundredFiftyByTwoHundredTen)
{
    for (const Layout& layout : kLayouts) {
        for (const bool timeTexts : { false, true }) {
            // SCOPED_TRACE names the setup and caption kind, so any failure in this pass reports
            // which one it was.
            SCOPED_TRACE(testing::Message() << layout.name << (timeTexts ? ", time texts" : ", numbers"));
            // A fresh component for every pass, so no caption or layout state carries over between
            // setups.
            OffscreenComponent f(450, 210);
            TSondrel3D& c = f.Component;
            TSondrelItem* item = f.AddItem(layout.graphs, 200000);
            item->DisplayType = layout.type;
            item->MultiCount = layout.multiCount;
            // The callback replaces the bottom axis numbers with TimeText strings, so the first
            // bottom caption is then expected to equal TimeText of the first step.
            if (timeTexts)
                c.OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) { return TimeText(value); };
            // Controls are turned on so the bar's labels are built and can be checked for overlap
            // and bounds below.
            c.ShowControls = true;
            c.SetActiveIndex(0);
            // ASSERT ends this pass if Initialize fails, since every check below reads the
            // laid-out labels.
            ASSERT_TRUE(c.Initialize(0));

            // Vertical labels are checked one side panel at a time; labels on different panels are
            // never compared with each other.
            for (TSondrelPanel* panel : { c.PanelCaptionsLeft, c.PanelCaptionsRight })
                EXPECT_EQ(Overlaps(LabelsIn(c.CaptionLabelsY(), panel)), std::vector<std::string> {});
            for (TSondrelPanel* panel : { c.PanelCaptionsBottom, c.PanelCaptionsTop })
                EXPECT_EQ(Overlaps(LabelsIn(c.CaptionLabelsX(), panel)), std::vector<std::string> {});
            QList<QWidget*> bar;
            // Only direct children of the bar are collected, so labels nested deeper are not
            // compared.
            for (TControlLabel* label : c.PanelControls->findChildren<TControlLabel*>(Qt::FindDirectChildrenOnly))
                bar.append(label);
            EXPECT_EQ(Overlaps(bar), std::vector<std::string> {});
            // Every control shown lies whole inside the bar's width.
            for (QWidget* label : bar) {
                // isHidden is the label's own flag; hidden controls may keep any geometry and are
                // not held to the bar's width.
                if (!label->isHidden()) {
                    EXPECT_TRUE(label->x() >= 0 && label->x() + label->width() <= c.PanelControls->width())
                        << qobject_cast<QLabel*>(label)->text().toStdString();
                }
            }

            // The first step of the axes stays: the first labels drawn are those of q = 1.
            const QList<QLabel*>& y = c.CaptionLabelsY();
            ASSERT_FALSE(y.isEmpty());
            // The first vertical label must carry a leading '+', the sign of the first positive
            // step.
            EXPECT_TRUE(y[0]->text().startsWith(QLatin1Char('+'))) << y[0]->text().toStdString();
            const TSondrelItemAxisY& axisY = item->Axis->AxisY;
            // The ratio goes through float, losing its double precision, before the expectation is
            // built; d / GridCount is the first step, e.g. d = 1 with 4 grid lines gives 0.25.
            const double d = static_cast<float>(item->MaximumAmplitude() / item->SampleAmplitude);
            EXPECT_EQ(y[0]->text(), "+" + CaptionNumberText(d / axisY.GridCount, axisY.FloatFormat, axisY.Precision, axisY.Digits, QLocale()));
            const QList<QLabel*>& x = c.CaptionLabelsX();
            ASSERT_FALSE(x.isEmpty());
            // The first bottom caption stands one grid step in: item length over GridCount, e.g. a
            // length of 1000 with 10 grid lines gives 100.
            const double firstX = item->Length() / item->Axis->AxisX.GridCount;
            EXPECT_EQ(x[0]->text(), timeTexts ? TimeText(firstX) : CaptionNumberText(firstX, item->Axis->AxisX.FloatFormat,
                                                                                        item->Axis->AxisX.Precision, item->Axis->AxisX.Digits, QLocale()));
            // Labels were left out, and some of every axis stay.
            EXPECT_LT(LabelsIn(x, c.PanelCaptionsBottom).size(), item->Axis->AxisX.GridCount - 1);
            EXPECT_GE(LabelsIn(x, c.PanelCaptionsBottom).size(), 2);
        }
    }
}

// Shrinks the bar through widths derived from a 2000-wide layout: the position texts are hidden
// first, then the symbols from the right, while the five fixed controls stay shown and Zoom and
// Scroll keep their places.
TEST(SmallView, TheControlsBarGivesUpThePositionTextsFirstThenTheSymbols)
{
    struct Case {
        int width;
        bool positions; // the four right-hand texts shown
        int symbols; // the arrows and the play symbol shown, from the left
    };
    // Widths relative to the room the row on the left needs with and without its symbols.
    OffscreenComponent probe(2000, 200);
    // The 2000-wide reference layout supplies the places and edges that the test widths and
    // expected positions are derived from.
    probe.Component.PanelControls->DisplayControls();
    TSondrel3DPanelControls& wide = *probe.Component.PanelControls;
    const int s = probe.Component.ControlsSpacing;
    // Right edge as x plus width, one past the last pixel column of the label.
    auto right = [](const QWidget* label) { return label->x() + label->width(); };
    // row is the right edge of the play symbol, the last of the left-hand row.
    const int row = right(wide.LabelPlayPause);
    // texts is the room from the position text's left edge to the bar's right end.
    const int texts = wide.width() - wide.LabelPosition->x();
    // Each case sits at or one pixel under a threshold: row + s + texts is the least width that
    // shows the texts a gap s after the row; one less drops them; row keeps all three symbols; one
    // pixel under a symbol's right edge drops it and those after it.
    const Case cases[] = {
        { row + s + texts, true, 3 },
        { row + s + texts - 1, false, 3 },
        { row, false, 3 },
        { row - 1, false, 2 },
        { right(wide.LabelSelectToEnd) - 1, false, 1 },
        { right(wide.LabelSelectFromStart) - 1, false, 0 },
        { right(wide.LabelScroll), false, 0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        // Each width gets its own component, so what is hidden is decided for that width and not
        // inherited from a wider one.
        OffscreenComponent f(k.width, 200);
        TSondrel3D& c = f.Component;
        c.PanelControls->DisplayControls();
        TSondrel3DPanelControls& bar = *c.PanelControls;
        // The bar must have exactly the asked width, or the pixel thresholds above would not
        // apply.
        ASSERT_EQ(bar.width(), k.width);
        // Kept labels keep the places the rules give them.
        EXPECT_EQ(bar.LabelZoom->pos(), wide.LabelZoom->pos());
        EXPECT_EQ(bar.LabelScroll->pos(), wide.LabelScroll->pos());
        for (TControlLabel* label : { bar.LabelZoom, bar.LabelShowAll, bar.LabelSelectAll, bar.LabelScrollCheck, bar.LabelScroll })
            EXPECT_FALSE(label->isHidden()) << label->text().toStdString();
        const TControlLabel* symbols[] = { bar.LabelSelectFromStart, bar.LabelSelectToEnd, bar.LabelPlayPause };
        // Symbol i is shown exactly when i < k.symbols, so symbols are always given up from the
        // right end of the row.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!symbols[i]->isHidden(), i < k.symbols) << symbols[i]->text().toStdString();
        EXPECT_EQ(!bar.LabelPosition->isHidden(), k.positions);
        // The right-hand texts give way from the left: End stays longest.
        EXPECT_FALSE(bar.LabelEnd->isHidden() && !bar.LabelStart->isHidden());
        if (k.positions) {
            // With the texts shown, End's right edge sits s pixels in from the bar's right end.
            EXPECT_EQ(bar.LabelEnd->x() + bar.LabelEnd->width(), k.width - s);
        }
        QList<QWidget*> all;
        for (TControlLabel* label : bar.findChildren<TControlLabel*>(Qt::FindDirectChildrenOnly))
            all.append(label);
        // All direct children, hidden ones included, are passed in; Overlaps itself drops the
        // hidden ones.
        EXPECT_EQ(Overlaps(all), std::vector<std::string> {});
    }
}

// At four common window sizes, one with time texts, every caption label sits exactly where
// VerticalCaptions and HorizontalCaptions place it, shifted by the neighbouring panels.
TEST(SmallView, AtTheUsualSizesEveryCaptionStaysWhereTheRulesPutIt)
{
    struct Size {
        int width, height;
        bool timeTexts; // "00:00:000" texts need the width of the demonstration windows
    };
    for (const Size size : { Size { 640, 480, false }, Size { 800, 400, false }, Size { 1125, 600, false }, Size { 1125, 600, true } }) {
        for (const Layout& layout : kLayouts) {
            if (layout.type == T::sdtMulti && size.height < 600)
                continue; // three lanes need the height of the demonstration windows
            SCOPED_TRACE(testing::Message() << layout.name << " at " << size.width << " x " << size.height << (size.timeTexts ? ", time texts" : ""));
            OffscreenComponent f(size.width, size.height);
            TSondrel3D& c = f.Component;
            TSondrelItem* item = f.AddItem(layout.graphs, 200000);
            item->DisplayType = layout.type;
            item->MultiCount = layout.multiCount;
            // Gives the string the bottom axis shows for a value, so its width can be measured
            // with the same font as the labels.
            const auto text = [&](double value) {
                const TSondrelItemAxisX& x = item->Axis->AxisX;
                return size.timeTexts ? TimeText(value) : CaptionNumberText(value, x.FloatFormat, x.Precision, x.Digits, QLocale());
            };
            if (size.timeTexts)
                c.OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) { return TimeText(value); };
            c.SetActiveIndex(0);
            ASSERT_TRUE(c.Initialize(0));

            const TSondrelItemAxisY& axisY = item->Axis->AxisY;
            // Inputs for the vertical placement rule, taken from the component after Initialize.
            TVerticalCaptionInput in;
            in.DisplayType = item->DisplayType;
            // The sample view's height, not the component's, is the span the rule lays captions
            // over.
            in.ViewHeight = c.PanelSample->height();
            in.GridCount = axisY.GridCount;
            in.FontSize = axisY.Font.Size;
            in.MultiCount = item->MultiCount;
            const std::vector<TVerticalCaption> vertical = VerticalCaptions(in);
            const QList<QWidget*> left = LabelsIn(c.CaptionLabelsY(), c.PanelCaptionsLeft);
            // The counts must match before both lists are indexed together.
            ASSERT_EQ(left.size(), static_cast<qsizetype>(vertical.size()));
            for (std::size_t i = 0; i < vertical.size(); ++i)
                EXPECT_EQ(left[i]->y(), vertical[i].Top + c.PanelCaptionsTop->height() - 3) << i;

            const std::vector<THorizontalCaption> horizontal
                = HorizontalCaptions({ 0, double(c.LogicalScrollMax()), double(item->Length()), item->Axis->AxisX.GridCount, double(c.PanelSample->width()) });
            const QList<QWidget*> bottom = LabelsIn(c.CaptionLabelsX(), c.PanelCaptionsBottom);
            ASSERT_EQ(bottom.size(), static_cast<qsizetype>(horizontal.size()));
            // Metrics of the axis font resolved against the component's font, so text advances
            // match what the labels draw.
            const QFontMetrics metrics(ToQFont(item->Axis->AxisX.Font, c.font()));
            for (std::size_t i = 0; i < horizontal.size(); ++i) {
                // Each label is centred on its grid x by its text advance; the expected x adds the
                // left panel's width minus one, e.g. a centred left of 96 with a 40-wide left
                // panel gives 135.
                const int left = CenteredCaptionLeft(horizontal[i].GridX, metrics.horizontalAdvance(text(horizontal[i].Value)));
                EXPECT_EQ(bottom[i]->x(), left + c.PanelCaptionsLeft->width() - 1) << i;
            }
        }
    }
}

// A timer tick after a zoom rebuilds the bottom captions with the texts now due: grown texts make
// it leave labels out, shrunk texts bring all GridCount - 1 back, and none meet.
TEST(SmallView, ATimerRewriteWhoseTextsGrewLeavesOutStepsToo)
{
    for (const bool grow : { true, false }) {
        SCOPED_TRACE(grow ? "texts grow" : "texts shrink");
        OffscreenComponent f(450, 210);
        TSondrel3D& c = f.Component;
        TSondrelItem* item = f.AddItem(1, 200000);
        // longTexts is captured by reference, so flipping it later changes the texts without
        // installing a new callback.
        bool longTexts = !grow;
        // At 450 wide the one-letter "t" lets every label fit, while TimeText forces some to be
        // left out, as the checks just below expect.
        c.OnNeedAxisXText = [&](QObject*, TSondrelItem*, double value) { return longTexts ? TimeText(value) : QStringLiteral("t"); };
        c.SetActiveIndex(0);
        ASSERT_TRUE(c.Initialize(0));
        const qsizetype before = LabelsIn(c.CaptionLabelsX(), c.PanelCaptionsBottom).size();
        // Every inner grid line labelled: GridCount - 1 labels.
        const qsizetype all = item->Axis->AxisX.GridCount - 1;
        if (grow)
            EXPECT_EQ(before, all);
        else
            EXPECT_LT(before, all);
        longTexts = grow;
        // Zoom 2 halves the visible window, so the first step becomes Length / 2 / GridCount, e.g.
        // 1000 / 2 / 10 = 50, as checked at the end.
        item->Zoom = 2;
        c.SetScrollBar(); // marks the horizontal texts stale
        // The timer's handler is called directly, so the rewrite happens now instead of on a
        // queued timer.
        c.CaptionTimerTick();
        const QList<QWidget*> bottom = LabelsIn(c.CaptionLabelsX(), c.PanelCaptionsBottom);
        if (grow)
            EXPECT_LT(bottom.size(), all);
        else
            EXPECT_EQ(bottom.size(), all);
        EXPECT_EQ(Overlaps(bottom), std::vector<std::string> {});
        // The labels are those of the texts now due: the first step of the new window first.
        ASSERT_FALSE(bottom.isEmpty());
        EXPECT_EQ(qobject_cast<QLabel*>(bottom[0])->text(), grow ? TimeText(item->Length() / 2 / item->Axis->AxisX.GridCount) : "t");
    }
}

// Resized to 450, 120 and back to 1400, the bar hides what no longer fits but never moves End;
// Zoom stays at every width, Scroll goes only at 120, End shows only at 1400, and the shown set
// returns to the first.
TEST(SmallView, ANewWidthOfTheBarShowsWhatFitsWithoutMovingIt)
{
    // Built wide, then narrow, then wide again: the position texts keep their places.
    OffscreenComponent f(1400, 200);
    TSondrel3D& c = f.Component;
    c.PanelControls->DisplayControls();
    TSondrel3DPanelControls& bar = *c.PanelControls;
    // End's place at full width; every resize must keep it, even while End is hidden.
    const QPoint end = bar.LabelEnd->pos();
    // Texts of the shown direct-child labels in child order, so two calls can be compared as
    // lists.
    const auto shown = [&] {
        QStringList texts;
        for (TControlLabel* label : bar.findChildren<TControlLabel*>(Qt::FindDirectChildrenOnly))
            if (!label->isHidden())
                texts.append(label->text());
        return texts;
    };
    const QStringList all = shown();
    ASSERT_TRUE(all.contains("End: 00:00:00.00"));
    for (const int width : { 450, 120, 1400 }) {
        SCOPED_TRACE(width);
        c.resize(width, 200);
        // Lets the resize reach the bar before its layout is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(bar.width(), width);
        EXPECT_EQ(bar.LabelEnd->pos(), end);
        QList<QWidget*> labels;
        for (TControlLabel* label : bar.findChildren<TControlLabel*>(Qt::FindDirectChildrenOnly)) {
            labels.append(label);
            if (!label->isHidden()) {
                // Only shown labels must end within the new width.
                EXPECT_LE(label->x() + label->width(), width) << label->text().toStdString();
            }
        }
        EXPECT_EQ(Overlaps(labels), std::vector<std::string> {});
        EXPECT_EQ(shown().contains("End: 00:00:00.00"), width == 1400);
        EXPECT_EQ(shown().contains("Zoom"), true);
        EXPECT_EQ(shown().contains("Scroll"), width > 120);
    }
    // Back at 1400, the same texts show in the same order as at first.
    EXPECT_EQ(shown(), all);

    // Built at a passing small size (before the host's first layout): the row comes back when the bar grows.
    OffscreenComponent small(100, 200);
    small.Component.PanelControls->DisplayControls();
    // Built at 100 wide, the play symbol starts hidden.
    EXPECT_TRUE(small.Component.PanelControls->LabelPlayPause->isHidden());
    // Growing to 1400 must bring the row back, so the bar has to lay itself out again on a resize,
    // not only when built.
    small.Component.resize(1400, 200);
    QCoreApplication::processEvents();
    for (TControlLabel* label : { small.Component.PanelControls->LabelScroll, small.Component.PanelControls->LabelSelectFromStart,
                                  small.Component.PanelControls->LabelPlayPause })
        EXPECT_FALSE(label->isHidden()) << label->text().toStdString();
}

} // namespace

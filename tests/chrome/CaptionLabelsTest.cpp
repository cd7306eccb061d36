// The axis caption labels of a real component: how many, where, which texts,
// and the timer that rewrites them.
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "component/CaptionNumberText.h"
#include "component/PanelSample.h"
#include "component/SampleScrollBar.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "component/VirtualKeys.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

using T = TSondrelType;

// Keeps the labels whose parent is the given panel, in their original order. Each caption list
// spans both panels of an axis, and the tests count and locate labels per panel.
QList<QLabel*> In(const QList<QLabel*>& labels, const QWidget* panel)
{
    QList<QLabel*> result;
    for (QLabel* label : labels)
        if (label->parentWidget() == panel)
            result.append(label);
    return result;
}

class CaptionLabels : public ::testing::Test {
protected:
    OffscreenComponent F { 640, 480 };
    TSondrel3D& C = F.Component;
    // The fixture works on item 1 of the offscreen component, and SetUp makes index 0 the active
    // item that the captions follow.
    TSondrelItem* Item = F.AddItem(1);

    void SetUp() override
    {
        // The C locale makes the expected number texts independent of the machine. TearDown puts
        // back the system locale so later tests are unaffected.
        QLocale::setDefault(QLocale::c());
        C.SetActiveIndex(0);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    int YIn(const QWidget* panel) const { return static_cast<int>(In(C.CaptionLabelsY(), panel).size()); }
    int XIn(const QWidget* panel) const { return static_cast<int>(In(C.CaptionLabelsX(), panel).size()); }
    // Builds the text the component is expected to show for a vertical label: a sign, then
    // CaptionNumberText with the Y axis's format, precision and digits in the C locale.
    QString YText(double magnitude, bool upward) const
    {
        const TSondrelItemAxisY& y = Item->Axis->AxisY;
        return QString(upward ? "+" : "-") + CaptionNumberText(magnitude, y.FloatFormat, y.Precision, y.Digits, QLocale::c());
    }
};

TEST_F(CaptionLabels, DefaultMonoItemAfterInitialisation)
{
    ASSERT_TRUE(C.Initialize(0));
    // Ten upward and ten downward labels per side panel, and nine labels per horizontal panel, one
    // for each interior line of ten grid columns.
    EXPECT_EQ(YIn(C.PanelCaptionsLeft), 20);
    EXPECT_EQ(YIn(C.PanelCaptionsRight), 20);
    EXPECT_EQ(XIn(C.PanelCaptionsBottom), 9);
    EXPECT_EQ(XIn(C.PanelCaptionsTop), 9);
    // Both panels of an axis alternate, left before right and bottom before top.
    EXPECT_EQ(C.CaptionLabelsY()[0]->parentWidget(), C.PanelCaptionsLeft);
    EXPECT_EQ(C.CaptionLabelsY()[1]->parentWidget(), C.PanelCaptionsRight);
    EXPECT_EQ(C.CaptionLabelsX()[0]->parentWidget(), C.PanelCaptionsBottom);
    EXPECT_EQ(C.CaptionLabelsX()[1]->parentWidget(), C.PanelCaptionsTop);

    // The expected full-scale magnitude is rounded through float so the test's texts match the
    // component's.
    const double d = static_cast<float>(Item->MaximumAmplitude() / Item->SampleAmplitude);
    const QList<QLabel*> left = In(C.CaptionLabelsY(), C.PanelCaptionsLeft);
    // The centre of the view in the side panel's coordinates.
    const int centre = C.PanelSample->y() + C.PanelSample->height() / 2 - C.PanelCaptionsLeft->y();
    // Labels 0 to 9 hold the upward values q·d/10 and labels 10 to 19 the downward values with the
    // same magnitudes. Their centres lie above and below the view's centre.
    for (int q = 1; q <= 10; ++q) {
        QLabel* up = left[q - 1];
        QLabel* down = left[10 + q - 1];
        EXPECT_EQ(up->text(), YText(d / 10 * q, true)) << q;
        EXPECT_EQ(down->text(), YText(d / 10 * q, false)) << q;
        EXPECT_LT(up->y() + up->height() / 2, centre) << q;
        EXPECT_GT(down->y() + down->height() / 2, centre) << q;
        EXPECT_FALSE(up->isHidden());
    }
    const QList<QLabel*> bottom = In(C.CaptionLabelsX(), C.PanelCaptionsBottom);
    // With length 1000 shown whole, the nine columns fall at 100, 200, ... 900.
    for (int q = 1; q <= 9; ++q)
        EXPECT_EQ(bottom[q - 1]->text(), QString::number(100 * q)) << q; // Length 1000, whole view
    // Each label paints the panel's colour behind a text in the axis font and colour.
    EXPECT_TRUE(left[0]->autoFillBackground());
    EXPECT_EQ(left[0]->palette().color(QPalette::Window), ToQColor(C.PanelCaptionsLeft->Color()));
    EXPECT_EQ(left[0]->palette().color(QPalette::WindowText), ToQColor(Item->Axis->AxisY.Font.Color));
    EXPECT_EQ(left[0]->font().pointSize(), Item->Axis->AxisY.Font.Size);
}

TEST_F(CaptionLabels, FirstVerticalLabelOfAFourHundredPixelView)
{
    using PX = TSondrelItemAxisXPosition;
    struct Case {
        PX position;
        bool topPanel;
    };
    for (const Case c : { Case { PX::sdiapxBoth, true }, Case { PX::sdiapxTop, true }, Case { PX::sdiapxBottom, false } }) {
        Item->Axis->AxisX.Position = c.position;
        // Size the component so that the view is 400 pixels high.
        C.AdjustPanels();
        // Grows or shrinks the component by exactly the difference between the view's height and
        // 400.
        C.resize(C.width(), C.height() + 400 - C.PanelSample->height());
        QCoreApplication::processEvents();
        // A second layout pass after the resize event has been processed, so the view's height
        // reflects the new size.
        C.AdjustPanels();
        ASSERT_EQ(C.PanelSample->height(), 400) << int(c.position);
        // Trunc(200 - 0.945 x 200 / 10 - 4) = 177 in the view, moved into the side panel.
        const int expected = 177 + (c.topPanel ? C.PanelCaptionsTop->height() - 3 : -3);
        const QList<QLabel*> left = In(C.CaptionLabelsY(), C.PanelCaptionsLeft);
        const QList<QLabel*> right = In(C.CaptionLabelsY(), C.PanelCaptionsRight);
        ASSERT_FALSE(left.isEmpty());
        EXPECT_EQ(left[0]->pos(), QPoint(3, expected)) << int(c.position);
        // The left and right panels place the same label at x 3 and x 2 respectively.
        EXPECT_EQ(right[0]->pos(), QPoint(2, expected)) << int(c.position);
    }
}

TEST_F(CaptionLabels, HorizontalLabelsAreCentredOnTheGridColumns)
{
    using PY = TSondrelItemAxisYPosition;
    for (const PY position : { PY::sdiapyBoth, PY::sdiapyLeft, PY::sdiapyRight }) {
        Item->Axis->AxisY.Position = position;
        C.AdjustPanels();
        const bool leftPanel = position != PY::sdiapyRight;
        // The left caption panel, when present, pushes the view right by its width. Both cases
        // also take one pixel off.
        const int shift = leftPanel ? C.PanelCaptionsLeft->width() - 1 : -1;
        const QFontMetrics metrics(ToQFont(Item->Axis->AxisX.Font, C.font()));
        const int w = C.PanelSample->width();
        const QList<QLabel*> bottom = In(C.CaptionLabelsX(), C.PanelCaptionsBottom);
        const QList<QLabel*> top = In(C.CaptionLabelsX(), C.PanelCaptionsTop);
        ASSERT_EQ(bottom.size(), 9);
        ASSERT_EQ(top.size(), 9);
        for (int q = 1; q <= 9; ++q) {
            const int gridX = static_cast<int>(std::trunc(w / 10.0 * q));
            // Each label is centred on its grid column. For example, if w were 605, q = 1 gives
            // trunc(60.5) = 60, and a 20-pixel-wide text starts at 50 + shift.
            const int left = gridX - metrics.horizontalAdvance(bottom[q - 1]->text()) / 2 + shift;
            EXPECT_EQ(bottom[q - 1]->pos(), QPoint(left, 0)) << q << " position " << int(position);
            // Bottom labels sit at y 0 and top labels at y 1 within their panels.
            EXPECT_EQ(top[q - 1]->pos(), QPoint(left, 1)) << q << " position " << int(position);
        }
    }
}

TEST_F(CaptionLabels, LabelCountsOfEveryLayout)
{
    struct Case {
        const char* name;
        TSondrelType type;
        int multiCount;
        int perSide; // vertical labels in each side panel
    };
    // Stereo doubles mono's 20 because it shows two lanes. A multi count of 0 is counted like 1.
    // Positive and sonogram show only the ten upward steps, and "as parent" shows none.
    const Case cases[] = {
        { "mono", T::sdtMono, 0, 20 },
        { "stereo", T::sdtStereo, 0, 40 },
        { "multi M=1", T::sdtMulti, 1, 20 },
        { "multi M=3", T::sdtMulti, 3, 30 }, // steps under 7 pixels apart: every second one, or the texts would overlap
        { "multi M=0", T::sdtMulti, 0, 20 },
        { "positive", T::sdtPositive, 0, 10 },
        { "sonogram", T::sdtSonogramMono, 0, 10 },
        { "as parent", T::sdtAsParent, 0, 0 },
    };
    for (const Case& c : cases) {
        Item->DisplayType = c.type;
        Item->MultiCount = c.multiCount;
        C.AdjustPanels();
        EXPECT_EQ(YIn(C.PanelCaptionsLeft), c.perSide) << c.name;
        EXPECT_EQ(YIn(C.PanelCaptionsRight), c.perSide) << c.name;
        EXPECT_EQ(XIn(C.PanelCaptionsBottom), 9) << c.name;
        EXPECT_EQ(XIn(C.PanelCaptionsTop), 9) << c.name;
    }
}

TEST_F(CaptionLabels, PositiveAndSonogramLabelsStartAtTheirBase)
{
    using R = TSondrelItemAxisRangeType;
    for (const TSondrelType type : { T::sdtPositive, T::sdtSonogramMono }) {
        Item->DisplayType = type;
        // Custom range −1 to 1 at amplitude 1: ten labels in steps of 0.2 from −0.8 to +1. left[4]
        // is −0.8 + 4·0.2 = 0. The "+" prefix is kept even on the negative value.
        Item->Axis->AxisY.RangeType = R::sdiartCustom;
        Item->Axis->AxisY.CustomRangeMinimum = -1;
        Item->Axis->AxisY.CustomRangeMaximum = 1;
        Item->SampleAmplitude = 1;
        C.AdjustPanels();
        const QList<QLabel*> left = In(C.CaptionLabelsY(), C.PanelCaptionsLeft);
        ASSERT_EQ(left.size(), 10);
        EXPECT_EQ(left[0]->text(), QStringLiteral("+-0.8")) << int(type);
        EXPECT_EQ(left[4]->text(), QStringLiteral("+0")) << int(type);
        EXPECT_EQ(left[9]->text(), QStringLiteral("+1")) << int(type);
        EXPECT_GT(left[0]->y(), left[9]->y()); // values grow upwards
    }
}

TEST_F(CaptionLabels, HiddenAxesHaveNoLabels)
{
    struct Case {
        bool yVisible, xVisible;
        int perSide, perPanel;
    };
    for (const Case c : { Case { false, false, 0, 0 }, Case { false, true, 0, 9 }, Case { true, false, 20, 0 } }) {
        Item->Axis->AxisY.Visible = c.yVisible;
        Item->Axis->AxisX.Visible = c.xVisible;
        C.AdjustPanels();
        // Each list spans both panels of its axis, so the totals are twice the per-panel counts.
        EXPECT_EQ(C.CaptionLabelsY().size(), 2 * c.perSide) << c.yVisible << c.xVisible;
        EXPECT_EQ(C.CaptionLabelsX().size(), 2 * c.perPanel) << c.yVisible << c.xVisible;
        if (!c.yVisible) {
            EXPECT_EQ(C.PanelCaptionsLeft->width() + C.PanelCaptionsRight->width(), 0);
        }
        if (!c.xVisible) {
            EXPECT_EQ(C.PanelCaptionsTop->height() + C.PanelCaptionsBottom->height(), 0);
        }
    }
    // Both axes hidden after labels were made: the update stops at once, and the
    // labels left over sit in panels that are hidden and empty.
    Item->Axis->AxisY.Visible = false;
    // The last loop case hid only X, so this pass is the first with both axes hidden while labels
    // exist.
    C.AdjustPanels();
    for (QWidget* panel : { C.PanelCaptionsLeft, C.PanelCaptionsRight, C.PanelCaptionsTop, C.PanelCaptionsBottom }) {
        EXPECT_TRUE(panel->isHidden());
        EXPECT_TRUE(panel->width() == 0 || panel->height() == 0);
    }
}

TEST_F(CaptionLabels, OneSidedPositionsFillOnePanel)
{
    Item->Axis->AxisY.Position = TSondrelItemAxisYPosition::sdiapyRight;
    Item->Axis->AxisX.Position = TSondrelItemAxisXPosition::sdiapxTop;
    C.AdjustPanels();
    EXPECT_EQ(YIn(C.PanelCaptionsLeft), 0);
    // Right-only and top-only positions put every label of an axis into the one panel shown.
    EXPECT_EQ(YIn(C.PanelCaptionsRight), 20);
    EXPECT_EQ(XIn(C.PanelCaptionsBottom), 0);
    EXPECT_EQ(XIn(C.PanelCaptionsTop), 9);
}

TEST_F(CaptionLabels, HostTextsReplaceTheNumbersAndEmptyAnswersMakeNoLabel)
{
    std::vector<double> yValues;
    // Empty answers for 500 and above leave only 100 to 400, so four labels per horizontal panel.
    C.OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) { return value >= 500 ? QString() : QStringLiteral("t%1").arg(value); };
    C.OnNeedAxisYText = [&](QObject*, TSondrelItem*, double value) {
        yValues.push_back(value);
        return QStringLiteral("y");
    };
    C.AdjustPanels();
    const QList<QLabel*> bottom = In(C.CaptionLabelsX(), C.PanelCaptionsBottom);
    ASSERT_EQ(bottom.size(), 4);
    EXPECT_EQ(XIn(C.PanelCaptionsTop), 4);
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(bottom[q - 1]->text(), QStringLiteral("t%1").arg(100 * q));
    // One question per value (both panels show the answer): upward values, then downward.
    ASSERT_EQ(yValues.size(), 20u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_GT(yValues[i], 0) << i;
        EXPECT_LT(yValues[10 + i], 0) << i;
    }
    for (QLabel* label : C.CaptionLabelsY())
        EXPECT_EQ(label->text(), QStringLiteral("y"));
}

TEST_F(CaptionLabels, LengthZeroGetsNoCaptionsFromTheLayout)
{
    // With length 0 the layout pass makes no captions on either axis, while UpdateCaptions still
    // builds both sides' 20 labels.
    Item->SetLength(0);
    C.AdjustPanels();
    EXPECT_TRUE(C.CaptionLabelsX().isEmpty());
    EXPECT_TRUE(C.CaptionLabelsY().isEmpty());
    // An explicit update still draws them.
    C.UpdateCaptions();
    EXPECT_EQ(C.CaptionLabelsY().size(), 40);
}

TEST_F(CaptionLabels, GridAndLaneCountsBelowOneDrawAsOne)
{
    // Both grid counts are below 1 and are treated as one cell. The X axis then has no interior
    // line, and the Y axis keeps only the full-scale pair.
    Item->Axis->AxisX.GridCount = 0;
    Item->Axis->AxisY.GridCount = -2;
    C.AdjustPanels();
    EXPECT_EQ(C.CaptionLabelsX().size(), 0); // one cell: no interior grid line
    EXPECT_EQ(YIn(C.PanelCaptionsLeft), 2); // +d and -d
    Item->DisplayType = T::sdtMulti;
    // A negative lane count also draws as one lane, so the count stays at 2.
    Item->MultiCount = -4;
    C.AdjustPanels();
    EXPECT_EQ(YIn(C.PanelCaptionsLeft), 2);
}

TEST_F(CaptionLabels, TheTimerRewritesTextsOnceForSeveralScrolls)
{
    int questions = 0;
    C.OnNeedAxisXText = [&](QObject*, TSondrelItem*, double value) {
        ++questions;
        return QString::number(value);
    };
    C.AdjustPanels();
    const QList<QLabel*> created = C.CaptionLabelsX();
    // Nine bottom labels plus nine top labels.
    ASSERT_EQ(created.size(), 18);
    questions = 0;
    // Zoom to twice and scroll three times: each step marks the captions stale.
    Item->Zoom = 2;
    C.SetScrollBar();
    for (const int position : { 1000, 3000, 5000 })
        C.SetScrollBarPosition(position);
    EXPECT_EQ(questions, 0); // nothing is rewritten before the timer runs
    C.FCaptionTimer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions > 0; }, 5000));
    // Nine questions, one per column value, answered once for both panels, even though four
    // changes marked the texts stale.
    EXPECT_EQ(questions, 9); // one rewrite for all four changes
    QTest::qWait(200); // several more ticks: nothing is stale any more
    EXPECT_EQ(questions, 9);
    C.FCaptionTimer->stop();
    // The same labels with the texts of the new window: start 5000/20000 of 1000, step 50.
    EXPECT_EQ(C.CaptionLabelsX(), created);
    const QList<QLabel*> bottom = In(C.CaptionLabelsX(), C.PanelCaptionsBottom);
    for (int q = 1; q <= 9; ++q)
        EXPECT_EQ(bottom[q - 1]->text(), QString::number(250 + 50 * q)) << q;
}

TEST_F(CaptionLabels, TheTimerRunsOnlyWhileTextsAreStale)
{
    ASSERT_TRUE(C.Initialize(0));
    // Nothing is stale: the first tick stops the timer, so an idle display wakes nobody.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !C.FCaptionTimer->isActive(); }, 5000));
    Item->Zoom = 2;
    C.SetScrollBar(); // marks the bottom texts stale
    EXPECT_TRUE(C.FCaptionTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !C.FCaptionTimer->isActive(); }, 5000));
    // Zoom 2 at position 0 shows 0 to 500, so the first column is at 50.
    EXPECT_EQ(In(C.CaptionLabelsX(), C.PanelCaptionsBottom)[0]->text(), "50"); // 1000 long, half of it shown
}

TEST_F(CaptionLabels, ReturningToZoomOneRewritesTheBottomLabels)
{
    struct {
        const char* name;
        double zoom;
        void (*back)(TSondrel3D&);
    } const cases[] = {
        { "unanimated show all", 2, [](TSondrel3D& c) { c.ShowAll(); } },
        { "wheel notch that lands on zoom 1", 1.2, [](TSondrel3D& c) {
              // One wheel notch back from zoom 1.2 is expected to land exactly on zoom 1.
              std::int16_t delta = -120;
              c.MouseWheelZoom(delta);
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C.OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) { return QString::number(value); };
        C.AdjustPanels();
        Item->Zoom = c.zoom;
        C.SetScrollBar();
        C.SetScrollBarPosition(2000);
        C.CaptionTimerTick(); // the labels show the zoomed window
        const QList<QLabel*> bottom = In(C.CaptionLabelsX(), C.PanelCaptionsBottom);
        ASSERT_EQ(bottom.size(), 9);
        // The zoomed texts must differ from the full-length ones, or the final check could pass
        // without a rewrite.
        ASSERT_NE(bottom[0]->text(), QStringLiteral("100"));
        c.back(C);
        ASSERT_DOUBLE_EQ(Item->Zoom, 1);
        C.CaptionTimerTick();
        // The whole length of 1000 again: a label every 100.
        for (int q = 1; q <= 9; ++q)
            EXPECT_EQ(bottom[q - 1]->text(), QString::number(100 * q)) << q;
    }
}

TEST_F(CaptionLabels, AmplitudeKeysRewriteTheVerticalTexts)
{
    C.AllowAmplitudeChangeWithKey = true;
    Item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    Item->Axis->AxisY.CustomRangeMaximum = 1;
    Item->Axis->AxisY.CustomRangeMinimum = 0;
    C.AdjustPanels();
    const QList<QLabel*> created = C.CaptionLabelsY();
    EXPECT_EQ(created[0]->text(), QStringLiteral("+0.1"));
    // The key handler is expected to raise the amplitude from 1 to 1.2, which lowers the
    // full-scale value from 1 to 1/1.2.
    std::uint16_t key = VirtualKey::Add; // amplitude 1 -> 1.2
    C.ScrollBarKeyDown(C.ScrollBarSample, key);
    C.CaptionTimerTick();
    // The tick rewrites texts in the existing label objects rather than creating new ones.
    EXPECT_EQ(C.CaptionLabelsY(), created);
    // The first upward label now shows a tenth of the new full scale, rounded through float as in
    // the first test.
    EXPECT_EQ(created[0]->text(), YText(static_cast<float>(1.0 / double(Item->SampleAmplitude)) / 10, true));
    EXPECT_NE(created[0]->text(), QStringLiteral("+0.1"));
}

TEST_F(CaptionLabels, ARewriteUsesOnlyTheLabelsThatExist)
{
    bool answer = false;
    C.OnNeedAxisXText = [&](QObject*, TSondrelItem*, double value) { return answer && value < 300 ? QString::number(value) : QString(); };
    C.AdjustPanels();
    // Every answer was empty, so no horizontal label exists.
    EXPECT_TRUE(C.CaptionLabelsX().isEmpty()); // every answer was empty
    answer = true;
    C.SetScrollBar();
    C.CaptionTimerTick();
    // The tick only rewrites labels that exist. With none, the new non-empty answers are dropped.
    EXPECT_TRUE(C.CaptionLabelsX().isEmpty()); // texts without labels are dropped
    C.UpdateCaptions();
    // Rebuilding creates labels for 100 and 200, the values below 300, in both panels.
    EXPECT_EQ(C.CaptionLabelsX().size(), 4); // values 100 and 200, in both panels
}

TEST_F(CaptionLabels, TimerAndUpdatesWithoutAnActiveItemDoNothing)
{
    C.AdjustPanels();
    const qsizetype before = C.CaptionLabelsY().size();
    // Index −1 leaves no active item, and the timer tick and update must then leave the labels as
    // they were.
    C.SetActiveIndex(-1);
    C.SetScrollBar();
    C.CaptionTimerTick();
    C.UpdateCaptions();
    EXPECT_EQ(C.CaptionLabelsY().size(), before);
}

} // namespace

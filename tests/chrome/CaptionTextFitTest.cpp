// Vertical caption labels with long host texts (the frequencies of a sonogram):
// every label shows its whole text beside the view, not cut at the side margin.
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetrics>
#include <QLabel>

#include "component/PanelSample.h"
#include "component/SampleScrollBar.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "component/VirtualKeys.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

using PY = TSondrelItemAxisYPosition;

QRect InComponent(const TSondrel3D& c, const QWidget* widget)
{
    return QRect(widget->mapTo(&c, QPoint(0, 0)), widget->size());
}

//! Each vertical label: the part of it that can be seen (inside its panel and the
//! graph area, beside the view) is wide enough for its text in its font.
void ExpectWholeTextsShown(const TSondrel3D& c, const char* when)
{
    ASSERT_FALSE(c.CaptionLabelsY().isEmpty()) << when;
    const QRect graph = InComponent(c, c.PanelGraph);
    const QRect view = InComponent(c, c.PanelSample);
    for (const QLabel* label : c.CaptionLabelsY()) {
        const QRect seen = InComponent(c, label) & InComponent(c, label->parentWidget()) & graph;
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_GE(seen.width(), textWidth) << when << ": \"" << label->text().toStdString() << "\" at x " << seen.x();
        EXPECT_FALSE(seen.intersects(view)) << when << ": \"" << label->text().toStdString() << "\" under the view";
    }
}

//! Labels of the bottom panel still stand on the grid columns of the (narrower) view.
void ExpectBottomLabelsCentred(const TSondrel3D& c, const TSondrelItem* item, const char* when)
{
    const QFontMetrics metrics(ToQFont(item->Axis->AxisX.Font, c.font()));
    const int w = c.PanelSample->width();
    int q = 0;
    for (const QLabel* label : c.CaptionLabelsX()) {
        if (label->parentWidget() != c.PanelCaptionsBottom)
            continue;
        ++q;
        const int gridX = c.PanelSample->mapTo(&c, QPoint(static_cast<int>(std::trunc(w / 10.0 * q)), 0)).x();
        const int left = gridX - metrics.horizontalAdvance(label->text()) / 2;
        EXPECT_NEAR(label->mapTo(&c, QPoint(0, 0)).x(), left, 1) << when << " label " << q;
    }
    EXPECT_EQ(q, 9) << when;
}

class CaptionTextFit : public ::testing::Test {
protected:
    OffscreenComponent F { 640, 360 };
    TSondrel3D& C = F.Component;
    TSondrelItem* Item = F.AddItem(1);
    bool LongTexts = true;

    void SetUp() override
    {
        // A sonogram item whose vertical values 0 .. 1 stand for 0 .. 22050 Hz.
        Item->DisplayType = TSondrelType::sdtSonogramMono;
        Item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        Item->Axis->AxisY.CustomRangeMinimum = 0;
        Item->Axis->AxisY.CustomRangeMaximum = 1;
        C.OnNeedAxisYText = [this](QObject*, TSondrelItem*, double value) {
            return LongTexts ? QStringLiteral("%1 Hz").arg(std::lround(value * 22050)) : QString::number(value, 'g', 2);
        };
        C.SetActiveIndex(0);
    }

    int SpecMargin() const
    {
        const TSondrelItemAxisY& y = Item->Axis->AxisY;
        return QFontMetrics(ToQFont(y.Font, C.font())).horizontalAdvance(kMarginMeasuringText.left(y.MarginWidthChars)) + 4;
    }
};

TEST_F(CaptionTextFit, FrequencyTextsAreShownWholeOnEverySide)
{
    ASSERT_TRUE(C.Initialize(0));
    for (const PY position : { PY::sdiapyBoth, PY::sdiapyLeft, PY::sdiapyRight }) {
        SCOPED_TRACE(static_cast<int>(position));
        Item->Axis->AxisY.Position = position;
        C.AdjustPanels();
        EXPECT_EQ(C.CaptionLabelsY().size(), position == PY::sdiapyBoth ? 20 : 10);
        EXPECT_EQ(C.CaptionLabelsY().back()->text(), QStringLiteral("22050 Hz"));
        ExpectWholeTextsShown(C, "after the layout");
        ExpectBottomLabelsCentred(C, Item, "after the layout");
        // A resize lays everything out again.
        C.resize(C.width() + 40, C.height());
        ExpectWholeTextsShown(C, "after a resize");
        C.resize(C.width() - 40, C.height());
    }
}

TEST_F(CaptionTextFit, ShortTextsKeepTheMarginAndLongerRewritesWidenIt)
{
    LongTexts = false;
    C.AllowAmplitudeChangeWithKey = true;
    ASSERT_TRUE(C.Initialize(0));
    EXPECT_EQ(C.MarginHorizontal(), SpecMargin()); // short texts fit: nothing moves
    ExpectWholeTextsShown(C, "short texts");
    const QList<QLabel*> created = C.CaptionLabelsY();

    // The host's texts get longer and an amplitude key makes the timer rewrite them.
    LongTexts = true;
    std::uint16_t key = VirtualKey::Add;
    C.ScrollBarKeyDown(C.ScrollBarSample, key);
    C.CaptionTimerTick();
    EXPECT_EQ(C.CaptionLabelsY(), created); // rewritten, not re-created
    EXPECT_TRUE(created.back()->text().endsWith(QStringLiteral(" Hz")));
    EXPECT_GT(C.MarginHorizontal(), SpecMargin());
    ExpectWholeTextsShown(C, "after the rewrite");
    ExpectBottomLabelsCentred(C, Item, "after the rewrite");

    // Short texts again: the next layout returns to the measured margin.
    LongTexts = false;
    C.AdjustPanels();
    EXPECT_EQ(C.MarginHorizontal(), SpecMargin());
}

TEST_F(CaptionTextFit, TheComponentsOwnNumbersAreShownWholeInANarrowMargin)
{
    C.OnNeedAxisYText = nullptr;
    Item->DisplayType = TSondrelType::sdtMono;
    ASSERT_TRUE(C.Initialize(0));
    for (const int chars : { 0, 2 }) {
        SCOPED_TRACE(chars);
        Item->Axis->AxisY.MarginWidthChars = chars;
        C.AdjustPanels();
        EXPECT_TRUE(C.CaptionLabelsY().front()->text().startsWith(QStringLiteral("+0"))); // the built-in number
        ExpectWholeTextsShown(C, "narrow margin");
    }
}

} // namespace

// Placement of the caption panels and the view panel from the axis settings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SamplePicture.h"
#include "component/SampleScrollBar.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

// Fixture for every test here: an offscreen component 500 by 300 with one item holding one graph
// item. C and Item are read from F, and members are initialized in declaration order, so F has to
// stay declared before them.
class PanelLayout : public ::testing::Test {
protected:
    OffscreenComponent F { 500, 300 };
    TSondrel3D& C = F.Component;
    TSondrelItem* Item = F.AddItem(1);

    // PanelSample's geometry as Qt reports it, in its parent's coordinates; the tests compare it
    // with sizes taken from PanelGraph.
    QRect ViewInGraph() const { return C.PanelSample->geometry(); }
};

TEST_F(PanelLayout, MarginsAreMeasuredWithTheAxisFonts)
{
    struct Case {
        int chars;
        // chars is what the axes ask for; measured is how many characters of kMarginMeasuringText
        // the expected width is taken from.
        int measured; // characters of the literal actually measured
    };
    // The 40-character case measures only 25 characters, because the literal holds 25 and left()
    // stops at its end. The 0 case measures an empty string, so the horizontal margin is just the
    // padding of 4.
    for (const Case c : { Case { 6, 6 }, Case { 40, 25 }, Case { 0, 0 } }) {
        Item->Axis->AxisY.MarginWidthChars = c.chars;
        Item->Axis->AxisX.MarginWidthChars = c.chars;
        // No caption fits a margin of 0 characters and would widen it: measure it without captions.
        if (c.chars == 0)
            Item->SetLength(0);
        C.AdjustPanels();
        const QFontMetrics y(ToQFont(Item->Axis->AxisY.Font, C.font()));
        const QFontMetrics x(ToQFont(Item->Axis->AxisX.Font, C.font()));
        // The horizontal margin follows the Y axis font (it holds the vertical captions) plus 4;
        // the vertical margin follows the X axis font's height plus 2.
        EXPECT_EQ(C.MarginHorizontal(), y.horizontalAdvance(kMarginMeasuringText.left(c.measured)) + 4) << c.chars;
        EXPECT_EQ(C.MarginVertical(), x.height() + 2) << c.chars;
    }
    // Pins the literal's length so that the 40 to 25 case above holds.
    EXPECT_EQ(kMarginMeasuringText.size(), 25);
    EXPECT_EQ(kMarginMeasuringText.left(6), QString::fromUtf16(u"Q\u00DB\u00CDYy0"));
}

TEST_F(PanelLayout, MarginsWithoutAnActiveItemUseTheComponentFont)
{
    // With no item there are no axis fonts, so the margins fall back to kMeasuringText in the
    // component's own font.
    C.Items()->Clear();
    C.AdjustPanels();
    const QFontMetrics metrics(C.font());
    EXPECT_EQ(C.MarginHorizontal(), metrics.horizontalAdvance(kMeasuringText) + 4);
    EXPECT_EQ(C.MarginVertical(), metrics.height() + 2);
}

TEST_F(PanelLayout, DefaultAxesSurroundTheView)
{
    C.AdjustPanels();
    const int mh = C.MarginHorizontal(), mv = C.MarginVertical();
    const QSize graph = C.PanelGraph->size();
    // Side panels are inset by 1 and are 2 narrower than the margin. With mh = 40, the left panel
    // covers x 1 to 38 and the right one starts 39 pixels from the right edge.
    EXPECT_EQ(C.PanelCaptionsLeft->geometry(), QRect(1, 1, mh - 2, C.height() - 2));
    EXPECT_EQ(C.PanelCaptionsRight->geometry(), QRect(C.width() - mh + 1, 1, mh - 2, C.height() - 2));
    EXPECT_EQ(C.PanelCaptionsTop->geometry(), QRect(1, 1, graph.width() - 2, mv));
    EXPECT_EQ(C.PanelCaptionsBottom->geometry(), QRect(1, graph.height() - mv, graph.width() - 2, mv));
    // The view starts just past the left caption panel (mh - 1) and below the top one (mv + 1).
    // Its width loses both side panels and 3 more pixels; its height loses both margins and 3.
    EXPECT_EQ(ViewInGraph(), QRect(mh - 2 + 1, mv + 1, graph.width() - 2 * (mh - 2) - 3, graph.height() - 2 * mv - 3));
    // Without a renderer the caption panels and the view stay hidden.
    EXPECT_TRUE(C.PanelCaptionsLeft->isHidden());
    EXPECT_TRUE(C.PanelSample->isHidden());
}

// A hidden Y axis takes both side panels to width 0. An X axis placed at the top leaves the bottom
// panel 0 tall and hidden, so the view starts at x = 1 and is only 3 narrower than the graph.
TEST_F(PanelLayout, HiddenAxesGiveTheViewTheirSpace)
{
    Item->Axis->AxisY.Visible = false;
    Item->Axis->AxisX.Position = TSondrelItemAxisXPosition::sdiapxTop;
    C.AdjustPanels();
    const QSize graph = C.PanelGraph->size();
    EXPECT_EQ(C.PanelCaptionsLeft->width(), 0);
    EXPECT_EQ(C.PanelCaptionsRight->width(), 0);
    EXPECT_EQ(C.PanelCaptionsBottom->height(), 0);
    EXPECT_TRUE(C.PanelCaptionsBottom->isHidden());
    EXPECT_EQ(ViewInGraph().left(), 1);
    EXPECT_EQ(ViewInGraph().width(), graph.width() - 3);
    EXPECT_EQ(ViewInGraph().top(), C.MarginVertical() + 1);
}

TEST_F(PanelLayout, ScrollBarsStayFlushWithTheBottomEdge)
{
    // Bottom-aligned bars keep their aligned place through the layout and every
    // resize: inside the component, right below PanelGraph.
    struct Case {
        TSondrelScrollBarType type;
        QSize size;
    };
    using B = TSondrelScrollBarType;
    for (const Case c : { Case { B::sdsbtWindows, { 500, 300 } }, Case { B::sdsbtWindows, { 430, 260 } }, Case { B::sdsbtFlat, { 430, 260 } },
                          Case { B::sdsbtFlat, { 610, 333 } } }) {
        C.SetScrollBarType(c.type);
        C.resize(c.size);
        // Delivers any events the resize posted before AdjustPanels lays the panels out again.
        QCoreApplication::processEvents();
        C.AdjustPanels();
        // Only the bar of the chosen type is checked; the two types are separate widgets.
        QWidget* bar = c.type == B::sdsbtWindows ? static_cast<QWidget*>(C.ScrollBarSample) : static_cast<QWidget*>(C.FlatScrollBarSample);
        EXPECT_EQ(bar->geometry(), QRect(0, c.size.height() - C.ScrollBarHeight(), c.size.width(), C.ScrollBarHeight()))
            << c.size.width() << "x" << c.size.height();
        // QRect::bottom() is top + height - 1, so adding 1 gives the first row below PanelGraph,
        // which must be the bar's top.
        EXPECT_EQ(C.PanelGraph->geometry().bottom() + 1, bar->y());
    }
}

TEST_F(PanelLayout, ShowLogoHidesTheViewAndTheCaptions)
{
    // Initialize creates the renderer; without it the captions stay hidden, as the default-axes
    // test shows, and the assertion below could not hold.
    C.Initialize(0);
    ASSERT_FALSE(C.PanelCaptionsLeft->isHidden());
    C.ShowLogo();
    EXPECT_TRUE(C.FPanelContainer->isHidden());
    EXPECT_FALSE(C.Picture->isHidden());
    for (QWidget* p : { C.PanelCaptionsTop, C.PanelCaptionsLeft, C.PanelCaptionsBottom, C.PanelCaptionsRight })
        EXPECT_TRUE(p->isHidden());
    // The logo state is also reported through Panel3DPictureVisible, not only through the widgets'
    // visibility.
    EXPECT_TRUE(C.Panel3DPictureVisible());
}

} // namespace

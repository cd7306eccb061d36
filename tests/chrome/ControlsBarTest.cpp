// The controls bar of a real component: its build, places, clicks, hover
// colours, play symbol and the position texts.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

#include "component/ControlLabel.h"
#include "component/PanelSample.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

using S = TSondrelPlayStatus;

// Returns the x just past the widget's right edge. The layout cases expect the next label to start
// at Right + spacing.
int Right(const QWidget* w)
{
    return w->x() + w->width();
}

// The WindowText palette colour is the role that hover lighting changes.
QColor TextColor(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}

void Click(QWidget* label)
{
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(label->width() / 2, label->height() / 2));
}

// The enter event is sent straight to the label, so hover is tested without a real mouse pointer.
void Enter(QWidget* label)
{
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(label, &enter);
}

void Leave(QWidget* label)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
}

// The members are initialised in declaration order. F must come first, because C, Item and Bar all
// refer into the offscreen component it owns. The component is 900 × 400 with one item.
class ControlsBar : public ::testing::Test {
protected:
    OffscreenComponent F { 900, 400 };
    TSondrel3D& C = F.Component;
    TSondrelItem* Item = F.AddItem(1);
    TSondrel3DPanelControls* Bar = C.PanelControls;

    // Play-status and selection commands act on the active item, so item 0 is made active before
    // each test.
    void SetUp() override { C.SetActiveIndex(0); }
    // DisplayControls builds the bar without Initialize. An ASSERT failure here only leaves Build,
    // so the calling test continues with null labels.
    void Build()
    {
        C.PanelControls->DisplayControls();
        ASSERT_NE(Bar->LabelZoom, nullptr);
    }
};

TEST_F(ControlsBar, HiddenAndFlatWithoutShowControls)
{
    ASSERT_TRUE(C.Initialize(0));
    EXPECT_TRUE(Bar->isHidden());
    EXPECT_EQ(Bar->height(), 0);
    EXPECT_EQ(Bar->LabelZoom, nullptr);
    EXPECT_EQ(C.PanelGraph->y(), 0);
    // Called before any label exists. It must simply return.
    Bar->SetPlayPauseLabel(); // before the build: nothing to do
}

TEST_F(ControlsBar, InitialisationBuildsTheBarAboveTheView)
{
    C.ShowControls = true;
    ASSERT_TRUE(C.Initialize(0));
    EXPECT_FALSE(Bar->isHidden());
    // The bar's height is the controls font's line height plus 8, and the bar spans the
    // component's full width at the top.
    const int height = QFontMetrics(ToQFont(C.ControlsFont)).height() + 8;
    EXPECT_EQ(Bar->height(), height);
    EXPECT_EQ(Bar->geometry(), QRect(0, 0, C.width(), height));
    EXPECT_EQ(C.PanelGraph->y(), height);
    // The view keeps to the area below the bar.
    EXPECT_EQ(C.PanelGraph->height(), C.height() - height - C.ScrollBarHeight());
    // A second initialisation shows the same labels again.
    TControlLabel* zoom = Bar->LabelZoom;
    // The custom texts are set after the first build. ReInitialize keeps the existing labels, so
    // no custom labels appear.
    C.ControlsCustom = QStringList { "late" };
    C.ReInitialize();
    EXPECT_EQ(Bar->LabelZoom, zoom);
    EXPECT_TRUE(Bar->LabelsCustom.isEmpty());
    // ShowControls turned off: hidden at the next initialisation.
    C.ShowControls = false;
    // The bar is hidden at the next initialisation once ShowControls is off.
    C.ReInitialize();
    EXPECT_TRUE(Bar->isHidden());
}

TEST_F(ControlsBar, LabelsStandInARowWithTheirTexts)
{
    C.ControlsCustom = QStringList { "A", "B" };
    Build();
    const int s = C.ControlsSpacing;
    struct Case {
        TControlLabel* label;
        const char16_t* text;
        int left;
        int top;
    };
    const QFont font = ToQFont(C.ControlsFont);
    QFont arrows = font;
    arrows.setPointSizeF(font.pointSizeF() * 2);
    // h is the arrow font's height in pixels, from points × dpi / 72. The arrow labels' top is
    // (bar height − 2) / 2 − trunc(1.325 × h) / 2. For example, 16 pt at 96 dpi gives h ≈ 21.33
    // and trunc(28.27) / 2 = 14.
    const double h = arrows.pointSizeF() * Bar->logicalDpiY() / 72.0;
    const int t = (Bar->height() - 2) / 2 - static_cast<int>(std::trunc(1.325 * h)) / 2;
    // Text labels stand at top 4 and the play symbol at top 3. The first label starts at x 16 and
    // each next one at the previous one's right edge plus spacing. The exception is the Scroll
    // word, which follows its check mark at half the font size.
    const Case cases[] = {
        { Bar->LabelZoom, u"Zoom", 16, 4 },
        { Bar->LabelShowAll, u"Show all", Right(Bar->LabelZoom) + s, 4 },
        { Bar->LabelSelectAll, u"Select all", Right(Bar->LabelShowAll) + s, 4 },
        { Bar->LabelScrollCheck, u"   ", Right(Bar->LabelSelectAll) + s, 4 },
        { Bar->LabelScroll, u"Scroll", Right(Bar->LabelScrollCheck) + C.ControlsFont.Size / 2, 4 },
        { Bar->LabelSelectFromStart, u"\u21E4", Right(Bar->LabelScroll) + s, t },
        { Bar->LabelSelectToEnd, u"\u21E5", Right(Bar->LabelSelectFromStart) + s, t },
        { Bar->LabelPlayPause, u"\u25B6", Right(Bar->LabelSelectToEnd) + s, 3 },
        { Bar->LabelsCustom.value(0), u"A", Right(Bar->LabelPlayPause) + s, 4 },
        { Bar->LabelsCustom.value(1), u"B", Right(Bar->LabelsCustom.value(0)) + s, 4 },
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.label, nullptr) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(c.label->text(), QString::fromUtf16(c.text));
        EXPECT_EQ(c.label->pos(), QPoint(c.left, c.top)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_TRUE(c.label->autoFillBackground());
        EXPECT_EQ(c.label->palette().color(QPalette::Window), ToQColor(Bar->Color()));
        EXPECT_EQ(TextColor(c.label), ToQColor(C.ControlsFont.Color));
        EXPECT_FALSE(c.label->isHidden());
    }
    // Each custom label's Tag is its index in ControlsCustom. That index is what a click reports
    // in CustomClicksReportTheirIndex.
    EXPECT_EQ(Bar->LabelsCustom[0]->Tag, 0);
    EXPECT_EQ(Bar->LabelsCustom[1]->Tag, 1);
    // Only the two arrow labels use double the point size.
    EXPECT_EQ(Bar->LabelSelectFromStart->font().pointSizeF(), 2 * font.pointSizeF());
    EXPECT_EQ(Bar->LabelSelectToEnd->font().pointSizeF(), 2 * font.pointSizeF());
    EXPECT_EQ(Bar->LabelZoom->font().pointSizeF(), font.pointSizeF());

    // The position texts stand right-aligned against the bar's right edge.
    struct Position {
        TControlLabel* label;
        const char* text;
        int right;
    };
    // The position labels run right to left. End ends spacing before the bar's right edge, and
    // each earlier label ends spacing before the left of the one after it.
    const Position positions[] = {
        { Bar->LabelEnd, "End: 00:00:00.00", Bar->width() - s },
        { Bar->LabelStart, "Start: 00:00:00.00", Bar->LabelEnd->x() - s },
        { Bar->LabelSelection, "Selection: 00:00:00.00", Bar->LabelStart->x() - s },
        { Bar->LabelPosition, "Position: 00:00:00.00", Bar->LabelSelection->x() - s },
    };
    for (const Position& p : positions) {
        EXPECT_EQ(p.label->text(), QString::fromUtf8(p.text));
        EXPECT_EQ(Right(p.label), p.right) << p.text;
        EXPECT_EQ(p.label->y(), 4) << p.text;
    }
}

// A second DisplayControls reuses the labels. Spacing, custom texts and the wider component are
// ignored, and the End label is not re-anchored to the new right edge.
TEST_F(ControlsBar, BuiltOnceAndNeverMoved)
{
    Build();
    TControlLabel* zoom = Bar->LabelZoom;
    const QPoint end = Bar->LabelEnd->pos();
    C.ControlsSpacing = 50;
    C.ControlsCustom = QStringList { "X" };
    C.resize(C.width() + 100, C.height());
    QCoreApplication::processEvents();
    Bar->DisplayControls();
    EXPECT_EQ(Bar->LabelZoom, zoom);
    EXPECT_TRUE(Bar->LabelsCustom.isEmpty());
    EXPECT_EQ(Bar->LabelEnd->pos(), end);
}

TEST_F(ControlsBar, WithoutPositionsThereAreNoPositionLabels)
{
    C.ShowControlsPositions = false;
    C.ShowControls = true;
    Build();
    for (TControlLabel* label : { Bar->LabelPosition, Bar->LabelSelection, Bar->LabelStart, Bar->LabelEnd })
        EXPECT_EQ(label, nullptr);
    Item->SelectionStart = 10;
    // With the position labels absent, selection and position updates have nothing to write into.
    // They must not touch null labels.
    C.UpdateSelectionGeometry(false); // nothing to write into
    Bar->SetPositionText("p");
}

TEST_F(ControlsBar, ClicksRunTheViewCommands)
{
    // Animate off and a no-op SleepMs make the zoom commands finish within the click.
    C.Animate = false;
    C.SleepMs = [](std::int32_t) {};
    Build();
    Item->SelectionStart = 250;
    Item->SelectionEnd = 500;
    Click(Bar->LabelZoom);
    // A selection of 250 .. 500 on this item zooms to 1000 / 250 = 4. From-start moves only
    // SelectionStart to 0, and to-end moves only SelectionEnd to 1000.
    EXPECT_DOUBLE_EQ(Item->Zoom, 4.0); // a quarter of the length fills the view
    Click(Bar->LabelShowAll);
    EXPECT_DOUBLE_EQ(Item->Zoom, 1.0);
    Click(Bar->LabelSelectFromStart);
    EXPECT_DOUBLE_EQ(Item->SelectionStart, 0);
    EXPECT_DOUBLE_EQ(Item->SelectionEnd, 500);
    Item->SelectionStart = 250;
    Click(Bar->LabelSelectToEnd);
    EXPECT_DOUBLE_EQ(Item->SelectionStart, 250);
    EXPECT_DOUBLE_EQ(Item->SelectionEnd, 1000);
    Item->SelectionEnd = 300;
    Click(Bar->LabelSelectAll);
    EXPECT_DOUBLE_EQ(Item->SelectionStart, 0);
    EXPECT_DOUBLE_EQ(Item->SelectionEnd, 1000);
}

TEST_F(ControlsBar, ScrollMarkAndWordToggleTheFollowing)
{
    C.SampleScroll = true;
    Build();
    // When scrolling is on, the mark label shows a check mark. When it is off, it shows three
    // spaces, so its width stays the same.
    EXPECT_EQ(Bar->LabelScrollCheck->text(), QString::fromUtf16(u"\u2714"));
    struct Step {
        QWidget* clicked;
        bool follow;
        const char16_t* mark;
    };
    // Clicking either the word or the mark flips SampleScroll and updates the mark.
    for (const Step step : { Step { Bar->LabelScroll, false, u"   " }, Step { Bar->LabelScrollCheck, true, u"\u2714" },
                             Step { Bar->LabelScrollCheck, false, u"   " } }) {
        Click(step.clicked);
        EXPECT_EQ(bool(C.SampleScroll), step.follow);
        EXPECT_EQ(Bar->LabelScrollCheck->text(), QString::fromUtf16(step.mark));
    }
}

TEST_F(ControlsBar, PlayAndPausePerStatus)
{
    Build();
    const int left = Right(Bar->LabelSelectToEnd) + C.ControlsSpacing;
    struct Case {
        const char* name;
        bool assigned;
        S status;
        int plays, pauses;
        const char16_t* symbol;
        QPoint place;
    };
    // With no status event the item counts as stopped, so a click plays it. Playing leads to a
    // pause, and paused leads to play. After each click the symbol follows the status the host
    // reports: pause symbol only while playing. The play symbol sits 2 px further left and 1 px
    // lower than the pause symbol.
    const Case cases[] = {
        { "no status event", false, S::sdpsStoped, 1, 0, u"\u25B6", { left - 2, 3 } },
        { "stopped", true, S::sdpsStoped, 1, 0, u"\u25B6", { left - 2, 3 } },
        { "playing", true, S::sdpsPlaying, 0, 1, u"\u23F8", { left, 2 } },
        { "paused", true, S::sdpsPaused, 0, 1, u"\u25B6", { left - 2, 3 } },
    };
    Item->SelectionStart = 123;
    for (const Case& c : cases) {
        int plays = 0, pauses = 0;
        double playedFrom = -1;
        C.OnPlay = [&](QObject* sender, TSondrelItem* item, double position) {
            EXPECT_EQ(sender, &C);
            EXPECT_EQ(item, Item);
            playedFrom = position;
            ++plays;
        };
        C.OnPause = [&](QObject*, TSondrelItem* item) {
            EXPECT_EQ(item, Item);
            ++pauses;
        };
        // The handler is cleared first so the unassigned case really has none. Any earlier lambda
        // also captured the previous loop element.
        C.OnNeedPlayStatus = nullptr;
        if (c.assigned)
            C.OnNeedPlayStatus = [&](QObject*, TSondrelItem*) { return c.status; };
        Click(Bar->LabelPlayPause);
        EXPECT_EQ(plays, c.plays) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        if (c.plays) {
            // Play starts from the active item's selection start.
            EXPECT_EQ(playedFrom, 123) << c.name;
        }
        EXPECT_EQ(Bar->LabelPlayPause->text(), QString::fromUtf16(c.symbol)) << c.name;
        EXPECT_EQ(Bar->LabelPlayPause->pos(), c.place) << c.name;
    }
    // Recording: no event and the symbol stays as it was.
    C.OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return S::sdpsPlaying; };
    // A playing status first puts up the pause symbol. The recording click that follows must then
    // leave it unchanged and fire neither event.
    Bar->SetPlayPauseLabel();
    int events = 0;
    C.OnPlay = [&](QObject*, TSondrelItem*, double) { ++events; };
    C.OnPause = [&](QObject*, TSondrelItem*) { ++events; };
    C.OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return S::sdpsRecording; };
    Click(Bar->LabelPlayPause);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Bar->LabelPlayPause->text(), QString::fromUtf16(u"\u23F8"));
    // A status question needs an active item: without one nothing happens.
    C.OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return S::sdpsStoped; };
    // With no active item, a click asks no status and fires nothing, so the symbol stays the pause
    // symbol.
    C.SetActiveIndex(-1);
    Click(Bar->LabelPlayPause);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Bar->LabelPlayPause->text(), QString::fromUtf16(u"\u23F8"));
}

TEST_F(ControlsBar, CustomClicksReportTheirIndex)
{
    C.ControlsCustom = QStringList { "A", "B" };
    Build();
    // With no handler assigned, the click has no effect.
    Click(Bar->LabelsCustom[1]); // unassigned: nothing
    std::vector<int> indexes;
    C.OnCustomControlClick = [&](QObject* sender, int index) {
        EXPECT_EQ(sender, &C);
        indexes.push_back(index);
    };
    Click(Bar->LabelsCustom[1]);
    Click(Bar->LabelsCustom[0]);
    EXPECT_EQ(indexes, (std::vector<int> { 1, 0 }));
}

TEST_F(ControlsBar, AFailingCommandIsReported)
{
    QStringList reports;
    SetErrorReporter([&](const QString& message) { reports.append(message); });
    C.ControlsCustom = QStringList { "A" };
    Build();
    // A host handler's exception is caught and sent to the error reporter. A std::exception
    // reports its what() text, and any other thrown value reports "Unknown error.".
    C.OnCustomControlClick = [](QObject*, int) { throw std::runtime_error("host failed"); };
    Click(Bar->LabelsCustom[0]);
    C.OnCustomControlClick = [](QObject*, int) { throw 42; };
    Click(Bar->LabelsCustom[0]);
    // The reporter captures the local reports list by reference. It is cleared before that list
    // goes out of scope.
    SetErrorReporter(nullptr);
    EXPECT_EQ(reports, (QStringList { "host failed", "Unknown error." }));
}

TEST_F(ControlsBar, HoverLightsTheLabelAndLeavingRestoresTheFontColour)
{
    Build();
    const QColor hot = ToQColor(C.ControlsFontHotColor);
    for (QWidget* label : { static_cast<QWidget*>(Bar->LabelZoom), static_cast<QWidget*>(Bar->LabelPlayPause),
                            static_cast<QWidget*>(Bar->LabelSelectToEnd) }) {
        Enter(label);
        EXPECT_EQ(TextColor(label), hot);
        // Only the label under the mouse lights up. Its neighbours keep the font colour.
        EXPECT_EQ(TextColor(Bar->LabelShowAll), ToQColor(C.ControlsFont.Color)); // only the one under the mouse
        Leave(label);
        EXPECT_EQ(TextColor(label), ToQColor(C.ControlsFont.Color));
    }
    // The mark and its word light up together.
    for (QWidget* label : { static_cast<QWidget*>(Bar->LabelScroll), static_cast<QWidget*>(Bar->LabelScrollCheck) }) {
        Enter(label);
        EXPECT_EQ(TextColor(Bar->LabelScroll), hot);
        EXPECT_EQ(TextColor(Bar->LabelScrollCheck), hot);
        Leave(label);
        EXPECT_EQ(TextColor(Bar->LabelScroll), ToQColor(C.ControlsFont.Color));
        EXPECT_EQ(TextColor(Bar->LabelScrollCheck), ToQColor(C.ControlsFont.Color));
    }
    // Leaving takes the font colour as it is now.
    C.ControlsFont.Color = 0x0000FF;
    C.ControlsFontHotColor = 0xFF0000;
    Enter(Bar->LabelZoom);
    EXPECT_EQ(TextColor(Bar->LabelZoom), ToQColor(0xFF0000));
    Leave(Bar->LabelZoom);
    EXPECT_EQ(TextColor(Bar->LabelZoom), ToQColor(0x0000FF));
    // Position texts do not light up.
    Enter(Bar->LabelEnd);
    // The End label keeps its own text colour when entered. It takes neither the hot colour nor
    // the font colour.
    EXPECT_EQ(TextColor(Bar->LabelEnd), ToQColor(0x00FF00));
}

TEST_F(ControlsBar, SelectionTextsFromTheHostOrEmpty)
{
    C.ShowControls = true;
    Build();
    // Not assigned: the first selection change empties the three texts.
    C.UpdateSelectionGeometry(false);
    for (TControlLabel* label : { Bar->LabelStart, Bar->LabelEnd, Bar->LabelSelection })
        EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(Bar->LabelPosition->text(), QStringLiteral("Position: 00:00:00.00"));
    C.OnSelectionTextNeeded = [](QObject* sender, TSondrelItem* item, TSondrelGraphItem* graphItem, QString& start, QString& end,
                                 QString& length) {
        EXPECT_NE(sender, nullptr);
        EXPECT_NE(item, nullptr);
        EXPECT_EQ(graphItem, nullptr);
        // The handler receives empty strings and a null graph item, and it fills in all three
        // texts.
        EXPECT_TRUE(start.isEmpty() && end.isEmpty() && length.isEmpty());
        start = "Start: 1";
        end = "End: 2";
        length = "Selection: a longer text than before";
    };
    C.UpdateSelectionGeometry(false);
    EXPECT_EQ(Bar->LabelStart->text(), QStringLiteral("Start: 1"));
    EXPECT_EQ(Bar->LabelEnd->text(), QStringLiteral("End: 2"));
    EXPECT_EQ(Bar->LabelSelection->text(), QStringLiteral("Selection: a longer text than before"));
    // Auto-sized: the whole text shows.
    EXPECT_GE(Bar->LabelSelection->width(), QFontMetrics(Bar->LabelSelection->font()).horizontalAdvance(Bar->LabelSelection->text()));
    Bar->SetPositionText("Position: 7");
    EXPECT_EQ(Bar->LabelPosition->text(), QStringLiteral("Position: 7"));
    // A text written straight into a label also fits it, once events run.
    const QString longer = QStringLiteral("Position: 00:00:00.00 and a good deal more");
    const QPoint place = Bar->LabelPosition->pos();
    // Setting text straight on the label also refits it once events run. The left position stays
    // where it was.
    Bar->LabelPosition->setText(longer);
    QCoreApplication::processEvents();
    EXPECT_GE(Bar->LabelPosition->width(), QFontMetrics(Bar->LabelPosition->font()).horizontalAdvance(longer));
    EXPECT_EQ(Bar->LabelPosition->pos(), place);
}

TEST_F(ControlsBar, MouseMovesOverTheViewWriteThePositionText)
{
    C.ShowControls = true;
    ASSERT_TRUE(C.Initialize(0));
    QWidget* view = C.PanelSample;
    auto move = [&](int x) {
        const QPointF local(x, view->height() / 2);
        QMouseEvent e(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    };
    // Without the host's event the initial text stays.
    move(10);
    // Without OnCursorPositionTextNeeded, mouse moves leave the position text alone.
    EXPECT_EQ(Bar->LabelPosition->text(), QStringLiteral("Position: 00:00:00.00"));
    std::vector<double> asked;
    C.OnCursorPositionTextNeeded = [&](QObject*, TSondrelItem* item, TSondrelGraphItem* graphItem, double position, QString& text) {
        EXPECT_EQ(item, Item);
        EXPECT_EQ(graphItem, nullptr);
        asked.push_back(position);
        text = QStringLiteral("Position: %1 of a long text").arg(position);
    };
    move(10);
    move(view->width() / 2);
    ASSERT_EQ(asked.size(), 2u);
    // The position asked for grows with x across the view.
    EXPECT_LT(asked[0], asked[1]); // further right, further into the data
    EXPECT_EQ(Bar->LabelPosition->text(), QStringLiteral("Position: %1 of a long text").arg(asked[1]));
    QCoreApplication::processEvents();
    EXPECT_GE(Bar->LabelPosition->width(), QFontMetrics(Bar->LabelPosition->font()).horizontalAdvance(Bar->LabelPosition->text()));
}

TEST_F(ControlsBar, SelectionTextsFromAnotherThreadArriveOnTheMainThread)
{
    C.ShowControls = true;
    Build();
    std::thread::id asked;
    C.OnSelectionTextNeeded = [&](QObject*, TSondrelItem*, TSondrelGraphItem*, QString& start, QString& end, QString& length) {
        asked = std::this_thread::get_id();
        start = "s";
        end = "e";
        length = "l";
    };
    // UpdateSelectionGeometry runs on a second thread. The handler is called there, but the label
    // texts are only set on the main thread.
    std::thread render([&] { C.UpdateSelectionGeometry(false); });
    render.join();
    EXPECT_NE(asked, std::this_thread::get_id());
    // Not touched from the other thread: the texts wait for the main thread.
    EXPECT_EQ(Bar->LabelStart->text(), QStringLiteral("Start: 00:00:00.00"));
    // Processing events delivers the queued texts.
    QCoreApplication::processEvents();
    EXPECT_EQ(Bar->LabelStart->text(), QStringLiteral("s"));
    EXPECT_EQ(Bar->LabelEnd->text(), QStringLiteral("e"));
    EXPECT_EQ(Bar->LabelSelection->text(), QStringLiteral("l"));
}

TEST(ControlsBarSymbols, TheSymbolFontHasEveryMediaSymbol)
{
    const QFont font = SymbolFont(QFont());
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(kSymbolFontFamilies.contains(family)) << family.toStdString();
    const QFontMetrics metrics(font);
    // The bar uses each of these five symbols. The chosen family must be one of
    // kSymbolFontFamilies and must contain all five glyphs.
    for (const char32_t symbol : { U'\u2714', U'\u21E4', U'\u21E5', U'\u25B6', U'\u23F8' })
        EXPECT_TRUE(metrics.inFontUcs4(symbol)) << std::hex << std::uint32_t(symbol) << " in " << family.toStdString();
}

TEST_F(ControlsBar, ThePlaySymbolUsesTheSymbolFont)
{
    Build();
    const QFontInfo info(Bar->LabelPlayPause->font());
    EXPECT_TRUE(kSymbolFontFamilies.contains(info.family())) << info.family().toStdString();
    // The play symbol uses the controls font's own point size. Unlike the arrows, it is not
    // doubled.
    EXPECT_EQ(Bar->LabelPlayPause->font().pointSizeF(), ToQFont(C.ControlsFont).pointSizeF());
}

} // namespace

namespace {

// The high-DPI run of these tests really draws at its scale factor.
TEST(ChromeScreenScale, WidgetsRunAtTheScaleOfTheirEnvironment)
{
    // The expected ratio comes from QT_SCALE_FACTOR and falls back to 1 when the variable is
    // unset.
    const double factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    QWidget widget;
    // WA_DontShowOnScreen lets show() take effect without a visible window, so devicePixelRatioF
    // reflects the scale in use.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    EXPECT_DOUBLE_EQ(widget.devicePixelRatioF(), factor);
}

} // namespace

// The Detailed program under a real X server and window manager, driven with
// real X input at the places of its controls.
#include <gtest/gtest.h>

#include "DemoSession.h"

namespace {

// The path of the program under test comes from the DETAILED_PROGRAM macro at build time.
const QString kProgram = QStringLiteral(DETAILED_PROGRAM);

// Centres of the controls in the window's client area.
const QPoint kGeneratePositive(57, 619), kGenerateMono(57, 646), kGenerateStereo(57, 673), kGenerateGradient(57, 700);
const QPoint kGridBoth(130, 628), kGridY(130, 650), kGridX(130, 672), kGridNone(130, 694);
const QPoint kSpin1Up(112 + 126, 600 + 44), kSpin2Up(112 + 126, 600 + 66);
const QPoint kYBoth(280, 628), kYLeft(280, 650), kYRight(280, 672), kYShowAxis(280, 694);
const QPoint kXBoth(392, 628), kXBottom(392, 650), kXTop(392, 672), kXShowAxis(392, 694);
const QPoint kZoom(479 + 49, 600 + 30), kShowAll(479 + 137, 600 + 30), kSelectAll(479 + 49, 600 + 59), kAddMarker(479 + 137, 600 + 59);
// The view spans x 8 to 941 and y 8 to 593. The scroll bar points lie to its right, at x 956 and
// 979, and 6 pixels above its lower edge, at y 588.
const QRect kView(8, 8, 934, 586);
const QPoint kScrollBar2Down(971 + 8, 8 + 586 - 6);
const QPoint kScrollBar1Down(948 + 8, 8 + 586 - 6);

// Matches lines that begin with the literal event name followed by ": ". So "grid none" matches
// "grid none: ygrid=0 xgrid=0", while "grid" alone does not.
QRegularExpression Event(const QString& name)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral(": "));
}

class DetailedDemo : public ::testing::Test {
protected:
    // Each test gets a fresh session, and with it its own Xvfb, openbox and program. A failed
    // start prints every trace line read so far.
    void SetUp() override
    {
        ASSERT_TRUE(session.DesktopReady()) << "Xvfb or openbox did not start";
        ASSERT_TRUE(session.Start(kProgram)) << session.Lines().join('\n').toStdString();
    }

    //! Clicks at a place and returns the trace line of the handler it ran.
    QString ClickFor(const QPoint& place, const QString& event, int button = 1)
    {
        // Counting lines before the click means a line of the same event from an earlier case
        // cannot satisfy this wait.
        const int from = session.LineCount();
        EXPECT_TRUE(session.Click(place.x(), place.y(), button));
        return session.WaitForLine(Event(event), 90000, from); // building 1.5 million vertices under load
    }

    TDemoSession session;
};

TEST_F(DetailedDemo, OpensItsWindowAtTheClientSizeWithTheFrameRateInTheCaption)
{
    const QImage shown = session.Grab();
    EXPECT_EQ(shown.size(), QSize(992, 718));
    QString title;
    session.Pause(200);
    ASSERT_TRUE(session.XDo({ "getwindowname", QString::number(session.Window()) }, &title));
    // The expression needs at least one digit after "FPS: " and nothing after it, so a caption
    // still without a rate fails.
    EXPECT_TRUE(QRegularExpression("^TSondrel3D Detailed Tutorial - D3D FPS: \\d+$").match(title).hasMatch()) << title.toStdString();
}

TEST_F(DetailedDemo, EachGeneratorButtonBuildsItsDataSetAndTheViewDrawsTheCurves)
{
    struct Case {
        QPoint button;
        const char* event;
        const char* display;
        const char* graphs;
        std::vector<QRgb> colours; // drawn in the view (0xRRGGBB)
    };
    // All four cases run in one session in this order. The display and graphs values come from the
    // handler's trace line, and the colours from screenshots of kView.
    const Case cases[] = {
        { kGenerateMono, "generate mono", "mono", "3", { 0xFF0000, 0x00FF00, 0xFFFF00 } },
        { kGeneratePositive, "generate positive", "positive", "3", { 0xFF0000, 0x00FF00, 0xFFFF00 } },
        { kGenerateStereo, "generate stereo", "stereo", "2", { 0xFF0000, 0x00FF00 } },
        { kGenerateGradient, "generate gradient", "positive", "3", { 0x800000, 0x008000, 0x808000 } },
    };
    for (const Case& c : cases) {
        const QString line = ClickFor(c.button, c.event);
        ASSERT_FALSE(line.isEmpty()) << c.event;
        EXPECT_EQ(TraceValue(line, "display"), c.display) << c.event;
        EXPECT_EQ(TraceValue(line, "graphs"), c.graphs) << c.event;
        // The wait and the check below both use 50 pixels, so the EXPECT fails only when the wait
        // timed out, and it then names the missing colour.
        const QImage shown = session.WaitForColours(kView, c.colours);
        for (QRgb colour : c.colours)
            EXPECT_GT(CountColour(shown, kView, colour), 50) << c.event << " colour " << std::hex << colour;
    }
}

TEST_F(DetailedDemo, GridAxisAndCountControlsChangeItemZero)
{
    ASSERT_FALSE(ClickFor(kGenerateMono, "generate mono").isEmpty());
    struct Case {
        QPoint place;
        const char* event;
        std::vector<std::pair<const char*, const char*>> values;
    };
    // Rows depend on the state left by the rows before them. The first show y axis click gives 0
    // and the second gives 1 again, and the counts go from 10 to 11 one spin box at a time, so
    // reordering the rows changes the expected values.
    const Case cases[] = {
        { kGridY, "grid y", { { "ygrid", "1" }, { "xgrid", "0" } } },
        { kGridX, "grid x", { { "ygrid", "0" }, { "xgrid", "1" } } },
        { kGridNone, "grid none", { { "ygrid", "0" }, { "xgrid", "0" } } },
        { kGridBoth, "grid both", { { "ygrid", "1" }, { "xgrid", "1" } } },
        { kSpin1Up, "grid count y", { { "ygridcount", "11" }, { "xgridcount", "10" } } },
        { kSpin2Up, "grid count x", { { "ygridcount", "11" }, { "xgridcount", "11" } } },
        { kYLeft, "y axis left", { { "ypos", "1" } } },
        { kYRight, "y axis right", { { "ypos", "2" } } },
        { kYBoth, "y axis both", { { "ypos", "3" } } },
        { kXBottom, "x axis bottom", { { "xpos", "1" } } },
        { kXTop, "x axis top", { { "xpos", "2" } } },
        { kXBoth, "x axis both", { { "xpos", "3" } } },
        { kYShowAxis, "show y axis", { { "yvisible", "0" } } },
        { kYShowAxis, "show y axis", { { "yvisible", "1" } } },
        { kXShowAxis, "show x axis", { { "xvisible", "0" } } },
        { kXShowAxis, "show x axis", { { "xvisible", "1" } } },
        { kScrollBar1Down, "scroll bar 1", { { "amplitude", "0.01" } } },
    };
    for (const Case& c : cases) {
        const QString line = ClickFor(c.place, c.event);
        ASSERT_FALSE(line.isEmpty()) << c.event;
        // Only the listed keys are checked; other values in the line are not.
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(TraceValue(line, key), value) << c.event << ": " << line.toStdString();
    }
}

TEST_F(DetailedDemo, MovingScrollBarTwoToFiveMakesTheYRangeMaximumFifty)
{
    ASSERT_FALSE(ClickFor(kGenerateMono, "generate mono").isEmpty());
    QString line;
    // Four clicks on kScrollBar2Down; position only counts them, and only the last line's ymax is
    // checked.
    for (int position = 2; position <= 5; ++position)
        line = ClickFor(kScrollBar2Down, "scroll bar 2");
    EXPECT_EQ(TraceValue(line, "ymax"), "50") << line.toStdString();
}

TEST_F(DetailedDemo, ANewDataSetResetsGridsAndAxesToTheDefaults)
{
    // Grid, y axis side and x axis visibility are changed first, so three of the values checked
    // below differ from their defaults until the stereo set resets them.
    ASSERT_FALSE(ClickFor(kGenerateMono, "generate mono").isEmpty());
    ASSERT_FALSE(ClickFor(kGridNone, "grid none").isEmpty());
    ASSERT_FALSE(ClickFor(kYLeft, "y axis left").isEmpty());
    ASSERT_FALSE(ClickFor(kXShowAxis, "show x axis").isEmpty());
    const QString line = ClickFor(kGenerateStereo, "generate stereo");
    for (const auto& [key, value] : { std::pair { "ygrid", "1" }, { "xgrid", "1" }, { "ypos", "3" }, { "xvisible", "1" },
                                      { "ygridcount", "10" }, { "xgridcount", "10" } })
        EXPECT_EQ(TraceValue(line, key), value) << key << ": " << line.toStdString();
}

TEST_F(DetailedDemo, ControlsBeforeAnyDataSetAndAddMarkerLeaveTheProgramRunning)
{
    // The click results are ignored; the checks below look only at whether the program survived
    // and what it printed.
    for (const QPoint& place : { kAddMarker, kGridNone, kYLeft, kZoom, kShowAll, kSelectAll, kScrollBar2Down })
        session.Click(place.x(), place.y());
    session.Pause(500);
    EXPECT_TRUE(session.Running());
    EXPECT_EQ(session.WaitForWindow("^Add a marker$", 500), 0ul) << "no item: nothing to ask for";
    // from defaults to 0, so an error box line at any point since start fails the test, not only
    // one written after the clicks.
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^error box"), 100).isEmpty()) << session.Lines().join('\n').toStdString();
    // Still answering: a data set can be generated.
    EXPECT_FALSE(ClickFor(kGenerateMono, "generate mono").isEmpty());
}

TEST_F(DetailedDemo, AddMarkerAsksForANameAndMarksTheSelectionStart)
{
    ASSERT_FALSE(ClickFor(kGeneratePositive, "generate positive").isEmpty());
    // from is taken after the dialog appears, so the add marker line found below must come from
    // confirming it.
    session.Click(kAddMarker.x(), kAddMarker.y());
    const unsigned long box = session.WaitForWindow("^Add a marker$");
    ASSERT_NE(box, 0ul);
    const int from = session.LineCount();
    // ctrl+a selects any text already in the name field, so the typed name replaces it.
    session.Key("ctrl+a");
    session.Type("Chorus");
    session.Key("Return");
    ASSERT_TRUE(session.WaitForWindowGone("^Add a marker$"));
    const QString line = session.WaitForLine(Event("add marker"), 30000, from);
    EXPECT_EQ(TraceValue(line, "markers"), "[Chorus@0#ff0000]") << line.toStdString();

    // The marker stands at the left end of the data: hovering it names it in " Marker: ", leaving empties it.
    session.Pause(1000); // the start-up rotation
    QString hover;
    // Steps the pointer 2 pixels at a time from x 30 to 110 along the view's middle row, y 300,
    // waiting 50 ms at each of up to 41 positions until the label line appears.
    for (int x = 30; x <= 110 && hover.isEmpty(); x += 2) {
        session.MoveTo(x, kView.center().y());
        hover = session.WaitForLine(QRegularExpression("^marker label=Chorus$"), 50, from);
    }
    EXPECT_FALSE(hover.isEmpty()) << session.Lines().join('\n').toStdString();
    const int hovered = session.LineCount();
    // The view's centre is (474, 300), well right of the x 30 to 110 strip searched above, so the
    // label must be reported empty.
    session.MoveTo(kView.center().x(), kView.center().y());
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^marker label=$"), 10000, hovered).isEmpty());
}

TEST_F(DetailedDemo, ControlsFollowTheirAnchorsWhenTheWindowGrows)
{
    // Grows the window by 100 in each direction from its 992x718 client size.
    ASSERT_TRUE(session.XDo({ "windowsize", QString::number(session.Window()), "1092", "818" }));
    session.Pause(800);
    EXPECT_EQ(session.Grab().size(), QSize(1092, 818));
    // Bottom-left controls moved down by 100; the scroll bars moved right by 100.
    EXPECT_FALSE(ClickFor(kGenerateMono + QPoint(0, 100), "generate mono").isEmpty());
    EXPECT_FALSE(ClickFor(kGridNone + QPoint(0, 100), "grid none").isEmpty());
    // This point lies 6 pixels above the view's lower edge, so the test expects it to move both
    // right and down by 100.
    EXPECT_FALSE(ClickFor(kScrollBar2Down + QPoint(100, 100), "scroll bar 2").isEmpty());
}

} // namespace

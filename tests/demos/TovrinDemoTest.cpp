// Tovrin under a real X server and window manager: files given on the command
// line and through the file dialog, mouse selection and playback on our own
// real-time output (no sound device), the space key, the wheel and markers.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DemoSession.h"
#include "XScreen.h"
#include "audio/AudioTestFiles.h"

namespace {

using namespace sondrel::audio::test;

// End-to-end tests that start the Tovrin demo under an X server and drive it only through clicks,
// keys, wheel turns and typed text, then check the trace lines the program prints and pixels
// grabbed from its window. Each test fixture owns a temporary directory for the sound and module
// files it writes, plus a session that starts the program, collects its output lines and sends
// input. The helpers record the line count before acting, so each wait matches only lines printed
// after that action. The points below are in main-window coordinates, the space that clicks and
// the view rectangle share.
const QString kProgram = QStringLiteral(TOVRIN_PROGRAM);
const QRect kView(8, 8, 1109, 556);
const QPoint kOpen(57, 603); // the middle of "Open Audio..." (8, 570, 98 x 66)
const QPoint kRecord(57, 695);
const QPoint kLines(112 + 60, 570 + 28), kTriangles(112 + 60, 570 + 50);
const QPoint kZoom(654 + 49, 570 + 36), kShowAll(654 + 137, 570 + 36), kSelectAll(654 + 49, 570 + 70), kAddMarker(654 + 137, 570 + 70);
const QPoint kHelp(846 + 130, 570 + 80);
// A point seven pixels above the view's bottom edge, near its horizontal middle. Clicking there
// gives that scroll bar the keyboard focus, so space reaches playback.
const QPoint kScrollBar(8 + 554, 8 + 556 - 7);
const QPoint kSelectionList(112 + 83, 570 + 97);
const QPoint kExactPeaks(112 + 8 + 8, 570 + 112 + 10); // the check box's box

class TovrinDemo : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body, so no test runs without a desktop.
    void SetUp() override { ASSERT_TRUE(session.DesktopReady()) << "Xvfb or openbox did not start"; }

    // Writes a 220 Hz float WAV into the temporary directory and returns its path. The frame count
    // is truncated from seconds times rate, e.g. 6.0 s at 44100 Hz gives 264600 frames; a failed
    // write is recorded but the path is still returned.
    QString WriteSound(const char* name, int channels, double seconds, int rate = 44100)
    {
        const QString path = directory.filePath(name);
        const auto frames = static_cast<std::int64_t>(seconds * rate);
        EXPECT_TRUE(writeSoundFile(path.toStdString(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate,
                                   makeSignal(channels, rate, frames, 220.0, 0.8)));
        return path;
    }

    // Writes the ProTracker module from the shared test files as tune.mod and returns its path.
    QString WriteModule()
    {
        const QString path = directory.filePath("tune.mod");
        EXPECT_TRUE(writeBytes(path.toStdString(), makeProTrackerModule()));
        return path;
    }

    //! Opens a file through "Open Audio..." and the file dialog; the "opened" or "error box" line.
    QString OpenThroughDialog(const QString& path)
    {
        // Taking the count before the click keeps an earlier "opened" line from satisfying the
        // wait below.
        const int from = session.LineCount();
        EXPECT_TRUE(session.Click(kOpen.x(), kOpen.y()));
        EXPECT_NE(session.WaitForWindow("^Open$"), 0ul) << "no file dialog";
        // Gives the dialog time to take the keyboard before the keys are sent.
        session.Pause(300);
        // Selects whatever the name field holds, so the typed path replaces it instead of being
        // appended.
        session.Key("ctrl+a");
        session.Type(path);
        session.Key("Return");
        // Returns an empty string if neither line comes within 60 s. Callers check its prefix,
        // since both success and failure end the wait.
        return session.WaitForLine(QRegularExpression("^(opened|error box)"), 60000, from);
    }

    // Clicks with the given X button (1 left, 2 middle, 3 right, 4 and 5 wheel up and down) and
    // returns the first later line matching the pattern, or an empty string after 30 s.
    QString ClickFor(const QPoint& place, const QRegularExpression& pattern, int button = 1)
    {
        const int from = session.LineCount();
        EXPECT_TRUE(session.Click(place.x(), place.y(), button));
        return session.WaitForLine(pattern, 30000, from);
    }

    // Same as ClickFor, but for a key combination sent to the focused window.
    QString KeyFor(const QString& key, const QRegularExpression& pattern)
    {
        const int from = session.LineCount();
        EXPECT_TRUE(session.Key(key));
        return session.WaitForLine(pattern, 30000, from);
    }

    // Members are destroyed in reverse order, so the session goes before the directory whose files
    // it used.
    QTemporaryDir directory;
    TDemoSession session;
};

TEST_F(TovrinDemo, ShowsTheLogoUntilAFileIsOpenThenTheChannelsWaveform)
{
    ASSERT_TRUE(session.Start(kProgram)) << session.Lines().join('\n').toStdString();
    // The whole window grab must have this exact size.
    EXPECT_EQ(session.Grab().size(), QSize(1125, 718));
    // Our logo: a green wave and yellow lettering.
    const QImage logo = session.WaitForColours(kView, { 0x00FF00, 0xFFFF00 });
    EXPECT_GT(CountColour(logo, kView, 0x00FF00), 50);
    EXPECT_GT(CountColour(logo, kView, 0xFFFF00), 50);

    // Six seconds of stereo go through the dialog, not the command line, so the dialog path is
    // checked here.
    const QString opened = OpenThroughDialog(WriteSound("two.wav", 2, 6.0));
    ASSERT_TRUE(opened.startsWith("opened")) << opened.toStdString();
    EXPECT_EQ(TraceValue(opened, "channels"), "2");
    // Length is in bytes: 6 s x 44100 frames x 2 channels x 4 bytes per float = 2116800.
    EXPECT_EQ(TraceValue(opened, "length"), QString::number(6 * 44100 * 2 * 4));
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsGreen, 20000), kView, IsGreen), 20000); // two lanes of dense waveform
    QString title;
    // The title is read from the X window through the session's xdotool call.
    ASSERT_TRUE(session.XDo({ "getwindowname", QString::number(session.Window()) }, &title));
    EXPECT_TRUE(QRegularExpression("^TSondrel3D Tovrin Tutorial - D3D FPS: \\d+$").match(title).hasMatch()) << title.toStdString();
    // The information shows the length as a time.
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^information length=00:00:06.00 ")).isEmpty());
}

TEST_F(TovrinDemo, LinesAndTrianglesBudgetsTakeEffectAtTheNextOpen)
{
    const QString file = WriteSound("two.wav", 2, 2.0);
    ASSERT_TRUE(session.Start(kProgram, { file })) << session.Lines().join('\n').toStdString();
    // A file given on the command line opens without the dialog; the two-channel file starts at a
    // budget of 250000.
    const QString first = session.WaitForLine(QRegularExpression("^opened"));
    EXPECT_EQ(TraceValue(first, "budget"), "250000") << first.toStdString();
    struct Case {
        QPoint radio;
        const char* budget;
    };
    // Triangles first and then lines, so each open follows a change and the loop ends back at the
    // first budget. The file is reopened each time because the budget only applies at an open.
    for (const Case& c : { Case { kTriangles, "500000" }, Case { kLines, "250000" } }) {
        session.Click(c.radio.x(), c.radio.y());
        const QString opened = OpenThroughDialog(file);
        EXPECT_EQ(TraceValue(opened, "budget"), c.budget) << opened.toStdString();
    }
}

TEST_F(TovrinDemo, SpacePlaysFromTheSelectionStartThenPausesAndResumesAtTheSamePlace)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("long.wav", 2, 30.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Click(kScrollBar.x(), kScrollBar.y()); // the view's scroll bar takes the keys
    const QString play = KeyFor("space", QRegularExpression("^play "));
    // Nothing has been selected, so playback starts at position 0.
    EXPECT_EQ(TraceValue(play, "position"), "0");
    session.Pause(700);
    const QString pause = KeyFor("space", QRegularExpression("^pause "));
    ASSERT_FALSE(pause.isEmpty());
    // After about 700 ms of playing, the pause position must have moved past the start.
    EXPECT_GT(TraceValue(pause, "position").toLongLong(), 0);
    session.Pause(400);
    const QString resume = KeyFor("space", QRegularExpression("^resume "));
    // Resume must restart exactly where the pause left off, with no drift while paused.
    EXPECT_EQ(TraceValue(resume, "position"), TraceValue(pause, "position"));
}

TEST_F(TovrinDemo, AMouseSelectionPlayedFromItsStartPausesAtItsEnd)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("long.wav", 2, 20.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Pause(1000); // the start-up rotation
    // A quarter of the view's height from its top: 8 + 556 / 4 = 147, inside the upper of the two
    // lanes.
    const int lane = kView.top() + kView.height() / 4; // the first channel's lane
    ASSERT_FALSE(ClickFor(QPoint(400, lane), QRegularExpression("^selection "), 1).isEmpty());
    // A right click 50 pixels further on extends the selection begun by the left click; its line
    // carries both ends.
    const QString selection = ClickFor(QPoint(450, lane), QRegularExpression("^selection "), 3);
    const qint64 end = TraceValue(selection, "end").toLongLong();
    const qint64 start = TraceValue(selection, "start").toLongLong();
    ASSERT_GT(end, start) << selection.toStdString();
    // The middle button plays from the clicked point, which is where the selection started.
    const QString play = ClickFor(QPoint(400, lane), QRegularExpression("^play "), 2); // quick play from the click
    ASSERT_FALSE(play.isEmpty());
    // Positions are byte offsets, so a tolerance of 8 is one stereo float frame (2 x 4 bytes).
    EXPECT_NEAR(TraceValue(play, "position").toLongLong(), start, 8);
    // Playback must stop by itself at the selection's end within 30 s.
    const QString reached = session.WaitForLine(QRegularExpression("^selection end reached"), 30000);
    ASSERT_FALSE(reached.isEmpty());
    EXPECT_NEAR(TraceValue(reached, "position").toLongLong(), end, 8); // one stereo float frame
}

TEST_F(TovrinDemo, TheExactPeaksBoxSwitchesTheDrawingModeBackAndForth)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("two.wav", 2, 5.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    // Each click toggles the box; the first click must give peaks, so the program starts in the
    // decimated mode and three clicks end in peaks.
    for (const char* mode : { "peaks", "decimated", "peaks" }) {
        const QString line = ClickFor(kExactPeaks, QRegularExpression("^detail mode="));
        EXPECT_EQ(TraceValue(line, "mode"), mode) << line.toStdString();
    }
    // The waveform is still drawn in the peaks mode, and a file opened in it too.
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsGreen, 5000), kView, IsGreen), 5000);
    const QString opened = OpenThroughDialog(WriteSound("again.wav", 1, 3.0));
    ASSERT_TRUE(opened.startsWith("opened")) << opened.toStdString();
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsGreen, 5000), kView, IsGreen), 5000);
}

TEST_F(TovrinDemo, TheSelectionListDecidesBetweenChannelAndWholeItemSelections)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("two.wav", 2, 5.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Pause(1000);
    // Three quarters down the view: 8 + 556 * 3 / 4 = 425, in the second lane.
    const int lane = kView.top() + kView.height() * 3 / 4; // the second channel's lane
    struct Case {
        const char* key; // picks the list entry
        const char* graph; // whose selection the click made
    };
    // Up and Down pick the list entries for the two modes. With one, the click's selection belongs
    // to graph -1, the whole item; with the other, to graph 1, the clicked channel.
    for (const Case& c : { Case { "Up", "-1" }, Case { "Down", "1" } }) {
        session.Click(kSelectionList.x(), kSelectionList.y());
        session.Key(c.key);
        session.Key("Return");
        // The same point is clicked in both cases, so only the list entry changes the reported
        // graph.
        const QString selection = ClickFor(QPoint(500, lane), QRegularExpression("^selection "), 1);
        EXPECT_EQ(TraceValue(selection, "graph"), c.graph) << c.key << ": " << selection.toStdString();
    }
}

TEST_F(TovrinDemo, ALongFileIsReadWithTheProgressWindowMoving)
{
    const QString file = WriteSound("long.wav", 2, 90.0); // blocks of 2^22 frames: three reads
    ASSERT_TRUE(session.Start(kProgram, { file })) << session.Lines().join('\n').toStdString();
    // The long read gets 120 s instead of the default wait.
    const QString opened = session.WaitForLine(QRegularExpression("^opened"), 120000);
    ASSERT_FALSE(opened.isEmpty());
    // Within the lines budget of 250000 a channel: step 16 keeps 248062 of 3969000 frames.
    EXPECT_EQ(TraceValue(opened, "samples"), "248062");
    int reports = 0;
    int last = -1;
    // Every progress line printed so far is checked: percentages must rise strictly, there must be
    // at least two, and the last must not pass 100.
    for (const QString& line : session.Lines())
        if (line.startsWith("progress ")) {
            const int percent = TraceValue(line, "percent").toInt();
            EXPECT_GT(percent, last);
            last = percent;
            ++reports;
        }
    EXPECT_GT(reports, 1);
    EXPECT_LT(last, 101);
}

TEST_F(TovrinDemo, TheWheelOverTheViewZoomsWhileAButtonHasTheFocusButNotOutsideIt)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("two.wav", 2, 5.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Pause(1000);
    // Pressing a button moves the keyboard focus away from the view, which is the case under test.
    session.Click(kShowAll.x(), kShowAll.y()); // a button takes the focus
    int from = session.LineCount();
    // Button 4 is a wheel turn up, here over the help text outside the view.
    session.Click(kHelp.x(), kHelp.y(), 4); // wheel over the help text
    session.Pause(1500);
    // The 1500 ms pause already gave the program time to react, so a 100 ms check is enough to
    // show that no zoom followed.
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^zoom "), 100, from).isEmpty());
    from = session.LineCount();
    // The same turn over the view's centre must zoom even though the button still has the focus.
    session.Click(kView.center().x(), kView.center().y(), 4);
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^zoom "), 30000, from).isEmpty());
}

TEST_F(TovrinDemo, TheWheelOverADialogAboveTheViewStaysWithTheDialog)
{
    const QString file = WriteSound("two.wav", 2, 2.0);
    // Sixty one-byte files named name00 to name59 (zero-padded to two digits by arg) fill the
    // dialog's list past its height.
    for (int i = 0; i < 60; ++i) // enough names for the dialog's list to scroll
        ASSERT_TRUE(writeBytes(directory.filePath(QStringLiteral("name%1.wav").arg(i, 2, 10, QLatin1Char('0'))).toStdString(), { 0 }));
    ASSERT_TRUE(session.Start(kProgram, { file })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Pause(1000);
    const QRect main = XWindowScreenRect(session.Display(), session.Window());
    struct Case {
        const char* name;
        QPoint button;
        const char* title;
        bool scrolls; // the dialog's own list moves
    };
    const Case cases[] = { { "file dialog", kOpen, "^Open$", true }, { "marker box", kAddMarker, "^Add a marker$", false } };
    // The mark from which the final loop checks that no zoom line appeared during any dialog.
    const int dialogsFrom = session.LineCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.Click(c.button.x(), c.button.y());
        const unsigned long dialog = session.WaitForWindow(c.title);
        ASSERT_NE(dialog, 0ul);
        session.Pause(300);
        // Centred on the main window, the dialog lies over the view.
        const QPoint centre = XWindowScreenRect(session.Display(), dialog).center() - main.topLeft();
        ASSERT_TRUE(kView.contains(centre));
        if (c.scrolls) { // into the directory of many names, then a click into the list (closing any completion list)
            session.Key("ctrl+a");
            session.Type(directory.path());
            session.Key("Return");
            session.Pause(800);
            // Clicking in the list puts the pointer's focus on it and closes the completion popup
            // that typing may have opened.
            session.Click(centre.x(), centre.y());
        }
        // The pointer must rest over the dialog centre before the wheel turns, so the events go to
        // the dialog.
        session.MoveTo(centre.x(), centre.y());
        QImage before = session.Grab(dialog);
        // Polls every 300 ms, up to 20 times (6 s), until two grabs in a row match, so the
        // baseline is taken after the listing stops changing.
        for (int settled = 0; settled < 20; ++settled) { // the directory is listed in the background
            session.Pause(300);
            const QImage now = session.Grab(dialog);
            if (now == before)
                break;
            before = now;
        }
        const int from = session.LineCount();
        for (int turn = 0; turn < 3; ++turn) // down: the list moves off its top
            session.Click(centre.x(), centre.y(), 5);
        if (c.scrolls) {
            bool scrolled = false;
            // Up to 3000 ms in 200 ms steps: any grab that differs from the settled one shows the
            // list moved.
            for (int waited = 0; waited < 3000 && !scrolled; waited += 200) {
                session.Pause(200);
                scrolled = !(session.Grab(dialog) == before);
            }
            EXPECT_TRUE(scrolled) << "the list did not scroll";
        }
        for (int turn = 0; turn < 3; ++turn) // up: would zoom the view in
            session.Click(centre.x(), centre.y(), 4);
        session.Key("Escape"); // the first one may only close the name completion's list
        if (!session.WaitForWindowGone(c.title, 2000))
            session.Key("Escape");
        // Without the second check the dialog could still be open and the next case would click
        // into it.
        ASSERT_TRUE(session.WaitForWindowGone(c.title));
        // X events are handled in order: the turns were handled before the key that closed the dialog.
        EXPECT_TRUE(session.WaitForLine(QRegularExpression("^zoom "), 1000, from).isEmpty()) << "the view behind zoomed";
    }
    // Over the view itself the wheel still zooms.
    const int from = session.LineCount();
    // Shows that the view still takes wheel turns once the dialogs are closed, so the missing
    // zooms above are due to the dialogs.
    session.Click(kView.center().x(), kView.center().y(), 4);
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^zoom "), 30000, from).isEmpty());
    // That zoom is the first since the dialogs opened: a zoom from their turns, however late its line, came before it.
    const QRegularExpression zoomLine("^zoom ");
    // Scans only the lines printed from the first dialog's opening up to this last click.
    for (int line = dialogsFrom; line < from; ++line)
        EXPECT_FALSE(zoomLine.match(session.Lines()[line]).hasMatch()) << session.Lines()[line].toStdString();
}

TEST_F(TovrinDemo, AddMarkerMarksTheSelectionOfTheChannelJustSelected)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("two.wav", 2, 5.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Pause(1000);
    const int lane = kView.top() + kView.height() * 3 / 4; // the second channel's lane (item selection mode)
    // Clicking the second lane at x = 500 must give a channel selection for graph 1 with a start
    // past zero; the marker is checked against that start.
    const QString selection = ClickFor(QPoint(500, lane), QRegularExpression("^selection "), 1);
    ASSERT_EQ(TraceValue(selection, "graph"), "1") << selection.toStdString();
    const QString start = TraceValue(selection, "start");
    ASSERT_GT(start.toLongLong(), 0) << selection.toStdString();
    session.Click(kAddMarker.x(), kAddMarker.y());
    // The marker name box must be open before the keys are typed into it.
    ASSERT_NE(session.WaitForWindow("^Add a marker$"), 0ul);
    const int from = session.LineCount();
    session.Key("ctrl+a");
    session.Type("Chorus");
    session.Key("Return");
    // The wait counts only lines after the dialog opened, so the line found is this marker's.
    const QString marker = session.WaitForLine(QRegularExpression("^marker "), 30000, from);
    EXPECT_EQ(TraceValue(marker, "position"), start) << marker.toStdString();
}

TEST_F(TovrinDemo, AModuleIsReadAndPlayedThroughTheModuleCalls)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteModule() })) << session.Lines().join('\n').toStdString();
    const QString opened = session.WaitForLine(QRegularExpression("^opened"));
    // The trace marks the open as a module, and the module is expected to render as two channels
    // with some samples.
    EXPECT_EQ(TraceValue(opened, "module"), "1") << opened.toStdString();
    EXPECT_EQ(TraceValue(opened, "channels"), "2");
    EXPECT_GT(TraceValue(opened, "samples").toLongLong(), 0);
    session.Click(kScrollBar.x(), kScrollBar.y());
    ASSERT_FALSE(KeyFor("space", QRegularExpression("^play ")).isEmpty());
    session.Pause(500);
    // After about 500 ms of play the position must have moved, showing that module playback
    // advances.
    const QString pause = KeyFor("space", QRegularExpression("^pause "));
    EXPECT_GT(TraceValue(pause, "position").toLongLong(), 0) << pause.toStdString();
}

TEST_F(TovrinDemo, ASecondFileReplacesTheFirst)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("two.wav", 2, 3.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    // A one-channel file at 22050 Hz replaces the stereo one; the radio buttons are never touched
    // in this test.
    const QString second = OpenThroughDialog(WriteSound("one.wav", 1, 4.0, 22050));
    EXPECT_EQ(TraceValue(second, "channels"), "1") << second.toStdString();
    EXPECT_EQ(TraceValue(second, "budget"), "500000");
    // Bytes: 4 s x 22050 frames x 1 channel x 4 bytes per float = 352800.
    EXPECT_EQ(TraceValue(second, "length"), QString::number(4 * 22050 * 4));
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^information length=00:00:04.00 ")).isEmpty());
}

TEST_F(TovrinDemo, AFileThatOpensAsNothingShowsTheErrorBoxAndTheProgramRunsOn)
{
    const QString junk = directory.filePath("junk.wav");
    // Three hundred 'x' bytes with a .wav name give the program a file it cannot open.
    ASSERT_TRUE(writeBytes(junk.toStdString(), std::vector<unsigned char>(300, 'x')));
    struct Case {
        const char* name;
        QString path;
    };
    ASSERT_TRUE(session.Start(kProgram, { junk })) << session.Lines().join('\n').toStdString();
    const QString empty = directory.filePath("empty.ogg");
    ASSERT_TRUE(writeBytes(empty.toStdString(), {}));
    // An empty path marks the case where the bad file was already given on the command line and
    // only its error line is awaited.
    const Case cases[] = { { "junk on the command line", QString() }, { "empty file through the dialog", empty } };
    for (const Case& c : cases) {
        const QString line = c.path.isEmpty() ? session.WaitForLine(QRegularExpression("^error box")) : OpenThroughDialog(c.path);
        // The whole line must match, so the message text is fixed.
        EXPECT_EQ(line, "error box: Error opening audio file!") << c.name;
        const unsigned long box = session.WaitForWindow("^Tovrin$");
        ASSERT_NE(box, 0ul) << c.name;
        // Return dismisses the box titled Tovrin, after which the program must still be running.
        session.Key("Return");
        EXPECT_TRUE(session.WaitForWindowGone("^Tovrin$")) << c.name;
        EXPECT_TRUE(session.Running()) << c.name;
    }
    // It still opens a good file.
    EXPECT_TRUE(OpenThroughDialog(WriteSound("two.wav", 2, 1.0)).startsWith("opened"));
}

TEST_F(TovrinDemo, AddMarkerBeforeAnyFileDoesNothingAndAfterOneMarksTheSelectionStart)
{
    ASSERT_TRUE(session.Start(kProgram)) << session.Lines().join('\n').toStdString();
    // Buttons that act on an open file are pressed before any file is loaded; none may crash the
    // program, open the marker box or show an error.
    for (const QPoint& place : { kAddMarker, kZoom, kShowAll, kSelectAll })
        session.Click(place.x(), place.y());
    session.Pause(500);
    EXPECT_TRUE(session.Running());
    // A short 500 ms wait that must expire with no window found.
    EXPECT_EQ(session.WaitForWindow("^Add a marker$", 500), 0ul);
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^error box"), 100).isEmpty());

    ASSERT_TRUE(OpenThroughDialog(WriteSound("two.wav", 2, 2.0)).startsWith("opened"));
    session.Click(kAddMarker.x(), kAddMarker.y());
    ASSERT_NE(session.WaitForWindow("^Add a marker$"), 0ul);
    const int from = session.LineCount();
    session.Key("ctrl+a");
    session.Type("Verse");
    session.Key("Return");
    const QString marker = session.WaitForLine(QRegularExpression("^marker "), 30000, from);
    EXPECT_EQ(TraceValue(marker, "name"), "Verse");
    // No selection was made after this open, so the marker lands at position 0, the selection's
    // start.
    EXPECT_EQ(TraceValue(marker, "position"), "0");
}

TEST_F(TovrinDemo, ClosingTheWindowWhilePlayingEndsTheProgramCleanly)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("long.wav", 2, 30.0) })) << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened")).isEmpty());
    session.Click(kScrollBar.x(), kScrollBar.y());
    ASSERT_FALSE(KeyFor("space", QRegularExpression("^play ")).isEmpty());
    session.Pause(500);
    // The window manager's close: openbox binds Alt+F4 to it.
    session.XDo({ "windowactivate", "--sync", QString::number(session.Window()) });
    ASSERT_TRUE(session.Key("alt+F4"));
    // Polls every 100 ms for up to 30 s while the program shuts down with playback still running.
    for (int waited = 0; waited < 30000 && session.Running(); waited += 100)
        session.Pause(100);
    EXPECT_FALSE(session.Running());
    // Exit code 0 is expected even though the window was closed during playback.
    EXPECT_EQ(session.ExitCode(), 0);
}

TEST_F(TovrinDemo, TheInformationBoxNamesTheAudioBackEndDocumentation)
{
    // With this environment variable set to 0, the program shows the information box at start-up;
    // no file is given.
    ASSERT_TRUE(session.Start(kProgram, {}, { "SONDREL_DEMO_NO_INFO=0" })) << session.Lines().join('\n').toStdString();
    // The box's paragraphs appear joined by " | " in one line, ending in a file link into the
    // repository's docs.
    const QString line = session.WaitForLine(QRegularExpression("^information box: "));
    EXPECT_TRUE(line.startsWith("information box: This tutorial uses BASS for demonstration. | You need a separate license to use BASS in "
                                "your application. | Available from: file://"))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith("/docs/architecture.md#audio-back-end")) << line.toStdString();
    ASSERT_NE(session.WaitForWindow("^Tovrin$"), 0ul);
    session.Key("Return");
    EXPECT_TRUE(session.WaitForWindowGone("^Tovrin$"));
    EXPECT_TRUE(session.Running());
}

TEST_F(TovrinDemo, RecordShowsTheCaptureLiveAndStopOpensTheRecordedFile)
{
    // SDL's disk driver stands for the capture device: it records the frames of a file we write.
    constexpr int frames = 24000; // half a second at 48 kHz
    // Interleaved stereo, two floats per frame: 48000 values in all.
    std::vector<float> input(frames * 2);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.7 * std::sin(double(i / 2) * 0.05) * (i % 2 ? 0.5 : 1.0));
    const QString raw = directory.filePath("capture.raw");
    // The floats are written as raw bytes in the machine's own layout, with no header.
    ASSERT_TRUE(writeBytes(raw.toStdString(), std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(input.data()),
                                                                         reinterpret_cast<const unsigned char*>(input.data() + input.size()))));
    const QString first = WriteSound("first.wav", 1, 1.0);
    // The environment sends SDL's capture to the raw file and its output to another file, so no
    // sound hardware is involved.
    ASSERT_TRUE(session.Start(kProgram, { first },
                              { "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + raw,
                                "SDL_DISKAUDIOFILE=" + directory.filePath("output.raw") }))
        << session.Lines().join('\n').toStdString();
    ASSERT_FALSE(session.WaitForLine(QRegularExpression("^opened file=first.wav")).isEmpty());

    // Ctrl+R starts recording and the line names the file being written.
    const QString recording = KeyFor("ctrl+r", QRegularExpression("^recording "));
    ASSERT_TRUE(recording.startsWith("recording file=")) << recording.toStdString();
    // The path is everything after the fixed "recording file=" prefix, spaces included.
    const QString path = recording.mid(QStringLiteral("recording file=").size());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(first).absolutePath()); // beside the file opened last
    // The capture shows live: both lanes fill with its green.
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsGreen, 2000, 20000), kView, IsGreen), 2000);
    // Lets the capture run well past the half second of input before it is stopped.
    session.Pause(800);

    const int from = session.LineCount();
    // Clicking the record button a second time stops the recording.
    ASSERT_TRUE(session.Click(kRecord.x(), kRecord.y()));
    const QString recorded = session.WaitForLine(QRegularExpression("^recorded "), 30000, from);
    ASSERT_FALSE(recorded.isEmpty());
    const qint64 captured = TraceValue(recorded, "frames").toLongLong();
    // At least the input's frames, since the device keeps delivering frames after the file's data.
    EXPECT_GE(captured, frames);
    const QString opened = session.WaitForLine(QRegularExpression("^opened "), 30000, from);
    // section(' ', 0, 0) keeps the name up to its first space, to match the trace value.
    EXPECT_EQ(TraceValue(opened, "file"), QFileInfo(path).fileName().section(' ', 0, 0)); // the trace's value ends at a space
    EXPECT_EQ(TraceValue(opened, "channels"), "2");
    // Bytes: captured frames x 2 channels x 4 bytes per float.
    EXPECT_EQ(TraceValue(opened, "length"), QString::number(captured * 2 * 4));

    // The file holds the captured frames: the device's, then its silence.
    SF_INFO info {};
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, captured);
    // Room for every frame the header reports, two floats each.
    std::vector<float> written(static_cast<std::size_t>(info.frames * 2));
    sf_readf_float(file, written.data(), info.frames);
    sf_close(file);
    ASSERT_GE(written.size(), input.size());
    // Bitwise comparison of the leading samples: the recording must hold the input unchanged, with
    // no conversion or offset.
    EXPECT_EQ(0, std::memcmp(written.data(), input.data(), input.size() * sizeof(float)));
}

} // namespace

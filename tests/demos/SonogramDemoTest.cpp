// Sonogram under a real X server and window manager: files given on the
// command line and through the file dialog, the spectrum drawn, the frequency
// texts on the Y axis, replacing a file and failed opens.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QTemporaryDir>

#include "DemoSession.h"
#include "audio/AudioTestFiles.h"

namespace {

using namespace sondrel::audio::test;

// The path of the program under test comes from the SONOGRAM_PROGRAM macro at build time.
const QString kProgram = QStringLiteral(SONOGRAM_PROGRAM);
const QRect kView(8, 8, 976, 671);
// The bottom row of buttons shares y 697. kScale, kColours, kWindow and kChannels open lists,
// which the tests step through with Down and pick with Return.
const QPoint kOpen(57, 697), kZoom(157, 697), kShowAll(238, 697), kSelectAll(325, 697), kAddMarker(406, 697);
const QPoint kScale(605, 697), kColours(680, 697);
const QPoint kWindow(605, 725), kChannels(925, 725);

// Pixels of a clearly coloured (not black, white or grey) cell.
bool IsColoured(QRgb pixel)
{
    // Takes the spread between the strongest and weakest channel: (200, 50, 50) gives 150 and
    // counts, while (128, 128, 128) gives 0 and does not.
    const int high = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
    const int low = std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
    return high - low > 80;
}

class SonogramDemo : public ::testing::Test {
protected:
    // Only the desktop is checked here; each test starts the program itself, because the file
    // arguments differ.
    void SetUp() override { ASSERT_TRUE(session.DesktopReady()) << "Xvfb or openbox did not start"; }

    // Writes a float WAV into the temporary directory and returns its path even if writing failed.
    // gtest's ASSERT macros need a void function, so EXPECT reports the failure instead, as in
    // OpenThroughDialog.
    QString WriteSound(const char* name, int channels, std::int64_t frames, int rate = 44100)
    {
        const QString path = directory.filePath(name);
        EXPECT_TRUE(writeSoundFile(path.toStdString(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate,
                                   makeSignal(channels, rate, frames, 1000.0, 0.8)));
        return path;
    }

    // Clicks Open, waits for the dialog titled Open, replaces the name field with path and
    // confirms. The result is the first opened or error box line after the click, so success and
    // failure both end the wait within 60 s.
    QString OpenThroughDialog(const QString& path)
    {
        const int from = session.LineCount();
        EXPECT_TRUE(session.Click(kOpen.x(), kOpen.y()));
        EXPECT_NE(session.WaitForWindow("^Open$"), 0ul) << "no file dialog";
        session.Pause(300);
        session.Key("ctrl+a");
        session.Type(path);
        session.Key("Return");
        return session.WaitForLine(QRegularExpression("^(opened|error box)"), 60000, from);
    }

    // Declared before session, so it is destroyed after it: the program and its X server are
    // stopped before the files are removed.
    QTemporaryDir directory;
    TDemoSession session;
};

TEST_F(SonogramDemo, ShowsTheSpectrumWithHertzOnTheYAxis)
{
    // Two channels for 4 s at 44100 Hz, that is 176400 frames.
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("tone.wav", 2, 44100 * 4) })) << session.Lines().join('\n').toStdString();
    const QString opened = session.WaitForLine(QRegularExpression("^opened"));
    EXPECT_EQ(TraceValue(opened, "rate"), "44100") << opened.toStdString();
    EXPECT_EQ(session.Grab().size(), QSize(992, 746));
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsColoured, 2000), kView, IsColoured), 2000);

    struct Case {
        const char* value;
        const char* text;
    };
    // Each expected text is value / 256 of 22050 Hz, rounded: 64 gives 5512.5, shown as 5513, and
    // 192 gives 16537.5, shown as 16538.
    for (const Case& c : { Case { "64", "5513" }, Case { "128", "11025" }, Case { "192", "16538" }, Case { "256", "22050" } }) {
        const QString line = session.WaitForLine(QRegularExpression(QString("^axis y value=%1 ").arg(c.value)));
        EXPECT_EQ(line, QString("axis y value=%1 text=%2 Hz").arg(c.value, c.text));
    }
    // From index 0, no caption may exist at value 0.
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^axis y value=0 "), 100).isEmpty());
    QString title;
    ASSERT_TRUE(session.XDo({ "getwindowname", QString::number(session.Window()) }, &title));
    EXPECT_TRUE(QRegularExpression("^TSondrel3D Sonogram Tutorial - D3D FPS: \\d+$").match(title).hasMatch()) << title.toStdString();
}

TEST_F(SonogramDemo, ViewSettingsRedrawTheLoadedSonogramAndItsCaptions)
{
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("view.wav", 1, 44100 * 2) })) << session.Lines().join('\n').toStdString();
    session.WaitForLine(QRegularExpression("^opened"));
    session.WaitForPixels(kView, IsColoured, 2000);
    // Scale: Linear -> Log, through the list as a person picks it.
    int from = session.LineCount();
    ASSERT_TRUE(session.Click(kScale.x(), kScale.y()));
    session.Pause(300);
    // One Down moves from Linear to Log in the opened list, and Return picks it.
    session.Key("Down");
    session.Key("Return");
    // Linear to Log leaves the colours at HSL. For the caption checked next, 44100 / 512 is about
    // 86.13 Hz, and times 16 (the square root of 256) that gives 1378.1, expected as 1378.
    const QString shown = session.WaitForLine(QRegularExpression("^view "), 30000, from);
    EXPECT_TRUE(shown.startsWith("view scale=Log colours=HSL") && shown.endsWith(" shown")) << shown.toStdString();
    // Half way up a log axis from the 512-frame window's second bin (44100 / 512 Hz) to 22050 Hz: x 256^(1/2).
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^axis y value=128 text=1378 Hz$"), 30000, from).isEmpty())
        << session.Lines().join('\n').toStdString();
    // Colours: HSL -> Grey; the cells turn grey without the file being read again.
    from = session.LineCount();
    ASSERT_TRUE(session.Click(kColours.x(), kColours.y()));
    session.Pause(300);
    // Four Down presses move from HSL to Grey in the colours list.
    for (int i = 0; i < 4; ++i)
        session.Key("Down");
    session.Key("Return");
    const QString grey = session.WaitForLine(QRegularExpression("^view "), 30000, from);
    EXPECT_TRUE(grey.startsWith("view scale=Log colours=Grey")) << grey.toStdString();
    // Grey cells have equal channels; the bound above 60 leaves out black and the darkest greys.
    const auto light = [](QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 60; };
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, light, 500), kView, light), 500);
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^opened"), 200, from).isEmpty()) << "no second reading";
}

TEST_F(SonogramDemo, AWindowSizeChangeReadsTheFileAgainAndKeepsTheView)
{
    // 3 s at 44100 Hz is 132300 frames: 132300 / 512 + 1 gives 259 columns at first, and 132300 /
    // 4096 + 1 gives 33 after the change.
    const std::int64_t frames = 44100 * 3;
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("window.wav", 2, frames) })) << session.Lines().join('\n').toStdString();
    const QString opened = session.WaitForLine(QRegularExpression("^opened"));
    EXPECT_EQ(TraceValue(opened, "columns"), QString::number(frames / 512 + 1)) << opened.toStdString();
    session.WaitForPixels(kView, IsColoured, 2000);
    // Window: 512 -> 4096, three steps down the list.
    const int from = session.LineCount();
    ASSERT_TRUE(session.Click(kWindow.x(), kWindow.y()));
    session.Pause(300);
    for (int i = 0; i < 3; ++i)
        session.Key("Down");
    session.Key("Return");
    const QString window = session.WaitForLine(QRegularExpression("^window "), 60000, from);
    EXPECT_EQ(TraceValue(window, "frames"), "4096") << window.toStdString();
    EXPECT_EQ(TraceValue(window, "step"), "4096") << window.toStdString();
    EXPECT_EQ(TraceValue(window, "columns"), QString::number(frames / 4096 + 1)) << window.toStdString();
    // Still the sonogram of the tone, drawn again.
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsColoured, 2000), kView, IsColoured), 2000);
    // The change must show up as a window line, with no new opened line after from.
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^opened"), 200, from).isEmpty()) << "the same file, not a new one";
}

TEST_F(SonogramDemo, EachChannelReadsTheFileAgainIntoALanePerChannel)
{
    const std::int64_t frames = 44100 * 2;
    // 88200 frames: 88200 / 512 + 1 gives 173 columns, the same count the window line must report
    // after the lane change.
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("lanes.wav", 2, frames) })) << session.Lines().join('\n').toStdString();
    session.WaitForLine(QRegularExpression("^opened"));
    session.WaitForPixels(kView, IsColoured, 2000);
    const int from = session.LineCount();
    ASSERT_TRUE(session.Click(kChannels.x(), kChannels.y()));
    session.Pause(300);
    // One Down in the channels list gives one lane per channel, which the window line reports as
    // lanes=2.
    session.Key("Down");
    session.Key("Return");
    const QString window = session.WaitForLine(QRegularExpression("^window "), 60000, from);
    EXPECT_EQ(TraceValue(window, "lanes"), "2") << window.toStdString();
    EXPECT_EQ(TraceValue(window, "columns"), QString::number(frames / 512 + 1)) << window.toStdString();
    EXPECT_GT(CountWhere(session.WaitForPixels(kView, IsColoured, 2000), kView, IsColoured), 2000);
}

TEST_F(SonogramDemo, ColumnsFollowTheFrameCountAndASecondFileReplacesTheFirst)
{
    // 1000 frames: 1000 / 512 + 1 gives 2 columns.
    ASSERT_TRUE(session.Start(kProgram, { WriteSound("short.wav", 1, 1000) })) << session.Lines().join('\n').toStdString();
    const QString first = session.WaitForLine(QRegularExpression("^opened"));
    EXPECT_EQ(TraceValue(first, "columns"), "2") << first.toStdString();
    EXPECT_EQ(TraceValue(first, "length"), "4000");

    const int from = session.LineCount();
    // 1024 frames at 22050 Hz: 1024 / 512 + 1 gives 3 columns.
    const QString second = OpenThroughDialog(WriteSound("longer.wav", 1, 1024, 22050));
    EXPECT_EQ(TraceValue(second, "columns"), "3") << second.toStdString();
    EXPECT_EQ(TraceValue(second, "rate"), "22050");
    // from predates the dialog, so the released line must be found within 1 s of the open and must
    // carry the first file's channel value.
    const QString released = session.WaitForLine(QRegularExpression("^released "), 1000, from);
    EXPECT_EQ(TraceValue(released, "channel"), TraceValue(first, "channel")) << released.toStdString();
    EXPECT_EQ(TraceValue(released, "check"), "4") << "the old handle is unknown to the back end";
    // The Y axis now reads in the new rate: 256 is 11025 Hz.
    EXPECT_FALSE(session.WaitForLine(QRegularExpression("^axis y value=256 text=11025 Hz$"), 30000, from).isEmpty())
        << session.Lines().join('\n').toStdString();
}

TEST_F(SonogramDemo, AFailedOpenShowsTheErrorCodeAndTheProgramRunsOn)
{
    const QString junk = directory.filePath("junk.wav");
    ASSERT_TRUE(writeBytes(junk.toStdString(), std::vector<unsigned char>(300, 'x')));
    // Start waits only for the window and its caption, so it succeeds even with a missing file;
    // the open error follows as a trace line.
    ASSERT_TRUE(session.Start(kProgram, { directory.filePath("missing.wav") })) << session.Lines().join('\n').toStdString();
    struct Case {
        const char* name;
        QString path; // empty: the command line's
        const char* code;
    };
    // The command-line case has no path and reads the error line from index 0. The dialog case
    // counts lines before its click, so the first error box line is not matched a second time.
    const Case cases[] = { { "missing file on the command line", QString(), "2" }, { "junk through the dialog", junk, "3" } };
    for (const Case& c : cases) {
        const QString line = c.path.isEmpty() ? session.WaitForLine(QRegularExpression("^error box")) : OpenThroughDialog(c.path);
        EXPECT_EQ(line, QString("error box: Error opening audio file, error code: %1").arg(c.code)) << c.name;
        // Each error appears in a window titled Sonogram, and Return closes it before the next
        // case.
        ASSERT_NE(session.WaitForWindow("^Sonogram$"), 0ul) << c.name;
        session.Key("Return");
        EXPECT_TRUE(session.WaitForWindowGone("^Sonogram$")) << c.name;
        EXPECT_TRUE(session.Running()) << c.name;
    }
    // A valid file opened through the dialog shows the program still opens files after both
    // failures.
    EXPECT_TRUE(OpenThroughDialog(WriteSound("tone.wav", 1, 4096)).startsWith("opened"));
}

TEST_F(SonogramDemo, AddMarkerAndTheCommandsBeforeAnyFileLeaveTheProgramRunning)
{
    ASSERT_TRUE(session.Start(kProgram)) << session.Lines().join('\n').toStdString();
    // These clicks come before any file is loaded. Their results are ignored, and only survival
    // and the absence of a dialog or an error line are checked.
    for (const QPoint& place : { kAddMarker, kZoom, kShowAll, kSelectAll })
        session.Click(place.x(), place.y());
    session.Pause(500);
    EXPECT_TRUE(session.Running());
    EXPECT_EQ(session.WaitForWindow("^Add a marker$", 500), 0ul);
    EXPECT_TRUE(session.WaitForLine(QRegularExpression("^error box"), 100).isEmpty());
    EXPECT_TRUE(OpenThroughDialog(WriteSound("tone.wav", 1, 4096)).startsWith("opened"));
}

} // namespace

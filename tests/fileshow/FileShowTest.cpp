// Files shown through TSondrelFileShow: real files the test writes, decoded by the real back end,
// read into a real display; every kind of file in both detail modes and as a sonogram.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "AudioTestFiles.h"
#include "component/Sondrel3D.h"
#include "component/SondrelFileShow.h"

using namespace sondrel::audio::test;
using TOutcome = TSondrelFileShow::TOutcome;
using TKind = TSondrelFileShowSettings::TKind;

namespace {

// Outcome stays Failed if Finished never arrives; Progress keeps every percent in the order it
// came.
struct TShown {
    TOutcome Outcome { TOutcome::Failed };
    QString Message;
    std::vector<int> Progress;
};

//! Starts a show and runs the event loop until Finished (waiting is not what is tested).
TShown Show(TSondrelFileShow& show, const std::string& path, const TSondrelFileShowSettings& settings,
            bool cancelAtFirstProgress = false)
{
    TShown shown;
    // Both lambdas capture locals of this call by reference, so they must be disconnected before
    // the call returns.
    QObject::connect(&show, &TSondrelFileShow::Progress, &show, [&](int percent) {
        shown.Progress.push_back(percent);
        if (cancelAtFirstProgress)
            show.Cancel();
    });
    bool finished = false;
    QObject::connect(&show, &TSondrelFileShow::Finished, &show, [&](TOutcome outcome, const QString& message) {
        finished = true;
        shown.Outcome = outcome;
        shown.Message = message;
    });
    // Start must accept the file and leave the show running at once, with Finished not yet sent.
    EXPECT_TRUE(show.Start(QString::fromStdString(path), settings));
    EXPECT_TRUE(show.Running());
    EXPECT_FALSE(finished) << "Finished comes on a later turn of the event loop";
    // Each event is handled as it comes (a cancel lands while the reading goes on).
    QEventLoop loop;
    QObject::connect(&show, &TSondrelFileShow::Finished, &loop, &QEventLoop::quit);
    // The timer ends a loop whose Finished never comes after 120 seconds, so a hang fails the
    // check on `finished` below instead of blocking the run.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(show.Running());
    // Removes both lambdas, whose receiver is the show itself, so a later Progress or Finished
    // cannot write into this call's freed locals; the quit connection goes away when `loop` is
    // destroyed.
    QObject::disconnect(&show, nullptr, &show, nullptr);
    return shown;
}

struct TFileCase {
    const char* Name;
    TOutcome Expected;
    std::uint32_t Channels; //!< lanes of a waveform shown
};

class FileShow : public ::testing::Test {
protected:
    // Writes every file once for the whole suite; a failing ASSERT here returns from this function
    // early, so the files after it are not written.
    static void SetUpTestSuite()
    {
        Scratch = new ScratchDirectory;
        const std::vector<float> stereo = makeSignal(2, 44100, 44100 * 2, 220, 0.8);
        const std::vector<float> mono = makeSignal(1, 44100, 44100 * 2, 440, 0.5);
        ASSERT_TRUE(writeSoundFile(Scratch->file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stereo));
        ASSERT_TRUE(writeSoundFile(Scratch->file("tone.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, stereo));
        ASSERT_TRUE(writeSoundFile(Scratch->file("tone.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, mono));
        ASSERT_TRUE(writeSoundFile(Scratch->file("tone.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, stereo));
        ASSERT_TRUE(writeBytes(Scratch->file("tune.mod"), makeProTrackerModule()));
        // A zero-byte file, then plain text under a .wav name, to give the Empty and NotAudio
        // outcomes.
        ASSERT_TRUE(writeBytes(Scratch->file("empty.wav"), {}));
        const std::string text = "these are words, not sound\n";
        ASSERT_TRUE(writeBytes(Scratch->file("words.wav"), std::vector<unsigned char>(text.begin(), text.end())));
        // A minute of stereo: long enough to be read in many blocks.
        ASSERT_TRUE(writeSoundFile(Scratch->file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                   makeSignal(2, 44100, 44100 * 60, 110, 0.7)));
    }
    static void TearDownTestSuite()
    {
        delete Scratch;
        Scratch = nullptr;
    }
    static inline ScratchDirectory* Scratch = nullptr;

    // Each test gets a fresh display, because the fixture is constructed anew for every test.
    TSondrel3D display;
};

// Channels is 0 for the failing cases, since no waveform lanes are checked for them; the Ogg file
// is written as mono.
const TFileCase fileCases[] = {
    {"tone.wav", TOutcome::Shown, 2},
    {"tone.flac", TOutcome::Shown, 2},
    {"tone.ogg", TOutcome::Shown, 1},
    {"tone.mp3", TOutcome::Shown, 2},
    {"tune.mod", TOutcome::Shown, 2},
    {"missing.wav", TOutcome::NotFound, 0},
    {"empty.wav", TOutcome::Empty, 0},
    {"words.wav", TOutcome::NotAudio, 0},
};

struct TModeCase {
    const char* Name;
    TSondrelFileShowSettings Settings;
};

// Each setting changes a single field from its default; the sonogram case leaves DetailMode at its
// default.
std::vector<TModeCase> ModeCases()
{
    TSondrelFileShowSettings decimated, peaks, sonogram;
    decimated.DetailMode = TSondrelDetailMode::sddmDecimated;
    peaks.DetailMode = TSondrelDetailMode::sddmPeaks;
    sonogram.Kind = TKind::Sonogram;
    return {{"decimated", decimated}, {"peaks", peaks}, {"sonogram", sonogram}};
}

} // namespace

TEST_F(FileShow, EveryKindOfFileInEveryModeAnswersWithItsReason)
{
    display.resize(640, 300);
    // One show, owned by the display through its parent, is reused for all 24 runs (3 modes by 8
    // files), so each run also tests that an earlier show leaves nothing behind.
    auto* show = new TSondrelFileShow(&display);
    EXPECT_EQ(show->parent(), &display);
    for (const TModeCase& mode : ModeCases()) {
        for (const TFileCase& file : fileCases) {
            SCOPED_TRACE(std::string(mode.Name) + " " + file.Name);
            const TShown shown = Show(*show, Scratch->file(file.Name), mode.Settings);
            ASSERT_EQ(shown.Outcome, file.Expected) << shown.Message.toStdString();
            EXPECT_EQ(show->Outcome(), file.Expected);
            // Progress never falls, and a shown file ends at 100.
            for (std::size_t i = 1; i < shown.Progress.size(); ++i)
                EXPECT_GE(shown.Progress[i], shown.Progress[i - 1]);
            TSondrelItem* item = display.Items()->Find(0);
            if (file.Expected != TOutcome::Shown) {
                // The message names the file and the reason; nothing is shown.
                EXPECT_TRUE(shown.Message.contains(QString::fromLatin1(file.Name))) << shown.Message.toStdString();
                // A failed file leaves the display with no items, even right after a run that
                // showed a file.
                EXPECT_EQ(display.Items()->Count(), 0);
                continue;
            }
            EXPECT_TRUE(shown.Message.isEmpty());
            ASSERT_FALSE(shown.Progress.empty());
            EXPECT_EQ(shown.Progress.back(), 100);
            ASSERT_NE(item, nullptr);
            EXPECT_GT(item->Length(), 0.0);
            const bool sonogram = mode.Settings.Kind == TKind::Sonogram;
            // A sonogram is one graph item; a waveform has one graph item per channel.
            ASSERT_EQ(item->GraphItems->Count(), sonogram ? 1 : static_cast<std::int32_t>(file.Channels));
            for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g) {
                const TSondrelGraphItem* graph = item->GraphItems->Items(g);
                ASSERT_NE(graph->Samples, nullptr);
                EXPECT_GT(graph->SampleCount.Load(), 0u);
                EXPECT_EQ(graph->GraphDataType.Load(), sonogram ? TGraphDataType::sdgdtSampleSonogram : TGraphDataType::sdgdtSample);
                if (sonogram) {
                    ASSERT_NE(graph->SonogramSpectra, nullptr);
                    // The display's view property re-colours the cells from the spectra kept.
                    const auto* cells = static_cast<const std::uint32_t*>(graph->Samples);
                    const std::vector<std::uint32_t> before(cells, cells + graph->SampleCount);
                    TSonogramViewSettings grey;
                    grey.ColourMap = TSonogramColourMap::Grey;
                    // An empty string means the view settings were accepted; the cells must then
                    // differ from those copied before.
                    EXPECT_EQ(display.SetSonogramView(0, g, grey), QString());
                    EXPECT_EQ(display.SonogramView(0, g), grey);
                    const auto* after = static_cast<const std::uint32_t*>(graph->Samples);
                    EXPECT_NE(before, std::vector<std::uint32_t>(after, after + graph->SampleCount));
                    continue;
                }
                // The peaks mode keeps a summary of every frame; the decimated mode none.
                const bool peaks = mode.Settings.DetailMode == TSondrelDetailMode::sddmPeaks;
                EXPECT_EQ(graph->PeakSource != nullptr, peaks);
                // The tone is there: the kept samples are not all silence.
                const auto* samples = static_cast<const float*>(graph->Samples);
                float loudest = 0;
                for (std::uint32_t s = 0; s < graph->SampleCount; ++s)
                    loudest = std::max(loudest, std::abs(samples[s]));
                EXPECT_GT(loudest, 0.05f);
            }
            // For the sonogram the value is compared with itself, so only the two waveform modes
            // check that the display took the chosen detail mode.
            EXPECT_EQ(display.DetailMode.Load(), sonogram ? display.DetailMode.Load() : mode.Settings.DetailMode);
            // The default captions: the time of the axis value.
            ASSERT_TRUE(display.OnNeedAxisXText);
            // Axis values count bytes of float frames: stereo at 44'100 Hz is 352'800 bytes a
            // second, so 1.5 seconds reads as 00:00:01.50; the module is left out of this check.
            const double bytesPerSecond = 4.0 * file.Channels * 44100;
            if (!sonogram && std::string(file.Name) != "tune.mod") {
                EXPECT_EQ(display.OnNeedAxisXText(&display, item, 1.5 * bytesPerSecond), QStringLiteral("00:00:01.50"));
            }
        }
    }
}

TEST_F(FileShow, CancelStopsTheReadingAndShowsNothing)
{
    TSondrelFileShow show(&display);
    for (const TModeCase& mode : ModeCases()) {
        SCOPED_TRACE(mode.Name);
        // long.wav is a minute long and read in many blocks, so the cancel at the first progress
        // lands while reading is still going on.
        const TShown shown = Show(show, Scratch->file("long.wav"), mode.Settings, true);
        EXPECT_EQ(shown.Outcome, TOutcome::Cancelled) << shown.Message.toStdString();
        ASSERT_FALSE(shown.Progress.empty());
        // Whatever was read is not shown (the reading's stop itself: AudioLoading.AStopEnds...).
        EXPECT_EQ(display.Items()->Count(), 0);
        // The same show goes on to show the file when not cancelled.
        const TShown again = Show(show, Scratch->file("long.wav"), mode.Settings);
        EXPECT_EQ(again.Outcome, TOutcome::Shown) << again.Message.toStdString();
        EXPECT_EQ(display.Items()->Count(), 1);
    }
}

TEST_F(FileShow, RefusedSettingsAndASecondStartWhileRunning)
{
    TSondrelFileShow show(&display);
    TSondrelFileShowSettings tooSmall;
    tooSmall.Kind = TKind::Sonogram;
    // A window of 3 frames is rejected before any reading, giving Refused.
    tooSmall.SonogramWindow.WindowFrames = 3; // not a window size
    EXPECT_EQ(Show(show, Scratch->file("tone.wav"), tooSmall).Outcome, TOutcome::Refused);

    // While one runs, a second start is refused and changes nothing.
    TSondrelFileShowSettings peaks;
    bool finished = false;
    QObject::connect(&show, &TSondrelFileShow::Finished, &show, [&] { finished = true; });
    ASSERT_TRUE(show.Start(QString::fromStdString(Scratch->file("long.wav")), peaks));
    // The second Start is rejected and the caption checked below shows the first file was not
    // replaced.
    EXPECT_FALSE(show.Start(QString::fromStdString(Scratch->file("tone.wav")), peaks));
    // Runs the event loop until Finished sets the flag, failing after 120 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    EXPECT_EQ(show.Outcome(), TOutcome::Shown);
    EXPECT_EQ(display.Items()->Find(0)->Caption->Text, QStringLiteral("long.wav"));
}

TEST_F(FileShow, AFolderAndAFileThatMayNotBeReadAreNotReadable)
{
    TSondrelFileShow show(&display);
    TSondrelFileShowSettings peaks;
    // An empty name makes the scratch directory path itself, which is not a readable file.
    EXPECT_EQ(Show(show, Scratch->file(""), peaks).Outcome, TOutcome::Unreadable);
    const std::string locked = Scratch->file("locked.wav");
    ASSERT_TRUE(writeSoundFile(locked, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, makeSignal(1, 8000, 800, 200, 0.5)));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // A user who can read a file with mode 0 makes this case meaningless, so the test is skipped.
    if (access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "running as a user who reads every file";
    EXPECT_EQ(Show(show, locked, peaks).Outcome, TOutcome::Unreadable);
}

TEST_F(FileShow, ADisplayDestroyedWhileItsFileIsReadEndsTheShow)
{
    auto* doomed = new TSondrel3D;
    auto* show = new TSondrelFileShow(doomed);
    // The QPointer becomes null once the show is destroyed, which is how the test sees that
    // deleting its parent took it along.
    QPointer<TSondrelFileShow> watched(show);
    ASSERT_TRUE(show->Start(QString::fromStdString(Scratch->file("long.wav")), {}));
    // Gives the reading time to begin before the display is deleted.
    QTest::qWait(20);
    delete doomed; // the show goes with it, its thread joined
    EXPECT_TRUE(watched.isNull());
    // A second wait lets any events still queued from the ended reading be delivered with nothing
    // left to receive them.
    QTest::qWait(20);
}

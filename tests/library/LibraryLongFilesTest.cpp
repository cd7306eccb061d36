// The window object's peaks-mode file loads with the summary cache, and waveform-data files shown
// without their audio: real windows, real files the tests write, the cache in a scratch folder.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QWidget>

#include "AudioTestFiles.h"
#include "PeakSummaryCache.h"
#include "Sondrel3DClass.h"
#include "WaveformDataFile.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using namespace sondrel::library;

// Each test gets a scratch folder, a shown host widget with a native window, and a window object
// integrated into that host; a failed integration stops the test in SetUp.
class LibraryLongFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The cache root is moved into the scratch folder before any load, so the entries that
        // loads write and the folder that SummaryCacheFolder() names in the tests are both inside
        // it.
        setenv("XDG_CACHE_HOME", scratch.file("cache").c_str(), 1);
        host.setAttribute(Qt::WA_NativeWindow);
        host.resize(640, 400);
        host.show();
        // Processing events after show() lets the host's native window exist before its id is
        // handed to the window object.
        QApplication::processEvents();
        window.FParentWindow = host.winId();
        TSondrel3DCreateParameters p {};
        p.MaximumVertexCount = 40000;
        p.Scale = 96;
        window.CopyParameters(p, QString());
        ASSERT_EQ(window.IntegrateWindow(), 0);
    }
    // The display's item with id 0; the tests dereference it only after a load has made it.
    TSondrelItem* Item() { return window.FSondrel3D->Items()->Find(0); }
    //! Sets a file's modification time to Seconds after the epoch and returns it as read back.
    static std::int64_t Age(const std::filesystem::path& path, std::int64_t seconds = -1)
    {
        // A negative Seconds skips the write, so Age(path) only reads the time back.
        if (seconds >= 0) {
            // Access and modification times are both set to the same whole second, with zero
            // nanoseconds.
            const timespec times[2] = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
            EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        // Only whole seconds come back, so comparisons with 1'000'000'000 are exact.
        return status.st_mtim.tv_sec;
    }

    ScratchDirectory scratch;
    QWidget host;
    TSondrel3DWindow window;
};

TEST_F(LibraryLongFiles, PeaksLoadsOfAFileKeepItsSummaryUnlessTheCacheIsOff)
{
    const std::string path = scratch.file("tone.wav");
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                     sondrel::audio::test::makeSignal(2, 44100, 200'000, 220, 0.5)));
    // Peaks mode is set before the load, so the load builds a peak summary and goes through the
    // cache.
    window.FSondrel3D->DetailMode = TSondrelDetailMode::sddmPeaks;
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    const std::filesystem::path entry = TSummaryCache(SummaryCacheFolder()).EntryPath(*IdentifyFile(path));
    ASSERT_TRUE(std::filesystem::exists(entry));
    // Graph item 1's summary is kept to compare the later loads against.
    const TPeakSummary fresh = Item()->GraphItems->Items(1)->PeakSource->Summary();

    // A reopening takes the entry (and marks it used); the summary is the same. A miss would write a
    // new entry, renamed over the old one: another inode.
    Age(entry, 1'000'000'000);
    // A write renames a new file over the entry, which changes the inode; the same inode means the
    // entry was not replaced.
    const auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(entry.c_str(), &status), 0);
        return status.st_ino;
    };
    const ino_t stored = inode();
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    // Marking the entry used moves its time past the backdated second.
    EXPECT_GT(Age(entry), 1'000'000'000);
    EXPECT_EQ(inode(), stored) << "the entry was written again instead of taken";
    ASSERT_TRUE(Item()->GraphItems->Items(1)->PeakSource);
    EXPECT_TRUE(Item()->GraphItems->Items(1)->PeakSource->Summary().SameAs(fresh));

    // Turned off, the entry is neither read nor written.
    window.FSondrel3D->SummaryCache = false;
    // The entry is backdated again so that any use would show in its time.
    Age(entry, 1'000'000'000);
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    // An unchanged time means the entry was not marked used; the same inode means it was not
    // written; the summary, now built from the audio, still matches.
    EXPECT_EQ(Age(entry), 1'000'000'000);
    EXPECT_EQ(inode(), stored);
    EXPECT_TRUE(Item()->GraphItems->Items(1)->PeakSource->Summary().SameAs(fresh));
}

TEST_F(LibraryLongFiles, AWaveformDataFileIsShownWithoutAudio)
{
    TWaveformData data;
    data.Channels = 2;
    data.SampleRate = 8000;
    data.SamplesPerPixel = 256;
    data.Bits = 8;
    data.Length = 500;
    // Length * 2 rounds push two values each: 500 * 2 * 2 = 2000 values for two channels.
    for (std::uint64_t i = 0; i < data.Length * 2; ++i) {
        data.Values.push_back(static_cast<std::int16_t>(-static_cast<int>(i % 100)));
        data.Values.push_back(static_cast<std::int16_t>(i % 120));
    }
    const std::string path = scratch.file("peaks.dat");
    ASSERT_EQ(WriteWaveformData(data, path), "");
    ASSERT_EQ(window.LoadWaveformDataFile(QString::fromStdString(path)), 0);
    EXPECT_EQ(window.FLoadedChannel.load(), 0u);
    ASSERT_NE(Item(), nullptr);
    EXPECT_EQ(Item()->GraphItems->Count(), 2);
    // 500 pixels at 256 samples each, times 2 channels and 4 = 1,024,000.
    EXPECT_EQ(Item()->Length(), 500.0 * 256 * 2 * 4);
    EXPECT_EQ(window.FSondrel3D->DetailMode.Load(), TSondrelDetailMode::sddmPeaks);
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(Item()->GraphItems->Items(c)->PeakSource);
        EXPECT_EQ(Item()->GraphItems->Items(c)->PeakSource->Summary().SampleCount(), 500u * 256);
    }

    // Not waveform data: the display is closed.
    const std::string bad = scratch.file("bad.dat");
    sondrel::audio::test::writeBytes(bad, { 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0 });
    // A file that is not waveform data, and a file that does not exist, both return 2.
    EXPECT_EQ(window.LoadWaveformDataFile(QString::fromStdString(bad)), 2);
    EXPECT_EQ(Item(), nullptr);
    EXPECT_EQ(window.LoadWaveformDataFile(QString::fromStdString(scratch.file("missing.dat"))), 2);
}

} // namespace

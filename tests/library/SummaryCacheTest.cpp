// The summary cache through the waveform loader on real files: a reopened unchanged file takes its
// summary from the cache without reading a frame, equal bit for bit to a fresh one; a changed file
// and every kind of broken entry are read again and the entry rewritten; the cache keeps to its cap.
// Every test keeps its cache in its own scratch folder (XDG_CACHE_HOME).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "PeakSummaryCache.h"
#include "component/Sondrel3D.h"
#include "render/PeakSource.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::readBytes;
using audio::test::writeBytes;
using audio::test::writeSoundFile;

constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names
constexpr int channels = 2;
// Frames per channel; `Noise` yields `frames` × `channels` = 600,000 interleaved values.
constexpr std::int64_t frames = 300'000;

//! Noise whose every value depends on Seed.
std::vector<float> Noise(unsigned seed)
{
    // A fixed seed gives the same values on every run, so different seeds give files of equal size
    // but different contents.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.8f, 0.8f);
    std::vector<float> values(frames * channels);
    for (float& v : values)
        v = value(random);
    return values;
}

//! Sets a file's modification time to Seconds after the epoch.
void SetModified(const std::string& path, std::int64_t seconds)
{
    // Access and modification times both get exactly `seconds`, so a test can set an earlier stamp
    // again after rewriting the file.
    const timespec times[2] = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SummaryCache : public testing::Test {
protected:
    // Whether the variable was set at all is kept apart from its value, so `TearDown` can tell
    // unset from set to empty. The cache folder is redirected before any load.
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        if (old)
            oldCacheHome = old;
        hadCacheHome = old != nullptr;
        setenv("XDG_CACHE_HOME", scratch.file("cache").c_str(), 1);
        path = scratch.file("noise.wav");
        ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, Noise(1)));
    }
    void TearDown() override
    {
        if (hadCacheHome)
            setenv("XDG_CACHE_HOME", oldCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    //! A peaks-mode load of the file as the display library makes it.
    struct TLoad {
        TWaveformReading Reading;
        std::uint64_t FramesRead { 0 }; //!< where the channel stood afterwards
        std::vector<std::vector<float>> Samples;
    };
    // A new component on each call means nothing held in memory carries from one load to the next;
    // only the cache on disk can.
    TLoad Load(bool cacheOn = true, bool peaks = true)
    {
        TSondrel3D component;
        component.DetailMode = peaks ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
        component.SummaryCache = cacheOn;
        component.MaximumVertexCount = 20'000;
        TSondrelItem* item = component.Items()->Add();
        for (int c = 0; c < channels; ++c)
            item->GraphItems->Add();
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        // `EXPECT` rather than `ASSERT`, because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_NE(channel, 0u);
        TLoad load;
        load.Reading = ReadWaveformSamples(component, audio, channel, {}, {}, { path });
        // The byte position divided by 4 bytes a float sample times two channels: a full read
        // stops at 2,400,000 bytes, which gives 300,000 frames; 0 means no frame was decoded.
        load.FramesRead = BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / (4 * channels);
        for (int c = 0; c < channels; ++c) {
            TSondrelGraphItem* graph = item->GraphItems->Items(c);
            const auto* samples = static_cast<const float*>(graph->Samples);
            load.Samples.emplace_back(samples, samples + graph->SampleCount);
        }
        BASS_StreamFree(channel);
        return load;
    }
    // The path is derived from the file's identity as it is now, so after the file changes it
    // names the entry for the new identity.
    std::filesystem::path Entry() const
    {
        const auto identity = IdentifyFile(path);
        return TSummaryCache(SummaryCacheFolder()).EntryPath(*identity);
    }
    // Equal step, equal taken count, equal summaries and equal samples per channel together define
    // a bit-for-bit match.
    static void ExpectSame(const TLoad& a, const TLoad& b)
    {
        ASSERT_EQ(a.Reading.Sources.size(), std::size_t(channels));
        ASSERT_EQ(b.Reading.Sources.size(), std::size_t(channels));
        EXPECT_EQ(a.Reading.Step, b.Reading.Step);
        EXPECT_EQ(a.Reading.Taken, b.Reading.Taken);
        for (int c = 0; c < channels; ++c) {
            EXPECT_TRUE(a.Reading.Sources[c]->Summary().SameAs(b.Reading.Sources[c]->Summary())) << "channel " << c;
            EXPECT_EQ(a.Samples[c], b.Samples[c]) << "channel " << c;
        }
    }

    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    ScratchDirectory scratch;
    std::string path;
    std::string oldCacheHome;
    bool hadCacheHome = false;
};

TEST_F(SummaryCache, ReopeningAnUnchangedFileTakesTheSameSummaryWithoutReadingIt)
{
    const TLoad fresh = Load();
    EXPECT_FALSE(fresh.Reading.FromCache);
    EXPECT_EQ(fresh.FramesRead, std::uint64_t(frames));
    ASSERT_TRUE(std::filesystem::exists(Entry()));
    // The entry sits in `XDG_CACHE_HOME` followed by `sondrel3d`.
    EXPECT_EQ(Entry().parent_path(), std::filesystem::path(scratch.file("cache")) / "sondrel3d");

    const TLoad cached = Load();
    EXPECT_TRUE(cached.Reading.FromCache);
    EXPECT_EQ(cached.FramesRead, 0u) << "the channel was read";
    ExpectSame(fresh, cached);
    // Nothing of the writing left beside the entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Entry().parent_path()), {}), 1);

    // The cache turned off neither reads nor writes it; the decimated mode has no summary to keep.
    std::filesystem::remove(Entry());
    // Both loads follow the removal, so the final check shows that neither wrote an entry.
    EXPECT_FALSE(Load(false).Reading.FromCache);
    EXPECT_FALSE(Load(true, false).Reading.FromCache);
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(SummaryCache, AChangedFileIsReadAgainAndItsEntryRewritten)
{
    // An old stamp is given before the first load, so the rewrite below can be told apart by its
    // later stamp.
    SetModified(path, 1'700'000'000);
    Load();
    // Other values, the same size: only the modification time tells.
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, Noise(2)));
    SetModified(path, 1'700'000'100);
    const TLoad sameSize = Load();
    EXPECT_FALSE(sameSize.Reading.FromCache);
    EXPECT_EQ(sameSize.FramesRead, std::uint64_t(frames));
    const TLoad again = Load();
    EXPECT_TRUE(again.Reading.FromCache);
    ExpectSame(sameSize, again);

    // A longer file with its old modification time back: the size tells.
    std::vector<float> longer = Noise(3);
    // 2,000 extra floats over two channels are 1,000 extra frames, hence the sample count of
    // `frames` + 1000 checked below.
    longer.resize(longer.size() + 2000, 0.25f);
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, longer));
    // The same stamp as before, so only the size differs from the cached identity.
    SetModified(path, 1'700'000'100);
    const TLoad newSize = Load();
    EXPECT_FALSE(newSize.Reading.FromCache);
    EXPECT_EQ(newSize.Reading.Sources.at(0)->Summary().SampleCount(), std::uint64_t(frames + 1000));
    EXPECT_TRUE(Load().Reading.FromCache);
}

TEST_F(SummaryCache, BrokenEntriesAreIgnoredAndRewritten)
{
    const TLoad fresh = Load();
    // The bytes of a good entry; each case below overwrites the entry with a damaged form, expects
    // a full read, and expects the entry to come back identical.
    const std::vector<unsigned char> whole = readBytes(Entry().string());
    ASSERT_GT(whole.size(), 1000u);
    std::mt19937 random(5);
    std::vector<unsigned char> noise(whole.size());
    for (auto& b : noise)
        b = static_cast<unsigned char>(random());
    const auto changed = [&](std::size_t at, unsigned char value) {
        std::vector<unsigned char> bytes = whole;
        bytes.at(at) = value;
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        { "empty", {} },
        { "truncated inside the header", std::vector<unsigned char>(whole.begin(), whole.begin() + 20) },
        { "truncated to half", std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2) },
        { "last byte cut", std::vector<unsigned char>(whole.begin(), whole.end() - 1) },
        { "random bytes", noise },
        { "another version", changed(8, static_cast<unsigned char>(whole[8] + 1)) },
        { "one value of the summary changed", changed(whole.size() / 2, static_cast<unsigned char>(whole[whole.size() / 2] ^ 0x40)) },
        { "a byte appended", [&] { auto b = whole; b.push_back(0); return b; }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(Entry().string(), c.bytes));
        std::string why;
        // A rejected entry must also report a reason through `why`.
        EXPECT_FALSE(TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path), &why));
        EXPECT_FALSE(why.empty());
        const TLoad reread = Load();
        EXPECT_FALSE(reread.Reading.FromCache);
        EXPECT_EQ(reread.FramesRead, std::uint64_t(frames));
        ExpectSame(fresh, reread);
        // Byte equality with `whole` shows the rewrite produces the same bytes for the same file
        // and summary.
        EXPECT_EQ(readBytes(Entry().string()), whole) << "the entry was not rewritten";
    }
}

TEST_F(SummaryCache, TheCacheKeepsToItsCapLeastRecentlyUsedFirst)
{
    const TLoad fresh = Load();
    const auto entry = TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path));
    ASSERT_TRUE(entry);
    // The cap below is sized from a real entry's size.
    const std::uint64_t entryBytes = std::filesystem::file_size(Entry());
    // Room for three entries; four files stored one after the other, the first used again before the fourth.
    const TSummaryCache cache(SummaryCacheFolder(), entryBytes * 3 + entryBytes / 2);
    std::vector<TFileIdentity> files;
    for (int i = 0; i < 4; ++i) {
        // The identities differ only by a suffix on the path, so each maps to its own entry with
        // the same contents.
        TFileIdentity file = *IdentifyFile(path);
        file.Path += std::to_string(i);
        files.push_back(file);
    }
    // The entry from the first load is removed, so only the four stored below count against the
    // cap.
    std::filesystem::remove(Entry());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(cache.Store(files[i], *entry));
        // Distinct, rising stamps make `files[0]` the oldest and `files[2]` the newest, whatever
        // the timestamp resolution of the file system.
        SetModified(cache.EntryPath(files[i]).string(), 1'700'000'000 + i);
    }
    // The test relies on a successful `Find` counting as a use, which leaves `files[1]` as the
    // least recently used before the fourth store.
    ASSERT_TRUE(cache.Find(files[0])); // used: now the most recent
    ASSERT_TRUE(cache.Store(files[3], *entry));
    EXPECT_TRUE(cache.Find(files[0]));
    EXPECT_FALSE(std::filesystem::exists(cache.EntryPath(files[1]))) << "the least recently used entry stayed";
    EXPECT_TRUE(cache.Find(files[2]));
    EXPECT_TRUE(cache.Find(files[3]));
    (void)fresh;
}

TEST_F(SummaryCache, TheFolderFollowsTheUsersCacheHome)
{
    // With the variable set in `SetUp`, the folder is the scratch cache followed by `sondrel3d`.
    EXPECT_EQ(SummaryCacheFolder(), std::filesystem::path(scratch.file("cache")) / "sondrel3d");
    unsetenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // The fallback can only be checked against an absolute `HOME`.
    if (home == nullptr || home[0] != '/')
        GTEST_SKIP() << "no absolute HOME";
    const std::filesystem::path fallback = std::filesystem::path(home) / ".cache" / "sondrel3d";
    EXPECT_EQ(SummaryCacheFolder(), fallback);
    // A relative `XDG_CACHE_HOME` must fall back to `HOME/.cache`, the same as when it is unset.
    setenv("XDG_CACHE_HOME", "relative/cache", 1); // not an absolute path: ignored
    EXPECT_EQ(SummaryCacheFolder(), fallback);
}

} // namespace
} // namespace sondrel::library

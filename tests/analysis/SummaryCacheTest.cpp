// The summary cache through the waveform loader on real files: a reopened unchanged file takes its
// summary from the cache without reading a frame, equal bit for bit to a fresh one; a changed file
// and every kind of broken entry are read again and the entry rewritten; the cache keeps to its cap.
// Every test keeps its cache in its own scratch folder (XDG_CACHE_HOME).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "PeakSummaryCache.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::readBytes;
using audio::test::writeBytes;
using audio::test::writeSoundFile;

constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names
constexpr int channels = 2;
constexpr std::int64_t frames = 300'000;

//! Noise whose every value depends on Seed.
std::vector<float> Noise(unsigned seed)
{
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
    const timespec times[2] = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SummaryCache : public testing::Test {
protected:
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
        EXPECT_NE(channel, 0u);
        TLoad load;
        load.Reading = ReadWaveformSamples(component, audio, channel, {}, {}, { path });
        load.FramesRead = BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / (4 * channels);
        for (int c = 0; c < channels; ++c) {
            TSondrelGraphItem* graph = item->GraphItems->Items(c);
            const auto* samples = static_cast<const float*>(graph->Samples);
            load.Samples.emplace_back(samples, samples + graph->SampleCount);
        }
        BASS_StreamFree(channel);
        return load;
    }
    std::filesystem::path Entry() const
    {
        const auto identity = IdentifyFile(path);
        return TSummaryCache(SummaryCacheFolder()).EntryPath(*identity);
    }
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
    EXPECT_EQ(Entry().parent_path(), std::filesystem::path(scratch.file("cache")) / "sondrel3d");

    const TLoad cached = Load();
    EXPECT_TRUE(cached.Reading.FromCache);
    EXPECT_EQ(cached.FramesRead, 0u) << "the channel was read";
    ExpectSame(fresh, cached);
    // Nothing of the writing left beside the entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Entry().parent_path()), {}), 1);

    // The cache turned off neither reads nor writes it; the decimated mode has no summary to keep.
    std::filesystem::remove(Entry());
    EXPECT_FALSE(Load(false).Reading.FromCache);
    EXPECT_FALSE(Load(true, false).Reading.FromCache);
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(SummaryCache, AChangedFileIsReadAgainAndItsEntryRewritten)
{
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
    longer.resize(longer.size() + 2000, 0.25f);
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, longer));
    SetModified(path, 1'700'000'100);
    const TLoad newSize = Load();
    EXPECT_FALSE(newSize.Reading.FromCache);
    EXPECT_EQ(newSize.Reading.Sources.at(0)->Summary().SampleCount(), std::uint64_t(frames + 1000));
    EXPECT_TRUE(Load().Reading.FromCache);
}

TEST_F(SummaryCache, AnotherFileWithTheSameNameSizeAndTimesIsReadAgain)
{
    // What copying with times kept, unpacking an archive or a same-length edit on a coarse-time file
    // system give: the path, size and modification time of the summarised file, other frames.
    const struct {
        const char* name;
        bool replaced; // a new file renamed over the path, else the file rewritten in place
    } cases[] = { { "rewritten in place", false }, { "replaced by a copy", true } };
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetModified(path, 1'700'000'000);
        Load();
        ASSERT_TRUE(Load().Reading.FromCache);
        const std::string written = c.replaced ? scratch.file("copy.wav") : path;
        ASSERT_TRUE(writeSoundFile(written, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, Noise(++seed)));
        SetModified(written, 1'700'000'000);
        if (c.replaced) {
            ASSERT_EQ(std::rename(written.c_str(), path.c_str()), 0);
        }
        const TLoad other = Load();
        EXPECT_FALSE(other.Reading.FromCache);
        EXPECT_EQ(other.FramesRead, std::uint64_t(frames));
        const TLoad again = Load();
        EXPECT_TRUE(again.Reading.FromCache);
        ExpectSame(other, again);
    }
}

TEST_F(SummaryCache, TheFolderIsTheUsersOwnAndTheCacheIsOffOtherwise)
{
    Load();
    const std::filesystem::path folder = Entry().parent_path();
    // The cache home made here too: nobody else may look into either.
    for (const std::filesystem::path& made : { folder, folder.parent_path() }) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;
        const char* reason;
    } cases[] = {
        { "writable by everybody", 0777, false, "writable by other users" },
        { "writable by the group", 0770, false, "writable by other users" },
        { "another user's", 0700, true, "another user" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Entry());
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner && ::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "cannot give the folder to another user";
        const TLoad load = Load();
        EXPECT_FALSE(load.Reading.FromCache);
        EXPECT_NE(load.Reading.CacheProblem.find(c.reason), std::string::npos) << load.Reading.CacheProblem;
        EXPECT_FALSE(std::filesystem::exists(Entry())) << "stored in a folder that is not the user's own";
        // An entry put there by someone else is not taken either.
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        Load();
        ASSERT_TRUE(std::filesystem::exists(Entry()));
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
        }
        std::string why;
        EXPECT_FALSE(TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_FALSE(Load().Reading.FromCache);
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
}

TEST_F(SummaryCache, OnlyRegularEntriesWithinTheCapAreRead)
{
    const TLoad fresh = Load();
    const std::vector<unsigned char> whole = readBytes(Entry().string());
    const std::string copy = scratch.file("entry-copy");
    ASSERT_TRUE(writeBytes(copy, whole));
    const struct {
        const char* name;
        std::function<void()> make; // puts something at the entry's name
        std::uint64_t capacity;
    } cases[] = {
        // Opened plainly, a FIFO blocks the loading thread until someone writes to it.
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(Entry().c_str(), 0600), 0); }, TSummaryCache::DefaultCapacity },
        // A link is followed nowhere, even to a whole entry.
        { "a symbolic link to a whole entry", [&] { std::filesystem::create_symlink(copy, Entry()); }, TSummaryCache::DefaultCapacity },
        { "a whole entry larger than the cap", [&] { ASSERT_TRUE(writeBytes(Entry().string(), whole)); }, whole.size() - 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Entry());
        c.make();
        std::string why;
        EXPECT_FALSE(TSummaryCache(SummaryCacheFolder(), c.capacity).Find(*IdentifyFile(path), &why));
        EXPECT_FALSE(why.empty());
        if (c.capacity != TSummaryCache::DefaultCapacity)
            continue;
        const TLoad reread = Load();
        EXPECT_FALSE(reread.Reading.FromCache);
        ExpectSame(fresh, reread);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Entry())));
        EXPECT_EQ(readBytes(Entry().string()), whole) << "the entry was not rewritten";
        EXPECT_EQ(readBytes(copy), whole) << "written through the link";
    }
}

TEST_F(SummaryCache, BrokenEntriesAreIgnoredAndRewritten)
{
    const TLoad fresh = Load();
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
        EXPECT_FALSE(TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path), &why));
        EXPECT_FALSE(why.empty());
        const TLoad reread = Load();
        EXPECT_FALSE(reread.Reading.FromCache);
        EXPECT_EQ(reread.FramesRead, std::uint64_t(frames));
        ExpectSame(fresh, reread);
        EXPECT_EQ(readBytes(Entry().string()), whole) << "the entry was not rewritten";
    }
}

TEST_F(SummaryCache, TheCacheKeepsToItsCapLeastRecentlyUsedFirst)
{
    const TLoad fresh = Load();
    const auto entry = TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path));
    ASSERT_TRUE(entry);
    const std::uint64_t entryBytes = std::filesystem::file_size(Entry());
    // Room for four entries (none may take more than a quarter of the cap); five files stored one after
    // the other, the first used again before the fifth.
    const TSummaryCache cache(SummaryCacheFolder(), entryBytes * 4 + entryBytes / 2);
    std::vector<TFileIdentity> files;
    for (int i = 0; i < 5; ++i) {
        TFileIdentity file = *IdentifyFile(path);
        file.Path += std::to_string(i);
        files.push_back(file);
    }
    std::filesystem::remove(Entry());
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(cache.Store(files[i], *entry));
        SetModified(cache.EntryPath(files[i]).string(), 1'700'000'000 + i);
    }
    ASSERT_TRUE(cache.Find(files[0])); // used: now the most recent
    ASSERT_TRUE(cache.Store(files[4], *entry));
    EXPECT_TRUE(cache.Find(files[0]));
    EXPECT_FALSE(std::filesystem::exists(cache.EntryPath(files[1]))) << "the least recently used entry stayed";
    EXPECT_TRUE(cache.Find(files[2]));
    EXPECT_TRUE(cache.Find(files[3]));
    EXPECT_TRUE(cache.Find(files[4]));
    (void)fresh;
}

TEST_F(SummaryCache, StaleTemporariesGoAndNoEntryTakesMoreThanAQuarterOfTheCap)
{
    Load();
    const auto entry = TSummaryCache(SummaryCacheFolder()).Find(*IdentifyFile(path));
    ASSERT_TRUE(entry);
    const std::uint64_t entryBytes = std::filesystem::file_size(Entry());
    std::filesystem::remove(Entry());
    // Another file's name of the same length: an entry of the same size.
    TFileIdentity other = *IdentifyFile(path);
    other.Path.back() = other.Path.back() == 'a' ? 'b' : 'a';

    // A killed writer's temporary of 8 MiB and one being written now, beside a store into a small cache.
    const TSummaryCache cache(SummaryCacheFolder(), entryBytes * 8);
    const std::string orphan = cache.EntryPath(other).string() + ".Ab12Cd";
    const std::string writing = cache.EntryPath(other).string() + ".Ef34Gh";
    ASSERT_TRUE(writeBytes(orphan, std::vector<unsigned char>(8 << 20, 7)));
    ASSERT_TRUE(writeBytes(writing, std::vector<unsigned char>(16, 7)));
    SetModified(orphan, ::time(nullptr) - 3600);
    std::string why;
    EXPECT_TRUE(cache.Store(*IdentifyFile(path), *entry, &why)) << why;
    EXPECT_FALSE(std::filesystem::exists(orphan)) << "the stale temporary stayed";
    EXPECT_TRUE(std::filesystem::exists(writing)) << "a temporary being written went";
    EXPECT_TRUE(cache.Find(*IdentifyFile(path)));

    // An entry above a quarter of the cap is not stored, and pushes nothing out.
    const TSummaryCache small(SummaryCacheFolder(), entryBytes * 4 - 1);
    EXPECT_FALSE(small.Store(other, *entry, &why));
    EXPECT_NE(why.find("quarter"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(small.EntryPath(other)));
    EXPECT_TRUE(small.Find(*IdentifyFile(path))) << "a stored entry went";
    const TSummaryCache enough(SummaryCacheFolder(), entryBytes * 4);
    EXPECT_TRUE(enough.Store(other, *entry, &why)) << why;
}

TEST_F(SummaryCache, TheFolderFollowsTheUsersCacheHome)
{
    EXPECT_EQ(SummaryCacheFolder(), std::filesystem::path(scratch.file("cache")) / "sondrel3d");
    unsetenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        GTEST_SKIP() << "no absolute HOME";
    const std::filesystem::path fallback = std::filesystem::path(home) / ".cache" / "sondrel3d";
    EXPECT_EQ(SummaryCacheFolder(), fallback);
    setenv("XDG_CACHE_HOME", "relative/cache", 1); // not an absolute path: ignored
    EXPECT_EQ(SummaryCacheFolder(), fallback);
}

} // namespace
} // namespace sondrel::library

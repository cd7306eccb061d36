/*
 * Keeps waveform summaries on disk, one entry per source file, so a file already summarised can be
 * shown again without rebuilding its peaks. Store writes each summarised channel's level 0 blocks
 * and kept samples behind a header that records the file's path, size, times, device and inode,
 * and ends them with a checksum. It writes to a temporary file, renames that over the entry, then
 * calls Trim. Find reads an entry whole and refuses it unless the magic, version, checksum,
 * identity and every count agree, then rebuilds each TPeakSummary from its blocks. Find also
 * touches the entry so that Trim, which deletes the oldest entries first, keeps it longest.
 */
#include "PeakSummaryCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel::library {
namespace {

// Every entry starts with these eight bytes; TEntryBytes and Find compare them before trusting
// anything else.
constexpr char magic[8] = {'S', 'D', '3', 'D', 'P', 'E', 'A', 'K'};
constexpr const char* entrySuffix = ".peaks";

//! A 64-bit checksum of bytes, word by word (a corrupt entry is caught, not an attacker).
std::uint64_t Checksum(const unsigned char* bytes, std::size_t count)
{
    // The seed folds in the byte count, so inputs that differ only in trailing zero bytes give
    // different hashes, even though the tail is padded with zeros.
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ count;
    const auto mix = [&](std::uint64_t word) {
        hash ^= word * 0x87C37B91114253D5ull;
        hash = ((hash << 27) | (hash >> 37)) * 5 + 0x52DCE729ull;
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        mix(word);
    }
    // The last count % 8 bytes go into one zero-padded word, mixed even when there are none. For
    // 13 bytes: one full word, then a word holding 5 bytes and 3 zeros.
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, count - i);
    mix(tail);
    // A final avalanche step, so that every input bit can change every output bit.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return hash;
}

//! 64-bit FNV-1a of a path: the entry's name.
std::uint64_t NameHash(const std::string& path)
{
    // The standard FNV-1a 64-bit offset basis and prime. Equal normalised paths always name the
    // same entry; a collision makes Find refuse the entry on its stored path.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char c : path) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Appends values in native byte order with no padding; the layout above Store lists the order the
// fields must go in.
class TEntryWriter {
public:
    template <class T> void Put(T value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        FBytes.insert(FBytes.end(), bytes, bytes + sizeof value);
    }
    void PutBytes(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        FBytes.insert(FBytes.end(), bytes, bytes + count);
    }
    std::vector<unsigned char>& Bytes() { return FBytes; }

private:
    std::vector<unsigned char> FBytes;
};

//! Reads values off an entry's bytes; every read is checked against what is left.
class TEntryReader {
public:
    TEntryReader(const unsigned char* bytes, std::size_t count) : FAt(bytes), FLeft(count) {}
    template <class T> bool Get(T& value)
    {
        if (FLeft < sizeof value)
            return false;
        std::memcpy(&value, FAt, sizeof value);
        FAt += sizeof value;
        FLeft -= sizeof value;
        return true;
    }
    //! Count items of Size bytes, when that many are left.
    bool Take(std::uint64_t count, std::size_t size, const unsigned char*& data)
    {
        // Dividing rather than multiplying keeps count x size from overflowing. With 20 bytes left
        // and size 8, at most 2 items pass.
        if (size == 0 || count > FLeft / size)
            return false;
        data = FAt;
        FAt += count * size;
        FLeft -= static_cast<std::size_t>(count * size);
        return true;
    }
    std::size_t Left() const { return FLeft; }

private:
    const unsigned char* FAt;
    std::size_t FLeft;
};

//! An entry's bytes, read whole (not mapped: a file cut short by another program while mapped
//! would fault); empty when it cannot be read. Only a regular file of at most largest bytes is read
//! (a FIFO named like an entry would block, a link could lead to anything), its header before the rest.
class TEntryBytes {
public:
    TEntryBytes(const std::filesystem::path& path, std::uint64_t largest, std::string& why)
    {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open of a FIFO
        // from waiting for a writer.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (descriptor < 0) {
            why = errno == ENOENT ? "no entry"
                : errno == ELOOP  ? "not an entry (a symbolic link)"
                                  : "entry unreadable: " + std::string(std::strerror(errno));
            return;
        }
        Read(descriptor, largest, why);
        ::close(descriptor);
    }
    const unsigned char* Bytes() const { return FBytes.get(); }
    std::size_t Count() const { return FCount; }

private:
    // Loops because read may return fewer bytes than asked or be interrupted.
    static bool ReadWhole(int descriptor, unsigned char* into, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::read(descriptor, into + done, count - done);
            if (got < 0 && errno == EINTR)
                continue;
            // A return of 0 means the file ended early, for instance shrank after fstat, and
            // counts as failure.
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    void Read(int descriptor, std::uint64_t largest, std::string& why)
    {
        struct stat status {};
        // The size is taken from the open descriptor, so it describes the very file being read.
        // Empty files are refused.
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
            why = "not an entry";
            return;
        }
        if (static_cast<std::uint64_t>(status.st_size) > largest) {
            why = "larger than the cache's cap";
            return;
        }
        const auto size = static_cast<std::size_t>(status.st_size);
        // The header here is the magic plus the u32 version.
        constexpr std::size_t headerBytes = sizeof magic + 4;
        unsigned char header[headerBytes];
        // Only the header is read before any allocation, so a foreign or outdated file never costs
        // a buffer of its full size.
        if (size < headerBytes || !ReadWhole(descriptor, header, headerBytes) || std::memcmp(header, magic, sizeof magic) != 0) {
            why = "not an entry";
            return;
        }
        std::uint32_t version = 0;
        std::memcpy(&version, header + sizeof magic, 4);
        if (version != TSummaryCache::Version) {
            why = "another version";
            return;
        }
        // The nothrow form turns a failed allocation of a huge entry into a refusal instead of an
        // exception.
        std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]); // left uninitialised
        if (!bytes) {
            why = "too large to hold";
            return;
        }
        // The header already read goes first, so the buffer holds the whole file from byte 0, as
        // Find's offsets expect.
        std::memcpy(bytes.get(), header, headerBytes);
        if (!ReadWhole(descriptor, bytes.get() + headerBytes, size - headerBytes)) {
            why = "entry unreadable";
            return;
        }
        FBytes = std::move(bytes);
        FCount = size;
    }

    std::unique_ptr<unsigned char[]> FBytes;
    std::size_t FCount = 0;
};

//! Makes folder and its missing parents, each 0700 (a cache home made here is the user's own too).
bool MakeFolder(const std::filesystem::path& folder)
{
    std::filesystem::path at;
    // Walks the path one component at a time. For an absolute path the first is "/", whose mkdir
    // fails with EEXIST and is passed over. errno stays set on failure for the caller's message.
    for (const std::filesystem::path& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Folds a timespec into one signed count of nanoseconds. The int64 range covers any realistic
// time.
std::int64_t Nanoseconds(const timespec& time) { return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec; }

bool WriteWhole(int descriptor, const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t wrote = ::write(descriptor, bytes, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is treated as failure so the loop cannot spin forever.
        if (wrote <= 0)
            return false;
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

std::filesystem::path SummaryCacheFolder()
{
    // Follows the XDG base directory rules: XDG_CACHE_HOME first, then HOME/.cache. An empty path
    // means neither holds an absolute path, and FolderProblem then reports "no cache folder".
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value is invalid and ignored.
    if (cache != nullptr && cache[0] == '/')
        return std::filesystem::path(cache) / "sondrel3d";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "sondrel3d";
    return {};
}

std::optional<TFileIdentity> IdentifyFile(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // An empty path is refused explicitly; the absolute form alone would not reveal it.
    if (error || path.empty())
        return std::nullopt;
    struct stat status {};
    // stat follows symbolic links, so a link is identified by the regular file it reaches.
    if (::stat(absolute.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    TFileIdentity identity;
    // Lexical normalisation makes spellings such as a/./b and a/b give the same path and so the
    // same entry name.
    identity.Path = absolute.lexically_normal().string();
    identity.Size = static_cast<std::uint64_t>(status.st_size);
    identity.ModifiedNs = Nanoseconds(status.st_mtim);
    identity.Device = static_cast<std::uint64_t>(status.st_dev);
    identity.Inode = static_cast<std::uint64_t>(status.st_ino);
    // The change time is included too, so changes that keep the size and modification time still
    // yield a different identity, and Find then refuses the entry.
    identity.ChangedNs = Nanoseconds(status.st_ctim);
    return identity;
}

TSummaryCache::TSummaryCache(std::filesystem::path folder, std::uint64_t capacity)
    : FFolder(std::move(folder)), FCapacity(capacity)
{
}

// An empty string means the folder can be used. A folder that does not exist yet is no problem,
// because Store makes it.
std::string TSummaryCache::FolderProblem() const
{
    if (FFolder.empty())
        return "no cache folder";
    struct stat status {};
    if (::stat(FFolder.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : "the cache folder " + FFolder.string() + " cannot be looked at: " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "the cache folder " + FFolder.string() + " is not a folder";
    // The folder must belong to the running user and must not be writable by the group or others;
    // otherwise Store and Find refuse to use it.
    if (status.st_uid != ::geteuid())
        return "the cache folder " + FFolder.string() + " belongs to another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "the cache folder " + FFolder.string() + " is writable by other users";
    return {};
}

std::filesystem::path TSummaryCache::EntryPath(const TFileIdentity& file) const
{
    // The name is 16 hex digits plus the suffix, 22 characters, which fits 32 with its terminator.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(NameHash(file.Path)), entrySuffix);
    return FFolder / name;
}

// Layout (native byte order, caught by the magic's neighbour, the version):
//   magic[8] version:u32 pathLength:u32 path size:u64 modifiedNs:i64 device inode:u64 changedNs:i64
//   channels:u32 summarised:u32 totalBytes step capacity dropped taken:u64
//   per summarised channel: sampleCount blockLength blockCount:u64, blockCount x (min, max):f32
//     (an empty block as two NaNs: a summary never holds a NaN), taken x sample:f32
//   checksum:u64 of everything before it
bool TSummaryCache::Store(const TFileIdentity& file, const TCachedWaveform& waveform, std::string* why) const
{
    const auto refuse = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    // Each summary needs its kept samples, and every channel must keep the same count, because the
    // header stores that count once as taken.
    if (waveform.Samples.size() != waveform.Summaries.size())
        return refuse("inconsistent waveform");
    const std::uint64_t taken = waveform.Samples.empty() ? 0 : waveform.Samples.front().size();
    for (const auto& samples : waveform.Samples)
        if (samples.size() != taken)
            return refuse("inconsistent waveform");
    if (std::string problem = FolderProblem(); !problem.empty())
        return refuse(problem);
    // One entry beyond a quarter of the cap would push out all the others and, on the next store, itself.
    std::uint64_t entryBytes = sizeof magic + 8 + file.Path.size() + 5 * 8 + 8 + 5 * 8 + 8;
    for (std::size_t c = 0; c < waveform.Summaries.size(); ++c)
        entryBytes += 3 * 8 + waveform.Summaries[c].Blocks().size() * 8 + taken * 4;
    // With a cap of 1 GiB, an entry over 256 MiB is refused. The check comes before MakeFolder, so
    // a refusal creates nothing.
    if (entryBytes > FCapacity / 4)
        return refuse("larger than a quarter of the cache's cap");
    if (!MakeFolder(FFolder))
        return refuse("the cache folder " + FFolder.string() + " cannot be made: " + std::strerror(errno));
    // Made now, or made by an older version with the default mode: the user's own, as the cache's home asks.
    if (struct stat status {}; ::stat(FFolder.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
        ::chmod(FFolder.c_str(), 0700);
    // Checked again after making the folder and setting its mode, since ownership and mode are
    // only known now.
    if (std::string problem = FolderProblem(); !problem.empty())
        return refuse(problem);

    TEntryWriter out;
    try {
        std::uint64_t blocks = 0;
        for (const auto& summary : waveform.Summaries)
            blocks += summary.Blocks().size();
        // 128 bytes cover the fixed fields, 112 bytes without the path, so with the path, pairs
        // and samples added the buffer should not grow while the entry is written.
        out.Bytes().reserve(static_cast<std::size_t>(128 + file.Path.size() + blocks * 8 + taken * 4 * waveform.Samples.size()));
        out.PutBytes(magic, sizeof magic);
        out.Put<std::uint32_t>(Version);
        out.Put<std::uint32_t>(static_cast<std::uint32_t>(file.Path.size()));
        out.PutBytes(file.Path.data(), file.Path.size());
        out.Put<std::uint64_t>(file.Size);
        out.Put<std::int64_t>(file.ModifiedNs);
        out.Put<std::uint64_t>(file.Device);
        out.Put<std::uint64_t>(file.Inode);
        out.Put<std::int64_t>(file.ChangedNs);
        out.Put<std::uint32_t>(waveform.Channels);
        // This is the count of summarised channels; Find requires it to be at most Channels.
        out.Put<std::uint32_t>(static_cast<std::uint32_t>(waveform.Samples.size()));
        out.Put<std::uint64_t>(waveform.TotalBytes);
        out.Put<std::uint64_t>(waveform.Step);
        out.Put<std::uint64_t>(waveform.Capacity);
        out.Put<std::uint64_t>(waveform.Dropped);
        out.Put<std::uint64_t>(taken);
        for (std::size_t c = 0; c < waveform.Summaries.size(); ++c) {
            const TPeakSummary& summary = waveform.Summaries[c];
            const std::vector<TPeakRange>& level = summary.Blocks();
            out.Put<std::uint64_t>(summary.SampleCount());
            out.Put<std::uint64_t>(summary.BlockLength());
            out.Put<std::uint64_t>(level.size());
            // The pairs are written in place after a single resize instead of being appended value
            // by value.
            const std::size_t at = out.Bytes().size();
            out.Bytes().resize(at + level.size() * 8);
            unsigned char* pairs = out.Bytes().data() + at;
            for (const TPeakRange& range : level) {
                // An empty block has no extremes, so it is stored as two NaNs; Find turns a NaN
                // pair back into an empty range.
                const float pair[2] = {range.Empty ? std::numeric_limits<float>::quiet_NaN() : range.Minimum,
                                       range.Empty ? std::numeric_limits<float>::quiet_NaN() : range.Maximum};
                std::memcpy(pairs, pair, sizeof pair);
                pairs += sizeof pair;
            }
            out.PutBytes(waveform.Samples[c].data(), waveform.Samples[c].size() * sizeof(float));
        }
        // The checksum covers every byte before it, header included; Find recomputes it over size
        // - 8 bytes.
        out.Put<std::uint64_t>(Checksum(out.Bytes().data(), out.Bytes().size()));
    } catch (const std::bad_alloc&) {
        return refuse("no memory for the entry");
    }

    // Written under a name of its own, then renamed over the entry: a reader sees the old or the new one whole.
    const std::filesystem::path entry = EntryPath(file);
    // mkostemp replaces the six X characters. The name contains ".peaks.", which is how Trim
    // recognises a temporary entry.
    std::string temporary = entry.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return refuse("no temporary entry: " + std::string(std::strerror(errno)));
    const bool written = WriteWhole(descriptor, out.Bytes().data(), out.Bytes().size());
    const bool closed = ::close(descriptor) == 0;
    // On any failure the temporary entry is removed, so the previous entry, if any, stays as it
    // was.
    if (!written || !closed || ::rename(temporary.c_str(), entry.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return refuse("entry not written");
    }
    // Trimming happens only after a successful store, and the new entry has the newest time, so it
    // goes last.
    Trim();
    return true;
}

std::optional<TCachedWaveform> TSummaryCache::Find(const TFileIdentity& file, std::string* why) const
{
    std::string reason;
    const auto refuse = [&](const char* text) -> std::optional<TCachedWaveform> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (FFolder.empty())
        return refuse("no cache folder");
    if (std::string problem = FolderProblem(); !problem.empty()) {
        if (why)
            *why = problem;
        return std::nullopt;
    }
    const std::filesystem::path entry = EntryPath(file);
    // Entries larger than the cap are refused while reading, before their bytes are allocated.
    const TEntryBytes read(entry, FCapacity, reason);
    if (!read.Bytes()) {
        if (why)
            *why = reason;
        return std::nullopt;
    }
    const unsigned char* const bytes = read.Bytes();
    const std::size_t size = read.Count();
    // 12 bytes are the u32 version and the u64 checksum, so the Get(version) below cannot fail.
    if (size < sizeof magic + 12 || std::memcmp(bytes, magic, sizeof magic) != 0)
        return refuse("not an entry");
    std::uint64_t stored = 0;
    // The checksum is the last 8 bytes. The reader stops just before it, so Left() is 0 only when
    // the fields fill the entry exactly.
    std::memcpy(&stored, bytes + size - 8, 8);
    TEntryReader in(bytes + sizeof magic, size - sizeof magic - 8);
    std::uint32_t version = 0, pathLength = 0;
    in.Get(version);
    // Version is checked before the checksum, so an entry from another version is reported as such
    // rather than as corrupt.
    if (version != Version)
        return refuse("another version");
    if (Checksum(bytes, size - 8) != stored)
        return refuse("checksum mismatch");
    const unsigned char* pathBytes = nullptr;
    TFileIdentity made;
    if (!in.Get(pathLength) || !in.Take(pathLength, 1, pathBytes))
        return refuse("truncated");
    made.Path.assign(reinterpret_cast<const char*>(pathBytes), pathLength);
    if (!in.Get(made.Size) || !in.Get(made.ModifiedNs) || !in.Get(made.Device) || !in.Get(made.Inode) || !in.Get(made.ChangedNs))
        return refuse("truncated");
    // Any difference in path, size, times, device or inode means the source file has changed since
    // the entry was made.
    if (!(made == file))
        return refuse("made from another file or an older version of it");

    TCachedWaveform waveform;
    std::uint32_t summarised = 0;
    std::uint64_t taken = 0;
    if (!in.Get(waveform.Channels) || !in.Get(summarised) || !in.Get(waveform.TotalBytes) || !in.Get(waveform.Step) ||
        !in.Get(waveform.Capacity) || !in.Get(waveform.Dropped) || !in.Get(taken))
        return refuse("truncated");
    // Step is likely used as a divisor elsewhere, so it must not be 0. Kept samples cannot exceed
    // Capacity.
    if (summarised > waveform.Channels || waveform.Step == 0 || taken > waveform.Capacity)
        return refuse("inconsistent header");
    try {
        for (std::uint32_t c = 0; c < summarised; ++c) {
            std::uint64_t sampleCount = 0, blockLength = 0, blockCount = 0;
            if (!in.Get(sampleCount) || !in.Get(blockLength) || !in.Get(blockCount))
                return refuse("truncated");
            // blockCount must be the ceiling of sampleCount / blockLength: 100 samples in blocks
            // of 32 give 3 + 1 = 4 blocks.
            if (blockLength == 0 || blockCount != sampleCount / blockLength + (sampleCount % blockLength != 0))
                return refuse("inconsistent summary");
            const unsigned char* pairs = nullptr;
            const unsigned char* samples = nullptr;
            if (!in.Take(blockCount, 8, pairs) || !in.Take(taken, 4, samples))
                return refuse("truncated");
            std::vector<TPeakRange> blocks;
            blocks.reserve(static_cast<std::size_t>(blockCount));
            // The advice is given after reserve and before resize, while the block memory is still
            // untouched, so it can still be backed by huge pages.
            AdviseHugePages(blocks.data(), blocks.capacity() * sizeof(TPeakRange));
            blocks.resize(static_cast<std::size_t>(blockCount));
            for (TPeakRange& range : blocks) {
                float pair[2];
                std::memcpy(pair, pairs, sizeof pair);
                pairs += sizeof pair;
                // A pair must be two NaNs (empty) or two numbers with minimum ≤ maximum; anything
                // else is treated as damage.
                if (std::isnan(pair[0]) != std::isnan(pair[1]) || (!std::isnan(pair[0]) && pair[0] > pair[1]))
                    return refuse("inconsistent summary");
                // A NaN pair leaves the range at its default, which is Empty.
                if (!std::isnan(pair[0]))
                    range = {pair[0], pair[1], false};
            }
            waveform.Summaries.emplace_back(std::move(blocks), sampleCount, blockLength);
            std::vector<float>& kept = waveform.Samples.emplace_back(static_cast<std::size_t>(taken));
            std::memcpy(kept.data(), samples, static_cast<std::size_t>(taken) * 4);
        }
    } catch (const std::bad_alloc&) {
        return refuse("too large to hold");
    }
    // Leftover bytes between the last channel and the checksum mean the entry was laid out
    // differently from what the header claims.
    if (in.Left() != 0)
        return refuse("trailing bytes");
    // Used now: the last to go when the cache is trimmed.
    ::utimensat(AT_FDCWD, entry.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return waveform;
}

// Deletes entries, oldest modification time first, until the folder's total size is within the
// cap. Find sets that time on each use, so the least recently used entries go first.
void TSummaryCache::Trim() const
{
    struct TEntry {
        std::filesystem::path Path;
        std::uint64_t Bytes;
        std::int64_t UsedNs;
    };
    std::vector<TEntry> entries;
    std::uint64_t total = 0;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Temporary names have the form <hash>.peaks.XXXXXX; this infix tells them apart from entries,
    // whose extension is exactly ".peaks".
    const std::string temporaryInfix = std::string(entrySuffix) + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(FFolder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        // A temporary entry (<hash>.peaks.XXXXXX) counts while it may be written; a stale one was left
        // by a writer that was killed, and goes.
        const bool temporary = name.find(temporaryInfix) != std::string::npos;
        if (!temporary && path.extension() != entrySuffix)
            continue;
        struct stat status {};
        // lstat sees a symbolic link as itself, so links are neither counted nor deleted.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (temporary) {
            // A temporary entry older than StaleTemporaryNs is removed. If that fails, it is
            // counted like a fresh one.
            if (Nanoseconds(now) - Nanoseconds(status.st_mtim) > StaleTemporaryNs && ::unlink(path.c_str()) == 0)
                continue;
            // Fresh temporary entries count toward the total but are never deleted here, since a
            // writer may still be using them.
            total += static_cast<std::uint64_t>(status.st_size);
            continue;
        }
        entries.push_back({path, static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim)});
        total += static_cast<std::uint64_t>(status.st_size);
    }
    // An iteration error simply ends the scan, so only the entries counted so far are weighed
    // against the cap.
    if (total <= FCapacity)
        return;
    // Sorted oldest first, so the least recently used entries are deleted first.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.UsedNs < b.UsedNs; });
    for (const TEntry& entry : entries) {
        if (total <= FCapacity)
            break;
        // An entry that cannot be deleted still counts toward the total, and the loop moves on to
        // the next.
        if (::unlink(entry.Path.c_str()) == 0)
            total -= entry.Bytes;
    }
}

} // namespace sondrel::library

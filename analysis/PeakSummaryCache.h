// Summaries of long recordings kept on disk, so that reopening an unchanged file in the peaks mode
// takes its summary from there instead of reading every frame again. An entry is named after its
// file's path and holds the identity of the file it was made from (path, size, modification time,
// device, inode and change time); it is used only when all of them still match and the entry is whole
// (every length checked against the file, a checksum over all of it), and is otherwise rewritten by
// the next full reading. Entries are written to a temporary name and renamed into place; beyond a
// size cap the least recently used go first. The folder is the user's own (made 0700; one owned by
// another user or writable by others turns the cache off), and only regular files are read from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/PeakSummary.h"

namespace sondrel::library {

//! $XDG_CACHE_HOME/sondrel3d, else $HOME/.cache/sondrel3d; empty when neither is set (no cache).
std::filesystem::path SummaryCacheFolder();

//! What says that a file is the one a summary was made from.
struct TFileIdentity {
    std::string Path; //!< absolute, as opened
    std::uint64_t Size { 0 };
    std::int64_t ModifiedNs { 0 }; //!< modification time, nanoseconds since the epoch
    //! Where the file lies and when its inode last changed (which no user can set back): a copy made
    //! with its times kept, or an edit that keeps size and modification time, differ here.
    std::uint64_t Device { 0 };
    std::uint64_t Inode { 0 };
    std::int64_t ChangedNs { 0 };
    bool operator==(const TFileIdentity&) const = default;
};

//! The identity of a regular file now; none when it cannot be looked at.
std::optional<TFileIdentity> IdentifyFile(const std::string& path);

//! The outcome of a peaks-mode waveform reading of a whole file: enough to show it again unread.
struct TCachedWaveform {
    std::uint32_t Channels { 0 }; //!< audio channels per frame
    std::uint64_t TotalBytes { 0 };
    std::uint64_t Step { 1 };
    std::uint64_t Capacity { 0 };
    std::uint64_t Dropped { 0 };
    //! Per summarised channel (the first Samples.size() channels): the kept samples, all of equal length.
    std::vector<std::vector<float>> Samples;
    std::vector<TPeakSummary> Summaries; //!< as many as Samples
};

class TSummaryCache {
public:
    //! Bytes all entries take at most.
    static constexpr std::uint64_t DefaultCapacity = std::uint64_t {1} << 30;
    //! Raised whenever the layout of an entry changes: older entries are then read again.
    static constexpr std::uint32_t Version = 2;
    //! A temporary entry this much older than now was left by a writer that died: the trim removes it.
    static constexpr std::int64_t StaleTemporaryNs = std::int64_t {10} * 60 * 1000000000;

    explicit TSummaryCache(std::filesystem::path folder, std::uint64_t capacity = DefaultCapacity);

    //! The entry of File when it is whole, of this version and made from this very file. Why (when
    //! given) receives the reason an entry there was not taken.
    std::optional<TCachedWaveform> Find(const TFileIdentity& file, std::string* why = nullptr) const;
    //! Writes the entry of File in place of any older one, then trims the cache to its cap. False
    //! when it could not be written (nothing else depends on it) or is larger than a quarter of the cap
    //! (it would push out everything else, then itself). Why (when given) receives the reason.
    bool Store(const TFileIdentity& file, const TCachedWaveform& waveform, std::string* why = nullptr) const;
    //! Empty when the folder may hold the cache: missing (made 0700 on the first store), or a folder
    //! of this user that nobody else may write; else why the cache is off.
    std::string FolderProblem() const;
    //! Where the entry of File is kept.
    std::filesystem::path EntryPath(const TFileIdentity& file) const;
    const std::filesystem::path& Folder() const { return FFolder; }

private:
    void Trim() const;
    std::filesystem::path FFolder;
    std::uint64_t FCapacity;
};

} // namespace sondrel::library

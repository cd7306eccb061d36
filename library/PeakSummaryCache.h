// Summaries of long recordings kept on disk, so that reopening an unchanged file in the peaks mode
// takes its summary from there instead of reading every frame again. An entry is named after its
// file's path and holds the path, size and modification time it was made from; it is used only when
// all three still match and the entry is whole (every length checked against the file, a checksum
// over all of it), and is otherwise rewritten by the next full reading. Entries are written to a
// temporary name and renamed into place; beyond a size cap the least recently used go first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/PeakSummary.h"

namespace sondrel::library {

//! $XDG_CACHE_HOME/sondrel3d, else $HOME/.cache/sondrel3d; empty when neither is set (no cache).
std::filesystem::path SummaryCacheFolder();

//! What says that a file is the one a summary was made from.
struct TFileIdentity {
    std::string Path; //!< absolute, as opened
    std::uint64_t Size { 0 };
    std::int64_t ModifiedNs { 0 }; //!< modification time, nanoseconds since the epoch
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
    static constexpr std::uint32_t Version = 1;

    explicit TSummaryCache(std::filesystem::path folder, std::uint64_t capacity = DefaultCapacity);

    //! The entry of File when it is whole, of this version and made from this very file. Why (when
    //! given) receives the reason an entry there was not taken.
    std::optional<TCachedWaveform> Find(const TFileIdentity& file, std::string* why = nullptr) const;
    //! Writes the entry of File in place of any older one, then trims the cache to its cap. False
    //! when it could not be written (nothing else depends on it).
    bool Store(const TFileIdentity& file, const TCachedWaveform& waveform) const;
    //! Where the entry of File is kept.
    std::filesystem::path EntryPath(const TFileIdentity& file) const;
    const std::filesystem::path& Folder() const { return FFolder; }

private:
    void Trim() const;
    std::filesystem::path FFolder;
    std::uint64_t FCapacity;
};

} // namespace sondrel::library

#include "AudioReading.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LoadingArithmetic.h"
#include "SonogramWindowPool.h"

namespace sondrel::library {

namespace {
constexpr DWORD readFailed = ~DWORD {0};
} // namespace

//! Audio channels per frame of channel; 0 when the back end cannot tell.
std::uint32_t ChannelCount(const AudioLibraryFunctions& audio, DWORD channel)
{
    BASS_CHANNELINFO info {};
    if (!audio.BASS_ChannelGetInfo(channel, &info))
        return 0;
    return info.chans;
}

//! Frames a second of channel; 0 when the back end cannot tell.
double SampleRate(const AudioLibraryFunctions& audio, DWORD channel)
{
    BASS_CHANNELINFO info {};
    return audio.BASS_ChannelGetInfo(channel, &info) ? info.freq : 0.0;
}

std::uint64_t StretchBytes(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch)
{
    if (stretch.Limited)
        return stretch.TotalBytes;
    const QWORD length = audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    return length == ~QWORD {0} ? 0 : length;
}


//! Offers progress after a block; bytesBefore counts a limited stretch's bytes read before the block.
void OfferProgress(const TLoadProgress& progress, const AudioLibraryFunctions& audio, DWORD channel,
                   const TAudioStretch& stretch, std::uint64_t bytesBefore)
{
    if (!progress.Report || (progress.Due && !progress.Due()))
        return;
    if (stretch.Limited)
        progress.Report(ProgressPercent(bytesBefore, stretch.TotalBytes));
    else
        progress.Report(ProgressPercent(audio.BASS_ChannelGetPosition(channel, BASS_POS_BYTE),
                                        audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
}


//! The sonogram's spectra from frames read in blocks: the caller decodes, the column pool transforms
//! and colours. Reads exactly the frames a spectrum request per column would consume (the channel ends
//! up at the same position) and offers progress once per column, as that loop does. Returns the
//! columns the frames make.
std::uint64_t ReadSonogramBlocks(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch,
                                 const TLoadProgress& progress, std::uint32_t channels, std::uint32_t* cells,
                                 std::uint64_t capacity, TSonogramColumnPool::TColumnsDone columnsDone, std::uint16_t* codes)
{
    constexpr std::uint64_t columnFrames = TSonogramColumnPool::ColumnFrames;
    const std::uint64_t frameBytes = std::uint64_t {4} * channels;
    // A limited stretch: requests of whole columns go on until R >= T, and the first is always made.
    std::uint64_t frameBudget = ~std::uint64_t {0};
    if (stretch.Limited) {
        const std::uint64_t columnBytes = columnFrames * frameBytes;
        const std::uint64_t columns = std::max<std::uint64_t>(1, stretch.TotalBytes / columnBytes + (stretch.TotalBytes % columnBytes != 0));
        frameBudget = columns * columnFrames;
    }
    TSonogramColumnPool pool(audio.Sondrel3DAudio_Spectra512, channels, cells, capacity, std::move(columnsDone), codes);
    const std::uint64_t blockFrames = pool.BlockFrames();
    // Requests stay below the two request flags of the length word.
    const std::uint64_t largestRequestFrames = (BASS_DATA_FLOAT - 1) / frameBytes;

    std::uint64_t columns = 0, framesRead = 0, bytesRead = 0;
    bool ended = false;
    while (!ended && audio.BASS_ChannelIsActive(channel) != 0) {
        float* block = pool.Acquire();
        std::uint64_t filled = 0;
        while (filled < blockFrames) {
            const std::uint64_t want = std::min({blockFrames - filled, frameBudget - framesRead, largestRequestFrames});
            if (want == 0) {
                ended = true;
                break;
            }
            const DWORD got = audio.BASS_ChannelGetData(channel, block + filled * channels,
                                                        static_cast<DWORD>(want * frameBytes) | BASS_DATA_FLOAT);
            if (got == readFailed || got == 0) {
                ended = true;
                break;
            }
            const std::uint64_t frames = std::min<std::uint64_t>(got / frameBytes, want);
            filled += frames;
            framesRead += frames;
        }
        if (filled > 0 && progress.Report) {
            // The position after each column of the block, as the channel reported it column by column.
            const bool whole = !stretch.Limited;
            const QWORD after = whole ? audio.BASS_ChannelGetPosition(channel, BASS_POS_BYTE) : 0;
            const QWORD length = whole ? audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE) : stretch.TotalBytes;
            for (std::uint64_t end = std::min(filled, columnFrames), start = 0; start < filled;
                 start = end, end = std::min(filled, end + columnFrames)) {
                if (progress.Due && !progress.Due())
                    continue;
                if (whole)
                    progress.Report(ProgressPercent(after == ~QWORD {0} ? after : after - (filled - end) * frameBytes, length));
                else
                    progress.Report(ProgressPercent(bytesRead + start * frameBytes, length));
            }
        }
        bytesRead += filled * frameBytes;
        pool.Submit(block, columns, static_cast<std::size_t>(filled));
        columns += (filled + columnFrames - 1) / columnFrames;
    }
    pool.Finish();
    return columns;
}

//! The sonogram's spectra under other window settings than the back end's: the caller decodes and
//! mixes to mono, the window pool transforms and colours. Column c is drawn over frames [c S, (c + 1) S),
//! so its spectrum is centred there: it analyses frames [c S - lead, c S - lead + W) with lead =
//! (W - S) / 2, zeros beyond both ends of the stretch (a step longer than the window skips the frames
//! around its middle). Every column that starts within the frames read is made; a limited stretch reads
//! until the bytes reach T. Offers progress after each request. Returns the columns the frames make.
std::uint64_t ReadSonogramWindowed(const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch,
                                   const TLoadProgress& progress, std::uint32_t channels, TSonogramWindowPool& pool,
                                   std::uint64_t step, std::uint64_t window)
{
    const std::uint64_t frameBytes = std::uint64_t {4} * channels;
    // Requests stay below the two request flags of the length word.
    const std::uint64_t requestFrames = std::min<std::uint64_t>(std::uint64_t {1} << 15, (BASS_DATA_FLOAT - 1) / frameBytes);
    std::vector<float> raw(requestFrames * channels);
    // The pending frames count from the start of column 0's spectrum: lead zeros before the first frame
    // read, or, for a step longer than the window, skip frames read and dropped.
    const std::int64_t lead = (static_cast<std::int64_t>(window) - static_cast<std::int64_t>(step)) / 2;
    std::uint64_t skip = lead < 0 ? static_cast<std::uint64_t>(-lead) : 0;
    // The first pendingCount floats are the frames from pendingStart on; pendingStart + pendingCount is
    // always pendingEnd. The storage only grows (no zero-filling of every request's room).
    std::vector<float> pending(lead > 0 ? static_cast<std::size_t>(lead) : 0, 0.0f);
    std::uint64_t pendingCount = pending.size(), pendingStart = 0, pendingEnd = pending.size();
    std::uint64_t framesRead = 0, bytesRead = 0, nextColumn = 0;
    const std::uint64_t blockColumns = pool.BlockColumns(), blockFrames = pool.BlockFrames();
    const auto submit = [&](std::uint64_t columns) {
        float* block = pool.Acquire();
        const std::uint64_t from = nextColumn * step - pendingStart;
        const std::uint64_t available = pendingCount > from ? std::min<std::uint64_t>(pendingCount - from, blockFrames) : 0;
        std::copy_n(pending.data() + from, available, block);
        std::fill(block + available, block + blockFrames, 0.0f);
        pool.Submit(block, nextColumn, static_cast<std::size_t>(columns));
        nextColumn += columns;
        const std::uint64_t drop = std::min<std::uint64_t>(nextColumn * step - pendingStart, pendingCount);
        std::copy(pending.begin() + static_cast<std::ptrdiff_t>(drop), pending.begin() + static_cast<std::ptrdiff_t>(pendingCount),
                  pending.begin());
        pendingCount -= drop;
        pendingStart += drop;
    };
    while (audio.BASS_ChannelIsActive(channel) != 0) {
        std::uint64_t want = requestFrames;
        if (stretch.Limited)
            want = std::min(want, (stretch.TotalBytes - bytesRead + frameBytes - 1) / frameBytes);
        if (want == 0)
            break;
        const DWORD got = audio.BASS_ChannelGetData(channel, raw.data(), static_cast<DWORD>(want * frameBytes) | BASS_DATA_FLOAT);
        if (got == readFailed || got == 0)
            break;
        const std::uint64_t frames = std::min<std::uint64_t>(got / frameBytes, want);
        const std::uint64_t skipped = std::min(skip, frames);
        skip -= skipped;
        const std::uint64_t kept = frames - skipped;
        if (pending.size() < pendingCount + kept)
            pending.resize(static_cast<std::size_t>(pendingCount + kept));
        MixSonogramFrames(raw.data() + skipped * channels, static_cast<std::size_t>(kept), channels, pending.data() + pendingCount);
        pendingCount += kept;
        pendingEnd += kept;
        OfferProgress(progress, audio, channel, stretch, bytesRead);
        framesRead += frames;
        bytesRead += frames * frameBytes;
        while ((nextColumn + blockColumns - 1) * step + window <= pendingEnd)
            submit(blockColumns);
        if (stretch.Limited && bytesRead >= stretch.TotalBytes)
            break;
    }
    const std::uint64_t columns = framesRead == 0 ? 0 : (framesRead - 1) / step + 1;
    while (nextColumn < columns)
        submit(std::min(blockColumns, columns - nextColumn));
    pool.Finish();
    return columns;
}

//! Empty when the cells and codes of frames read under window fit budget bytes, else why not and the
//! smallest step that fits.
std::string SonogramMemoryProblem(std::uint64_t frames, const TSonogramWindowSettings& window, std::uint64_t budget)
{
    const std::uint64_t bytes = SonogramReadingBytes(frames, window.WindowFrames, window.Step());
    if (bytes <= budget)
        return {};
    constexpr double mebibyte = 1 << 20;
    char text[400];
    std::snprintf(text, sizeof text,
                  "The sonogram at window %u and step %u would take %.0f MiB of memory for this recording, more than "
                  "the %.0f MiB it may take (a quarter of the memory, at most 4 GiB); ",
                  window.WindowFrames, window.Step(), static_cast<double>(bytes) / mebibyte, static_cast<double>(budget) / mebibyte);
    std::string problem = text;
    const std::uint64_t fitting = SmallestFittingSonogramStep(frames, window.WindowFrames, budget,
                                                              window.WindowFrames / TSonogramWindowSettings::MinimumStepShare,
                                                              TSonogramWindowSettings::MaximumStepFrames);
    if (fitting != 0)
        problem += "the smallest step that fits is " + std::to_string(fitting) + " frames.";
    else
        problem += "no step fits at this window.";
    return problem;
}

} // namespace sondrel::library

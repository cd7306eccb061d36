#include "AudioLoading.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <new>
#include <optional>
#include <vector>

#include <sys/mman.h>

#include <QtGlobal>

#include "LoadingArithmetic.h"
#include "PeakSummaryCache.h"
#include "SummaryPipeline.h"
#include "SonogramBatchColourer.h"
#include "SonogramColumnPool.h"
#include "SonogramWindowPool.h"
#include "component/SamplesLoadScope.h"
#include "SonogramReadout.h"
#include "SonogramView.h"
#include "component/Sondrel3D.h"
#include "render/PeakSource.h"
#include "render/PreparedSonogramGeometry.h"

namespace sondrel::library {
namespace {

constexpr DWORD readFailed = ~DWORD {0};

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

//! Hints (no more) that bytes from start take huge pages, where whole ones fit.
void AdviseHugePages(void* start, std::uint64_t bytes)
{
    if (start == nullptr || bytes == 0)
        return;
    constexpr std::uintptr_t hugePage = std::uintptr_t {2} << 20;
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (address + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (address + bytes) & ~(hugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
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

} // namespace

namespace {

//! Frames per request of a waveform reading: their floats stay in the processor's cache from the
//! decoder's write to the summary's read.
constexpr std::uint64_t waveformBlockFrames = std::uint64_t {1} << 15;

//! Sets the graph items' samples and peak sources from the kept samples and summaries of each channel.
void SetWaveformSources(TSondrelItem& item, TWaveformReading& reading, std::vector<std::vector<float>>* samples,
                        std::vector<TPeakSummary>* summaries, std::uint64_t framesPerSample)
{
    const std::uint32_t count = static_cast<std::uint32_t>(summaries ? summaries->size() : 0);
    if (summaries)
        reading.Requests = std::make_shared<TPeakRequests>();
    for (std::uint32_t c = 0; c < count; ++c) {
        TSondrelGraphItem* graph = item.GraphItems->Items(static_cast<std::int32_t>(c));
        if (samples) {
            const std::vector<float>& kept = (*samples)[c];
            graph->SetSamplesLength(kept.size());
            if (!kept.empty() && graph->Samples != nullptr)
                std::copy(kept.begin(), kept.end(), static_cast<float*>(graph->Samples));
        }
        auto source = std::make_shared<TPeakSource>(std::move((*summaries)[c]), framesPerSample, reading.Requests);
        {
            std::lock_guard lock(item.RenderCriticalSection);
            graph->PeakSource = source;
        }
        reading.Sources.push_back(std::move(source));
    }
}

} // namespace

TWaveformReading ReadWaveformSamples(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                     const TAudioStretch& stretch, const TLoadProgress& progress, const TSummaryCaching& caching)
{
    TWaveformReading reading;
    TSondrelItem* item = component.Items()->Find(0);
    if (item == nullptr)
        return reading;
    // A resize in a progress report builds no geometry from half-read samples.
    const TSamplesLoadScope loading(component);
    reading.Channels = ChannelCount(audio, channel);
    if (reading.Channels == 0)
        return reading;
    reading.TotalBytes = StretchBytes(audio, channel, stretch);
    const TWaveformPlan plan = PlanWaveform(reading.TotalBytes, reading.Channels, component.MaximumVertexCount);
    reading.Step = plan.Step;
    reading.Capacity = plan.Capacity;

    const std::uint32_t graphCount = static_cast<std::uint32_t>(std::max(0, item->GraphItems->Count()));
    const std::uint32_t destinationCount = std::min(graphCount, reading.Channels);
    const bool peaks = component.DetailMode == TSondrelDetailMode::sddmPeaks;

    // An unchanged file's summary and kept samples from the cache, for the same plan.
    std::optional<TFileIdentity> identity;
    std::optional<TSummaryCache> cache;
    if (peaks && !stretch.Limited && !caching.File.empty() && component.SummaryCache && destinationCount > 0) {
        identity = IdentifyFile(caching.File);
        if (identity)
            cache.emplace(SummaryCacheFolder());
        if (cache) {
            reading.CacheProblem = cache->FolderProblem();
            if (!reading.CacheProblem.empty()) {
                // Said once a folder: the display works on without the cache.
                static std::mutex saidLock;
                static std::set<std::string> said;
                std::lock_guard lock(saidLock);
                if (said.insert(cache->Folder().string()).second)
                    qWarning("Sondrel3D: the summary cache is off: %s", reading.CacheProblem.c_str());
                cache.reset();
            }
        }
        std::optional<TCachedWaveform> cached;
        try {
            if (cache)
                cached = cache->Find(*identity);
        } catch (const std::exception&) {
            // unreadable: the file is read
        }
        if (cached && cached->Channels == reading.Channels && cached->TotalBytes == reading.TotalBytes &&
            cached->Step == plan.Step && cached->Capacity == plan.Capacity && cached->Samples.size() == destinationCount) {
            reading.Taken = cached->Samples.front().size();
            reading.Dropped = cached->Dropped;
            reading.FromCache = true;
            SetWaveformSources(*item, reading, &cached->Samples, &cached->Summaries, plan.Step);
            if (progress.Report)
                progress.Report(100);
            return reading;
        }
    }

    std::vector<float*> destinations(destinationCount);
    for (std::uint32_t c = 0; c < destinationCount; ++c) {
        TSondrelGraphItem* graph = item->GraphItems->Items(static_cast<std::int32_t>(c));
        graph->SetSamplesLength(plan.Capacity);
        destinations[c] = static_cast<float*>(graph->Samples);
    }
    // Channels beyond the graph items are read and skipped; a graph item without room takes nothing.
    const bool roomless = plan.Capacity > 0 && std::any_of(destinations.begin(), destinations.end(), [](float* d) { return d == nullptr; });
    TWaveformDecimator decimator(plan.Step, roomless ? 0 : plan.Capacity);

    // The peaks mode summarises every frame of each channel as it streams past.
    const std::uint64_t expectedFrames = reading.TotalBytes / 4 / reading.Channels;
    const std::uint64_t blockLength = TPeakSummary::BlockLengthFor(expectedFrames, MaximumSummaryBlocks);
    std::optional<TInterleavedPeakBuilder> summaries;
    if (peaks)
        summaries.emplace(reading.Channels, destinationCount, blockLength, expectedFrames);

    // Requests stay below the two request flags of the length word.
    const std::uint64_t frameBytes = std::uint64_t {4} * reading.Channels;
    const std::uint64_t largestRequest = std::min<std::uint64_t>(frameBytes * waveformBlockFrames, (BASS_DATA_FLOAT - 1) / frameBytes * frameBytes);
    // The peaks mode summarises each block on a second thread while the next one is decoded.
    std::vector<float> block;
    std::optional<TSummaryPipeline> pipeline;
    if (summaries)
        pipeline.emplace(*summaries, static_cast<std::size_t>(largestRequest / 4));
    else
        block.resize(static_cast<std::size_t>(largestRequest / 4));
    std::uint64_t bytesRead = 0;
    while (audio.BASS_ChannelIsActive(channel) != 0) {
        std::uint64_t request = largestRequest;
        if (stretch.Limited)
            request = std::min(request, reading.TotalBytes - bytesRead);
        float* const values = pipeline ? pipeline->Acquire() : block.data();
        const DWORD got = audio.BASS_ChannelGetData(channel, values, static_cast<DWORD>(request) | BASS_DATA_FLOAT);
        if (got == readFailed || got == 0)
            break;
        const std::uint64_t gotBytes = std::min<std::uint64_t>(got, request);
        const std::uint64_t frames = gotBytes / 4 / reading.Channels;
        decimator.Consume(values, frames, reading.Channels, destinations.data(), destinationCount);
        if (pipeline)
            pipeline->Submit(frames);
        OfferProgress(progress, audio, channel, stretch, bytesRead);
        if (stretch.Limited) {
            bytesRead += gotBytes;
            if (bytesRead >= reading.TotalBytes)
                break;
        }
    }
    if (pipeline) {
        pipeline->Finish();
        pipeline.reset();
    }
    reading.Taken = decimator.Taken();
    reading.Dropped = decimator.Dropped();
    for (std::uint32_t c = 0; c < destinationCount; ++c)
        item->GraphItems->Items(static_cast<std::int32_t>(c))->SetSamplesLength(reading.Taken);
    if (!peaks) {
        for (std::uint32_t c = 0; c < destinationCount; ++c) {
            TSondrelGraphItem* graph = item->GraphItems->Items(static_cast<std::int32_t>(c));
            std::lock_guard lock(item->RenderCriticalSection);
            graph->PeakSource.reset();
        }
        return reading;
    }
    std::vector<TPeakSummary> built = summaries->Finish();
    // Stored only when the file stayed the same while it was read, and the reading is whole.
    if (cache && !roomless && IdentifyFile(caching.File) == identity) {
        TCachedWaveform entry;
        try {
            entry.Channels = reading.Channels;
            entry.TotalBytes = reading.TotalBytes;
            entry.Step = plan.Step;
            entry.Capacity = plan.Capacity;
            entry.Dropped = reading.Dropped;
            for (std::uint32_t c = 0; c < destinationCount; ++c) {
                const auto* kept = static_cast<const float*>(item->GraphItems->Items(static_cast<std::int32_t>(c))->Samples);
                entry.Samples.emplace_back(kept, kept + (kept ? reading.Taken : 0));
            }
            entry.Summaries = std::move(built); // lent, not copied
            cache->Store(*identity, entry);
        } catch (const std::exception&) {
            // no room for the entry: the display does not depend on it
        }
        if (built.empty())
            built = std::move(entry.Summaries);
    }
    SetWaveformSources(*item, reading, nullptr, &built, plan.Step);
    return reading;
}

namespace {

//! ReadSonogramCells under the graph item's own window settings: K = frames / step + 1 columns sized.
TSonogramReading ReadSonogramWindowedCells(const TSondrel3D& component, const TSondrelItem& item, TSondrelGraphItem& graph,
                                           const AudioLibraryFunctions& audio, DWORD channel, const TAudioStretch& stretch,
                                           const TLoadProgress& progress, TSonogramReading reading)
{
    const TSonogramWindowSettings window = graph.SonogramWindow;
    if (!SonogramWindowProblem(window).isEmpty())
        return reading;
    const std::uint64_t step = window.Step();
    reading.Columns = reading.TotalBytes / (std::uint64_t {4} * reading.Channels) / step + 1;
    graph.PreparedGeometry.reset();
    graph.SonogramSpectra.reset();
    graph.SetSamplesLength(reading.Columns);
    const std::uint64_t capacity = graph.Samples != nullptr ? graph.SampleCount / SonogramRows : 0;
    const auto spectra = std::make_shared<TSonogramSpectra>();
    spectra->Columns = capacity;
    spectra->Bins = window.WindowFrames / 2;
    spectra->WindowFrames = window.WindowFrames;
    spectra->SampleRate = SampleRate(audio, channel);
    // Both faulted in by huge pages where the system has them: the codes are window / step bytes a frame.
    AdviseHugePages(graph.Samples, capacity * SonogramRows * sizeof(std::uint32_t));
    spectra->Codes.reserve(capacity * spectra->Bins);
    AdviseHugePages(spectra->Codes.data(), capacity * spectra->Bins * sizeof(std::uint16_t));
    spectra->Codes.resize(capacity * spectra->Bins); // unset: the workers write every column they turn
    // The cells take the view they will be shown with; a view the rate cannot show, the classic one.
    if (!SonogramViewProblem(graph.SonogramView, spectra->SampleRate, spectra->WindowFrames).isEmpty())
        graph.SonogramView = {};
    const TSonogramColouring colouring(graph.SonogramView, spectra->SampleRate, spectra->Bins, spectra->WindowFrames);
    // The geometry's columns are made as their cells are coloured, while the reading goes on.
    static_assert(TSonogramWindowPool::ColumnAlignment % TPreparedSonogramGeometry::ColumnAlignment == 0);
    std::shared_ptr<TPreparedSonogramGeometry> prepared;
    try {
        prepared = TPreparedSonogramGeometry::For(component, item, graph);
    } catch (const std::bad_alloc&) {
        // the geometry build makes them after the reading instead
    }
    TSonogramWindowPool::TColumnsDone columnsDone;
    if (prepared)
        columnsDone = [geometry = prepared.get()](std::uint64_t first, std::uint64_t count) { geometry->ColumnsReady(first, count); };
    TSonogramWindowPool pool(window, colouring, spectra->Codes.data(), static_cast<std::uint32_t*>(graph.Samples), capacity,
                             std::move(columnsDone));
    const std::uint64_t columns = ReadSonogramWindowed(audio, channel, stretch, progress, reading.Channels, pool, step,
                                                       window.WindowFrames);
    // Columns sized beyond the frames read show silence (their codes are 0), not what the storage held.
    if (columns < capacity)
        std::fill(spectra->Codes.begin() + static_cast<std::ptrdiff_t>(columns * spectra->Bins), spectra->Codes.end(), 0);
    for (std::uint64_t column = columns; column < capacity; ++column)
        colouring.Colour(spectra->Codes.data() + column * spectra->Bins, static_cast<std::uint32_t*>(graph.Samples) + column * SonogramRows);
    graph.SonogramSpectra = spectra;
    if (prepared) {
        prepared->Complete();
        graph.PreparedGeometry = std::move(prepared);
    }
    reading.CellsWritten = std::min(columns, capacity) * SonogramRows;
    reading.CellsDropped = (columns - std::min(columns, capacity)) * SonogramRows;
    return reading;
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

} // namespace

TSonogramReading ReadSonogramCells(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                   const TAudioStretch& stretch, const TLoadProgress& progress, std::uint64_t memoryBudget)
{
    TSonogramReading reading;
    TSondrelItem* item = component.Items()->Find(0);
    if (item == nullptr || item->GraphItems->Count() == 0)
        return reading;
    // Until the workers are done, no geometry build may read the cells (a resize in a progress report).
    const TSamplesLoadScope loading(component);
    // The component's view property re-colours from the spectra this reading keeps.
    component.SonogramViewApplier = ApplySonogramView;
    component.SonogramReadoutReader = ReadSonogramReadout;
    reading.Channels = ChannelCount(audio, channel);
    if (reading.Channels == 0)
        return reading;
    reading.TotalBytes = StretchBytes(audio, channel, stretch);
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    const TSonogramWindowSettings window = graph->SonogramWindow;
    if (reading.Problem = SonogramMemoryProblem(reading.TotalBytes / (std::uint64_t {4} * reading.Channels), window, memoryBudget);
        !reading.Problem.empty())
        return reading;
    if (!window.Classic())
        return ReadSonogramWindowedCells(component, *item, *graph, audio, channel, stretch, progress, reading);
    reading.Columns = SonogramColumnCount(SonogramBinCount(reading.TotalBytes, reading.Channels));

    graph->PreparedGeometry.reset();
    graph->SetSamplesLength(reading.Columns);
    // The capacity is what the storage holds, whatever the graph item's row count.
    const std::uint64_t cells = graph->Samples != nullptr ? reading.Columns * graph->SonogramRowCount.Load() : 0;
    TSonogramCellWriter writer(static_cast<std::uint32_t*>(graph->Samples), cells);
    // The spectra stay with the graph item, so that a change of its view needs no second reading.
    graph->SonogramSpectra.reset();
    const auto spectra = std::make_shared<TSonogramSpectra>();
    spectra->Columns = cells / SonogramRows;
    spectra->Bins = SonogramRows;
    spectra->WindowFrames = 2 * SonogramRows;
    spectra->SampleRate = SampleRate(audio, channel);
    spectra->Codes.resize(cells, 0);
    std::uint16_t* const codes = spectra->Codes.data();

    // Hint (no more) that the cells take huge pages: faulting in hundreds of megabytes page by page
    // costs a noticeable share of the reading.
    AdviseHugePages(graph->Samples, cells * sizeof(std::uint32_t));

    if (audio.Sondrel3DAudio_Spectra512 != nullptr) {
        // The geometry's columns (the decimated vertices, or the peaks summary) are made as their cells are
        // coloured, while the reading goes on.
        static_assert(TSonogramColumnPool::ColumnAlignment % TPreparedSonogramGeometry::ColumnAlignment == 0);
        std::shared_ptr<TPreparedSonogramGeometry> prepared;
        try {
            prepared = TPreparedSonogramGeometry::For(component, *item, *graph);
        } catch (const std::bad_alloc&) {
            // the geometry build makes them after the reading instead
        }
        TSonogramColumnPool::TColumnsDone columnsDone;
        if (prepared)
            columnsDone = [geometry = prepared.get()](std::uint64_t first, std::uint64_t count) { geometry->ColumnsReady(first, count); };
        const std::uint64_t columns = ReadSonogramBlocks(audio, channel, stretch, progress, reading.Channels,
                                                         static_cast<std::uint32_t*>(graph->Samples), cells, std::move(columnsDone), codes);
        graph->SonogramSpectra = spectra;
        if (prepared) {
            prepared->Complete();
            graph->PreparedGeometry = std::move(prepared);
        }
        // As a column-by-column writer would count them.
        const std::uint64_t offered = columns * SonogramRows;
        reading.CellsWritten = std::min(offered, cells);
        reading.CellsDropped = offered - reading.CellsWritten;
        return reading;
    }

    // A back end without the spectrum of frames in hand: one spectrum request per column, coloured
    // a batch at a time on a second thread while the next batch is read.
    constexpr std::size_t batchCells = std::size_t {SonogramRows} * 256;
    std::vector<float> batches[2] = {std::vector<float>(batchCells), std::vector<float>(batchCells)};
    std::size_t current = 0, filled = 0;
    TSonogramBatchColourer colourer(writer);
    std::uint64_t coded = 0;
    const auto handOver = [&] {
        const std::size_t fitting = static_cast<std::size_t>(std::min<std::uint64_t>(filled, cells - std::min(coded, cells)));
        SonogramLevelCodes(batches[current].data(), codes + coded, fitting);
        coded += fitting;
        colourer.Colour(batches[current].data(), filled);
        current ^= 1;
        filled = 0;
    };

    std::uint64_t bytesRead = 0;
    while (audio.BASS_ChannelIsActive(channel) != 0) {
        const DWORD got = audio.BASS_ChannelGetData(channel, batches[current].data() + filled, BASS_DATA_FFT512);
        if (got == readFailed || got == 0)
            break;
        filled += SonogramRows;
        if (filled == batchCells)
            handOver();
        OfferProgress(progress, audio, channel, stretch, bytesRead);
        if (stretch.Limited) {
            bytesRead += got;
            if (bytesRead >= reading.TotalBytes)
                break;
        }
    }
    if (filled > 0)
        handOver();
    colourer.Finish();
    graph->SonogramSpectra = spectra;
    reading.CellsWritten = writer.Written();
    reading.CellsDropped = writer.Dropped();
    return reading;
}

} // namespace sondrel::library

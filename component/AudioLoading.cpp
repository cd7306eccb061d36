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

#include "AudioReading.h"
#include "LoadingArithmetic.h"
#include "PeakSummaryCache.h"
#include "SummaryPipeline.h"
#include "SonogramBatchColourer.h"
#include "SonogramColumnPool.h"
#include "SonogramWindowPool.h"
#include "component/SamplesLoadScope.h"
#include "component/SonogramReadout.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"
#include "render/PreparedSonogramGeometry.h"

namespace sondrel::library {
namespace {

constexpr DWORD readFailed = ~DWORD {0};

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
    while (!progress.Stopped() && audio.BASS_ChannelIsActive(channel) != 0) {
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
    if (cache && !roomless && !progress.Stopped() && IdentifyFile(caching.File) == identity) {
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

//! The audio lanes a reading under window makes from channels: the mix, or each channel up to the limit.
std::uint32_t SonogramLanes(const TSonogramWindowSettings& window, std::uint32_t channels)
{
    if (window.Channels != TSonogramChannels::Each)
        return 1;
    return std::clamp<std::uint32_t>(channels, 1, TSonogramWindowSettings::MaximumLanes);
}

//! Gives item one sonogram graph item a lane: graph item 0 keeps its place and settings, the others are
//! made like it (lane l shows audio channel l); a reading of the mix drops the lanes an earlier reading
//! of each channel made.
void ArrangeSonogramLanes(TSondrelItem& item, std::uint32_t lanes)
{
    TSondrelGraphItem& first = *item.GraphItems->Items(0);
    if (lanes <= 1) {
        if (item.MultiCount > 1) {
            while (item.GraphItems->Count() > 1)
                item.GraphItems->Delete(item.GraphItems->Count() - 1);
            item.MultiCount = 0;
        }
        first.Group = 0;
        return;
    }
    while (item.GraphItems->Count() > static_cast<std::int32_t>(lanes))
        item.GraphItems->Delete(item.GraphItems->Count() - 1);
    while (item.GraphItems->Count() < static_cast<std::int32_t>(lanes)) {
        TSondrelGraphItem* graph = item.GraphItems->Add();
        graph->Color = first.Color.Load();
        graph->BottomColor = first.BottomColor.Load();
        graph->D3DVertexType = first.D3DVertexType.Load();
        graph->GraphDataType = first.GraphDataType.Load();
        graph->SonogramRowCount = first.SonogramRowCount.Load();
    }
    for (std::int32_t lane = 0; lane < item.GraphItems->Count(); ++lane) {
        TSondrelGraphItem* graph = item.GraphItems->Items(lane);
        graph->Group = lane;
        if (lane > 0) {
            graph->Name = QStringLiteral("Channel %1").arg(lane + 1);
            graph->SonogramView = first.SonogramView;
            graph->SonogramWindow = first.SonogramWindow;
        }
    }
    item.MultiCount = static_cast<std::int32_t>(lanes);
}

//! One lane of a reading under other window settings: its graph item, spectra, colouring and pool.
struct TSonogramLane {
    TSondrelGraphItem* Graph { nullptr };
    std::uint64_t Capacity { 0 };
    std::shared_ptr<TSonogramSpectra> Spectra;
    std::unique_ptr<TSonogramColouring> Colouring;
    std::shared_ptr<TPreparedSonogramGeometry> Prepared;
    std::unique_ptr<TSonogramWindowPool> Pool;
};

//! ReadSonogramCells under the graph item's own window settings: K = frames / step + 1 columns sized,
//! in each lane's graph item.
TSonogramReading ReadSonogramWindowedCells(const TSondrel3D& component, TSondrelItem& item, const AudioLibraryFunctions& audio,
                                           DWORD channel, const TAudioStretch& stretch, const TLoadProgress& progress,
                                           TSonogramReading reading)
{
    const TSonogramWindowSettings window = item.GraphItems->Items(0)->SonogramWindow;
    if (!SonogramWindowProblem(window).isEmpty())
        return reading;
    const std::uint64_t step = window.Step();
    reading.Columns = reading.TotalBytes / (std::uint64_t {4} * reading.Channels) / step + 1;
    ArrangeSonogramLanes(item, SonogramLanes(window, reading.Channels));
    std::vector<TSonogramLane> lanes(static_cast<std::size_t>(item.GraphItems->Count()));
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        TSonogramLane& lane = lanes[l];
        TSondrelGraphItem& graph = *item.GraphItems->Items(static_cast<std::int32_t>(l));
        lane.Graph = &graph;
        graph.PreparedGeometry.reset();
        graph.SonogramSpectra.reset();
        graph.SetSamplesLength(reading.Columns);
        lane.Capacity = graph.Samples != nullptr ? graph.SampleCount / SonogramRows : 0;
        lane.Spectra = std::make_shared<TSonogramSpectra>();
        TSonogramSpectra& spectra = *lane.Spectra;
        spectra.Columns = lane.Capacity;
        spectra.Bins = window.WindowFrames / 2;
        spectra.WindowFrames = window.WindowFrames;
        spectra.SampleRate = SampleRate(audio, channel);
        // Both faulted in by huge pages where the system has them: the codes are window / step bytes a frame.
        AdviseHugePages(graph.Samples, lane.Capacity * SonogramRows * sizeof(std::uint32_t));
        spectra.Codes.reserve(lane.Capacity * spectra.Bins);
        AdviseHugePages(spectra.Codes.data(), lane.Capacity * spectra.Bins * sizeof(std::uint16_t));
        spectra.Codes.resize(lane.Capacity * spectra.Bins); // unset: the workers write every column they turn
        // The cells take the view they will be shown with; a view the rate cannot show, the classic one.
        if (!SonogramViewProblem(graph.SonogramView, spectra.SampleRate, spectra.WindowFrames).isEmpty())
            graph.SonogramView = {};
        lane.Colouring = std::make_unique<TSonogramColouring>(graph.SonogramView, spectra.SampleRate, spectra.Bins, spectra.WindowFrames);
        // The geometry's columns are made as their cells are coloured, while the reading goes on.
        static_assert(TSonogramWindowPool::ColumnAlignment % TPreparedSonogramGeometry::ColumnAlignment == 0);
        try {
            lane.Prepared = TPreparedSonogramGeometry::For(component, item, graph);
        } catch (const std::bad_alloc&) {
            // the geometry build makes them after the reading instead
        }
        TSonogramWindowPool::TColumnsDone columnsDone;
        if (lane.Prepared)
            columnsDone = [geometry = lane.Prepared.get()](std::uint64_t first, std::uint64_t count) { geometry->ColumnsReady(first, count); };
        lane.Pool = std::make_unique<TSonogramWindowPool>(window, *lane.Colouring, spectra.Codes.data(),
                                                          static_cast<std::uint32_t*>(graph.Samples), lane.Capacity,
                                                          std::move(columnsDone));
    }
    std::vector<TSonogramWindowPool*> pools;
    for (TSonogramLane& lane : lanes)
        pools.push_back(lane.Pool.get());
    const std::uint64_t columns = ReadSonogramWindowed(audio, channel, stretch, progress, reading.Channels, pools, step,
                                                       window.WindowFrames);
    for (TSonogramLane& lane : lanes) {
        TSonogramSpectra& spectra = *lane.Spectra;
        // Columns sized beyond the frames read show silence (their codes are 0), not what the storage held.
        if (columns < lane.Capacity)
            std::fill(spectra.Codes.begin() + static_cast<std::ptrdiff_t>(columns * spectra.Bins), spectra.Codes.end(), 0);
        for (std::uint64_t column = columns; column < lane.Capacity; ++column)
            lane.Colouring->Colour(spectra.Codes.data() + column * spectra.Bins,
                                   static_cast<std::uint32_t*>(lane.Graph->Samples) + column * SonogramRows);
        lane.Graph->SonogramSpectra = lane.Spectra;
        if (lane.Prepared) {
            lane.Prepared->Complete();
            lane.Graph->PreparedGeometry = std::move(lane.Prepared);
        }
    }
    const std::uint64_t capacity = lanes.front().Capacity;
    reading.CellsWritten = std::min(columns, capacity) * SonogramRows;
    reading.CellsDropped = (columns - std::min(columns, capacity)) * SonogramRows;
    return reading;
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
    // The colour scale shows the cells this reading's colours come from.
    component.SonogramCodeCells = [](const TSonogramViewSettings& view) { return SonogramCodeCells(view); };
    component.SonogramReadoutReader = ReadSonogramReadout;
    reading.Channels = ChannelCount(audio, channel);
    if (reading.Channels == 0)
        return reading;
    reading.TotalBytes = StretchBytes(audio, channel, stretch);
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    const TSonogramWindowSettings window = graph->SonogramWindow;
    if (reading.Problem = SonogramMemoryProblem(reading.TotalBytes / (std::uint64_t {4} * reading.Channels), window,
                                                memoryBudget / SonogramLanes(window, reading.Channels));
        !reading.Problem.empty())
        return reading;
    if (!window.Classic())
        return ReadSonogramWindowedCells(component, *item, audio, channel, stretch, progress, reading);
    ArrangeSonogramLanes(*item, 1);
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
    while (!progress.Stopped() && audio.BASS_ChannelIsActive(channel) != 0) {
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

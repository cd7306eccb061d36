#include "AudioLoading.h"

#include <algorithm>
#include <vector>

#include <sys/mman.h>

#include "LoadingArithmetic.h"
#include "SonogramBatchColourer.h"
#include "component/Sondrel3D.h"
#include "render/PeakSource.h"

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

} // namespace

TWaveformReading ReadWaveformSamples(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                     const TAudioStretch& stretch, const TLoadProgress& progress)
{
    TWaveformReading reading;
    TSondrelItem* item = component.Items()->Find(0);
    if (item == nullptr)
        return reading;
    reading.Channels = ChannelCount(audio, channel);
    if (reading.Channels == 0)
        return reading;
    reading.TotalBytes = StretchBytes(audio, channel, stretch);
    const TWaveformPlan plan = PlanWaveform(reading.TotalBytes, reading.Channels, component.MaximumVertexCount);
    reading.Step = plan.Step;
    reading.Capacity = plan.Capacity;

    const std::uint32_t graphCount = static_cast<std::uint32_t>(std::max(0, item->GraphItems->Count()));
    const std::uint32_t destinationCount = std::min(graphCount, reading.Channels);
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
    const bool peaks = component.DetailMode == TSondrelDetailMode::sddmPeaks;
    const std::uint64_t expectedFrames = reading.TotalBytes / 4 / reading.Channels;
    const std::uint64_t blockLength = TPeakSummary::BlockLengthFor(expectedFrames, MaximumSummaryBlocks);
    std::vector<TPeakBlockBuilder> summaries;
    if (peaks)
        for (std::uint32_t c = 0; c < destinationCount; ++c)
            summaries.emplace_back(blockLength, expectedFrames);

    // Requests stay below the two request flags of the length word.
    const std::uint64_t frameBytes = std::uint64_t {4} * reading.Channels;
    const std::uint64_t largestRequest = std::min<std::uint64_t>(frameBytes << 20, (BASS_DATA_FLOAT - 1) / frameBytes * frameBytes);
    std::vector<float> block(static_cast<std::size_t>(largestRequest / 4));
    std::uint64_t bytesRead = 0;
    while (audio.BASS_ChannelIsActive(channel) != 0) {
        std::uint64_t request = largestRequest;
        if (stretch.Limited)
            request = std::min(request, reading.TotalBytes - bytesRead);
        const DWORD got = audio.BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(request) | BASS_DATA_FLOAT);
        if (got == readFailed || got == 0)
            break;
        const std::uint64_t gotBytes = std::min<std::uint64_t>(got, request);
        const std::uint64_t frames = gotBytes / 4 / reading.Channels;
        decimator.Consume(block.data(), frames, reading.Channels, destinations.data(), destinationCount);
        for (std::uint32_t c = 0; c < summaries.size(); ++c) {
            const float* value = block.data() + c;
            for (std::uint64_t f = 0; f < frames; ++f, value += reading.Channels)
                summaries[c].Add(*value);
        }
        OfferProgress(progress, audio, channel, stretch, bytesRead);
        if (stretch.Limited) {
            bytesRead += gotBytes;
            if (bytesRead >= reading.TotalBytes)
                break;
        }
    }
    reading.Taken = decimator.Taken();
    reading.Dropped = decimator.Dropped();
    for (std::uint32_t c = 0; c < destinationCount; ++c)
        item->GraphItems->Items(static_cast<std::int32_t>(c))->SetSamplesLength(reading.Taken);
    if (peaks)
        reading.Requests = std::make_shared<TPeakRequests>();
    for (std::uint32_t c = 0; c < destinationCount; ++c) {
        std::shared_ptr<TPeakSource> source;
        if (peaks)
            source = std::make_shared<TPeakSource>(summaries[c].Finish(), plan.Step, reading.Requests);
        TSondrelGraphItem* graph = item->GraphItems->Items(static_cast<std::int32_t>(c));
        {
            std::lock_guard lock(item->RenderCriticalSection);
            graph->PeakSource = source;
        }
        if (source)
            reading.Sources.push_back(std::move(source));
    }
    return reading;
}

TSonogramReading ReadSonogramCells(TSondrel3D& component, const AudioLibraryFunctions& audio, std::uint32_t channel,
                                   const TAudioStretch& stretch, const TLoadProgress& progress)
{
    TSonogramReading reading;
    TSondrelItem* item = component.Items()->Find(0);
    if (item == nullptr || item->GraphItems->Count() == 0)
        return reading;
    reading.Channels = ChannelCount(audio, channel);
    if (reading.Channels == 0)
        return reading;
    reading.TotalBytes = StretchBytes(audio, channel, stretch);
    reading.Columns = SonogramColumnCount(SonogramBinCount(reading.TotalBytes, reading.Channels));

    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    graph->SetSamplesLength(reading.Columns);
    // The capacity is what the storage holds, whatever the graph item's row count.
    const std::uint64_t cells = graph->Samples != nullptr ? reading.Columns * graph->SonogramRowCount.Load() : 0;
    TSonogramCellWriter writer(static_cast<std::uint32_t*>(graph->Samples), cells);

    // Hint (no more) that the cells take huge pages: faulting in hundreds of megabytes page by page
    // costs a noticeable share of the reading.
    if (cells > 0) {
        constexpr std::uintptr_t hugePage = std::uintptr_t {2} << 20;
        const auto start = reinterpret_cast<std::uintptr_t>(graph->Samples);
        const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
        const std::uintptr_t end = (start + cells * sizeof(std::uint32_t)) & ~(hugePage - 1);
        if (end > first)
            madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }

    // The colours of one batch of spectra are worked out on a second thread while the next batch is
    // read, so that they cost no time where a second core is free.
    constexpr std::size_t batchCells = std::size_t {SonogramRows} * 256;
    std::vector<float> batches[2] = {std::vector<float>(batchCells), std::vector<float>(batchCells)};
    std::size_t current = 0, filled = 0;
    TSonogramBatchColourer colourer(writer);
    const auto handOver = [&] {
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
    reading.CellsWritten = writer.Written();
    reading.CellsDropped = writer.Dropped();
    return reading;
}

} // namespace sondrel::library

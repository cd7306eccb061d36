// A waveform-data file shown by a component: kept apart from the file format, which builds on its own
// (the fuzz target parses files without a component).
#include "WaveformDataDisplay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"

namespace sondrel::library {

std::uint64_t ShowWaveformData(TSondrel3D& component, const TWaveformData& data)
{
    // Only display item 0 is filled; a missing item or a file without channels shows nothing and
    // reports 0 bytes.
    TSondrelItem* item = component.Items()->Find(0);
    if (item == nullptr || data.Channels == 0)
        return 0;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    // 8-bit values are scaled by 128 and all others by 32768, so a 16-bit value of 16384 becomes
    // 0.5.
    const double scale = data.Bits == 8 ? 128.0 : 32768.0;
    // Each stored pair covers SamplesPerPixel frames: 1000 pairs at 256 frames per pixel stand for
    // 256000 frames.
    const std::uint64_t frames = data.Length * data.SamplesPerPixel;
    auto requests = std::make_shared<TPeakRequests>();
    requests->Stop(); // nothing reads exact frames: there are none
    const std::uint32_t graphCount = static_cast<std::uint32_t>(std::max(0, item->GraphItems->Count()));
    // Only as many channels as there are graph items are shown; graph items beyond the file's
    // channels are left untouched.
    for (std::uint32_t c = 0; c < std::min(graphCount, data.Channels); ++c) {
        std::vector<TPeakRange> blocks(static_cast<std::size_t>(data.Length));
        TSondrelGraphItem* graph = item->GraphItems->Items(static_cast<std::int32_t>(c));
        graph->SetSamplesLength(data.Length);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint64_t p = 0; p < data.Length; ++p) {
            // Pairs are interleaved by channel, two values each: in a 2-channel file, pair 3 of
            // channel 1 starts at (3 × 2 + 1) × 2 = 14.
            const std::size_t at = static_cast<std::size_t>((p * data.Channels + c) * 2);
            const auto low = static_cast<float>(data.Values[at] / scale);
            const auto high = static_cast<float>(data.Values[at + 1] / scale);
            // Either order of the stored pair gives a proper low-to-high range.
            blocks[p] = { std::min(low, high), std::max(low, high), false };
            if (samples)
                samples[p] = std::fabs(high) >= std::fabs(low) ? high : low;
        }
        auto source = std::make_shared<TPeakSource>(TPeakSummary(std::move(blocks), frames, data.SamplesPerPixel),
                                                    data.SamplesPerPixel, requests);
        // The peak source is swapped in under the item's render lock, so a frame drawing this item
        // waits for the whole swap.
        std::lock_guard lock(item->RenderCriticalSection);
        graph->PeakSource = std::move(source);
    }
    return frames * data.Channels * 4;
}

} // namespace sondrel::library

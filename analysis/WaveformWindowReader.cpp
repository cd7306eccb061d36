/*
 * Runs a thread that waits on the shared requests, seeks the channel to each asked-for stretch of
 * frames, reads it as floats in blocks and gives every source its own channel's values as a
 * window. The destructor stops the requests before joining, so that the thread can leave its loop.
 */
#include "WaveformWindowReader.h"

#include <algorithm>
#include <system_error>

#include "analysis/PeakSource.h"

namespace sondrel::library {

TWaveformWindowReader::TWaveformWindowReader(const AudioLibraryFunctions& audio, std::uint32_t channel,
                                             std::uint64_t startByte, const TWaveformReading& reading)
    : FAudio(audio), FChannel(channel), FStartByte(startByte), FChannels(reading.Channels), FSources(reading.Sources),
      FRequests(reading.Requests)
{
    // A channel handle of 0, no requests, no sources or no channels leave FThread unjoinable, so
    // Running reports false and the destructor has nothing to join.
    if (FSources.empty() || !FRequests || FChannels == 0 || channel == 0)
        return;
    try {
        // Started last, after every member Run uses has been initialised.
        FThread = std::thread(&TWaveformWindowReader::Run, this);
    } catch (const std::system_error&) {
        // No thread: the views keep the summary.
    }
}

TWaveformWindowReader::~TWaveformWindowReader()
{
    // Requests are stopped before the join, which otherwise waits until Run's loop ends.
    if (FRequests)
        FRequests->Stop();
    if (FThread.joinable())
        FThread.join();
}

void TWaveformWindowReader::Run()
{
    while (const std::optional<TFrameStretch> stretch = FRequests->Wait()) {
        std::uint64_t held = 0;
        try {
            held = Read(stretch->First, stretch->Last);
        } catch (...) {
            // Out of memory for a window: the views keep the summary for now.
        }
        // What could not be read is asked for again (a few times), not taken as read.
        FRequests->Answered(*stretch, { stretch->First, stretch->First + held });
    }
}

std::uint64_t TWaveformWindowReader::Read(std::uint64_t first, std::uint64_t last)
{
    constexpr DWORD readFailed = ~DWORD {0};
    const std::uint64_t frameBytes = std::uint64_t {4} * FChannels;
    // Frame f lies at StartByte + f × 4 × channels bytes, e.g. frame 10 of stereo at StartByte +
    // 80.
    if (last <= first || !FAudio.BASS_ChannelSetPosition(FChannel, FStartByte + first * frameBytes, BASS_POS_BYTE))
        return 0;
    std::vector<std::vector<float>> values(FSources.size());
    for (auto& channel : values)
        channel.reserve(static_cast<std::size_t>(last - first));
    // Small blocks, so that a stop (a new file, the display closing) is answered soon.
    const std::uint64_t blockFrames = std::uint64_t {1} << 16;
    std::vector<float> block(static_cast<std::size_t>(blockFrames * FChannels));
    std::uint64_t frames = 0;
    while (frames < last - first && !FRequests->Stopped()) {
        const std::uint64_t wanted = std::min(blockFrames, last - first - frames);
        const DWORD got = FAudio.BASS_ChannelGetData(FChannel, block.data(), static_cast<DWORD>(wanted * frameBytes) | BASS_DATA_FLOAT);
        if (got == readFailed || got == 0)
            break;
        // Only whole frames count, and never more than were asked for.
        const std::uint64_t gotFrames = std::min<std::uint64_t>(got / frameBytes, wanted);
        for (std::size_t c = 0; c < values.size(); ++c)
            for (std::uint64_t f = 0; f < gotFrames; ++f)
                values[c].push_back(block[static_cast<std::size_t>(f * FChannels + c)]);
        frames += gotFrames;
    }
    if (frames == 0)
        return 0;
    for (std::size_t c = 0; c < FSources.size(); ++c) {
        auto window = std::make_shared<TPeakWindow>();
        window->First = first;
        window->Values = std::move(values[c]);
        FSources[c]->SetWindow(std::move(window));
    }
    return frames;
}

} // namespace sondrel::library

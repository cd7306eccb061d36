// Re-reads the frames a peaks view shows at sample level from the channel a waveform was loaded
// from, on a thread of its own, so that a long recording is never held whole: the view asks (through
// the sources' shared requests), this reads the stretch and hands it to every channel's source.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "AudioReading.h"
#include "BindAudioLibrary.h"

namespace sondrel::library {

class TWaveformWindowReader {
public:
    //! Answers the requests of Reading's sources from Channel, whose frame 0 of the reading lies at
    //! byte StartByte. The channel must stay open until the reader is destroyed. Without sources, or
    //! without a thread to be had, nothing is ever read (the views keep drawing the summary).
    TWaveformWindowReader(const AudioLibraryFunctions& audio, std::uint32_t channel, std::uint64_t startByte,
                          const TWaveformReading& reading);
    //! Stops answering and waits for a reading under way to end.
    ~TWaveformWindowReader();
    TWaveformWindowReader(const TWaveformWindowReader&) = delete;
    TWaveformWindowReader& operator=(const TWaveformWindowReader&) = delete;

    //! Whether a thread answers the requests.
    bool Running() const { return FThread.joinable(); }

private:
    void Run();
    //! Reads frames [first, last) and hands them over; returns how many, from first, it handed over.
    std::uint64_t Read(std::uint64_t first, std::uint64_t last);

    const AudioLibraryFunctions FAudio;
    const std::uint32_t FChannel;
    const std::uint64_t FStartByte;
    const std::uint32_t FChannels;
    const std::vector<std::shared_ptr<TPeakSource>> FSources;
    const std::shared_ptr<TPeakRequests> FRequests;
    std::thread FThread;
};

} // namespace sondrel::library

// Peaks kept outside a graph item's samples: a min/max summary of every frame of
// a recording too long to hold (its graph item keeps one frame per step), and the
// exact frames of the stretch in view, read on request by whoever holds the
// recording open. The frame never waits for a reading: it posts the stretch it
// wants and draws from the summary until the frames are handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "analysis/PeakSummary.h"

//! Frames First to Last - 1 of a recording.
struct TFrameStretch {
    std::uint64_t First { 0 };
    std::uint64_t Last { 0 };
    bool Contains(const TFrameStretch& other) const { return First <= other.First && other.Last <= Last; }
    bool operator==(const TFrameStretch&) const = default;
};

//! The stretch a frame asks for when Visible frames of Count are in view: none
//! when they are more than Limit / 2 (the summary shows them), else the visible
//! ones with half as many again on each side, at least Least frames, centred on
//! them, within the recording.
std::optional<TFrameStretch> WantedFrames(const TFrameStretch& visible, std::uint64_t count, std::uint64_t limit,
                                          std::uint64_t least);

//! Requests for exact frames, shared by the sources of one recording's channels
//! (one reading serves them all) and the one reader that answers them.
class TPeakRequests {
public:
    //! Times a stretch that could not be read whole is asked for again before it is left alone
    //! (until the view asks for another one, or a reading succeeds).
    static constexpr int RetryLimit = 3;

    //! Asks for Wanted unless the stretch asked last already holds Visible.
    //! Returns at once: the lock is never held while reading.
    void Post(const TFrameStretch& visible, const TFrameStretch& wanted);
    //! Waits for a request; none once stopped.
    std::optional<TFrameStretch> Wait();
    //! The reader's answer to a request: the frames of Asked it handed over, from its first frame
    //! (Held.Last = Asked.First when none). A failed or short reading is forgotten, so that the
    //! frames still missing are asked for again, at most RetryLimit times in a row.
    void Answered(const TFrameStretch& asked, const TFrameStretch& held);
    //! Ends every wait, now and later.
    void Stop();
    bool Stopped() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FPosted;
    std::optional<TFrameStretch> FPending;
    std::optional<TFrameStretch> FAsked; //!< the last stretch asked for (pending, being read or read)
    int FFailures = 0; //!< readings in a row that fell short
    bool FRetrying = false; //!< FAsked was narrowed after a reading fell short
    bool FStopped = false;
};

//! Exact frames of one channel: Values[i] is frame First + i.
struct TPeakWindow {
    std::uint64_t First { 0 };
    std::vector<float> Values;
    TSampleValues Samples() const { return { Values.data(), sizeof(float), Values.size(), First }; }
};

//! What a graph item draws its peaks from instead of its samples (TSondrelGraphItem::PeakSource).
class TPeakSource {
public:
    //! Frames of the exact window at most (per channel).
    static constexpr std::uint64_t WindowLimit = std::uint64_t {1} << 22;
    //! Frames a window holds at least, so that small moves need no new reading.
    static constexpr std::uint64_t WindowLeast = std::uint64_t {1} << 16;

    //! Summary of all frames; graph sample i stands at frame i x FramesPerSample.
    TPeakSource(TPeakSummary summary, std::uint64_t framesPerSample, std::shared_ptr<TPeakRequests> requests);

    const TPeakSummary& Summary() const { return FSummary; }
    std::uint64_t FramesPerSample() const { return FFramesPerSample; }
    //! The exact frames last handed over (null before any).
    std::shared_ptr<const TPeakWindow> Window() const;
    //! Hands over exact frames (the reader).
    void SetWindow(std::shared_ptr<const TPeakWindow> window);
    //! Asks for the frames around Visible when they are few enough and not held.
    //! Never waits for them.
    void Request(const TFrameStretch& visible);
    //! Bytes held by the summary and the window.
    std::size_t MemoryBytes() const;

private:
    const TPeakSummary FSummary;
    const std::uint64_t FFramesPerSample;
    const std::shared_ptr<TPeakRequests> FRequests;
    mutable std::mutex FWindowLock;
    std::shared_ptr<const TPeakWindow> FWindow;
};

// A growing display item: blocks of float samples arrive from any thread and
// are added to the item on the main thread, at most once per frame period, so
// a host feeding small blocks costs one geometry build per frame, not per block.
// While live the view follows the end; a move of the window by anyone else stops
// following, and a window that reaches the end again resumes it.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class TSondrel3D;

//! What a live item shows.
enum class TSondrelLiveKind : std::uint8_t { sdlkWaveform, sdlkSonogram };

//! Feeds one item of a component with samples as they arrive.
class TSondrelLive {
public:
    //! Channels a live item takes at most.
    static constexpr std::uint32_t MaximumChannels = 8;

    explicit TSondrelLive(TSondrel3D& component);
    ~TSondrelLive();
    TSondrelLive(const TSondrelLive&) = delete;
    TSondrelLive& operator=(const TSondrelLive&) = delete;

    //! Makes item Index (added when it is the next index) a live item of Channels
    //! channels at SampleRate frames a second, makes it the active item and starts
    //! drawing. A waveform is drawn in the peaks mode (one graph item per channel),
    //! a sonogram as 512-frame spectra of the channels mixed (one graph item).
    //! Main thread. Returns why it cannot start, or an empty text.
    QString Start(std::int32_t index, std::uint32_t channels, double sampleRate, TSondrelLiveKind kind);
    //! Adds Frames interleaved frames of Channels values at SampleRate. Any thread;
    //! returns at once. Returns why the block is refused (not live, another channel
    //! count or rate), or an empty text.
    QString Append(const float* samples, std::uint64_t frames, std::uint32_t channels, double sampleRate);
    //! Adds what is still pending and leaves the item as a normal item (main thread).
    void End();
    //! Adds the pending blocks now (main thread); normally a timer does it.
    void Flush();

    bool Live() const;
    //! Whether the view follows the end.
    bool Following() const;
    //! Frames added to the item so far (main thread).
    std::uint64_t FramesShown() const;
    //! Frames appended so far, shown or pending (any thread).
    std::uint64_t FramesAppended() const;
    //! Times pending blocks were added to the item (main thread).
    std::uint64_t Drains() const;
    //! Index of the live item (-1 before Start).
    std::int32_t Index() const;
    //! Frames per sonogram column of a live sonogram.
    static constexpr std::uint32_t SonogramColumnFrames = 512;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

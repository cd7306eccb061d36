#pragma once

#include "AudioDecoder.h"
#include "AudioOutput.h"
#include "Spectrum.h"
#include "SyncDispatcher.h"
#include "Sondrel3DAudio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sondrel::audio {

//! What a channel needs from the library around it.
class ChannelServices {
public:
    virtual ~ChannelServices() = default;
    //! An output for playback as chosen at initialisation; null when the library is not initialised.
    virtual std::unique_ptr<AudioOutput> makeOutput(int sampleRate, int channels, RenderFunction render) = 0;
    //! Queues a sync procedure call on the sync thread.
    virtual void postSync(SyncDispatcher::Call call) = 0;
    //! A new sync handle, never 0.
    virtual HSYNC nextSyncHandle() = 0;
};

//! One open stream or module: decoding on request, or playing through an output, with position syncs.
//! Every member may be called from any thread; the output's thread only calls render.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    //! Which free function releases the channel.
    enum class Kind { Stream, Module };

    //! Takes over an open decoder; path is the UTF-8 file name (empty for memory).
    Channel(DWORD handle, Kind kind, DWORD flags, std::unique_ptr<AudioDecoder> decoder, std::string path,
            ChannelServices& services);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    //! Stream or module.
    Kind kind() const { return kind_; }
    //! True for a decoding channel (read with readData, never played).
    bool decoding() const { return decoding_; }

    //! Fills the channel information.
    int getInfo(BASS_CHANNELINFO& info) const;
    //! Length in bytes.
    int length(QWORD& bytes);
    //! Position in bytes: decoded so far, or heard so far while playing.
    int position(QWORD& bytes);
    //! Moves to a byte position (whole frames); playback goes on from there.
    int setPosition(QWORD bytes);
    //! BASS_ACTIVE_* state.
    DWORD activity();
    //! Decodes interleaved floats (decoding channels); bytes written in bytes.
    int readData(float* buffer, DWORD byteCount, DWORD& bytes);
    //! Consumes 512 frames into 256 magnitudes (decoding channels); bytes consumed in bytes.
    int readSpectrum(float* magnitudes, DWORD& bytes);
    //! Seconds of a byte count.
    double seconds(QWORD bytes) const;
    //! Starts or resumes playback.
    int play(bool restart);
    //! Pauses playback.
    int pause();
    //! Stops playback, keeping the position.
    int stop();
    //! Pauses when playing (the library's stop of every channel).
    void pauseIfPlaying();
    //! Adds a position sync.
    int addSync(DWORD type, QWORD bytes, SYNCPROC* procedure, void* user, HSYNC& sync);
    //! Removes a position sync.
    int removeSync(HSYNC sync);
    //! Stops playback, drops the decoder and cancels syncs; later calls fail with BASS_ERROR_HANDLE.
    void close();

private:
    enum class State { Stopped, Playing, Paused };
    struct Sync {
        HSYNC handle {0};
        std::uint64_t frame {0};
        SYNCPROC* procedure {nullptr};
        void* user {nullptr};
        std::shared_ptr<SyncGate> gate;
    };

    std::size_t frameChannels() const { return static_cast<std::size_t>(info_.channels); }
    std::size_t frameBytes() const { return frameChannels() * sizeof(float); }
    bool playingLocked() const;
    bool atEndLocked() const;
    std::size_t decodeLocked(float* out, std::size_t frames, bool holdOnSync, OutputClock::time_point presentation);
    std::size_t pullLocked(float* out, std::size_t frames);
    void rememberLocked(const float* frames, std::size_t count);
    void rewindLocked(std::uint64_t frame);
    bool fireSyncsLocked(OutputClock::time_point when, bool hold);
    //! Moves the decoder; the frame reached, which becomes the position.
    std::uint64_t seekLocked(std::uint64_t frame);
    RenderResult render(float* out, std::size_t frames, OutputClock::time_point presentation);
    int startOutput();
    void finishOutput();
    void releaseHold();

    const DWORD handle_;
    const Kind kind_;
    const DWORD flags_;
    const bool decoding_;
    const std::string path_;
    ChannelServices& services_;
    DecoderInfo info_;

    // Serialises the operations that start and stop the output; never taken by the output's thread.
    std::mutex controlMutex_;
    std::unique_ptr<AudioOutput> output_;
    std::uint64_t playStart_ {0};

    // Guards the decoder and the play state; taken by render on the output's thread.
    mutable std::mutex dataMutex_;
    std::unique_ptr<AudioDecoder> decoder_;
    std::uint64_t frame_ {0};
    std::uint64_t length_ {0};
    bool exactLength_ {false};
    bool ended_ {false};
    bool closed_ {false};
    State state_ {State::Stopped};
    bool immediateOutput_ {true};
    bool endRendered_ {false};
    int hold_ {0};
    std::uint64_t armedFrom_ {0};
    std::vector<Sync> syncs_;
    //! Shared with the sync calls of one stretch of playback; when playback stops, calls for frames
    //! rendered ahead but never heard are dropped (they fire again when playback gets there).
    struct PlaybackStretch {
        std::atomic<std::uint64_t> lastFrameHeard {UINT64_MAX};
    };
    std::shared_ptr<PlaybackStretch> stretch_ = std::make_shared<PlaybackStretch>();
    // Frames played lately, kept while playing so that a pause can step back to the frame last
    // heard without seeking the decoder; pending_ holds frames stepped back over, read again first.
    static constexpr std::size_t historyFrames = 32768;
    std::vector<float> history_;
    std::size_t historyHead_ {0};
    std::size_t historyCount_ {0};
    bool keepHistory_ {false};
    std::vector<float> pending_;
    std::size_t pendingOffset_ {0};
    std::vector<float> spectrumFrames_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_;
};

} // namespace sondrel::audio

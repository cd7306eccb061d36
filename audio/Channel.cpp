/*
 * Implements one channel that either decodes on request through readData and readSpectrum or
 * renders into an AudioOutput whose thread calls render. Control calls take controlMutex_ and then
 * dataMutex_, and they drop the data lock before finishOutput because render takes it on the
 * output's thread. Position syncs are posted from decodeLocked to the services' dispatcher. When
 * playback stops, frames rendered ahead but not yet heard are stepped back over through the
 * history ring into pending_, so resuming plays them and fires their syncs again. close cancels
 * the syncs and drops the decoder, and later calls get BASS_ERROR_HANDLE.
 */
#include "Channel.h"

#include <algorithm>
#include <limits>
#include <new>

namespace sondrel::audio {

// info_ is declared before decoder_, so it is copied from the decoder before the decoder is moved
// into the buffered wrapper.
Channel::Channel(DWORD handle, Kind kind, DWORD flags, std::unique_ptr<AudioDecoder> decoder, std::string path,
                 ChannelServices& services)
    : handle_(handle), kind_(kind), flags_(flags), decoding_((flags & BASS_STREAM_DECODE) != 0), path_(std::move(path)),
      services_(services), info_(decoder->info()), decoder_(makeBufferedDecoder(std::move(decoder)))
{
    // The stated frame count is only a start: decodeLocked raises it while decoding and fixes it
    // at the real end.
    length_ = info_.frames;
    exactLength_ = info_.exactLength;
}

// close returns at once when closed_ is already set, so destroying an explicitly closed channel
// does nothing more.
Channel::~Channel() { close(); }

int Channel::getInfo(BASS_CHANNELINFO& info) const
{
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    info.freq = static_cast<DWORD>(info_.sampleRate);
    info.chans = static_cast<DWORD>(info_.channels);
    info.flags = flags_;
    info.ctype = static_cast<DWORD>(info_.type);
    info.origres = static_cast<DWORD>(info_.sourceBits);
    info.filename = path_.empty() ? nullptr : path_.c_str();
    return BASS_OK;
}

int Channel::length(QWORD& bytes)
{
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    // For example, 44100 stereo frames are 44100 * 8 = 352800 bytes.
    bytes = length_ * frameBytes();
    return BASS_OK;
}

int Channel::position(QWORD& bytes)
{
    std::unique_lock control(controlMutex_, std::defer_lock);
    // A playing channel holds the control lock so that output_ cannot be reset while it is read
    // below.
    if (!decoding_)
        control.lock();
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    std::uint64_t frame = frame_;
    // Rendering runs ahead of what is heard; the output knows what was heard.
    if (output_ && state_ == State::Playing)
        frame = std::min(frame_, playStart_ + output_->framesHeard());
    bytes = frame * frameBytes();
    return BASS_OK;
}

int Channel::setPosition(QWORD bytes)
{
    std::lock_guard control(controlMutex_);
    bool playing = false;
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return BASS_ERROR_HANDLE;
        // Bytes round down to whole frames: 1003 bytes of stereo float are frame 125.
        std::uint64_t frame = bytes / frameBytes();
        // A target equal to the length is accepted and places the channel at its end.
        if (frame > length_)
            return BASS_ERROR_POSITION;
        playing = playingLocked();
    }
    // The output stops before the seek, with the data lock released; its rewind to the last heard
    // frame is then overridden by the seek.
    if (playing)
        finishOutput();
    int result = BASS_OK;
    {
        std::lock_guard lock(dataMutex_);
        const std::uint64_t target = bytes / frameBytes();
        const std::uint64_t before = frame_;
        if (seekLocked(target) != target) {
            // The data ends before the target (a cut file, a stated length that was too long) or the
            // decoder cannot get there: go back, and report the position as wherever the decoder is.
            seekLocked(before);
            result = BASS_ERROR_POSITION;
        }
    }
    // Playback resumes even after a failed seek, from wherever the decoder was put back.
    if (playing) {
        int started = startOutput();
        if (started != BASS_OK)
            return started;
    }
    return result;
}

DWORD Channel::activity()
{
    std::unique_lock control(controlMutex_, std::defer_lock);
    if (!decoding_)
        control.lock();
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ACTIVE_STOPPED;
    // A decoding channel has no play state: it is active while data remains.
    if (decoding_)
        return atEndLocked() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
    if (playingLocked())
        return BASS_ACTIVE_PLAYING;
    return state_ == State::Paused ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_STOPPED;
}

// After the end is rendered, the tail is still playing until the heard count reaches frame_, so
// activity reports playing until then.
bool Channel::playingLocked() const
{
    // Once the end is rendered the channel plays on until the output has been heard to there.
    return state_ == State::Playing && output_ && !(endRendered_ && playStart_ + output_->framesHeard() >= frame_);
}

int Channel::readData(float* buffer, DWORD byteCount, DWORD& bytes)
{
    // Decoding channels have no output: the data lock alone covers them.
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    if (!decoding_)
        return BASS_ERROR_NOTDECODE;
    if (atEndLocked())
        return BASS_ERROR_ENDED;
    // A request that holds no whole frame would deliver 0 bytes while the channel stays active, and
    // a reading loop would never end; it is also what a byte count that overflowed into the float
    // flag leaves behind. Refuse it.
    std::size_t frames = byteCount / frameBytes();
    if (frames == 0)
        return BASS_ERROR_ILLPARAM;
    // No hold: syncs are posted, but decoding does not wait for them.
    std::size_t got = decodeLocked(buffer, frames, false, OutputClock::now());
    if (got == 0)
        return BASS_ERROR_ENDED;
    bytes = static_cast<DWORD>(got * frameBytes());
    return BASS_OK;
}

int Channel::readSpectrum(float* magnitudes, DWORD& bytes)
{
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    if (!decoding_)
        return BASS_ERROR_NOTDECODE;
    if (atEndLocked())
        return BASS_ERROR_ENDED;
    // The analyzer and its frame buffer are made on the first spectrum read, and an allocation
    // failure leaves neither set.
    if (!analyzer_) {
        try {
            spectrumFrames_.resize(SpectrumAnalyzer::Points * static_cast<std::size_t>(info_.channels));
            analyzer_ = std::make_unique<SpectrumAnalyzer>();
        } catch (const std::bad_alloc&) {
            return BASS_ERROR_MEM;
        }
    }
    std::size_t got = decodeLocked(spectrumFrames_.data(), SpectrumAnalyzer::Points, false, OutputClock::now());
    if (got == 0)
        return BASS_ERROR_ENDED;
    analyzer_->analyze(spectrumFrames_.data(), got, static_cast<std::size_t>(info_.channels), magnitudes);
    bytes = static_cast<DWORD>(got * frameBytes());
    return BASS_OK;
}

double Channel::seconds(QWORD bytes) const
{
    // For example, 352800 bytes of stereo at 44100 Hz give 352800 / 8 / 44100 = 1.0 second.
    return static_cast<double>(bytes) / static_cast<double>(frameBytes()) / info_.sampleRate;
}

int Channel::play(bool restart)
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return BASS_ERROR_HANDLE;
        if (decoding_)
            return BASS_ERROR_DECODE;
        // Playing already and no restart asked for: nothing to do.
        if (playingLocked() && !restart)
            return BASS_OK;
    }
    // Stopping the old output records how far it was heard and steps back to there, so a resume
    // after a pause goes on from the heard frame.
    finishOutput();
    {
        std::lock_guard lock(dataMutex_);
        // A channel that has played to its end starts again rather than ending at once.
        if (restart || atEndLocked())
            seekLocked(0);
    }
    return startOutput();
}

int Channel::pause()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return BASS_ERROR_HANDLE;
        if (decoding_)
            return BASS_ERROR_DECODE;
        // Paused is tested before playingLocked, so a second pause reports ALREADY rather than
        // NOPLAY.
        if (state_ == State::Paused)
            return BASS_ERROR_ALREADY;
        if (!playingLocked())
            return BASS_ERROR_NOPLAY;
    }
    finishOutput();
    std::lock_guard lock(dataMutex_);
    state_ = State::Paused;
    return BASS_OK;
}

int Channel::stop()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return BASS_ERROR_HANDLE;
        if (decoding_)
            return BASS_ERROR_DECODE;
    }
    // No seek follows, so play later goes on from the last heard frame.
    finishOutput();
    std::lock_guard lock(dataMutex_);
    state_ = State::Stopped;
    return BASS_OK;
}

void Channel::pauseIfPlaying()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_ || !playingLocked())
            return;
    }
    finishOutput();
    std::lock_guard lock(dataMutex_);
    state_ = State::Paused;
}

int Channel::addSync(DWORD type, QWORD bytes, SYNCPROC* procedure, void* user, HSYNC& sync)
{
    // Only position syncs are offered.
    if (type != BASS_SYNC_POS)
        return BASS_ERROR_NOTAVAIL;
    if (procedure == nullptr)
        return BASS_ERROR_ILLPARAM;
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    Sync entry;
    entry.handle = services_.nextSyncHandle();
    // The position rounds down to a whole frame, and the sync fires only when frame_ equals it
    // exactly.
    entry.frame = bytes / frameBytes();
    entry.procedure = procedure;
    entry.user = user;
    entry.gate = std::make_shared<SyncGate>();
    syncs_.push_back(entry);
    sync = entry.handle;
    return BASS_OK;
}

int Channel::removeSync(HSYNC sync)
{
    std::shared_ptr<SyncGate> gate;
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return BASS_ERROR_HANDLE;
        auto found = std::find_if(syncs_.begin(), syncs_.end(), [sync](const Sync& entry) { return entry.handle == sync; });
        if (found == syncs_.end())
            return BASS_ERROR_HANDLE;
        // The gate is taken out before the erase so that it can still be closed once the lock is
        // released.
        gate = std::move(found->gate);
        syncs_.erase(found);
    }
    // Without the data lock: a procedure in progress may call into this channel before it returns.
    gate->close();
    return BASS_OK;
}

void Channel::close()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return;
        // Set under both locks, so every entry point returns early from here on.
        closed_ = true;
        state_ = State::Stopped;
    }
    // The output's thread may be waiting for the data lock: stop it without holding that lock.
    if (output_) {
        output_->stop();
        output_.reset();
    }
    std::lock_guard lock(dataMutex_);
    // No new call starts; one in progress may go on calling into this channel (it gets handle
    // errors), so freeing does not wait for it.
    for (Sync& entry : syncs_)
        entry.gate->shut();
    syncs_.clear();
    decoder_.reset();
    history_ = {};
    pending_ = {};
    analyzer_.reset();
    spectrumFrames_ = {};
}

bool Channel::atEndLocked() const
{
    // At the end only when all pending frames are consumed and either the decoder ran out or an
    // exact length was reached.
    return pendingOffset_ * frameChannels() >= pending_.size() && (ended_ || (exactLength_ && frame_ >= length_));
}

std::uint64_t Channel::seekLocked(std::uint64_t frame)
{
    if (!decoder_)
        return frame_;
    // The decoder may land elsewhere; the position, the sync arming and the end flag follow where
    // it landed, and pending and history frames from the old place are dropped.
    frame = decoder_->seek(frame);
    frame_ = frame;
    ended_ = false;
    // Arming from the landing frame lets a sync there fire again.
    armedFrom_ = frame;
    pending_.clear();
    pendingOffset_ = 0;
    historyCount_ = 0;
    return frame;
}

std::size_t Channel::pullLocked(float* out, std::size_t frames)
{
    const std::size_t channels = frameChannels();
    std::size_t done = 0;
    const std::size_t pendingFrames = pending_.size() / channels;
    // Frames stepped back over by a rewind come first; the decoder fills the rest.
    if (pendingOffset_ < pendingFrames) {
        done = std::min(frames, pendingFrames - pendingOffset_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_ * channels), done * channels, out);
        pendingOffset_ += done;
        // Clearing a drained buffer keeps pendingOffset_ from growing without end.
        if (pendingOffset_ == pendingFrames) {
            pending_.clear();
            pendingOffset_ = 0;
        }
    }
    if (done < frames)
        done += decoder_->read(out + done * channels, frames - done);
    // Replayed frames are remembered again, so a later rewind can step back over them too.
    if (keepHistory_)
        rememberLocked(out, done);
    return done;
}

void Channel::rememberLocked(const float* frames, std::size_t count)
{
    const std::size_t channels = frameChannels();
    if (history_.empty())
        history_.resize(historyFrames * channels);
    // Only the newest historyFrames frames fit: with 40000 frames, the first 7232 are skipped.
    if (count >= historyFrames) {
        frames += (count - historyFrames) * channels;
        count = historyFrames;
    }
    for (std::size_t index = 0; index < count; ++index) {
        std::copy_n(frames + index * channels, channels, history_.begin() + static_cast<std::ptrdiff_t>(historyHead_ * channels));
        // historyHead_ is the next slot to write and wraps at historyFrames.
        historyHead_ = (historyHead_ + 1) % historyFrames;
    }
    historyCount_ = std::min(historyFrames, historyCount_ + count);
}

void Channel::rewindLocked(std::uint64_t frame)
{
    // A target at or ahead of the position needs no rewind.
    if (frame >= frame_)
        return;
    const std::uint64_t back = frame_ - frame;
    // Further back than the history reaches, the decoder must seek, and it may land elsewhere.
    if (back > historyCount_) {
        seekLocked(frame);
        return;
    }
    // The frames stepped back over come out of the history, ahead of whatever was pending.
    const std::size_t channels = frameChannels();
    const auto count = static_cast<std::size_t>(back);
    std::vector<float> replay(count * channels);
    // For example, head 10 and count 30 give start 32748, which wraps past the buffer's end.
    std::size_t start = (historyHead_ + historyFrames - count) % historyFrames;
    for (std::size_t index = 0; index < count; ++index)
        std::copy_n(history_.begin() + static_cast<std::ptrdiff_t>(((start + index) % historyFrames) * channels), channels,
                    replay.begin() + static_cast<std::ptrdiff_t>(index * channels));
    replay.insert(replay.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_ * channels), pending_.end());
    pending_ = std::move(replay);
    pendingOffset_ = 0;
    // Moving the head back makes the replayed frames, when pulled again, overwrite the slots they
    // came from.
    historyHead_ = start;
    historyCount_ -= count;
    frame_ = frame;
}

bool Channel::fireSyncsLocked(OutputClock::time_point when, bool hold)
{
    // Each frame's syncs fire once per pass; a seek or finishOutput lowers armedFrom_ so that
    // frames played again fire again.
    if (frame_ < armedFrom_)
        return false;
    armedFrom_ = frame_ + 1;
    bool fired = false;
    for (const Sync& entry : syncs_) {
        if (entry.frame != frame_)
            continue;
        SyncDispatcher::Call call;
        call.when = when;
        // The stretch in use now is captured: once playback stops, a call for a frame past the
        // last one heard is skipped, and lastFrameHeard starts at UINT64_MAX so that every call
        // passes while playback runs.
        call.procedure = [procedure = entry.procedure, sync = entry.handle, channel = handle_, user = entry.user,
                          stretch = stretch_, frame = frame_] {
            if (frame <= stretch->lastFrameHeard.load())
                procedure(sync, channel, 0, user);
        };
        call.gate = entry.gate;
        // hold_ counts calls still outstanding; the done callback holds only a weak pointer, so a
        // destroyed channel is not touched.
        if (hold) {
            ++hold_;
            call.done = [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->releaseHold();
            };
        }
        services_.postSync(std::move(call));
        fired = true;
    }
    return fired;
}

std::size_t Channel::decodeLocked(float* out, std::size_t frames, bool holdOnSync, OutputClock::time_point presentation)
{
    std::size_t done = 0;
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    while (done < frames && decoder_) {
        // For example, 22050 frames done at 44100 Hz put the call 0.5 seconds after presentation.
        auto when = presentation + std::chrono::duration_cast<OutputClock::duration>(
                                       std::chrono::duration<double>(static_cast<double>(done) / info_.sampleRate));
        // Syncs at this frame fire before it is heard; on our own output rendering waits for them, so
        // a procedure that pauses leaves the position exactly at the sync.
        if (fireSyncsLocked(when, holdOnSync) && holdOnSync)
            break;
        // The pull stops at the next armed sync ahead so that the loop fires it at its exact
        // frame: frame_ 100 and a sync at 150 give a limit of 50.
        std::uint64_t limit = frames - done;
        for (const Sync& entry : syncs_)
            if (entry.frame > frame_ && entry.frame >= armedFrom_)
                limit = std::min(limit, entry.frame - frame_);
        if (exactLength_)
            limit = std::min<std::uint64_t>(limit, length_ > frame_ ? length_ - frame_ : 0);
        // Zero when an exact length is already reached, or when a sync lies at the current frame.
        if (limit == 0)
            break;
        std::size_t got = pullLocked(out + done * channels, static_cast<std::size_t>(limit));
        frame_ += got;
        done += got;
        if (got < limit) {
            // The real end: correct a stated length that was wrong either way.
            ended_ = true;
            length_ = frame_;
            exactLength_ = true;
            // Syncs at the end frame are fired here, without a hold.
            fireSyncsLocked(when, false);
            break;
        }
        // A stated length that was too short grows with the frames decoded.
        length_ = std::max(length_, frame_);
    }
    return done;
}

RenderResult Channel::render(float* out, std::size_t frames, OutputClock::time_point presentation)
{
    std::lock_guard lock(dataMutex_);
    // A closed or non-playing channel returns the same result as a rendered end.
    if (closed_ || state_ != State::Playing)
        return {0, true};
    // While sync calls are outstanding nothing is rendered, so a procedure that pauses or seeks
    // acts before any frame after its sync.
    if (hold_ > 0)
        return {0, false};
    std::size_t got = decodeLocked(out, frames, immediateOutput_, presentation);
    // The end counts only after every held call has finished.
    if (got == 0 && hold_ == 0 && atEndLocked()) {
        endRendered_ = true;
        return {0, true};
    }
    return {got, false};
}

int Channel::startOutput()
{
    // The output calls render on its own thread, where it takes the data lock.
    RenderFunction render = [this](float* out, std::size_t frames, OutputClock::time_point presentation) {
        return this->render(out, frames, presentation);
    };
    std::unique_ptr<AudioOutput> output = services_.makeOutput(info_.sampleRate, info_.channels, render);
    if (!output)
        return BASS_ERROR_INIT;
    {
        std::lock_guard lock(dataMutex_);
        state_ = State::Playing;
        // This flag becomes the hold flag that render passes to decodeLocked.
        immediateOutput_ = output->waitsForSyncs();
        endRendered_ = false;
        // The output's heard count is relative to this frame.
        playStart_ = frame_;
        // History is kept only while an output runs, so that finishOutput can step back.
        keepHistory_ = true;
    }
    bool started = output->start();
    if (!started) {
        // A device that fails now (unplugged, busy) still lets playback run on our own output.
        output = makeRealTimeOutput(info_.sampleRate, info_.channels, render);
        {
            std::lock_guard lock(dataMutex_);
            immediateOutput_ = true;
        }
        started = output->start();
    }
    if (!started) {
        std::lock_guard lock(dataMutex_);
        state_ = State::Stopped;
        return BASS_ERROR_DRIVER;
    }
    // output_ is set under the control lock only; render never reads it.
    output_ = std::move(output);
    return BASS_OK;
}

void Channel::finishOutput()
{
    if (!output_)
        return;
    // The output is stopped first, so that the heard count read next is final.
    output_->stop();
    std::uint64_t heard = output_->framesHeard();
    output_.reset();
    std::lock_guard lock(dataMutex_);
    keepHistory_ = false;
    // The end was rendered and fully heard, so playback is over rather than paused.
    if (state_ == State::Playing && endRendered_ && playStart_ + heard >= frame_)
        state_ = State::Stopped;
    // Frames rendered ahead but not yet heard are played again on resume, and their syncs with them.
    const std::uint64_t lastHeard = playStart_ + heard;
    stretch_->lastFrameHeard.store(lastHeard);
    // The old stretch gets its limit, and later playback gets a fresh one with no limit.
    stretch_ = std::make_shared<PlaybackStretch>();
    // Syncs for frames after the last heard one are armed again for the resume.
    armedFrom_ = std::min(armedFrom_, lastHeard + 1);
    if (decoder_)
        rewindLocked(lastHeard);
}

void Channel::releaseHold()
{
    std::lock_guard lock(dataMutex_);
    if (hold_ > 0)
        --hold_;
}

} // namespace sondrel::audio

#include "Channel.h"

#include <algorithm>
#include <limits>
#include <new>

namespace sondrel::audio {

Channel::Channel(DWORD handle, Kind kind, DWORD flags, std::unique_ptr<AudioDecoder> decoder, std::string path,
                 ChannelServices& services)
    : handle_(handle), kind_(kind), flags_(flags), decoding_((flags & BASS_STREAM_DECODE) != 0), path_(std::move(path)),
      services_(services), info_(decoder->info()), decoder_(std::move(decoder))
{
    length_ = info_.frames;
    exactLength_ = info_.exactLength;
}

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
    bytes = length_ * frameBytes();
    return BASS_OK;
}

int Channel::position(QWORD& bytes)
{
    std::lock_guard control(controlMutex_);
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    std::uint64_t frame = frame_;
    // The decoder runs ahead of what a device has played; the output knows what was heard.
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
        std::uint64_t frame = bytes / frameBytes();
        if (frame > length_)
            return BASS_ERROR_POSITION;
        playing = output_ && state_ == State::Playing;
    }
    if (playing)
        finishOutput();
    {
        std::lock_guard lock(dataMutex_);
        seekLocked(bytes / frameBytes());
    }
    return playing ? startOutput() : BASS_OK;
}

DWORD Channel::activity()
{
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ACTIVE_STOPPED;
    if (decoding_)
        return atEndLocked() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
    switch (state_) {
    case State::Playing: return BASS_ACTIVE_PLAYING;
    case State::Paused: return BASS_ACTIVE_PAUSED;
    default: return BASS_ACTIVE_STOPPED;
    }
}

int Channel::readData(float* buffer, DWORD byteCount, DWORD& bytes)
{
    std::lock_guard control(controlMutex_);
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    if (!decoding_)
        return BASS_ERROR_NOTDECODE;
    if (atEndLocked())
        return BASS_ERROR_ENDED;
    std::size_t frames = byteCount / frameBytes();
    std::size_t got = frames == 0 ? 0 : decodeLocked(buffer, frames, false, OutputClock::now());
    if (frames != 0 && got == 0)
        return BASS_ERROR_ENDED;
    bytes = static_cast<DWORD>(got * frameBytes());
    return BASS_OK;
}

int Channel::readSpectrum(float* magnitudes, DWORD& bytes)
{
    std::lock_guard control(controlMutex_);
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    if (!decoding_)
        return BASS_ERROR_NOTDECODE;
    if (atEndLocked())
        return BASS_ERROR_ENDED;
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
        if (state_ == State::Playing && output_ && !restart)
            return BASS_OK;
    }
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
        if (state_ == State::Paused)
            return BASS_ERROR_ALREADY;
        if (state_ != State::Playing)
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
        if (closed_ || state_ != State::Playing)
            return;
    }
    finishOutput();
    std::lock_guard lock(dataMutex_);
    state_ = State::Paused;
}

int Channel::addSync(DWORD type, QWORD bytes, SYNCPROC* procedure, void* user, HSYNC& sync)
{
    if (type != BASS_SYNC_POS)
        return BASS_ERROR_NOTAVAIL;
    if (procedure == nullptr)
        return BASS_ERROR_ILLPARAM;
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    Sync entry;
    entry.handle = services_.nextSyncHandle();
    entry.frame = bytes / frameBytes();
    entry.procedure = procedure;
    entry.user = user;
    entry.live = std::make_shared<std::atomic<bool>>(true);
    syncs_.push_back(entry);
    sync = entry.handle;
    return BASS_OK;
}

int Channel::removeSync(HSYNC sync)
{
    std::lock_guard lock(dataMutex_);
    if (closed_)
        return BASS_ERROR_HANDLE;
    auto found = std::find_if(syncs_.begin(), syncs_.end(), [sync](const Sync& entry) { return entry.handle == sync; });
    if (found == syncs_.end())
        return BASS_ERROR_HANDLE;
    found->live->store(false);
    syncs_.erase(found);
    return BASS_OK;
}

void Channel::close()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(dataMutex_);
        if (closed_)
            return;
        closed_ = true;
        state_ = State::Stopped;
    }
    // The output's thread may be waiting for the data lock: stop it without holding that lock.
    if (output_) {
        output_->stop();
        output_.reset();
    }
    std::lock_guard lock(dataMutex_);
    for (Sync& entry : syncs_)
        entry.live->store(false);
    syncs_.clear();
    decoder_.reset();
    analyzer_.reset();
    spectrumFrames_ = {};
}

bool Channel::atEndLocked() const
{
    return ended_ || (exactLength_ && frame_ >= length_);
}

void Channel::seekLocked(std::uint64_t frame)
{
    if (!decoder_)
        return;
    decoder_->seek(frame);
    frame_ = frame;
    ended_ = false;
    armedFrom_ = frame;
}

bool Channel::fireSyncsLocked(OutputClock::time_point when, bool hold)
{
    if (frame_ < armedFrom_)
        return false;
    armedFrom_ = frame_ + 1;
    bool fired = false;
    for (const Sync& entry : syncs_) {
        if (entry.frame != frame_)
            continue;
        SyncDispatcher::Call call;
        call.when = when;
        call.procedure = [procedure = entry.procedure, sync = entry.handle, channel = handle_, user = entry.user] {
            procedure(sync, channel, 0, user);
        };
        call.live = entry.live;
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
        auto when = presentation + std::chrono::duration_cast<OutputClock::duration>(
                                       std::chrono::duration<double>(static_cast<double>(done) / info_.sampleRate));
        // Syncs at this frame fire before it is heard; on our own output rendering waits for them, so
        // a procedure that pauses leaves the position exactly at the sync.
        if (fireSyncsLocked(when, holdOnSync) && holdOnSync)
            break;
        std::uint64_t limit = frames - done;
        for (const Sync& entry : syncs_)
            if (entry.frame > frame_ && entry.frame >= armedFrom_)
                limit = std::min(limit, entry.frame - frame_);
        if (exactLength_)
            limit = std::min<std::uint64_t>(limit, length_ > frame_ ? length_ - frame_ : 0);
        if (limit == 0)
            break;
        std::size_t got = decoder_->read(out + done * channels, static_cast<std::size_t>(limit));
        frame_ += got;
        done += got;
        if (got < limit) {
            // The real end: correct a stated length that was wrong either way.
            ended_ = true;
            length_ = frame_;
            exactLength_ = true;
            fireSyncsLocked(when, false);
            break;
        }
        length_ = std::max(length_, frame_);
    }
    return done;
}

RenderResult Channel::render(float* out, std::size_t frames, OutputClock::time_point presentation)
{
    std::lock_guard lock(dataMutex_);
    if (closed_ || state_ != State::Playing)
        return {0, true};
    if (hold_ > 0)
        return {0, false};
    std::size_t got = decodeLocked(out, frames, immediateOutput_, presentation);
    if (got == 0 && hold_ == 0 && atEndLocked()) {
        state_ = State::Stopped;
        return {0, true};
    }
    return {got, false};
}

int Channel::startOutput()
{
    RenderFunction render = [this](float* out, std::size_t frames, OutputClock::time_point presentation) {
        return this->render(out, frames, presentation);
    };
    std::unique_ptr<AudioOutput> output = services_.makeOutput(info_.sampleRate, info_.channels, render);
    if (!output)
        return BASS_ERROR_INIT;
    {
        std::lock_guard lock(dataMutex_);
        state_ = State::Playing;
        immediateOutput_ = output->presentsImmediately();
        playStart_ = frame_;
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
    output_ = std::move(output);
    return BASS_OK;
}

void Channel::finishOutput()
{
    if (!output_)
        return;
    output_->stop();
    std::uint64_t heard = output_->framesHeard();
    output_.reset();
    std::lock_guard lock(dataMutex_);
    // Frames a device buffered but did not play are played again on resume.
    std::uint64_t target = playStart_ + heard;
    if (target < frame_ && decoder_) {
        decoder_->seek(target);
        frame_ = target;
        ended_ = false;
    }
}

void Channel::releaseHold()
{
    std::lock_guard lock(dataMutex_);
    if (hold_ > 0)
        --hold_;
}

} // namespace sondrel::audio

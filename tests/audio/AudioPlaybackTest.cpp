// Playback on our own real-time output: pace, pause and resume, position syncs. These tests measure
// real time, so they sleep and run alone.
#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sondrel::audio::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr DWORD playingStream = 0x00020100u;
constexpr QWORD frameBytes = 8; // stereo floats
constexpr int rate = 44100;

//! What a sync procedure saw, handed to the test thread.
struct SyncRecord {
    std::mutex mutex;
    std::condition_variable fired;
    int count = 0;
    Clock::time_point when;
    DWORD channel = 0;
    QWORD positionInside = 0;
    bool pause = false;     //!< the procedure pauses the channel
    bool free = false;      //!< the procedure frees the channel
    bool stopAll = false;   //!< the procedure stops every channel
    int freeResult = -1;    //!< what BASS_Free returned from inside the procedure

    bool waitFor(int wanted, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return fired.wait_for(lock, limit, [&] { return count >= wanted; });
    }

    static void procedure(HSYNC, DWORD channel, DWORD, void* user)
    {
        auto* record = static_cast<SyncRecord*>(user);
        auto now = Clock::now();
        QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
        if (record->pause)
            BASS_ChannelPause(channel);
        if (record->free)
            BASS_StreamFree(channel);
        if (record->stopAll)
            BASS_Stop();
        int freeResult = BASS_Free() ? 1 : BASS_ErrorGetCode();
        std::lock_guard lock(record->mutex);
        record->when = now;
        record->channel = channel;
        record->positionInside = position;
        record->freeResult = freeResult;
        ++record->count;
        record->fired.notify_all();
    }
};

//! Seconds elapsed between two events, as far as a thread that did not see them exactly can tell:
//! at least from the end of the first call to the start of the second, at most the reverse.
struct Span {
    double shortest;
    double longest;
};

Span spanBetween(Clock::time_point firstCalled, Clock::time_point firstReturned, Clock::time_point secondCalled,
                 Clock::time_point secondReturned)
{
    return {std::chrono::duration<double>(secondCalled - firstReturned).count(),
            std::chrono::duration<double>(secondReturned - firstCalled).count()};
}

//! Expects a position in seconds to lie in a span, widened by a relative and an absolute tolerance.
void expectWithin(double position, Span span, double relative, double absolute)
{
    EXPECT_GE(position, span.shortest * (1 - relative) - absolute) << "span " << span.shortest << " .. " << span.longest;
    EXPECT_LE(position, span.longest * (1 + relative) + absolute) << "span " << span.shortest << " .. " << span.longest;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SONDREL_AUDIO_OUTPUT", "internal", 1);
        ASSERT_TRUE(BASS_Init(-1, rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        path = scratch.file("play.wav");
        ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, makeSignal(2, rate, 5 * rate, 220, 0.3)));
        channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
        ASSERT_NE(channel, 0u) << BASS_ErrorGetCode();
    }
    void TearDown() override { EXPECT_TRUE(BASS_Free()); }

    double positionSeconds() { return static_cast<double>(BASS_ChannelGetPosition(channel, BASS_POS_BYTE)) / frameBytes / rate; }

    ScratchDirectory scratch;
    std::string path;
    DWORD channel = 0;
};

TEST_F(PlaybackTest, PositionFollowsRealTime)
{
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    const auto playCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    const auto playReturned = Clock::now();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    std::this_thread::sleep_for(2s);
    const auto readCalled = Clock::now();
    const double position = positionSeconds();
    const auto readReturned = Clock::now();
    expectWithin(position, spanBetween(playCalled, playReturned, readCalled, readReturned), 0.02, 0.0);
    // Seeking while playing goes on from the new place.
    const auto seekCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 4 * rate * frameBytes, BASS_POS_BYTE));
    const auto seekReturned = Clock::now();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    const auto afterSeekCalled = Clock::now();
    const double afterSeek = positionSeconds() - 4.0;
    const auto afterSeekReturned = Clock::now();
    expectWithin(afterSeek, spanBetween(seekCalled, seekReturned, afterSeekCalled, afterSeekReturned), 0.02, 0.02);
    // Playing to the end stops the channel there (bounded wait: a loaded machine may lag behind real time).
    std::this_thread::sleep_for(1200ms);
    for (int i = 0; i < 100 && BASS_ChannelIsActive(channel) != BASS_ACTIVE_STOPPED; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), BASS_ChannelGetLength(channel, BASS_POS_BYTE));
    // Playing again from the end starts over.
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    EXPECT_LT(positionSeconds(), 0.1);
}

TEST_F(PlaybackTest, PauseHoldsThePositionAndPlayResumesIt)
{
    const auto playCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    const auto playReturned = Clock::now();
    std::this_thread::sleep_for(300ms);
    const auto pauseCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelPause(channel));
    const auto pauseReturned = Clock::now();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    const QWORD paused = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    expectWithin(static_cast<double>(paused) / frameBytes / rate, spanBetween(playCalled, playReturned, pauseCalled, pauseReturned),
                 0.02, 0.005);
    EXPECT_FALSE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), paused);

    const auto resumeCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    const auto resumeReturned = Clock::now();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    std::this_thread::sleep_for(300ms);
    const auto readCalled = Clock::now();
    const double resumedPosition = positionSeconds() - static_cast<double>(paused) / frameBytes / rate;
    const auto readReturned = Clock::now();
    expectWithin(resumedPosition, spanBetween(resumeCalled, resumeReturned, readCalled, readReturned), 0.02, 0.005);

    // The library-wide stop pauses; play resumes. Stop keeps the position.
    ASSERT_TRUE(BASS_Stop());
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(BASS_ChannelStop(channel));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    const QWORD stopped = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    EXPECT_GT(stopped, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(channel, TRUE));
    EXPECT_LT(positionSeconds(), 0.05) << "restart plays from the start";
}

TEST_F(PlaybackTest, SyncFiresOnTimeAndMayPauseTheChannel)
{
    SyncRecord record;
    record.pause = true;
    const QWORD syncAt = rate / 2 * frameBytes; // 0.5 s
    HSYNC sync = BASS_ChannelSetSync(channel, BASS_SYNC_POS, syncAt, &SyncRecord::procedure, &record);
    ASSERT_NE(sync, 0u);
    const auto playCalled = Clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    const auto playReturned = Clock::now();
    ASSERT_TRUE(record.waitFor(1, 3s));
    // Within 10 ms of the moment the position is heard, 0.5 s after playback began.
    expectWithin(0.5, spanBetween(playCalled, playReturned, record.when, record.when), 0.0, 0.010);
    EXPECT_EQ(record.channel, channel);
    EXPECT_EQ(record.freeResult, BASS_ERROR_BUSY) << "BASS_Free is refused inside a sync";
    // The procedure paused the channel exactly at the sync position.
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), syncAt);

    // Resuming goes on past the sync without firing it again; seeking back arms it again.
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, syncAt - rate / 10 * frameBytes, BASS_POS_BYTE));
    ASSERT_TRUE(record.waitFor(2, 3s));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), syncAt);

    // A removed sync stays silent.
    ASSERT_TRUE(BASS_ChannelRemoveSync(channel, sync));
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, syncAt - rate / 20 * frameBytes, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.count, 2);
}

TEST_F(PlaybackTest, PausingBeforeASyncIsHeardKeepsItForLater)
{
    SyncRecord record;
    const QWORD syncAt = rate * frameBytes; // 1 s
    const HSYNC sync = BASS_ChannelSetSync(channel, BASS_SYNC_POS, syncAt, &SyncRecord::procedure, &record);
    ASSERT_NE(sync, 0u);
    // Start 30 ms before the sync: rendering runs ahead past it at once, but it is not heard yet.
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, syncAt - rate * 3 / 100 * frameBytes, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    ASSERT_TRUE(BASS_ChannelPause(channel));
    const QWORD paused = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    if (paused >= syncAt) {
        // The sync was heard and its procedure may be running: removing the sync waits for it, so
        // that the record outlives it.
        BASS_ChannelRemoveSync(channel, sync);
        GTEST_SKIP() << "the machine was too slow to pause within 30 ms";
    }
    EXPECT_FALSE(record.waitFor(1, 100ms)) << "a sync that was not heard does not fire";
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    ASSERT_TRUE(record.waitFor(1, 2s)) << "it fires when playback gets there";
}

TEST_F(PlaybackTest, SyncMayFreeOrStopWithoutDeadlock)
{
    struct Case {
        const char* name;
        bool free;
        bool stopAll;
        DWORD activeAfter;
    };
    const Case cases[] = {
        {"free", true, false, BASS_ACTIVE_STOPPED},
        {"stop all", false, true, BASS_ACTIVE_PAUSED},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DWORD stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
        ASSERT_NE(stream, 0u);
        SyncRecord record;
        record.free = test.free;
        record.stopAll = test.stopAll;
        ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_POS, rate / 10 * frameBytes, &SyncRecord::procedure, &record), 0u);
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        ASSERT_TRUE(record.waitFor(1, 3s));
        EXPECT_EQ(BASS_ChannelIsActive(stream), test.activeAfter);
        if (!test.free) {
            EXPECT_TRUE(BASS_StreamFree(stream));
        }
        EXPECT_FALSE(BASS_StreamFree(stream)) << "freed once only";
    }
}

TEST(PlaybackDevice, DefaultDeviceFallsBackToOurOwnOutputWithoutSound)
{
    ::unsetenv("SONDREL_AUDIO_OUTPUT");
    ScratchDirectory scratch;
    const std::string path = scratch.file("play.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, makeSignal(1, 8000, 8000, 220, 0.3)));
    // Whether or not this machine has a sound device, the default device plays in real time.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    DWORD stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    float data[16];
    EXPECT_EQ(BASS_ChannelGetData(stream, data, sizeof data), ~DWORD {0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTDECODE);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << "BASS_Free releases every channel";
}

} // namespace
} // namespace sondrel::audio::test

// Every function from any thread: concurrent decoding, control of a playing channel, syncs on
// their own thread. Meant to run under ThreadSanitizer as well.
#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sondrel::audio::test {
namespace {

using namespace std::chrono_literals;

// Flags for channels the tests pull data from themselves with BASS_ChannelGetData; playingStream
// is for channels started with BASS_ChannelPlay.
constexpr DWORD decodingStream = 0x00220100u;
constexpr DWORD playingStream = 0x00020100u;

// Each test gets its own initialization at 44100 and its own one-second file; TearDown's BASS_Free
// pairs with SetUp's BASS_Init, so the next test can initialize again.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        path = scratch.file("threads.wav");
        // 44100 frames of 16-bit PCM, but positions below count bytes of stereo float, 8 per
        // frame, so 44100 × 8 is the end.
        ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, 44100, 300, 0.5)));
    }
    void TearDown() override { EXPECT_TRUE(BASS_Free()); }

    ScratchDirectory scratch;
    std::string path;
};

TEST_F(ThreadTest, ThreadsDecodeTheirOwnChannelsAtOnce)
{
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
                if (channel == 0) {
                    ++failures;
                    continue;
                }
                std::vector<float> block(4096 * 2);
                QWORD total = 0;
                // Reads until the channel is no longer active or a read returns ~0, the error
                // value; each request is 4096 frames × 8 bytes, exactly the size of block.
                while (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
                    DWORD got = BASS_ChannelGetData(channel, block.data(), 4096 * 8 | BASS_DATA_FLOAT);
                    if (got == ~DWORD {0})
                        break;
                    total += got;
                }
                // The bytes counted must add up to the channel's byte length, the free must
                // succeed, and this thread's error code must be clear despite the other threads.
                if (total != BASS_ChannelGetLength(channel, BASS_POS_BYTE) || !BASS_StreamFree(channel))
                    ++failures;
                // Each thread's error code is its own.
                if (BASS_ErrorGetCode() != BASS_OK)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ThreadTest, ControlsOfOnePlayingChannelFromManyThreads)
{
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
    ASSERT_NE(channel, 0u);
    std::atomic<int> syncs {0};
    auto pauseProcedure = [](HSYNC, DWORD handle, DWORD, void* user) {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
        BASS_ChannelPause(handle);
    };
    // Nine syncs, every 4410 frames (0.1 s) from 0.1 s to 0.9 s, each pausing the channel from the
    // sync thread while the threads below play, pause and seek it.
    for (QWORD second = 1; second < 10; ++second)
        ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_POS, second * 4410 * 8, pauseProcedure, &syncs), 0u);

    // Codes a call may leave while other threads change or free the channel: a redundant pause or
    // play, a stopped channel, a freed handle.
    const std::set<int> acceptable = {BASS_OK, BASS_ERROR_ALREADY, BASS_ERROR_NOPLAY, BASS_ERROR_HANDLE};
    std::atomic<bool> stop {false};
    std::atomic<int> unexpected {0};
    auto check = [&] {
        if (!acceptable.count(BASS_ErrorGetCode()))
            ++unexpected;
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            BASS_ChannelPlay(channel, FALSE);
            check();
            std::this_thread::sleep_for(1ms);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            BASS_ChannelPause(channel);
            check();
            std::this_thread::sleep_for(3ms);
        }
    });
    threads.emplace_back([&] {
        QWORD position = 0;
        while (!stop) {
            // Steps 997 frames at a time and wraps within the one-second file: from frame 43868
            // the next is 44865 − 44100 = 765.
            position = (position + 997 * 8) % (44100 * 8);
            BASS_ChannelSetPosition(channel, position, BASS_POS_BYTE);
            check();
            std::this_thread::sleep_for(2ms);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
            BASS_ChannelIsActive(channel);
            BASS_ChannelGetLength(channel, BASS_POS_BYTE);
            check();
        }
    });
    std::this_thread::sleep_for(400ms);
    // Freeing while the others carry on: they get handle errors, nothing else.
    EXPECT_TRUE(BASS_StreamFree(channel));
    // These 50 ms let each thread make calls on the freed handle before stop ends the loops.
    std::this_thread::sleep_for(50ms);
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    // Queries on a freed handle report stopped and leave the handle error on this thread.
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(ThreadTest, DecodingSyncsFireOnTheSyncThread)
{
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::thread::id> threads;
    } seen;
    auto procedure = [](HSYNC, DWORD, DWORD, void* user) {
        auto* record = static_cast<Seen*>(user);
        std::lock_guard lock(record->mutex);
        record->threads.push_back(std::this_thread::get_id());
        record->changed.notify_all();
    };
    ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_POS, 1000 * 8, procedure, &seen), 0u);
    // The end is reached only by draining the whole channel below.
    ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_POS, 44100 * 8, procedure, &seen), 0u); // the end
    std::vector<float> block(44100 * 2);
    // Drains until a read returns ~0; block holds 44100 × 2 floats, more than the 4096 × 8 bytes
    // asked each time.
    while (BASS_ChannelGetData(channel, block.data(), 4096 * 8) != ~DWORD {0}) {
    }
    std::unique_lock lock(seen.mutex);
    // Calls may still be queued when the drain ends, so the test waits up to 5 s for both before
    // checking that neither ran on the test thread.
    ASSERT_TRUE(seen.changed.wait_for(lock, 5s, [&] { return seen.threads.size() == 2; }));
    for (auto id : seen.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    lock.unlock();
    EXPECT_TRUE(BASS_StreamFree(channel));
}

TEST_F(ThreadTest, NoSyncProcedureStartsOnceRemoveSyncHasReturned)
{
    // Each round sets a sync at the current frame, reads one frame (the sync fires and its call is
    // queued for the sync thread at once) and removes it after a short spin. The spin follows the
    // boundary between calls made before the removal and calls dropped by it, so that many
    // removals meet the sync thread just as it is about to make the call.
    DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
    ASSERT_NE(channel, 0u);
    constexpr int rounds = 60000;
    // Flags are indexed by sync − first, which the loop asserts equals the round; held through
    // make_unique, since each array holds 60001 flags.
    struct Record {
        std::atomic<bool> removed[rounds + 1] {};
        std::atomic<bool> started[rounds + 1] {};
        HSYNC first {0};
        std::atomic<int> calls {0};
        std::atomic<int> late {0};
        std::mutex mutex;
        std::condition_variable lastCall;
        bool lastDone {false};
    };
    auto record = std::make_unique<Record>();
    // A call that finds its round already marked removed started after BASS_ChannelRemoveSync
    // returned, and counts as late.
    auto procedure = [](HSYNC sync, DWORD, DWORD, void* user) {
        auto* seen = static_cast<Record*>(user);
        if (seen->removed[sync - seen->first].load())
            ++seen->late;
        seen->started[sync - seen->first] = true;
        ++seen->calls;
    };
    float frame[2];
    std::atomic<unsigned> sink {0};
    int spins = 1000;
    for (int round = 0; round < rounds; ++round) {
        QWORD at = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
        // Each round reads one frame and 60000 rounds exceed the file's 44100 frames, so the
        // position goes back to 0 at frame 44000, before the end.
        if (at >= 44000 * 8) {
            ASSERT_TRUE(BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE));
            at = 0;
        }
        HSYNC sync = BASS_ChannelSetSync(channel, BASS_SYNC_POS, at, procedure, record.get());
        ASSERT_NE(sync, 0u);
        if (round == 0)
            record->first = sync;
        ASSERT_EQ(sync - record->first, static_cast<HSYNC>(round));
        ASSERT_EQ(BASS_ChannelGetData(channel, frame, 8 | BASS_DATA_FLOAT), 8u);
        // The spins go to an atomic so each one is a real operation that takes time between the
        // read and the removal.
        for (int spin = spins; spin > 0; --spin)
            sink.fetch_add(1, std::memory_order_relaxed);
        ASSERT_TRUE(BASS_ChannelRemoveSync(channel, sync));
        // Set only after the removal returned, so a procedure sees it only if it started later
        // than that.
        record->removed[round] = true;
        const int step = 1 + round % 37;
        // Shrinks the spin when the call started before removal and grows it otherwise, by a step
        // from 1 to 37 that varies by round, within 0 to 100000: 1000 spins at round 5 with a
        // started call become 994.
        spins = std::clamp(record->started[round] ? spins - step : spins + step, 0, 100000);
    }
    // Calls are made in order of time: once a last sync has run, every earlier call was made or dropped.
    auto last = [](HSYNC, DWORD, DWORD, void* user) {
        auto* seen = static_cast<Record*>(user);
        std::lock_guard lock(seen->mutex);
        seen->lastDone = true;
        seen->lastCall.notify_all();
    };
    // A last sync at the current frame; reading one frame fires it.
    QWORD at = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_POS, at, last, record.get()), 0u);
    ASSERT_EQ(BASS_ChannelGetData(channel, frame, 8 | BASS_DATA_FLOAT), 8u);
    {
        std::unique_lock lock(record->mutex);
        // Waits up to 30 s for the last call; once it has run, late holds its final count.
        ASSERT_TRUE(record->lastCall.wait_for(lock, 30s, [&] { return record->lastDone; }));
    }
    EXPECT_EQ(record->late.load(), 0) << "of " << record->calls.load() << " calls made";
    EXPECT_TRUE(BASS_StreamFree(channel));
}

TEST_F(ThreadTest, FreeingWhileASyncProcedureRunsOnTheSameChannel)
{
    for (int round = 0; round < 10; ++round) {
        DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
        ASSERT_NE(channel, 0u);
        std::atomic<bool> entered {false};
        // Marks entry, sleeps 2 ms, then seeks and plays its own channel, so it is likely still
        // working on the channel when the test frees it.
        auto procedure = [](HSYNC, DWORD handle, DWORD, void* user) {
            static_cast<std::atomic<bool>*>(user)->store(true);
            std::this_thread::sleep_for(2ms);
            BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE);
            BASS_ChannelPlay(handle, FALSE);
        };
        ASSERT_NE(BASS_ChannelSetSync(channel, BASS_SYNC_POS, 441 * 8, procedure, &entered), 0u);
        ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
        // Frees only once the procedure has begun (the sync is 441 frames, 10 ms, in); the free
        // must still succeed.
        while (!entered)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(BASS_StreamFree(channel));
    }
}

} // namespace
} // namespace sondrel::audio::test

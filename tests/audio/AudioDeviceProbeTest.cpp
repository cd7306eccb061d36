// BASS_Init looks for a sound device; a device that is slow to answer must not hold up every other
// call. The device here is SDL's disk output writing into a FIFO: opening it waits until the test
// opens the reading end, which stands for a slow device connect.
#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace sondrel::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr DWORD decodingStream = 0x00220100u;

//! The system call a thread of this process waits in, or -1 while it runs.
long blockingSyscall(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running")
        return -1;
    return std::strtol(first.c_str(), nullptr, 10);
}

TEST(AudioDeviceProbe, OtherCallsGoOnWhileInitWaitsForTheDevice)
{
    ScratchDirectory scratch;
    const std::string device = scratch.file("device.raw");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    const std::string wav = scratch.file("other.wav");
    ASSERT_TRUE(writeSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, 1000, 300, 0.5)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    unsetenv("SONDREL_AUDIO_OUTPUT");

    std::atomic<pid_t> initThread {0};
    std::atomic<bool> initDone {false};
    BOOL initialised = FALSE;
    std::thread init([&] {
        initThread = static_cast<pid_t>(syscall(SYS_gettid));
        initialised = BASS_Init(-1, 44100, 0, nullptr, nullptr);
        initDone = true;
    });
    // Wait until the probe waits in open() for the FIFO's reader.
    bool waiting = false;
    for (int poll = 0; poll < 30000 && !waiting && !initDone; ++poll) {
        if (pid_t thread = initThread.load()) {
            const long call = blockingSyscall(thread);
            waiting = call == SYS_openat || call == SYS_open;
        }
        if (!waiting)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(waiting) << "the device probe never opened the FIFO";

    // Meanwhile a decoding channel opens, reads and is freed, from another thread.
    std::atomic<bool> otherDone {false};
    std::atomic<bool> otherFine {false};
    std::thread other([&] {
        DWORD channel = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, decodingStream);
        float block[512];
        otherFine = channel != 0 && BASS_ChannelGetLength(channel, BASS_POS_BYTE) == 8000 &&
                    BASS_ChannelGetData(channel, block, sizeof block | BASS_DATA_FLOAT) == sizeof block &&
                    BASS_StreamFree(channel);
        otherDone = true;
    });
    // Before the device answers: the other calls must not wait for it (the bound only ends the test
    // when they do).
    for (int poll = 0; poll < 20000 && !otherDone; ++poll)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(otherDone.load()) << "the other calls waited for the device";
    EXPECT_FALSE(initDone.load()) << "the device answered before it was opened";

    // The device answers: read what SDL writes until it closes the FIFO.
    int reader = open(device.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char sink[4096];
    while (read(reader, sink, sizeof sink) > 0) {
    }
    close(reader);
    init.join();
    other.join();
    EXPECT_TRUE(otherFine.load());
    EXPECT_TRUE(initialised) << BASS_ErrorGetCode();
    if (initialised) {
        EXPECT_TRUE(BASS_Free());
    }
}

} // namespace
} // namespace sondrel::audio::test

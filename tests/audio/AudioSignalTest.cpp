// Playing through a sound device leaves the host's signals alone: SIGTERM and SIGINT still end the
// process by their default action, and a handler the host installed before keeps them. Each case
// runs in a process of its own that plays through SDL (its dummy driver: no sound device needed).
#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace sondrel::audio::test {
namespace {

constexpr DWORD playingStream = 0x00020100u;

volatile std::sig_atomic_t hostHandlerRan = 0;
void HostHandler(int) { hostHandlerRan = 1; }

//! Starts playback of Path through SDL's audio; exits with a code of its own when that fails.
void PlayThroughSdl(const std::string& path)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_NO_SIGNAL_HANDLERS");
    ::unsetenv("SONDREL_AUDIO_OUTPUT");
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        std::_Exit(10);
    const DWORD stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, playingStream);
    if (stream == 0 || !BASS_ChannelPlay(stream, FALSE))
        std::_Exit(11);
    // The device output runs: SDL's audio, and with it the event loop that would take the signals.
    if (SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != (SDL_INIT_AUDIO | SDL_INIT_EVENTS))
        std::_Exit(12);
}

TEST(AudioSignals, PlaybackLeavesTerminationSignalsToTheHost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDirectory scratch;
    const std::string path = scratch.file("play.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, makeSignal(2, 44100, 44100, 220, 0.3)));
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        // The default action: the process ends by the signal.
        EXPECT_EXIT(
            {
                PlayThroughSdl(path);
                ::kill(::getpid(), signal);
                std::_Exit(0); // the signal was taken from the host
            },
            ::testing::KilledBySignal(signal), "");
        // The host's own handler, installed before playback, stays and is the one called.
        EXPECT_EXIT(
            {
                struct sigaction host {};
                host.sa_handler = &HostHandler;
                sigemptyset(&host.sa_mask);
                sigaction(signal, &host, nullptr);
                PlayThroughSdl(path);
                ::kill(::getpid(), signal);
                struct sigaction now {};
                sigaction(signal, nullptr, &now);
                std::_Exit(hostHandlerRan == 1 && now.sa_handler == &HostHandler ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace sondrel::audio::test

// Capture through the audio back end with SDL's disk audio driver, which records the raw frames
// of a file the test writes: the frames reach the host's handler, a live display and a WAV file,
// each equal to what was captured; the recording reads as active while it runs.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"
#include "component/Sondrel3D.h"
#include "live/CaptureWavWriter.h"
#include "live/SondrelCapture.h"
#include "live/SondrelLive.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using TClock = std::chrono::steady_clock;

// Frame format of the raw file and of the capture; each stays the same from writing to reading
// back.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
// 9600 frames at 48000 Hz is 0.2 s.
constexpr std::size_t kFileFrames = 9600; // 0.2 s

// Reads every frame of a WAV file as interleaved floats, frames × channels values, and reports its
// channel count and rate. If the file cannot be opened, it records a test failure, returns an
// empty vector and leaves channels and rate as they were.
std::vector<float> ReadWav(const std::string& path, int& channels, int& rate)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    std::vector<float> values(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, values.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    rate = info.samplerate;
    return values;
}

//! SDL's driver is chosen when its audio starts: whichever test comes first.
void UseDiskDriver()
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
}

TEST(Capture, TheDiskDriversFramesReachTheHandlerTheLiveDisplayAndTheWavFile)
{
    // The driver variables are set before any audio starts, since SDL only reads them then.
    UseDiskDriver();
    ScratchDirectory scratch;
    // The frames the "device" gives: a tone with a distinct value in every sample.
    std::vector<float> source(kFileFrames * kChannels);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(0.6 * std::sin(double(i) * 0.031) + 1e-6 * double(i % 7));
    const std::string raw = scratch.file("input.raw");
    {
        // Raw interleaved floats with no header: the disk driver hands these bytes back as the
        // device's captured frames.
        FILE* file = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(source.data(), sizeof(float), source.size(), file), source.size());
        std::fclose(file);
    }
    ::setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", scratch.file("output.raw").c_str(), 1);

    // -2 is not a valid index, so a value of 0 or more proves Devices wrote it.
    int defaultIndex = -2;
    const QStringList devices = TSondrelCapture::Devices(&defaultIndex);
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_GE(defaultIndex, 0);

    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Animate = false;
    component.resize(480, 270);
    component.show();
    TSondrelLive live(component);
    // The live display is started before the capture and handed to it, so the capture's frames
    // reach it as they arrive.
    ASSERT_TRUE(live.Start(0, kChannels, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    TCaptureWavWriter wav;
    const std::string wavPath = scratch.file("captured.wav");
    ASSERT_TRUE(wav.Open(QString::fromStdString(wavPath), kRate, kChannels).isEmpty());

    std::mutex lock;
    std::vector<float> captured;
    TSondrelCapture capture(&component);
    // The callback receives count frames of kChannels floats each. It copies them to captured
    // under the mutex, because the loop and the checks below read captured, and it passes the same
    // frames on to the WAV writer.
    const QString problem = capture.Start(-1, kRate, kChannels, &live,
                                          [&](const float* frames, std::uint64_t count) {
                                              std::lock_guard guard(lock);
                                              captured.insert(captured.end(), frames, frames + count * kChannels);
                                              wav.Write(frames, count);
                                          },
                                          [](const QString&) {});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_TRUE(capture.Running());
    const auto end = TClock::now() + std::chrono::seconds(30);
    // Waits for 2048 frames beyond the file, so the whole file has surely been read, or 30 s at
    // most; the assertion below then only requires the file's frames.
    while (capture.FramesCaptured() < kFileFrames + 2048 && TClock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    capture.Stop();
    EXPECT_FALSE(capture.Running());
    const std::uint64_t frames = capture.FramesCaptured();
    ASSERT_GE(frames, kFileFrames);
    wav.Close();
    live.End();

    // Every frame the capture counted reached the handler once, with all its channels.
    ASSERT_EQ(captured.size(), frames * kChannels);
    // The device's frames, in order, bit for bit.
    EXPECT_EQ(0, std::memcmp(captured.data(), source.data(), source.size() * sizeof(float)));
    // The WAV file holds what was captured.
    int channels = 0, rate = 0;
    const std::vector<float> written = ReadWav(wavPath, channels, rate);
    EXPECT_EQ(channels, kChannels);
    EXPECT_EQ(rate, kRate);
    ASSERT_EQ(written.size(), captured.size());
    EXPECT_EQ(0, std::memcmp(written.data(), captured.data(), captured.size() * sizeof(float)));
    // So does the live display, a channel per graph item.
    const TSondrelItem* item = component.Items()->Items(0);
    // Length counts bytes of float samples over all channels: 9600 frames give 9600 × 2 × 4 =
    // 76800.
    EXPECT_EQ(item->Length(), double(frames) * kChannels * 4);
    for (int c = 0; c < kChannels; ++c) {
        const TSondrelGraphItem* graph = item->GraphItems->Items(c);
        ASSERT_EQ(graph->SampleCount, frames);
        const auto* samples = static_cast<const float*>(graph->Samples);
        for (std::uint64_t f = 0; f < frames; ++f)
            ASSERT_EQ(samples[f], captured[f * kChannels + c]) << f;
    }
    // Rendering is stopped before the device is freed.
    component.StopRendering();
    component.D3DFree(true);
}

// Each failing call leaves its reason in BASS_ErrorGetCode, which is read right after the call.
TEST(Capture, RecordingCallsRefuseBadInput)
{
    UseDiskDriver();
    BASS_DEVICEINFO info {};
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(0, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(100000, &info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_FALSE(BASS_RecordInit(-5));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    // Recording is freed first so that the next start fails for want of an initialized device, not
    // for its arguments.
    BASS_RecordFree();
    EXPECT_EQ(BASS_RecordStart(48000, 2, 0, [](HRECORD, const void*, DWORD, void*) -> BOOL { return TRUE; }, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(BASS_RecordInit(-1));
    const struct {
        DWORD rate, channels;
        bool proc;
    } bad[] = { { 0, 2, true }, { 48000, 0, true }, { 48000, 33, true }, { 48000, 2, false } };
    for (const auto& b : bad) {
        RECORDPROC* proc = [](HRECORD, const void*, DWORD, void*) -> BOOL { return TRUE; };
        EXPECT_EQ(BASS_RecordStart(b.rate, b.channels, 0, b.proc ? proc : nullptr, nullptr), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    // A handle that no start returned: stopping it fails, and it reads as stopped.
    EXPECT_FALSE(BASS_ChannelStop(0x40000123u));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelIsActive(0x40000123u), BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(BASS_RecordFree());
}

} // namespace

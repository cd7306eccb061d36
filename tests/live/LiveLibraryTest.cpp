// Live items through the display library's exported calls: a host thread
// appending, blocks of another shape refused with their codes, the item kept
// once ended, and appends to a freed display refused.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Sondrel3DLibraryDefs.h"

namespace {

using TClock = std::chrono::steady_clock;

// Builds the creation parameters used by the test. Value-initialising with {} leaves every field
// not assigned below at zero.
TSondrel3DCreateParameters Parameters()
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 500000;
    p.SampleColor = 0x00BB00;
    p.AllowSelection = -1;
    p.Animate = 0;
    p.ScrollBarHeight = 16;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.Scale = 96;
    return p;
}

// Reads the display's total length through the selection query and discards the start and end it
// also returns. EXPECT_EQ marks a failed call without stopping the test.
double TotalLength(TSondrel3DHandle display)
{
    double start = 0, end = 0, length = 0;
    EXPECT_EQ(Sondrel3D_GetSelection(display, &start, &end, &length), SONDREL3D_OK);
    return length;
}

// Polls every 2 ms for up to 20 seconds, calling Sondrel3D_ProcessEvents before each read. It
// returns false on timeout. Exact comparison of doubles works here because every expected length
// is a whole number.
bool WaitForLength(TSondrel3DHandle display, double length)
{
    const auto end = TClock::now() + std::chrono::seconds(20);
    while (TClock::now() < end) {
        Sondrel3D_ProcessEvents();
        if (TotalLength(display) == length)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(LiveLibrary, AHostThreadAppendsAndBlocksOfAnotherShapeAreRefused)
{
    TSondrel3DCreateParameters p = Parameters();
    TSondrel3DHandle display = Sondrel3D_CreateOffscreen(&p, 480, 270, 1.0);
    ASSERT_NE(display, nullptr);
    // Each of these starts must be refused: zero or nine channels, a zero or NaN rate, and the
    // unknown kind 7.
    const struct {
        std::uint32_t channels;
        double rate;
        std::int32_t kind;
    } refusedStarts[] = { { 0, 48000, SONDREL3D_LIVE_WAVEFORM }, { 9, 48000, SONDREL3D_LIVE_WAVEFORM },
                          { 2, 0, SONDREL3D_LIVE_WAVEFORM }, { 2, NAN, SONDREL3D_LIVE_WAVEFORM },
                          { 2, 48000, 7 } };
    for (const auto& r : refusedStarts)
        EXPECT_EQ(Sondrel3D_LiveStart(display, r.channels, r.rate, r.kind), SONDREL3D_REFUSED) << r.channels << " " << r.kind;
    // Holds 480 interleaved stereo frames. The integer division i / 2 gives both samples of a
    // frame the same value, so left and right are equal.
    std::vector<float> block(480 * 2);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(0.5 * std::sin(double(i / 2) * 0.0576));
    // Appending before any LiveStart is answered with NOT_LIVE, not REFUSED.
    EXPECT_EQ(Sondrel3D_LiveAppend(display, block.data(), 480, 2, 48000), SONDREL3D_NOT_LIVE);
    ASSERT_EQ(Sondrel3D_LiveStart(display, 2, 48000, SONDREL3D_LIVE_WAVEFORM), SONDREL3D_OK);

    constexpr int blocks = 50;
    std::atomic<int> failures { 0 };
    // The host thread appends 50 blocks 10 ms apart while the main thread pumps events. The
    // failure count is atomic because both threads touch it.
    std::thread host([&] {
        for (int b = 0; b < blocks; ++b) {
            failures += Sondrel3D_LiveAppend(display, block.data(), 480, 2, 48000) != SONDREL3D_OK;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The expected length is 480 frames × 50 blocks × 8 = 192000. The join comes before the checks
    // so that failures is final when read.
    const bool grown = WaitForLength(display, 480.0 * blocks * 8);
    host.join();
    EXPECT_TRUE(grown);
    EXPECT_EQ(failures, 0);

    // The live item was started with 2 channels at 48000. A block differing in channel count or
    // rate gets LIVE_SHAPE, while the matching 240-frame block is accepted and adds to the length.
    const struct {
        std::uint32_t channels;
        double rate;
        std::int32_t code;
    } appends[] = { { 1, 48000, SONDREL3D_LIVE_SHAPE }, { 3, 48000, SONDREL3D_LIVE_SHAPE },
                    { 2, 44100, SONDREL3D_LIVE_SHAPE }, { 2, 48000, SONDREL3D_OK } };
    for (const auto& a : appends)
        EXPECT_EQ(Sondrel3D_LiveAppend(display, block.data(), 240, a.channels, a.rate), a.code) << a.channels << " " << a.rate;
    // A null data pointer with an otherwise matching shape is refused outright.
    EXPECT_EQ(Sondrel3D_LiveAppend(display, nullptr, 240, 2, 48000), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_LiveEnd(display), SONDREL3D_OK);
    // What was pending is in; the display keeps it as a loaded one.
    EXPECT_EQ(TotalLength(display), 480.0 * blocks * 8 + 240 * 8);
    EXPECT_EQ(Sondrel3D_LiveAppend(display, block.data(), 240, 2, 48000), SONDREL3D_NOT_LIVE);
    // The ended item still accepts a selection, as any loaded item would.
    EXPECT_EQ(Sondrel3D_SetSelection(display, 0, 1000), SONDREL3D_OK);

    // A display freed while live: its appends are refused, nothing is touched.
    ASSERT_EQ(Sondrel3D_LiveStart(display, 1, 8000, SONDREL3D_LIVE_SONOGRAM), SONDREL3D_OK);
    // The buffer holds 960 floats, so 960 mono frames read exactly the whole of it.
    EXPECT_EQ(Sondrel3D_LiveAppend(display, block.data(), 960, 1, 8000), SONDREL3D_OK);
    EXPECT_EQ(Sondrel3D_Free(display), SONDREL3D_OK);
    // After Free the handle is stale; the library must still answer NOT_LIVE. The final
    // ProcessEvents drains anything the free left queued.
    EXPECT_EQ(Sondrel3D_LiveAppend(display, block.data(), 960, 1, 8000), SONDREL3D_NOT_LIVE);
    Sondrel3D_ProcessEvents();
}

} // namespace

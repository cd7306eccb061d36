// Growing (live) items through the component: a host thread feeding blocks, the
// view following the end, a user's scroll stopping it and the End key resuming
// it, exact samples when zoomed in, sonogram columns as a whole reading makes
// them, and an ended item equal to the recorded file loaded.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "component/Sondrel3D.h"
#include "component/SampleScrollBar.h"
#include "analysis/PeakSummary.h"
#include "live/SondrelLive.h"
#include "render/PeakGeometry.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using namespace sondrel::library;
using TClock = std::chrono::steady_clock;

// Flags for BASS_StreamCreateFile with the BASS_UNICODE bit cleared, since the paths are passed as
// narrow char strings.
constexpr DWORD kDecodingStream = 0x80220100u & ~BASS_UNICODE;
constexpr int kRate = 44100;
// 441 frames at 44100 Hz is 10 ms.
constexpr int kBlock = 441; // 10 ms

// Processes events in slices of up to 5 ms until done() holds or the time runs out. It checks
// done() once more after the deadline, so a state reached during the last slice still counts.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    const auto end = TClock::now() + std::chrono::milliseconds(milliseconds);
    while (TClock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
    }
    return done();
}

//! Interleaved frames of a 440 Hz tone (channel c at amplitude 0.8 / (1 + c)) from frame First.
std::vector<float> Tone(std::uint32_t channels, std::uint64_t first, std::uint64_t frames)
{
    std::vector<float> out(frames * channels);
    for (std::uint64_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            out[f * channels + c] = static_cast<float>(0.8 / (1 + c) * std::sin(2 * M_PI * 440.0 * double(first + f) / kRate));
    return out;
}

// Shows the widget and processes the events this posts, so each test starts from a laid-out
// component that does not animate.
std::unique_ptr<TSondrel3D> MakeComponent(int width = 640, int height = 360)
{
    auto component = std::make_unique<TSondrel3D>();
    component->OffscreenRendering = true;
    component->Animate = false;
    component->Antialiasing = 1;
    component->resize(width, height);
    component->show();
    QApplication::processEvents();
    return component;
}

// Right edge of the active item's view, in the item's length units, which are bytes of float
// samples over all channels.
double WindowEnd(const TSondrel3D& component)
{
    const TSondrelItem* item = component.Items()->Items(component.ActiveIndex());
    return item->FPosition + component.VisibleLength();
}

//! Zooms the active item to its last Units data units with the component's own command.
void ZoomToLast(TSondrel3D& component, double units)
{
    // Units are length units: 0.2 s of stereo at 44100 Hz is 0.2 × 44100 × 2 × 4 = 70560.
    TSondrelItem* item = component.Items()->Items(component.ActiveIndex());
    item->SelectionStart = item->Length() - units;
    item->SelectionEnd = item->Length();
    component.Zoom();
}

class LiveItem : public ::testing::Test {
protected:
    void SetUp() override
    {
        component = MakeComponent();
        live = std::make_unique<TSondrelLive>(*component);
    }
    // live holds a reference to the component, so it goes first. Rendering is stopped before the
    // device is freed and the component destroyed.
    void TearDown() override
    {
        live.reset();
        component->StopRendering();
        component->D3DFree(true);
        component.reset();
    }
    // Appends frames of the tone continuing from fed, then waits until the display shows all of
    // them. Each call therefore leaves the component in a settled state.
    void Feed(std::uint32_t channels, std::uint64_t frames)
    {
        const std::vector<float> block = Tone(channels, fed, frames);
        ASSERT_TRUE(live->Append(block.data(), frames, channels, kRate).isEmpty());
        fed += frames;
        ASSERT_TRUE(PumpUntil([&] { return live->FramesShown() == fed; }));
    }
    std::unique_ptr<TSondrel3D> component;
    std::unique_ptr<TSondrelLive> live;
    std::uint64_t fed = 0;
};

TEST_F(LiveItem, AHostThreadsBlocksGrowThePictureAndTheViewFollowsTheEnd)
{
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    // Starts with 1 s, then views the last 0.2 s; following keeps that span at the growing end.
    Feed(2, 44100); // one second, then a view of the last 0.2 s that follows
    ZoomToLast(*component, 0.2 * kRate * 2 * 4);
    constexpr int blocks = 100;
    // 44100 + 100 × 441 = 88200 frames, 2 s in all.
    const std::uint64_t total = 44100 + std::uint64_t(blocks) * kBlock;
    std::atomic<int> sent { 0 };
    // A separate thread appends a block every 10 ms, roughly in real time, while the main thread
    // pumps events.
    std::thread host([&] {
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> block = Tone(2, 44100 + std::uint64_t(b) * kBlock, kBlock);
            EXPECT_TRUE(live->Append(block.data(), kBlock, 2, kRate).isEmpty());
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::uint64_t framesBefore = component->FramesDrawn();
    double lastLength = component->Items()->Items(0)->Length();
    int growths = 0;
    // Atomics, because AfterD3DRender writes them on the drawing thread while the main thread
    // reads them.
    std::atomic<std::uint64_t> firstFrameShowingAll { 0 }, framesSeen { 0 };
    std::uint64_t framesWhenAdded = 0;
    const std::uint64_t drainsBefore = live->Drains();
    // Each frame, on the drawing thread: the first one that draws the whole signal. Set under the
    // lock the frames hold, since the drawing thread is running.
    {
        // The callback is swapped under the same lock the frames hold, so no frame runs a
        // half-assigned handler.
        std::lock_guard lock(component->InitializationCriticalSection);
        component->AfterD3DRender = [&](QObject*, TSondrelItem* drawn) {
            const std::uint64_t frame = ++framesSeen;
            // total × 8 is the whole stereo signal in length units: 88200 × 2 × 4 = 705600.
            if (drawn && drawn->Length() == double(total) * 8 && firstFrameShowingAll == 0)
                firstFrameShowingAll = frame;
        };
    }
    bool done = PumpUntil([&] {
        const TSondrelItem* item = component->Items()->Items(0);
        // A change in length means one addition ran; each must grow the item and keep the view at
        // its end with a 0.2 s span (70560 units, within 8).
        if (item->Length() != lastLength) {
            EXPECT_GT(item->Length(), lastLength);
            lastLength = item->Length();
            ++growths;
            // The right edge of the view is the end of what arrived.
            EXPECT_NEAR(WindowEnd(*component), item->Length(), component->VisibleLength() * 1e-3);
            EXPECT_NEAR(component->VisibleLength(), 0.2 * kRate * 8, 8.0);
            EXPECT_TRUE(live->Following());
        }
        // Read right after the addition that brought the last block (it runs inside processEvents).
        if (live->FramesShown() == total && framesWhenAdded == 0)
            framesWhenAdded = framesSeen.load() + 1;
        return firstFrameShowingAll > 0 && framesWhenAdded > 0;
    });
    host.join();
    ASSERT_TRUE(done);
    EXPECT_GT(growths, 5);
    // Paced to the frame rate: fewer additions than blocks, a frame or two each;
    // no frame drawn after the last block was added shows the item without it
    // (the addition ran within a frame period of the block's arrival, see the bench).
    const std::uint64_t drains = live->Drains() - drainsBefore;
    // Additions batch several blocks, so there are fewer of them than the 100 blocks, each causing
    // at most about two frames.
    EXPECT_LT(drains, std::uint64_t(blocks));
    EXPECT_LE(component->FramesDrawn() - framesBefore, 2 * drains + 2);
    EXPECT_LE(firstFrameShowingAll, framesWhenAdded);
    component->StopRendering();
    component->AfterD3DRender = nullptr;
    EXPECT_DOUBLE_EQ(component->Items()->Items(0)->Length(), double(total) * 2 * 4);
    // Every frame of every channel kept, as sent.
    const std::vector<float> expected = Tone(2, 0, total);
    for (std::uint32_t c = 0; c < 2; ++c) {
        const TSondrelGraphItem* graph = component->Items()->Items(0)->GraphItems->Items(c);
        ASSERT_EQ(graph->SampleCount, total);
        const auto* samples = static_cast<const float*>(graph->Samples);
        // Every 97th frame is compared exactly against a fresh Tone of the whole run.
        for (std::uint64_t f = 0; f < total; f += 97)
            ASSERT_EQ(samples[f], expected[f * 2 + c]) << f;
    }
}

TEST_F(LiveItem, AScrollStopsFollowingAndTheEndKeyResumesIt)
{
    ASSERT_TRUE(live->Start(0, 1, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    Feed(1, 44100);
    // 0.25 s of mono is 44100 length units.
    ZoomToLast(*component, 0.25 * kRate * 4);
    Feed(1, 4410);
    EXPECT_TRUE(live->Following());
    const double span = component->VisibleLength();
    // The user scrolls back to the start: the view stays there as the item grows.
    component->MoveWindowTo(0);
    Feed(1, 4410);
    EXPECT_FALSE(live->Following());
    const TSondrelItem* item = component->Items()->Items(0);
    EXPECT_EQ(item->FPosition, 0.0);
    EXPECT_NEAR(component->VisibleLength(), span, 1.0);
    Feed(1, 4410);
    EXPECT_FALSE(live->Following());
    // After two more feeds the view has stayed at the start while the item grew, so its right edge
    // is below half the length.
    EXPECT_LT(WindowEnd(*component), item->Length() / 2);
    // The scroll bar's End key: back at the end, following again.
    QTest::keyClick(component->ScrollBarSample, Qt::Key_End);
    Feed(1, 4410);
    EXPECT_TRUE(live->Following());
    EXPECT_NEAR(WindowEnd(*component), item->Length(), component->VisibleLength() * 1e-3);
    EXPECT_NEAR(component->VisibleLength(), span, 1.0);
    // A zoom by the user that leaves the end stops it too.
    item = component->Items()->Items(0);
    const double length = item->Length();
    // A zoom to 10–20 % of the length leaves the end, which stops following just as a scroll does.
    const_cast<TSondrelItem*>(item)->SelectionStart = length * 0.1;
    const_cast<TSondrelItem*>(item)->SelectionEnd = length * 0.2;
    component->Zoom();
    Feed(1, 4410);
    EXPECT_FALSE(live->Following());
}

TEST_F(LiveItem, BlocksOfAnotherShapeAreRefusedWithAReason)
{
    const std::vector<float> block(800, 0.1f);
    // Append before Start is refused. So are starts with 0 or 9 channels, a rate of 0, or a first
    // argument of 3.
    EXPECT_FALSE(live->Append(block.data(), 400, 2, kRate).isEmpty()); // not live yet
    EXPECT_FALSE(live->Start(0, 0, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    EXPECT_FALSE(live->Start(0, 9, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    EXPECT_FALSE(live->Start(0, 2, 0, TSondrelLiveKind::sdlkWaveform).isEmpty());
    EXPECT_FALSE(live->Start(3, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    const struct {
        std::uint32_t channels;
        double rate;
        const char* word;
    } refused[] = { { 1, kRate, "channels" }, { 3, kRate, "channels" }, { 2, 48000, "Hz" } };
    for (const auto& r : refused) {
        const QString reason = live->Append(block.data(), 200, r.channels, r.rate);
        EXPECT_TRUE(reason.contains(QLatin1String(r.word))) << reason.toStdString();
    }
    // Refused blocks add nothing; the well-shaped one adds all of its 400 frames.
    EXPECT_EQ(live->FramesAppended(), 0u);
    EXPECT_TRUE(live->Append(block.data(), 400, 2, kRate).isEmpty());
    EXPECT_EQ(live->FramesAppended(), 400u);
    live->End();
    // After End, appends are refused and the 400 frames stay in each graph item.
    EXPECT_FALSE(live->Append(block.data(), 400, 2, kRate).isEmpty());
    EXPECT_EQ(component->Items()->Items(0)->GraphItems->Items(1)->SampleCount, 400u);

    // The item replaced while live (the host loaded something else): blocks go nowhere.
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    // The live item is replaced by one the host made. The append still returns no reason, but
    // Flush finds the item gone: live ends, and the other item keeps its 10 samples.
    component->Items()->Clear();
    TSondrelItem* other = component->Items()->Add();
    other->GraphItems->Add()->SetSamplesLength(10);
    other->GraphItems->Add()->SetSamplesLength(10);
    EXPECT_TRUE(live->Append(block.data(), 400, 2, kRate).isEmpty());
    live->Flush();
    EXPECT_FALSE(live->Live());
    EXPECT_EQ(other->GraphItems->Items(0)->SampleCount, 10u);
    EXPECT_FALSE(live->Append(block.data(), 400, 2, kRate).isEmpty());
}

//! A display of the same samples written by a host in one go, windowed like Live.
QImage WholePicture(const TSondrel3D& like, const std::vector<float>& mono, const TSondrelItem& window)
{
    auto other = MakeComponent(like.width(), like.height());
    other->DetailMode = TSondrelDetailMode::sddmPeaks;
    TSondrelLive shape(*other); // the same item layout, then filled by hand
    EXPECT_TRUE(shape.Start(0, 1, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    shape.End();
    other->StopRendering();
    TSondrelItem* item = other->Items()->Items(0);
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    graph->SetSamplesLength(mono.size());
    std::copy(mono.begin(), mono.end(), static_cast<float*>(graph->Samples));
    item->SetLength(double(mono.size()) * 4);
    other->CreateVertexesFromSamples(0, 0);
    // The same window, to the last bit.
    item->Zoom = window.Zoom.Load();
    item->FPosition = window.FPosition.Load();
    item->SelectionStart = window.SelectionStart.Load();
    item->SelectionEnd = window.SelectionEnd.Load();
    other->Render();
    QImage image = other->LastFrame();
    other->D3DFree(true);
    return image;
}

TEST_F(LiveItem, ZoomedInWhileLiveTheViewShowsTheExactSamples)
{
    ASSERT_TRUE(live->Start(0, 1, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    // Blocks of uneven sizes, some spikes of one sample each.
    std::vector<float> all;
    for (int b = 0; b < 40; ++b) {
        // Block sizes of 1000 + 37b frames, 68860 frames over all 40 blocks, with one spike each
        // at a varying place.
        std::vector<float> block = Tone(1, fed, 1000 + 37 * b);
        block[(b * 13) % block.size()] = b % 2 ? 0.99f : -0.99f;
        all.insert(all.end(), block.begin(), block.end());
        ASSERT_TRUE(live->Append(block.data(), block.size(), 1, kRate).isEmpty());
        fed += block.size();
        // Only every 7th block waits to be shown, so other additions take several blocks at once.
        if (b % 7 == 0) {
            ASSERT_TRUE(PumpUntil([&] { return live->FramesShown() == fed; }));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return live->FramesShown() == fed; }));
    // 300 frames is deep enough to show single samples; 3000 covers more per pixel.
    for (const double frames : { 300.0, 3000.0 }) {
        ZoomToLast(*component, frames * 4);
        // An empty append must be accepted; waiting again lets the zoom and any pending addition
        // settle.
        Feed(1, 0);
        const TSondrelItem* item = component->Items()->Items(0);
        EXPECT_NEAR(WindowEnd(*component), item->Length(), component->VisibleLength() * 1e-3);
        // Rendering is stopped so that Render draws the frame LastFrame returns here; it is
        // restarted after the comparison.
        component->StopRendering();
        component->Render();
        const QImage picture = component->LastFrame();
        const QImage whole = WholePicture(*component, all, *item);
        ASSERT_EQ(picture.size(), whole.size());
        // Pixel-exact: live additions must draw just what a whole build of the same samples draws.
        EXPECT_TRUE(picture == whole) << frames;
        // With LIVE_DUMP set in the environment, both pictures are saved for inspection.
        if (getenv("LIVE_DUMP")) { picture.save(QString("/tmp/live_%1.png").arg(frames)); whole.save(QString("/tmp/whole_%1.png").arg(frames)); }
        component->StartRendering();
    }
}

TEST_F(LiveItem, EndingGivesTheModelStateOfTheRecordedFileLoaded)
{
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    std::vector<float> all;
    for (int b = 0; b < 30; ++b) {
        const std::vector<float> block = Tone(2, fed, 2205);
        all.insert(all.end(), block.begin(), block.end());
        ASSERT_TRUE(live->Append(block.data(), 2205, 2, kRate).isEmpty());
        fed += 2205;
    }
    live->End();
    EXPECT_FALSE(live->Live());

    ScratchDirectory scratch;
    const std::string path = scratch.file("recorded.wav");
    // The same interleaved frames are written as a float WAV, to be loaded the ordinary way.
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, all));
    auto loaded = MakeComponent();
    // The loaded component gets the same item layout from a live start that ends at once, then
    // receives the file's samples.
    TSondrelLive shape(*loaded);
    ASSERT_TRUE(shape.Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    shape.End();
    const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodingStream);
    ASSERT_NE(channel, 0u);
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    ReadWaveformSamples(*loaded, audio, channel, {}, {});
    // Length is set to the stream's length in bytes, the same units as the live item.
    loaded->Items()->Items(0)->SetLength(double(audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
    BASS_StreamFree(channel);
    // Initialize builds the geometry, so vertex counts and amplitudes can be compared.
    loaded->Initialize(0);

    const TSondrelItem* a = component->Items()->Items(0);
    const TSondrelItem* b = loaded->Items()->Items(0);
    EXPECT_EQ(a->Length(), b->Length());
    EXPECT_EQ(a->Zoom, b->Zoom);
    EXPECT_EQ(a->FPosition, b->FPosition);
    EXPECT_EQ(a->SelectionStart, b->SelectionStart);
    EXPECT_EQ(a->SelectionEnd, b->SelectionEnd);
    EXPECT_EQ(a->DisplayType, b->DisplayType);
    EXPECT_EQ(a->MaximumVertexCount(), b->MaximumVertexCount());
    ASSERT_EQ(a->GraphItems->Count(), b->GraphItems->Count());
    for (std::int32_t g = 0; g < a->GraphItems->Count(); ++g) {
        const TSondrelGraphItem* x = a->GraphItems->Items(g);
        const TSondrelGraphItem* y = b->GraphItems->Items(g);
        ASSERT_EQ(x->SampleCount, y->SampleCount);
        EXPECT_EQ(x->SampleCount, fed);
        EXPECT_EQ(0, std::memcmp(x->Samples, y->Samples, x->SampleCount * sizeof(float)));
        EXPECT_EQ(x->VertexCountSamples, y->VertexCountSamples);
        EXPECT_EQ(x->SampleAmplitude, y->SampleAmplitude);
        EXPECT_EQ(x->MinimumAmplitudeValue, y->MinimumAmplitudeValue);
        EXPECT_EQ(x->Group, y->Group);
    }
    loaded->StopRendering();
    loaded->D3DFree(true);
}

//! Interleaved stereo chirp from 200 Hz rising to 12 kHz over Frames frames.
std::vector<float> Chirp(std::uint64_t frames)
{
    std::vector<float> out(frames * 2);
    double phase = 0;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const double hz = 200 + (12000 - 200) * double(f) / double(frames);
        phase += 2 * M_PI * hz / kRate;
        out[f * 2] = out[f * 2 + 1] = static_cast<float>(0.7 * std::sin(phase));
    }
    return out;
}

TEST_F(LiveItem, ASonogramsColumnsRiseWithAChirpAndEqualAWholeReading)
{
    // 300 columns of 512 frames, plus 100 frames that make no column.
    constexpr std::uint64_t frames = 512 * 300 + 100;
    const std::vector<float> chirp = Chirp(frames);
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkSonogram).isEmpty());
    // Blocks that do not line up with the columns.
    std::uint64_t sentColumns = 0;
    // 700-frame blocks never line up with 512-frame columns, so columns are finished across block
    // borders.
    for (std::uint64_t f = 0; f < frames; f += 700) {
        const std::uint64_t n = std::min<std::uint64_t>(700, frames - f);
        ASSERT_TRUE(live->Append(chirp.data() + f * 2, n, 2, kRate).isEmpty());
        fed += n;
        // At every 50th block: 256 cells per column, one column per 512 frames fed, and never
        // fewer columns than before.
        if ((f / 700) % 50 == 0) {
            ASSERT_TRUE(PumpUntil([&] { return live->FramesShown() == fed; }));
            const std::uint64_t columns = component->Items()->Items(0)->GraphItems->Items(0)->SampleCount / 256;
            EXPECT_EQ(columns, fed / 512);
            EXPECT_GE(columns, sentColumns);
            sentColumns = columns;
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return live->FramesShown() == fed; }));
    const TSondrelGraphItem* graph = component->Items()->Items(0)->GraphItems->Items(0);
    const std::uint64_t columns = graph->SampleCount / 256;
    ASSERT_EQ(columns, frames / 512);
    const auto* cells = static_cast<const std::uint32_t*>(graph->Samples);
    // The ridge: the loudest row of each column rises with the chirp.
    int previous = -1, rises = 0;
    // From column 2, every 10th column: the loudest row may fall back by one at most and must rise
    // more than 10 times.
    for (std::uint64_t c = 2; c < columns; c += 10) {
        int best = 0;
        for (int r = 1; r < 256; ++r)
            if (CellKey(cells[c * 256 + r]) > CellKey(cells[c * 256 + best]))
                best = r;
        EXPECT_GE(best, previous - 1) << c;
        rises += best > previous ? 1 : 0;
        previous = best;
    }
    EXPECT_GT(rises, 10);

    ScratchDirectory scratch;
    const std::string path = scratch.file("chirp.wav");
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, chirp));
    auto whole = MakeComponent();
    TSondrelLive shape(*whole);
    ASSERT_TRUE(shape.Start(0, 2, kRate, TSondrelLiveKind::sdlkSonogram).isEmpty());
    shape.End();
    const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodingStream);
    ASSERT_NE(channel, 0u);
    // The recorded file read as a whole gives the reference cells.
    ReadSonogramCells(*whole, LinkedAudioLibraryFunctions(), channel, {}, {});
    BASS_StreamFree(channel);
    const TSondrelGraphItem* read = whole->Items()->Items(0)->GraphItems->Items(0);
    // The whole reading may have more columns; only the live columns are compared, bit for bit.
    ASSERT_GE(read->SampleCount / 256, columns);
    EXPECT_EQ(0, std::memcmp(cells, read->Samples, columns * 256 * sizeof(std::uint32_t)));
    whole->StopRendering();
    whole->D3DFree(true);
}

} // namespace

// Checks the peak summary after each addition against one built from all samples so far.
TEST_F(LiveItem, EachAdditionExtendsTheWaveformsSummaryToWhatABuildOfAllItsSamplesGives)
{
    ASSERT_TRUE(live->Start(0, 2, kRate, TSondrelLiveKind::sdlkWaveform).isEmpty());
    std::vector<std::shared_ptr<TPeakState>> first;
    // Uneven blocks, past the sample buffer's first growth (65536 frames).
    for (const std::uint64_t frames : { 1u, 31u, 441u, 1000u, 33u, 40000u, 30000u, 7u, 4097u }) {
        SCOPED_TRACE(testing::Message() << "after " << fed << " + " << frames << " frames");
        Feed(2, frames);
        const TSondrelItem* item = component->Items()->Items(0);
        for (std::int32_t g = 0; g < 2; ++g) {
            const TSondrelGraphItem* graph = item->GraphItems->Items(g);
            // The same TPeakState object is kept from the first addition on, and its generation
            // matches the samples'.
            const std::shared_ptr<TPeakState> state = graph->PeakState;
            ASSERT_TRUE(state);
            // Grown in place, not built again.
            if (first.size() < 2)
                first.push_back(state);
            EXPECT_EQ(state, first[static_cast<std::size_t>(g)]);
            EXPECT_EQ(state->SamplesGeneration, graph->SamplesGeneration);
            // A summary built from scratch over every sample so far; the grown one must be the
            // same.
            const TPeakSummary whole({ graph->Samples, sizeof(float), graph->SampleCount, 0 });
            EXPECT_EQ(state->Summary.SampleCount(), fed);
            EXPECT_TRUE(state->Summary.SameAs(whole));
        }
    }
}

TEST_F(LiveItem, FramesOfAnUnfinishedSonogramColumnAskForNoFrame)
{
    ASSERT_TRUE(live->Start(0, 1, kRate, TSondrelLiveKind::sdlkSonogram).isEmpty());
    // What the start asked for (captions, the first frames) is done first.
    for (std::uint64_t before = component->FrameGeneration();;) {
        PumpUntil([] { return false; }, 300);
        const std::uint64_t after = component->FrameGeneration();
        if (after == before)
            break;
        before = after;
    }
    // Less than a column at a time: only the additions that finish one change the picture.
    constexpr std::uint64_t piece = TSondrelLive::SonogramColumnFrames / 4;
    for (int i = 0; i < 12; ++i) {
        const std::uint64_t columnsBefore = fed / TSondrelLive::SonogramColumnFrames;
        const std::uint64_t generation = component->FrameGeneration();
        Feed(1, piece);
        const bool newColumn = fed / TSondrelLive::SonogramColumnFrames > columnsBefore;
        // The frame generation must change exactly when a feed finished a column, and at no other
        // feed.
        EXPECT_EQ(component->FrameGeneration() != generation, newColumn) << "after " << fed << " frames";
    }
}

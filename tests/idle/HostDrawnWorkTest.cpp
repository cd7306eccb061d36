// The work a host-drawn display does for its host: a read of an unchanged display
// copies the last picture (no painting of the widget tree, no frame), a change of
// the chrome alone shows in the next read; the host's playback handlers run with
// none of the display's locks held, in frames and in the idle looks; the render
// loop waiting for the host's read of a moving frame wakes once, or when the frame is taken.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "AudioTestFiles.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "render/FrameRequests.h"
#include "render/NewestFrame.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using TClock = std::chrono::steady_clock;

constexpr int kWidth = 520, kHeight = 320;

//! Pumps the event loop until Done() or Milliseconds passed (a bound, not a measure).
bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = TClock::now() + std::chrono::milliseconds(milliseconds);
    while (TClock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
    }
    return done();
}

QRect PartRect(TSondrel3D& display, const QWidget* part)
{
    return QRect(part->mapTo(&display, QPoint(0, 0)), part->size());
}

int Differing(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

//! Are the display's frame locks free? Asked from a thread of its own (they are recursive); a
//! lock the main thread holds for a moment is tried again, one the asking thread holds stays held.
bool FrameLocksFree(TSondrel3D& display)
{
    bool free = false;
    std::thread probe([&] {
        for (int attempt = 0; attempt < 200 && !free; ++attempt) {
            std::unique_lock initialization(display.InitializationCriticalSection, std::try_to_lock);
            if (initialization.owns_lock()) {
                TSondrelItem* item = display.Items()->Find(0);
                std::unique_lock render(item->RenderCriticalSection, std::try_to_lock);
                free = render.owns_lock();
            }
            if (!free)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    probe.join();
    return free;
}

//! A display drawn by its host through the exported functions; the host reads on its loop.
class HostDrawnWork : public testing::Test {
protected:
    void SetUp() override
    {
        Current = this;
        const std::string path = Scratch.file("tone.wav");
        ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                         sondrel::audio::test::makeSignal(2, 44100, 44100 * 3, 220, 0.6)));
        TSondrel3DCreateParameters p {};
        p.MaximumVertexCount = 500000;
        p.SampleColor = 0x00BB00;
        p.Animate = 0;
        p.AxisXVisible = 1;
        p.AxisYVisible = 1;
        p.CursorColor = 0xFFFFFF;
        p.ShowControls = -1;
        p.ControlsColor = 0xC0C0C0;
        p.ControlsHotColor = 0x00FFFF;
        p.ControlsFontSize = 14;
        p.Scale = 96;
        Handle = Sondrel3D_CreateOffscreen(&p, kWidth, kHeight, 1.0);
        ASSERT_NE(Handle, nullptr);
        TSondrel3DCallbacks callbacks {};
        callbacks.NeedPlayStatusCallback = [](TSondrel3DHandle) -> int32_t {
            Current->Probe();
            return Current->Playing ? SONDREL3D_PLAYING : SONDREL3D_STOPPED;
        };
        callbacks.NeedPlaybackPositionCallback = [](TSondrel3DHandle) {
            Current->Probe();
            if (Current->Playing)
                Current->Position = Current->Position + Current->Step;
            return Current->Position.load();
        };
        Sondrel3D_SetCallbacks(Handle, &callbacks);
        Sondrel3D_SetFrameReadyCallback(Handle, [](TSondrel3DHandle, void*) { Current->Unread = true; }, nullptr);
        const std::u16string file(path.begin(), path.end());
        ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(Handle, reinterpret_cast<const TSondrel3DChar*>(file.c_str())), 0);
        const double length = Component().Items()->Items(0)->Length();
        Position = length * 0.1;
        Step = length * 0.002;
        ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }, 20000));
        ASSERT_TRUE(Settle());
    }
    void TearDown() override
    {
        if (Handle)
            Sondrel3D_Free(Handle);
        Current = nullptr;
    }

    TSondrel3D& Component() { return *Handle->FSondrel3D; }
    std::uint64_t Frames() { return Component().FramesDrawn(); }
    QImage Read()
    {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(Sondrel3D_ReadFrame(Handle, image.bits(), kWidth, kHeight, static_cast<int32_t>(image.bytesPerLine()),
                                      SONDREL3D_FRAME_BGRA_PREMULTIPLIED), 0);
        return image;
    }
    //! The host's loop: reads announced frames (when it reads at all).
    void Serve()
    {
        if (Reading && Unread.exchange(false))
            Read();
    }
    //! Serves until no frame came for a second (bounded); false when frames kept coming.
    bool Settle()
    {
        std::uint64_t last = Frames();
        auto quietSince = TClock::now();
        const auto end = TClock::now() + std::chrono::seconds(30);
        while (TClock::now() < end) {
            Serve();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (Frames() != last) {
                last = Frames();
                quietSince = TClock::now();
            } else if (TClock::now() - quietSince > std::chrono::milliseconds(1000)) {
                return true;
            }
        }
        return false;
    }
    //! In a host handler on the render thread: notes whether the display's locks were free.
    void Probe()
    {
        if (!Probing || std::this_thread::get_id() == MainThread)
            return;
        ++(FrameLocksFree(Component()) ? Free : Held);
    }

    static inline HostDrawnWork* Current = nullptr;
    ScratchDirectory Scratch;
    TSondrel3DHandle Handle = nullptr;
    std::thread::id MainThread = std::this_thread::get_id();
    std::atomic<bool> Playing { false }, Unread { false }, Reading { true }, Probing { false };
    std::atomic<double> Position { 0 };

    double Step = 0;
    std::atomic<int> Free { 0 }, Held { 0 };
};

TEST_F(HostDrawnWork, AReadOfAnUnchangedDisplayCopiesTheLastPicture)
{
    TSondrel3DWindow& window = *Handle;
    const QImage first = Read();
    const std::uint64_t compositions = window.Compositions(), frames = Frames();
    const QImage second = Read();
    const QImage third = Read();
    EXPECT_EQ(window.Compositions(), compositions);
    EXPECT_EQ(Frames(), frames);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);

    // Changes of the chrome alone (no frame drawn): each shows in the next read.
    TSondrel3D& display = Component();
    QLabel* play = display.PanelControls->LabelPlayPause;
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isVisible());
    // A time caption under the view.
    QLabel* caption = nullptr;
    for (QLabel* label : display.PanelCaptionsBottom->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty() && label->width() > 20)
            caption = label;
    ASSERT_NE(caption, nullptr);
    const struct {
        const char* change;
        std::function<void()> make;
        const QWidget* part;
    } cases[] = {
        { "the pointer over the play symbol lights it",
          [&] {
              const QPointF at = QRectF(PartRect(display, play)).center();
              EXPECT_EQ(Sondrel3D_PointerEvent(Handle, SONDREL3D_POINTER_MOVE, at.x(), at.y(), 0, 0), 0);
          },
          play },
        { "the pointer leaving puts it out",
          [&] { EXPECT_EQ(Sondrel3D_PointerEvent(Handle, SONDREL3D_POINTER_LEAVE, -1, -1, 0, 0), 0); }, play },
        { "a caption's text", [&] { caption->setText(QStringLiteral("8888")); }, caption },
    };
    QImage before = Read();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::uint64_t composed = window.Compositions(), drawn = Frames();
        c.make();
        const QImage after = Read();
        EXPECT_EQ(Frames(), drawn);
        EXPECT_EQ(window.Compositions(), composed + 1);
        EXPECT_GT(Differing(before, after, PartRect(display, c.part).intersected(after.rect())), 3);
        // And read again unchanged, it is copied.
        EXPECT_EQ(Read(), after);
        EXPECT_EQ(window.Compositions(), composed + 1);
        before = after;
    }

    // A new frame is composed again.
    const std::uint64_t composed = window.Compositions(), drawn = Frames();
    EXPECT_EQ(Sondrel3D_DataChanged(Handle), 0);
    ASSERT_TRUE(PumpUntil([&] { return Frames() > drawn; }, 10000));
    Read();
    EXPECT_EQ(window.Compositions(), composed + 1);
}

TEST_F(HostDrawnWork, AnIdleDisplayGivesBackItsBuffersAndItsNextFrameIsWhole)
{
    Component().ShowSelection = true;
    Component().DataChanged();
    ASSERT_TRUE(Settle());
    const QImage before = Read();
    const QImage lastBefore = Component().LastFrame();
    ASSERT_FALSE(lastBefore.isNull());
    // Idle past the release: the last picture stays readable, by the host and from the renderer.
    ASSERT_TRUE(PumpUntil([&] { return Component().IdleBufferReleases() > 0; }, 15000));
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(Component().LastFrame(), lastBefore);

    const double length = Component().Items()->Items(0)->Length();
    auto drawSelection = [&](double start, double end) {
        const std::uint64_t frames = Frames();
        EXPECT_EQ(Sondrel3D_SetSelection(Handle, start, end), 0);
        EXPECT_TRUE(PumpUntil([&] { return Frames() > frames && Unread.load(); }, 20000));
        Unread = false;
        return Read();
    };
    // The first frame after waking against the same picture drawn by buffers that stayed.
    const std::uint64_t releases = Component().IdleBufferReleases();
    const QImage woken = drawSelection(length * 0.2, length * 0.6);
    drawSelection(length * 0.3, length * 0.5);
    const QImage again = drawSelection(length * 0.2, length * 0.6);
    ASSERT_EQ(Component().IdleBufferReleases(), releases) << "released between the frames compared";
    EXPECT_NE(woken, before);
    EXPECT_EQ(Differing(woken, again, QRect(0, 0, kWidth, kHeight)), 0);
}

TEST_F(HostDrawnWork, ThePlaybackHandlersRunWithNoLockOfTheDisplayHeld)
{
    // In frames: the host plays, the cursor follows.
    Probing = true;
    const std::uint64_t frames = Frames();
    Playing = true;
    EXPECT_TRUE(PumpUntil([&] {
        Serve();
        return Frames() > frames + 5 && Free + Held > 5;
    }, 20000));
    EXPECT_GT(Free.load(), 0);
    EXPECT_EQ(Held.load(), 0);

    // In the idle looks: stopped, no frame drawn, the status still asked.
    Playing = false;
    ASSERT_TRUE(Settle());
    Free = 0;
    Held = 0;
    const std::uint64_t still = Frames();
    EXPECT_TRUE(PumpUntil([&] {
        Serve();
        return Free + Held > 3;
    }, 20000));
    EXPECT_EQ(Frames(), still);
    EXPECT_GT(Free.load(), 0);
    EXPECT_EQ(Held.load(), 0);
    Probing = false;
}

TEST_F(HostDrawnWork, AMovingFrameWaitingForTheHostsReadWakesOnce)
{
    TSondrel3D& display = Component();
    // A host that does not read: each moving frame waits for its read until the time limit,
    // waking once for it, not over and over.
    Reading = false;
    const std::uint64_t frames = Frames(), wakeups = display.FrameTakeWakeups();
    Playing = true;
    EXPECT_TRUE(PumpUntil([&] { return Frames() > frames + 5; }, 20000));
    const std::uint64_t waited = Frames() - frames, woken = display.FrameTakeWakeups() - wakeups;
    EXPECT_GT(woken, 0u);
    EXPECT_LE(woken, 2 * waited + 2);

    Playing = false;
}

TEST(FrameTake, TakingTheNewestFrameWakesTheThreadWaitingForIt)
{
    auto requests = std::make_shared<TFrameRequests>();
    TNewestFrame slot;
    slot.WakeOnTake(requests);
    slot.Publish(QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    std::atomic<bool> returned { false }, released { false };
    // Waits as the render loop does, with a limit far beyond the test's.
    std::thread waiter([&] {
        requests->WaitUntil(TClock::now() + std::chrono::hours(1), [&] { return !slot.Untaken() || released.load(); });
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // lets it start waiting; a late start waits no longer
    slot.Take();
    const auto bound = TClock::now() + std::chrono::seconds(20);
    while (!returned && TClock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(returned.load());
    released = true;
    requests->Wake();
    waiter.join();
}

} // namespace

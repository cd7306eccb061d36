// A display draws only when its picture changes: idle, it draws and announces
// nothing; each kind of change gives the frames it needs; playback the host
// starts by its answers alone moves the cursor. One table of the paths a
// picture takes: the component's own window (the X11 window under xcb, Qt's
// image path under the offscreen platform) and a display drawn by its host
// through the exported functions. The program runs once per platform.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>

#include "AudioTestFiles.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using TClock = std::chrono::steady_clock;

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

//! The column of the picture where the cursor line stands (most nearly white pixels), or -1.
int CursorColumn(const QImage& image)
{
    int best = -1, bestCount = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230 ? 1 : 0;
        }
        if (count > bestCount) {
            best = x;
            bestCount = count;
        }
    }
    return bestCount > image.height() / 3 ? best : -1;
}

//! The host's side of playback: a status it answers and a position that moves while playing.
struct THostPlayback {
    std::atomic<bool> Playing { false };
    std::atomic<double> Position { 0 };
    double Step = 0;
    double Answer()
    {
        if (Playing)
            Position = Position + Step;
        return Position;
    }
};

//! One display under test, whatever path its pictures take.
class TDisplayUnderTest {
public:
    virtual ~TDisplayUnderTest() = default;
    virtual TSondrel3D& Component() = 0;
    //! Frames the host was told of (-1 where nobody is told).
    virtual int Announced() const { return -1; }
    //! The newest picture as the host or the screen gets it.
    virtual QImage Picture() = 0;
    //! Host work between events (a host-drawn display's host reads announced frames).
    virtual void Serve() {}
    virtual void DataChanged() { Component().DataChanged(); }
    virtual void Resize(int width, int height) = 0;
    THostPlayback Playback;
};

constexpr int kWidth = 480, kHeight = 300;

//! The component in a window of its own.
class TWindowDisplay : public TDisplayUnderTest {
public:
    TWindowDisplay()
    {
        FComponent.Antialiasing = 1;
        FComponent.AnimationDuration = 300;
        FComponent.ShowCursor = true;
        FComponent.resize(kWidth, kHeight);
        FComponent.show();
        QApplication::processEvents();
        TSondrelItem* item = FComponent.Items()->Add();
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->SetSamplesLength(2000);
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < 2000; ++i)
            samples[i] = static_cast<float>(0.5 * std::sin(i * 0.02));
        item->SetLength(2000);
        Playback.Position = 200;
        Playback.Step = 10;
        FComponent.OnNeedPlayStatus = [this](QObject*, TSondrelItem*) {
            return Playback.Playing ? TSondrelPlayStatus::sdpsPlaying : TSondrelPlayStatus::sdpsStoped;
        };
        FComponent.OnNeedPlaybackPosition = [this](QObject*, TSondrelItem*) { return Playback.Answer(); };
        FComponent.Initialize(0);
        FComponent.StartRendering();
    }
    ~TWindowDisplay() override { FComponent.StopRendering(); }
    TSondrel3D& Component() override { return FComponent; }
    QImage Picture() override { return FComponent.LastFrame(); }
    void Resize(int width, int height) override { FComponent.resize(width, height); }

private:
    TSondrel3D FComponent;
};

//! A display the host draws: it reads each announced frame into its own memory.
class THostDrawnDisplay : public TDisplayUnderTest {
public:
    explicit THostDrawnDisplay(const std::u16string& file)
    {
        TSondrel3DCreateParameters p {};
        p.MaximumVertexCount = 500000;
        p.SampleColor = 0x00BB00;
        p.Animate = -1;
        p.AnimationDuration = 300;
        p.AllowSelection = -1;
        p.ShowSelection = -1;
        p.AxisXVisible = 1;
        p.AxisYVisible = 1;
        p.CursorColor = 0xFFFFFF;
        p.Scale = 96;
        FHandle = Sondrel3D_CreateOffscreen(&p, kWidth, kHeight, 1.0);
        if (!FHandle)
            return;
        Current = this;
        TSondrel3DCallbacks callbacks {};
        callbacks.NeedPlayStatusCallback = [](TSondrel3DHandle) -> int32_t {
            return Current->Playback.Playing ? SONDREL3D_PLAYING : SONDREL3D_STOPPED;
        };
        callbacks.NeedPlaybackPositionCallback = [](TSondrel3DHandle) { return Current->Playback.Answer(); };
        Sondrel3D_SetCallbacks(FHandle, &callbacks);
        Sondrel3D_SetFrameReadyCallback(FHandle, [](TSondrel3DHandle, void* self) {
            auto* display = static_cast<THostDrawnDisplay*>(self);
            ++display->FAnnounced;
            display->FUnread = true;
        }, this);
        Loaded = Sondrel3D_LoadAudioFileWaveform(FHandle, reinterpret_cast<const TSondrel3DChar*>(file.c_str())) == 0;
        const double length = FHandle->FSondrel3D->Items()->Count() ? FHandle->FSondrel3D->Items()->Items(0)->Length() : 0;
        Playback.Position = length * 0.1;
        Playback.Step = length * 0.005;
    }
    ~THostDrawnDisplay() override
    {
        if (FHandle)
            Sondrel3D_Free(FHandle);
        Current = nullptr;
    }
    TSondrel3D& Component() override { return *FHandle->FSondrel3D; }
    int Announced() const override { return FAnnounced; }
    QImage Picture() override
    {
        QImage image(FSize, QImage::Format_ARGB32_Premultiplied);
        if (Sondrel3D_ReadFrame(FHandle, image.bits(), image.width(), image.height(), static_cast<int32_t>(image.bytesPerLine()),
                                SONDREL3D_FRAME_BGRA_PREMULTIPLIED) != 0)
            return QImage();
        // Only the view: the chrome has white texts.
        const QWidget* view = Component().PanelSample;
        return image.copy(QRect(view->mapTo(&Component(), QPoint(0, 0)), view->size()));
    }
    void Serve() override
    {
        if (FUnread.exchange(false))
            Picture();
    }
    void DataChanged() override { EXPECT_EQ(Sondrel3D_DataChanged(FHandle), 0); }
    void Resize(int width, int height) override
    {
        FSize = QSize(width, height);
        EXPECT_EQ(Sondrel3D_ResizeOffscreen(FHandle, width, height, 1.0), 0);
    }
    bool Loaded = false;
    TSondrel3DHandle Handle() const { return FHandle; }

private:
    static inline THostDrawnDisplay* Current = nullptr;
    TSondrel3DHandle FHandle = nullptr;
    std::atomic<int> FAnnounced { 0 };
    std::atomic<bool> FUnread { false };
    QSize FSize { kWidth, kHeight };
};

enum class TPath { Window, HostDrawn };

class IdleDraw : public testing::TestWithParam<TPath> {
protected:
    void SetUp() override
    {
        if (GetParam() == TPath::Window) {
            Display = std::make_unique<TWindowDisplay>();
        } else {
            const std::string path = Scratch.file("tone.wav");
            ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                             sondrel::audio::test::makeSignal(2, 44100, 44100 * 3, 220, 0.6)));
            auto host = std::make_unique<THostDrawnDisplay>(std::u16string(path.begin(), path.end()));
            ASSERT_TRUE(host->Handle());
            ASSERT_TRUE(host->Loaded);
            Display = std::move(host);
        }
        // The start-up rotation runs and ends.
        ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }, 20000));
        TSondrelItem* item = Display->Component().Items()->Items(0);
        ASSERT_TRUE(PumpUntil([&] { return !item->StartupAnim; }, 20000));
        ASSERT_TRUE(Settle());
    }
    void TearDown() override { Display.reset(); }

    std::uint64_t Frames() const { return Display->Component().FramesDrawn(); }
    //! Serves the host until no frame came for a second (bounded); false when frames kept coming.
    bool Settle()
    {
        std::uint64_t last = Frames();
        auto quietSince = TClock::now();
        const auto end = TClock::now() + std::chrono::seconds(30);
        while (TClock::now() < end) {
            Display->Serve();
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
    void Serve(int milliseconds)
    {
        PumpUntil([&] {
            Display->Serve();
            return false;
        }, milliseconds);
    }

    ScratchDirectory Scratch;
    std::unique_ptr<TDisplayUnderTest> Display;
};

TEST_P(IdleDraw, AnIdleDisplayDrawsAndAnnouncesNothing)
{
    const std::uint64_t frames = Frames();
    const int announced = Display->Announced();
    Serve(3000);
    EXPECT_EQ(Frames(), frames);
    EXPECT_EQ(Display->Announced(), announced);
}

TEST_P(IdleDraw, EachChangeGivesTheFramesItNeeds)
{
    TSondrel3D& component = Display->Component();
    TSondrelItem* item = component.Items()->Items(0);
    const double length = item->Length();
    const struct {
        const char* change;
        std::function<void()> make;
        std::uint64_t fewest, most; //!< frames it needs
        std::function<bool()> shown;
    } cases[] = {
        // Written into the model's fields, as hosts may: seen by the idle display's look at its numbers.
        { "selection written into the item", [&] { item->SelectionStart = length * 0.2; item->SelectionEnd = length * 0.4; }, 1, 2,
          nullptr },
        { "marker added", [&] { item->Markers->Add()->Position = length * 0.5; }, 1, 2, nullptr },
        // Zooms to the selection written above, in animated steps.
        { "zoom command", [&] { component.Zoom(); }, 1, 1000, [&] { return item->Zoom > 1.0; } },
        { "show all", [&] { component.ShowAll(); }, 1, 1000, [&] { return item->Zoom == 1.0; } },
        { "select all", [&] { component.SelectAll(); }, 1, 1, nullptr },
        { "host's data changed", [&] { Display->DataChanged(); }, 1, 1, nullptr },
        { "resize", [&] { Display->Resize(kWidth + 60, kHeight + 40); }, 1, 1000,
          [&] {
              const QImage frame = component.LastFrame();
              return frame.width() == component.PanelSample->width() && frame.height() == component.PanelSample->height();
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::uint64_t before = Frames();
        const int announcedBefore = Display->Announced();
        c.make();
        EXPECT_TRUE(PumpUntil([&] {
            Display->Serve();
            return Frames() > before;
        }, 10000));
        ASSERT_TRUE(Settle());
        const std::uint64_t drawn = Frames() - before;
        EXPECT_GE(drawn, c.fewest);
        EXPECT_LE(drawn, c.most);
        if (c.shown) {
            EXPECT_TRUE(c.shown());
        }
        if (announcedBefore >= 0) {
            EXPECT_GT(Display->Announced(), announcedBefore);
        }
    }
}

TEST_P(IdleDraw, PlaybackStartedByTheHostsAnswersMovesTheCursor)
{
    const int before = CursorColumn(Display->Picture());
    ASSERT_GE(before, 0);
    const std::uint64_t frames = Frames();
    Display->Playback.Playing = true;
    int moved = before;
    EXPECT_TRUE(PumpUntil([&] {
        Display->Serve();
        moved = CursorColumn(Display->Picture());
        return Frames() > frames + 5 && moved > before;
    }, 20000));
    EXPECT_GT(moved, before);
    // Stopped, the picture stands still again.
    Display->Playback.Playing = false;
    ASSERT_TRUE(Settle());
    const std::uint64_t stopped = Frames();
    Serve(1500);
    EXPECT_EQ(Frames(), stopped);
}

INSTANTIATE_TEST_SUITE_P(Paths, IdleDraw, testing::Values(TPath::Window, TPath::HostDrawn),
                         [](const testing::TestParamInfo<TPath>& info) {
                             return info.param == TPath::Window ? std::string("ComponentWindow") : std::string("HostDrawn");
                         });

} // namespace

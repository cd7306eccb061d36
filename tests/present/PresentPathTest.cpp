// The view as the screen shows it, on whatever Qt platform the test runs on:
// xcb (the view panel's own X11 window), wayland under a headless weston, and
// offscreen (both drawn without a window and painted by Qt). CMake registers
// this program once per platform and once more at a device pixel ratio of 2.
#include <gtest/gtest.h>

#include <atomic>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

#include "ScreenReader.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/ViewPresentation.h"
#include "demos/detailed/DetailedDataSets.h"
#include "render/NewestFrame.h"
#include "render/SD3DRenderer.h"

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The component with one of the Detailed data sets, shown and rendering.
class PresentPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        component.Animate = false;
        component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
        component.AfterD3DRender = [this](QObject*, TSondrelItem*) { ++presented; };
        component.resize(520, 340);
        component.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&component));
    }

    void TearDown() override { component.StopRendering(); }

    //! Waits until the screen shows a frame presented after this call (the
    //! component's newest); the screen picture, with the frame's place.
    bool WaitUntilShown(QImage& screen, QImage& frame, QPoint& at, int timeoutMs = 90000)
    {
        const int from = presented;
        return QTest::qWaitFor([&] {
            // The display draws on change: ask for the frames waited for, and for another
            // while the screen does not show the newest yet (a busy server may still be
            // placing the window when a frame lands in it).
            if (presented < from + 2) {
                component.DataChanged();
                return false;
            }
            frame = component.LastFrame();
            if (frame.isNull())
                return false;
            screen = ReadScreen(component.PanelSample);
            if (LocateFrame(screen, frame, component.PanelSample, at))
                return true;
            component.DataChanged();
            return false;
        }, timeoutMs);
    }

    TSondrel3D component;
    std::atomic<int> presented { 0 };
};

TEST(ViewPresentation, OnlyX11PresentsIntoAWindowOfItsOwn)
{
    struct Case {
        const char* platform;
        bool offscreen;
        TViewPresentation expected;
    };
    const Case cases[] = {
        { "xcb", false, TViewPresentation::NativeWindow },
        { "wayland", false, TViewPresentation::Toolkit },
        { "wayland-egl", false, TViewPresentation::Toolkit },
        { "offscreen", false, TViewPresentation::Toolkit },
        { "eglfs", false, TViewPresentation::Toolkit },
        { "xcb", true, TViewPresentation::None },
        { "wayland", true, TViewPresentation::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseViewPresentation(QString::fromLatin1(c.platform), c.offscreen), c.expected) << c.platform;
}

TEST_F(PresentPath, TheViewGetsThePathOfItsPlatformAtItsSizeInDevicePixels)
{
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
    const TDXRenderer* renderer = component.RendererObject();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(component.PanelSample->testAttribute(Qt::WA_NativeWindow), OnX11());
    EXPECT_EQ(component.PanelSample->Frames() != nullptr, !OnX11());
    const qreal ratio = component.PanelSample->devicePixelRatioF();
    EXPECT_EQ(renderer->Width(), qRound(component.PanelSample->width() * ratio));
    EXPECT_EQ(renderer->Height(), qRound(component.PanelSample->height() * ratio));
}

TEST_F(PresentPath, TheFourDataSetsOfDetailedAppearOnTheScreenWithTheirColours)
{
    // Four times the pixels add time, not cover: at a ratio of 2 the grid test checks the pixels.
    if (component.PanelSample->devicePixelRatioF() != 1)
        GTEST_SKIP() << "runs at a device pixel ratio of 1";
    struct Case {
        TDetailedDataSet set;
        const char* name;
        std::vector<QRgb> colours; // 0xRRGGBB
    };
    const Case cases[] = {
        { TDetailedDataSet::Mono, "mono", { 0xFF0000, 0x00FF00, 0xFFFF00 } },
        { TDetailedDataSet::Positive, "positive", { 0xFF0000, 0x00FF00, 0xFFFF00 } },
        { TDetailedDataSet::Stereo, "stereo", { 0xFF0000, 0x00FF00 } },
        { TDetailedDataSet::Gradient, "gradient", { 0x800000, 0x008000, 0x808000 } },
    };
    for (const Case& c : cases) {
        GenerateDetailedDataSet(component, c.set, true);
        QImage screen, frame;
        QPoint at;
        ASSERT_TRUE(WaitUntilShown(screen, frame, at)) << c.name << ": the newest frame never appeared on the screen";
        const QRect view(at, frame.size());
        for (QRgb colour : c.colours) {
            const int drawn = CountShownColour(frame, frame.rect(), colour);
            EXPECT_GT(drawn, 10) << c.name << " frame " << std::hex << colour;
            EXPECT_EQ(CountShownColour(screen, view, colour), drawn) << c.name << " screen " << std::hex << colour;
        }
        // Every pixel of the view as drawn, not only a sample of them.
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb drawn = frame.pixel(x, y), shown = screen.pixel(at.x() + x, at.y() + y);
                if (std::abs(qRed(drawn) - qRed(shown)) > 8 || std::abs(qGreen(drawn) - qGreen(shown)) > 8
                    || std::abs(qBlue(drawn) - qBlue(shown)) > 8)
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << c.name;
        component.StopRendering();
    }
}

TEST_F(PresentPath, AResizeShowsAFrameOfTheNewSize)
{
    GenerateDetailedDataSet(component, TDetailedDataSet::Stereo, true);
    QImage screen, frame;
    QPoint at;
    ASSERT_TRUE(WaitUntilShown(screen, frame, at));
    const QSize before = frame.size();
    component.resize(440, 300);
    const qreal ratio = component.PanelSample->devicePixelRatioF();
    const QSize expected(qRound(component.PanelSample->width() * ratio), qRound(component.PanelSample->height() * ratio));
    ASSERT_NE(expected, before);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return WaitUntilShown(screen, frame, at, 1000) && frame.size() == expected;
    }, 30000)) << "shown " << frame.width() << "x" << frame.height();
    EXPECT_GT(CountShownColour(screen, QRect(at, frame.size()), 0x00FF00), 50);
}

TEST_F(PresentPath, AHiddenViewShowsTheNewestFrameWhenShownAgain)
{
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, true);
    QImage screen, frame;
    QPoint at;
    ASSERT_TRUE(WaitUntilShown(screen, frame, at));
    component.hide();
    QTest::qWait(100);
    component.SetBackgroundColor(0x202020);
    component.Items()->Items(0)->BackColor = 0x800000; // navy
    component.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&component));
    // The screen shows a frame drawn on the new background (LocateFrame compares them).
    const bool shown = QTest::qWaitFor([&] {
        if (!WaitUntilShown(screen, frame, at, 1000))
            return false;
        const QRgb back = screen.pixel(at + QPoint(2, 2));
        return qBlue(back) > 0x30 && qRed(back) < 0x10 && qGreen(back) < 0x10;
    }, 30000);
    EXPECT_TRUE(shown) << "frame " << frame.width() << "x" << frame.height() << " at " << at.x() << "," << at.y();
}

TEST_F(PresentPath, MouseAndWheelOnTheViewReachTheSelectionAndTheZoom)
{
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, true);
    int selections = 0;
    component.OnSelection = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++selections; };
    TSondrelItem* item = component.Items()->Items(0);
    const QPoint middle(component.PanelSample->width() / 2, component.PanelSample->height() / 2);
    QTest::mouseClick(component.PanelSample, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_GT(selections, 0);
    const double expectedStart = item->Length() * 0.5;
    EXPECT_NEAR(item->SelectionStart.Load(), expectedStart, item->Length() * 0.01);

    const double zoom = item->Zoom.Load();
    QWheelEvent wheel(QPointF(middle), QPointF(component.PanelSample->mapToGlobal(middle)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(component.PanelSample, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->Zoom.Load() > zoom; }, 10000)) << "zoom stayed " << item->Zoom.Load();
}

TEST_F(PresentPath, AtARatioOfTwoTheGridLinesAreOneDevicePixelWide)
{
    const qreal ratio = component.PanelSample->devicePixelRatioF();
    if (ratio != 2)
        GTEST_SKIP() << "runs at QT_SCALE_FACTOR=2 (ratio here " << ratio << ")";
    GenerateDetailedDataSet(component, TDetailedDataSet::Mono, false);
    TSondrelItem* item = component.Items()->Items(0);
    // Nothing but the grid on the background.
    for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
        item->GraphItems->Items(g)->Visible = false;
    item->Axis->CenterLine = false;
    component.StartRendering();
    QImage screen, frame;
    QPoint at;
    ASSERT_TRUE(WaitUntilShown(screen, frame, at));
    ASSERT_EQ(frame.width(), qRound(component.PanelSample->width() * ratio));
    // Down a column away from the vertical grid lines: every run of lit pixels is one pixel tall.
    const QRgb background = frame.pixel(0, 0);
    for (const QImage* picture : { &frame, &screen }) {
        const QPoint origin = picture == &frame ? QPoint() : at;
        const int x = origin.x() + frame.width() / 20 + 3;
        int runs = 0, longest = 0, run = 0;
        for (int y = origin.y(); y < origin.y() + frame.height(); ++y) {
            if (picture->pixel(x, y) != background) {
                ++run;
            } else if (run > 0) {
                ++runs;
                longest = std::max(longest, run);
                run = 0;
            }
        }
        EXPECT_GE(runs, 5) << (picture == &frame ? "frame" : "screen");
        EXPECT_EQ(longest, 1) << (picture == &frame ? "frame" : "screen");
    }
}

TEST(NewestFrame, AFrameNotTakenYetIsReplacedAndTheConsumerToldOnce)
{
    TNewestFrame frames;
    auto image = [&](QRgb colour) {
        QImage picture = frames.Canvas(QSize(4, 2), QImage::Format_RGBX8888);
        picture.fill(QColor::fromRgb(colour));
        return picture;
    };
    EXPECT_TRUE(frames.Take().isNull());
    EXPECT_TRUE(frames.Publish(image(qRgb(1, 0, 0))));
    EXPECT_FALSE(frames.Publish(image(qRgb(2, 0, 0))));
    EXPECT_FALSE(frames.Publish(image(qRgb(3, 0, 0))));
    EXPECT_EQ(frames.Replaced(), 2u);
    EXPECT_EQ(qRed(frames.Take().pixel(0, 0)), 3);
    // Taken: the next frame is announced again.
    EXPECT_TRUE(frames.Publish(image(qRgb(4, 0, 0))));
    EXPECT_EQ(frames.Published(), 4u);
    EXPECT_EQ(qRed(frames.Newest().pixel(0, 0)), 4);
    // A replaced buffer nobody holds is drawn into again; one still held is not.
    const QImage held = frames.Take();
    frames.Publish(image(qRgb(5, 0, 0)));
    const QImage canvas = frames.Canvas(QSize(4, 2), QImage::Format_RGBX8888);
    EXPECT_NE(canvas.constBits(), held.constBits());
    EXPECT_EQ(qRed(held.pixel(0, 0)), 4);
    frames.Clear();
    EXPECT_TRUE(frames.Newest().isNull());
    EXPECT_TRUE(frames.Publish(image(qRgb(6, 0, 0))));
}

} // namespace

namespace {

TEST(NewestFrame, ThePresentedFramesAreOpaqueWhateverAlphaWasDrawn)
{
    TDXRenderer renderer(0, 16, 8, 4);
    auto frames = std::make_shared<TNewestFrame>();
    int told = 0;
    renderer.PresentInto(frames, [&] { ++told; }, 2.0);
    // A clear to alpha 0 stands for geometry whose colour carries no alpha (sonogram cells).
    ASSERT_EQ(renderer.Clear({ 0.5f, 0.25f, 1.0f, 0.0f }), S_OK);
    ASSERT_EQ(renderer.Present(), S_OK);
    EXPECT_EQ(told, 0); // the consumer is told once the drawer let go of its locks
    renderer.AnnounceFrame();
    ASSERT_EQ(renderer.Clear({ 0.5f, 0.25f, 1.0f, 0.0f }), S_OK);
    ASSERT_EQ(renderer.Present(), S_OK);
    renderer.AnnounceFrame();
    EXPECT_EQ(told, 1); // the second frame replaced the first before anybody took it
    const QImage frame = frames->Take();
    ASSERT_EQ(frame.size(), QSize(16, 8));
    EXPECT_EQ(frame.devicePixelRatio(), 2.0);
    int translucent = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const uchar* rgba = frame.constScanLine(y) + 4 * x;
            translucent += rgba[3] != 255 ? 1 : 0;
            EXPECT_NEAR(rgba[0], 128, 1);
            EXPECT_NEAR(rgba[2], 255, 1);
        }
    EXPECT_EQ(translucent, 0);
    // The read-back leaves the renderer's own colour as it was drawn.
    EXPECT_EQ(qRed(renderer.ReadFrame().pixel(0, 0)), 128);
}

} // namespace

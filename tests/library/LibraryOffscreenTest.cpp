// Displays drawn into the host's memory, through the exported functions: what a frame read into
// memory shows against what the X11 window shows, and the host's forwarded input against real
// X input on a window.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "AudioTestFiles.h"
#include "OffscreenInput.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/PanelSample.h"
#include "component/KeyboardNavigation.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SonogramColourScale.h"
#include "render/NewestFrame.h"

// Xlib after Qt: its macros (None, Bool, Status, CursorShape) would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using sondrel::audio::test::ScratchDirectory;

// Windowed and offscreen displays get the same size, so their parts lay out alike and can be
// compared rectangle for rectangle.
constexpr int displayWidth = 640, displayHeight = 400;
constexpr TSondrel3DColor sampleColour = 0x3399FF; // red FF, green 99, blue 33
constexpr TSondrel3DColor background = 0x202020;
constexpr TSondrel3DColor controlsColour = 0x00FF00;

// The Allow and ShowControls flags are set with -1, the axis flags with 1. Animate and
// AnimationDuration are 0.
TSondrel3DCreateParameters Parameters()
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 500000;
    p.SampleColor = sampleColour;
    p.BackgroundColor = background;
    p.AllowSelection = -1;
    p.AllowQuickPlay = -1;
    p.AllowWheelZoom = -1;
    p.Animate = 0;
    p.ScrollBarHeight = 16;
    p.SampleScroll = 0;
    p.ShowSelection = 0; // the waveform in its own colour, not under the selection's
    p.AnimationDuration = 0;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.GridVisible = 0;
    p.CursorColor = 0xFFFFFF;
    p.GridColor = 0x404040;
    p.ShowControls = -1;
    // HostColour reads the low byte as red, so the hot colour 0x00FFFF is red FF, green FF, blue
    // 00: the yellow that the play-label hover check looks for.
    p.ControlsColor = controlsColour;
    p.ControlsHotColor = 0x00FFFF;
    p.ControlsFontSize = 10;
    p.Scale = 96;
    return p;
}

// What the selection, play and frame-ready callbacks saw. These callbacks get no user data, so it
// lives in a global that SetUp resets for each test.
struct Seen {
    std::vector<std::vector<double>> selections;
    //! Answers of calls made from inside the selection callback, which must refuse them.
    std::vector<std::int32_t> insideCallback;
    std::vector<double> plays;
    // Incremented by OnFrameReady on each frame-ready call of the handles that Connect set up.
    int framesReady = 0;
};
Seen seen;

extern "C" {
static void OnSelection(TSondrel3DHandle h, double start, double end, double length)
{
    // Each selection is stored as start, end, length; the tests use the last one.
    seen.selections.push_back({start, end, length});
    // What is on the stack still uses the display: input and resizes wait until the callback returned.
    seen.insideCallback.push_back(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_PRESS, 50, 50, 3, 0));
    seen.insideCallback.push_back(Sondrel3D_KeyEvent(h, 0xFFFF, -1, 0));
    // A resize to 300 x 200 that took effect would change the display's size, which the drag test
    // checks is still 640 x 400.
    seen.insideCallback.push_back(Sondrel3D_ResizeOffscreen(h, 300, 200, 1));
    seen.insideCallback.push_back(Sondrel3D_WheelEvent(h, 50, 50, 0, -1, 0));
    seen.insideCallback.push_back(Sondrel3D_FocusEvent(h, -1));
}
static void OnPlay(TSondrel3DHandle, double position) { seen.plays.push_back(position); }
static void OnFrameReady(TSondrel3DHandle, void*) { ++seen.framesReady; }

//! What a frame-ready callback saw, reached through its user data.
struct FrameWatch {
    TSondrel3DHandle handle = nullptr;
    TSondrel3D* display = nullptr;
    // The thread that builds the watch, the test's own thread; the callbacks compare against it to
    // tell drawing-thread calls from display-thread calls.
    std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> calls { 0 };
    // Calls whose handle was not the one the watch was set up for.
    std::atomic<int> wrongHandle { 0 };
    //! Drawing-thread calls that found the display's frame locks free (from another thread) or held.
    std::atomic<int> unlocked { 0 }, locked { 0 };
    //! A drawing-thread call that waits for release before returning.
    std::atomic<bool> hold { false }, entered { false }, release { false }, returned { false };
    //! Answers of calls made from inside a call on the display thread.
    std::vector<std::int32_t> inside;
};

static void CountFrames(TSondrel3DHandle h, void* data)
{
    // Counts every call, and separately each one whose handle differs from watch.handle.
    auto& watch = *static_cast<FrameWatch*>(data);
    if (h != watch.handle)
        ++watch.wrongHandle;
    ++watch.calls;
}

//! On the drawing thread: are the display's frame locks free? Asked from a thread of its own, since
//! the locks are recursive.
static void ProbeFrameLocks(TSondrel3DHandle h, void* data)
{
    auto& watch = *static_cast<FrameWatch*>(data);
    CountFrames(h, data);
    // Calls on the host thread are counted but not probed.
    if (std::this_thread::get_id() == watch.hostThread)
        return;
    bool free = false;
    std::thread probe([&] {
        // The initialization lock is tried first; if it is held, item stays null and free stays
        // false, so the call counts as locked.
        std::unique_lock initialization(watch.display->InitializationCriticalSection, std::try_to_lock);
        TSondrelItem* item = initialization.owns_lock() ? watch.display->Items()->Find(0) : nullptr;
        if (item) {
            std::unique_lock render(item->RenderCriticalSection, std::try_to_lock);
            free = render.owns_lock();
        }
    });
    probe.join();
    // Each drawing-thread call adds to exactly one of the two counters.
    ++(free ? watch.unlocked : watch.locked);
}

//! On the drawing thread, once: holds the call until released.
static void HoldFrame(TSondrel3DHandle h, void* data)
{
    auto& watch = *static_cast<FrameWatch*>(data);
    CountFrames(h, data);
    // exchange(false) makes the hold one-shot: only the first drawing-thread call after hold was
    // set blocks.
    if (std::this_thread::get_id() == watch.hostThread || !watch.hold.exchange(false))
        return;
    watch.entered = true;
    while (!watch.release)
        std::this_thread::yield();
    // Set only after release, so the test can check it right after unsetting the callback returns.
    watch.returned = true;
}

//! On the display thread: what the display allows from inside the callback, then the callback
//! replaces itself.
static void CallInsideFrameReady(TSondrel3DHandle h, void* data)
{
    auto& watch = *static_cast<FrameWatch*>(data);
    CountFrames(h, data);
    // Only the call on the host thread makes the calls below; drawing-thread calls are only
    // counted.
    if (std::this_thread::get_id() != watch.hostThread)
        return;
    // Seven answers in this order: the test expects the first six refused and the last, the
    // replacement, accepted.
    watch.inside = {
        Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_MOVE, 50, 50, 0, 0),
        Sondrel3D_WheelEvent(h, 50, 50, 0, -1, 0),
        Sondrel3D_KeyEvent(h, 0xFF51, -1, 0),
        Sondrel3D_FocusEvent(h, 0),
        Sondrel3D_ResizeOffscreen(h, 300, 200, 1),
        Sondrel3D_CloseFile(h),
        // Replacing the running callback does not wait for itself.
        Sondrel3D_SetFrameReadyCallback(h, CountFrames, data),
    };
}
}

// The string must outlive the call that receives the pointer.
const TSondrel3DChar* Text(const std::u16string& text) { return reinterpret_cast<const TSondrel3DChar*>(text.c_str()); }

//! Pumps events until done() or about two seconds passed.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 4000)
{
    // Each round processes events for up to 10 ms and then asks done(); at the deadline, done() is
    // asked once more and its answer is returned. The default waits 4000 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
    }
    return done();
}

// Example: sampleColour 0x3399FF becomes QColor(0xFF, 0x99, 0x33).
QColor HostColour(TSondrel3DColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool Near(QRgb pixel, const QColor& colour, int tolerance = 40)
{
    // Sum of the red, green and blue differences, with alpha ignored; for example (0xF0, 0x99,
    // 0x33) against (0xFF, 0x99, 0x33) differs by 15, which is near at the default 40.
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
               + std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

//! Pixels in rect near colour.
int Count(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& match)
{
    int n = 0;
    // The rectangle is clipped to the image, so a part that reaches past the frame's edge is never
    // read out of bounds; QRect's bottom and right are inclusive.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

//! The rectangle of a part of the display, in the display's pixels.
QRect PartRect(TSondrel3D& display, QWidget* part)
{
    // Logical display coordinates; callers that read frames at a scale other than 1 multiply by
    // the scale themselves.
    return QRect(part->mapTo(&display, QPoint(0, 0)), part->size());
}

// SetUp writes a mono float WAV; TearDown frees every handle still listed, so a test that frees
// one itself must erase it from handles first.
class LibraryOffscreen : public testing::Test {
protected:
    void SetUp() override
    {
        seen = {};
        const std::string path = scratch.file("tone.wav");
        ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
                                                         sondrel::audio::test::makeSignal(1, 44100, 44100 * 2, 220, 0.8)));
        // Each byte is widened to a char16_t, which keeps ASCII paths as they are.
        file = std::u16string(path.begin(), path.end());
    }
    void TearDown() override
    {
        for (TSondrel3DHandle h : handles)
            Sondrel3D_Free(h);
    }
    // A refused creation returns null and is neither recorded nor connected.
    TSondrel3DHandle Offscreen(int width = displayWidth, int height = displayHeight, double scale = 1.0)
    {
        TSondrel3DCreateParameters p = Parameters();
        TSondrel3DHandle h = Sondrel3D_CreateOffscreen(&p, width, height, scale);
        if (h) {
            handles.push_back(h);
            Connect(h);
        }
        return h;
    }
    void Connect(TSondrel3DHandle h)
    {
        TSondrel3DCallbacks callbacks {};
        callbacks.SelectionCallback = OnSelection;
        callbacks.PlayCallback = OnPlay;
        EXPECT_EQ(Sondrel3D_SetCallbacks(h, &callbacks), 0);
        // Null user data: OnFrameReady counts into the global instead.
        EXPECT_EQ(Sondrel3D_SetFrameReadyCallback(h, OnFrameReady, nullptr), 0);
    }
    // Reaches through the handle to the display it wraps.
    static TSondrel3D& Display(TSondrel3DHandle h) { return *h->FSondrel3D; }
    //! The display draws on change: each frame asks for the next, as a moving picture would.
    static void KeepDrawing(TSondrel3DHandle h)
    {
        TSondrel3D& display = Display(h);
        // After each render the hook marks the data changed, so another frame is asked for. The
        // first DataChanged starts the chain. The lambda holds a reference to the display and is
        // valid only while the handle lives.
        display.AfterD3DRender = [&display](QObject*, TSondrelItem*) { display.DataChanged(); };
        display.DataChanged();
    }
    static QImage Read(TSondrel3DHandle h, int width, int height, int format = SONDREL3D_FRAME_BGRA_PREMULTIPLIED)
    {
        QImage image(width, height, format == SONDREL3D_FRAME_RGBA ? QImage::Format_RGBA8888 : QImage::Format_ARGB32_Premultiplied);
        // Filled with magenta first, so a pixel that ReadFrame did not write shows up as magenta;
        // the tests count magenta pixels to prove the whole buffer was written.
        image.fill(Qt::magenta);
        // The image's own row length in bytes is passed as the stride.
        EXPECT_EQ(Sondrel3D_ReadFrame(h, image.bits(), width, height, static_cast<int32_t>(image.bytesPerLine()), format), 0);
        return image;
    }
    //! Reads frames until the view shows the waveform.
    QImage ReadShowingWaveform(TSondrel3DHandle h, int width = displayWidth, int height = displayHeight)
    {
        QImage image;
        // Each round reads a frame and succeeds once more than 200 pixels of the sample view are
        // near the sample colour. The pump's answer is ignored, so on a timeout the last frame
        // read is returned.
        PumpUntil([&] {
            image = Read(h, width, height);
            const QRect view = PartRect(Display(h), Display(h).PanelSample);
            return Count(image, view, [](QRgb p) { return Near(p, HostColour(sampleColour)); }) > 200;
        });
        return image;
    }

    ScratchDirectory scratch;
    std::u16string file;
    std::vector<TSondrel3DHandle> handles;
};

//! The X11 server's picture of a window of ours.
QImage GrabWindow(WId window)
{
    // The X server's picture is converted to RGB32, so it compares pixel for pixel with frames
    // read into memory.
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

//! Real X input on the test's X server, as a person gives it.
class XInput {
public:
    // Opens the display that DISPLAY names; display is null if none can be opened, and the test
    // asserts on it.
    XInput() : display(XOpenDisplay(nullptr)) {}
    ~XInput()
    {
        if (display)
            XCloseDisplay(display);
    }
    void Move(QPoint global)
    {
        // In XTest, screen -1 means the current screen; CurrentTime sends with no delay, and
        // XFlush sends the request at once.
        XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
        XFlush(display);
    }
    void Button(unsigned button, bool down)
    {
        XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
        XFlush(display);
    }
    Display* display;
};

TEST_F(LibraryOffscreen, AFrameInMemoryShowsWhatTheWindowShowsWhereItShowsIt)
{
    QWidget host;
    host.setAttribute(Qt::WA_NativeWindow);
    host.setGeometry(0, 0, displayWidth, displayHeight);
    host.show();
    // Waits at most 200 ms for the host to be visible.
    PumpUntil([&] { return host.isVisible(); }, 200);
    TSondrel3DCreateParameters p = Parameters();
    TSondrel3DHandle windowed = Sondrel3D_Create(host.winId(), &p);
    ASSERT_NE(windowed, nullptr);
    handles.push_back(windowed);
    TSondrel3DHandle offscreen = Offscreen();
    ASSERT_NE(offscreen, nullptr);
    // The windowed create fills Handle in the parameters it was given.
    EXPECT_EQ(p.Handle != 0, true);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(windowed, Text(file)), 0);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(offscreen, Text(file)), 0);

    const QImage memory = ReadShowingWaveform(offscreen);
    QImage screen;
    // The window is grabbed again each round until its view shows the waveform, as the memory
    // frame was read.
    PumpUntil([&] {
        screen = GrabWindow(host.winId());
        const QRect view = PartRect(Display(windowed), Display(windowed).PanelSample);
        return Count(screen, view, [](QRgb px) { return Near(px, HostColour(sampleColour)); }) > 200;
    });
    ASSERT_EQ(screen.size(), QSize(displayWidth, displayHeight));
    ASSERT_EQ(memory.size(), QSize(displayWidth, displayHeight));

    const QColor back = HostColour(background);
    // Ink is any pixel more than 60 from the background: caption text or marks.
    const auto ink = [&](QRgb px) { return !Near(px, back, 60); };
    // One row per part: the part's widget in a display, what counts as its pixel, and the least
    // count.
    const struct {
        const char* part;
        std::function<QWidget*(TSondrel3D&)> widget;
        std::function<bool(QRgb)> match;
        int least; //!< pixels the part must show at least
    } parts[] = {
        {"waveform in the view", [](TSondrel3D& d) -> QWidget* { return d.PanelSample; }, [](QRgb px) { return Near(px, HostColour(sampleColour)); }, 2000},
        {"bottom captions", [](TSondrel3D& d) -> QWidget* { return d.PanelCaptionsBottom; }, ink, 40},
        {"left captions", [](TSondrel3D& d) -> QWidget* { return d.PanelCaptionsLeft; }, ink, 40},
        {"controls bar", [](TSondrel3D& d) -> QWidget* { return d.PanelControls; },
         [](QRgb px) { return Near(px, HostColour(controlsColour), 120); }, 100},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.part);
        QWidget* inWindow = part.widget(Display(windowed));
        QWidget* inMemory = part.widget(Display(offscreen));
        const QRect windowRect = PartRect(Display(windowed), inWindow);
        const QRect memoryRect = PartRect(Display(offscreen), inMemory);
        // Laid out alike, drawn alike.
        EXPECT_EQ(windowRect, memoryRect);
        const int onScreen = Count(screen, windowRect, part.match);
        const int inMemoryCount = Count(memory, memoryRect, part.match);
        EXPECT_GE(onScreen, part.least);
        EXPECT_GE(inMemoryCount, part.least);
        // Counts agree within a tenth of the on-screen count, or 20 pixels, whichever is larger;
        // for example, 3000 on screen allows 300.
        EXPECT_NEAR(inMemoryCount, onScreen, std::max(20, onScreen / 10));
    }
    // Nothing the host's buffer held before is left: the whole buffer is the display's.
    EXPECT_EQ(Count(memory, memory.rect(), [](QRgb px) { return Near(px, QColor(Qt::magenta), 10); }), 0);

    // RGBA has the same picture in the other byte order.
    const QImage rgba = Read(offscreen, displayWidth, displayHeight, SONDREL3D_FRAME_RGBA).convertToFormat(QImage::Format_RGB32);
    // The RGBA read is converted to RGB32, so the same pixel test applies to both byte orders; the
    // counts may differ by 200.
    const QRect view = PartRect(Display(offscreen), Display(offscreen).PanelSample);
    EXPECT_NEAR(Count(rgba, view, [](QRgb px) { return Near(px, HostColour(sampleColour)); }),
                Count(memory, view, [](QRgb px) { return Near(px, HostColour(sampleColour)); }), 200);
}

TEST_F(LibraryOffscreen, APointerDragSelectsWhatTheSameDragSelectsInAWindow)
{
    QWidget host;
    host.setAttribute(Qt::WA_NativeWindow);
    host.setGeometry(0, 0, displayWidth, displayHeight);
    host.show();
    TSondrel3DCreateParameters p = Parameters();
    TSondrel3DHandle windowed = Sondrel3D_Create(host.winId(), &p);
    ASSERT_NE(windowed, nullptr);
    handles.push_back(windowed);
    Connect(windowed);
    TSondrel3DHandle offscreen = Offscreen();
    ASSERT_NE(offscreen, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(windowed, Text(file)), 0);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(offscreen, Text(file)), 0);
    ReadShowingWaveform(offscreen);

    const QRect view = PartRect(Display(offscreen), Display(offscreen).PanelSample);
    // From a fifth to three fifths of the view's width at its middle height; in a 600-pixel-wide
    // view, x grows by 120 and then by 360.
    const QPoint from = view.topLeft() + QPoint(view.width() / 5, view.height() / 2);
    const QPoint to = view.topLeft() + QPoint(view.width() * 3 / 5, view.height() / 2);

    // In the window: real X input.
    PumpUntil([&] { return Display(windowed).PanelSample->isVisible(); }, 500);
    XInput x;
    ASSERT_NE(x.display, nullptr);
    // XTest moves in screen coordinates, so the drag points are offset by the display's global
    // origin.
    const QPoint origin = Display(windowed).mapToGlobal(QPoint(0, 0));
    x.Move(origin + from);
    // The pauses let the X server and Qt deliver each step before the next.
    PumpUntil([] { return false; }, 150);
    x.Button(1, true);
    PumpUntil([] { return false; }, 100);
    // Eight steps; step i is from + (to - from) * i / 8 with integer division, and the same points
    // are used for the memory drag.
    for (int i = 1; i <= 8; ++i) {
        x.Move(origin + from + (to - from) * i / 8);
        PumpUntil([] { return false; }, 30);
    }
    x.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return !seen.selections.empty(); }));
    // A further pump lets any later selection callbacks land before the last one is taken.
    PumpUntil([] { return false; }, 200);
    const std::vector<double> inWindow = seen.selections.back();
    seen.selections.clear();
    // The window run's answers are dropped, so only the memory drag's answers are checked below.
    seen.insideCallback.clear();

    // In memory: the host's events.
    EXPECT_EQ(Sondrel3D_PointerEvent(offscreen, SONDREL3D_POINTER_MOVE, from.x(), from.y(), 0, 0), 0);
    EXPECT_EQ(Sondrel3D_PointerEvent(offscreen, SONDREL3D_POINTER_PRESS, from.x(), from.y(), 1, 0), 0);
    for (int i = 1; i <= 8; ++i) {
        const QPoint at = from + (to - from) * i / 8;
        EXPECT_EQ(Sondrel3D_PointerEvent(offscreen, SONDREL3D_POINTER_MOVE, at.x(), at.y(), 0, 0), 0);
    }
    EXPECT_EQ(Sondrel3D_PointerEvent(offscreen, SONDREL3D_POINTER_RELEASE, to.x(), to.y(), 1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return !seen.selections.empty(); }));
    PumpUntil([] { return false; }, 200);
    const std::vector<double> inMemory = seen.selections.back();
    ASSERT_FALSE(seen.insideCallback.empty());
    for (std::int32_t answer : seen.insideCallback)
        EXPECT_EQ(answer, SONDREL3D_REFUSED);
    // The size is still 640 x 400, so the resize asked for inside the callback was not applied.
    EXPECT_EQ(Display(offscreen).size(), QSize(displayWidth, displayHeight));

    ASSERT_EQ(inWindow.size(), 3u);
    // The length covered by one view pixel: the file's length over the view's width. Both
    // selections must agree within it.
    const double pixel = inWindow[2] / view.width();
    // The drag spans two fifths of the view, so well over 100 pixels of length.
    EXPECT_GT(inWindow[1] - inWindow[0], 100 * pixel);
    EXPECT_NEAR(inMemory[0], inWindow[0], pixel);
    EXPECT_NEAR(inMemory[1], inWindow[1], pixel);
    // The same file, so the lengths are equal exactly.
    EXPECT_EQ(inMemory[2], inWindow[2]);
    double start = 0, end = 0, length = 0;
    EXPECT_EQ(Sondrel3D_GetSelection(offscreen, &start, &end, &length), 0);
    EXPECT_EQ(start, inMemory[0]);
    EXPECT_EQ(end, inMemory[1]);
}

TEST_F(LibraryOffscreen, AWheelNotchZoomsByTheItemsMultiplier)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    ReadShowingWaveform(h);
    TSondrelItem* item = Display(h).Items()->Find(0);
    ASSERT_NE(item, nullptr);
    const QRect view = PartRect(Display(h), Display(h).PanelSample);
    const QPointF centre = QRectF(view).center();
    // A move to the centre first, so the wheel events land on the view.
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_MOVE, centre.x(), centre.y(), 0, 0), 0);
    const struct {
        double dx, dy, factor;
    } notches[] = {
        {0, -1, item->ZoomInMultiplier},  // away from the user: in
        {0, -1, item->ZoomInMultiplier},
        {0, 1, item->ZoomOutMultiplier},  // towards the user: out
        {1, 0, 1.0},                      // sideways: no zoom
    };
    // Each notch is compared with the zoom just before it, so the multipliers compose: in, in, out
    // gives Zoom * In * In * Out.
    for (const auto& notch : notches) {
        const double before = item->Zoom;
        EXPECT_EQ(Sondrel3D_WheelEvent(h, centre.x(), centre.y(), notch.dx, notch.dy, 0), 0);
        PumpUntil([] { return false; }, 50);
        // Exact equality: one notch multiplies the zoom once, by the item's own multiplier.
        EXPECT_DOUBLE_EQ(item->Zoom, before * notch.factor) << notch.dx << " " << notch.dy;
    }
}

TEST_F(LibraryOffscreen, AClickOnThePlaySymbolOfTheControlsBarAsksToPlay)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    ReadShowingWaveform(h);
    QWidget* play = Display(h).PanelControls->LabelPlayPause;
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isVisible());
    // The centre of the play label, in display coordinates.
    const QPointF at = QRectF(PartRect(Display(h), play)).center();
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_MOVE, at.x(), at.y(), 0, 0), 0);
    // Hovering the label lights it in the hot colour in the next picture.
    const QImage hover = Read(h, displayWidth, displayHeight);
    // More than 5 pixels near yellow, within 120, inside the label's rectangle.
    EXPECT_GT(Count(hover, PartRect(Display(h), play), [](QRgb px) { return Near(px, QColor(0xFF, 0xFF, 0x00), 120); }), 5);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_PRESS, at.x(), at.y(), 1, 0), 0);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_RELEASE, at.x(), at.y(), 1, 0), 0);
    // A click on the label sends a play request, which OnPlay records.
    EXPECT_TRUE(PumpUntil([&] { return !seen.plays.empty(); }));
}

TEST_F(LibraryOffscreen, AResizeGivesFramesOfTheNewSize)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    ReadShowingWaveform(h);
    const struct {
        int width, height;
        double scale;
    } sizes[] = {{500, 300, 1.0}, {1000, 600, 2.0}, {700, 450, 1.0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.width);
        seen.framesReady = 0;
        ASSERT_EQ(Sondrel3D_ResizeOffscreen(h, s.width, s.height, s.scale), 0);
        // The display's size is the buffer size over the scale: 1000 / 2.0 = 500 and 600 / 2.0 =
        // 300.
        EXPECT_EQ(Display(h).size(), QSize(static_cast<int>(s.width / s.scale), static_cast<int>(s.height / s.scale)));
        TPanelSample& panel = *Display(h).PanelSample;
        // The panel's frames are in buffer pixels, so its logical size times the scale.
        const QSize expected = panel.size() * s.scale;
        QImage frame;
        EXPECT_TRUE(PumpUntil([&] {
            // Each read takes a frame, so another one is announced; the check looks at the newest
            // frame that the panel published.
            Read(h, s.width, s.height);
            frame = panel.Frames() ? panel.Frames()->Newest() : QImage();
            return frame.size() == expected;
        })) << frame.width() << "x" << frame.height();
        EXPECT_GT(seen.framesReady, 0);
        const QImage image = Read(h, s.width, s.height);
        // The view's logical top-left is scaled into buffer pixels, with the frame's size.
        const QRect view(PartRect(Display(h), &panel).topLeft() * s.scale, expected);
        EXPECT_GT(Count(image, view, [](QRgb px) { return Near(px, HostColour(sampleColour)); }), 1000);
    }
}

TEST_F(LibraryOffscreen, BadArgumentsAndWindowedDisplaysAreRefused)
{
    TSondrel3DCreateParameters p = Parameters();
    EXPECT_EQ(Sondrel3D_CreateOffscreen(nullptr, 100, 100, 1), nullptr);
    EXPECT_EQ(Sondrel3D_CreateOffscreen(&p, 0, 100, 1), nullptr);
    // A height of 16385 is refused.
    EXPECT_EQ(Sondrel3D_CreateOffscreen(&p, 100, 16385, 1), nullptr);
    TSondrel3DHandle h = Offscreen(200, 100);
    ASSERT_NE(h, nullptr);
    // One uint32 more than 200 x 100, as a guard past the full frame.
    std::vector<std::uint32_t> pixels(200 * 100 + 1);
    // 800 bytes is one row: 200 pixels at 4 bytes.
    EXPECT_EQ(Sondrel3D_ReadFrame(h, nullptr, 200, 100, 800, 0), -1);
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 200, 100, 796, 0), -1);        // stride under a row
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 200, 100, 802, 0), -1);        // not a multiple of 4
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 200, 100, 800, 2), -1);        // unknown format
    EXPECT_EQ(Sondrel3D_ReadFrame(h, reinterpret_cast<char*>(pixels.data()) + 1, 200, 100, 800, 0), -1); // unaligned
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 200, 100, 800, 0), 0);
    // A smaller buffer gets the top left of the display; nothing is written past it.
    pixels.back() = 0xDEADBEEF;
    // 100 x 50 pixels with a 400-byte stride; the guard past the full 200 x 100 frame stays
    // untouched.
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 100, 50, 400, 0), 0);
    EXPECT_EQ(pixels.back(), 0xDEADBEEFu);
    // An unknown pointer kind (7), a NaN coordinate and an infinite wheel delta each give -1.
    EXPECT_EQ(Sondrel3D_PointerEvent(h, 7, 1, 1, 1, 0), -1);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, 0, std::nan(""), 1, 0, 0), -1);
    EXPECT_EQ(Sondrel3D_WheelEvent(h, 1, 1, 0, INFINITY, 0), -1);
    EXPECT_EQ(Sondrel3D_KeyEvent(h, 0xFF51, -1, 0), 0);
    // An unknown keysym gives 1, not the -1 of a bad argument.
    EXPECT_EQ(Sondrel3D_KeyEvent(h, 0x12345678, -1, 0), 1);
    // -5 shows whether GetCursor wrote the value.
    std::int32_t shape = -5;
    EXPECT_EQ(Sondrel3D_GetCursor(h, &shape), 0);
    EXPECT_EQ(shape, SONDREL3D_CURSOR_DEFAULT);
    EXPECT_EQ(Sondrel3D_GetCursor(h, nullptr), -1);

    QWidget host;
    host.setAttribute(Qt::WA_NativeWindow);
    host.resize(200, 100);
    host.show();
    TSondrel3DHandle windowed = Sondrel3D_Create(host.winId(), &p);
    ASSERT_NE(windowed, nullptr);
    handles.push_back(windowed);
    // A windowed handle refuses the calls that only an offscreen display takes.
    EXPECT_EQ(Sondrel3D_ReadFrame(windowed, pixels.data(), 200, 100, 800, 0), -1);
    EXPECT_EQ(Sondrel3D_ResizeOffscreen(windowed, 200, 100, 1), -1);
    EXPECT_EQ(Sondrel3D_PointerEvent(windowed, 0, 1, 1, 0, 0), -1);

    ASSERT_EQ(Sondrel3D_Free(h), 0);
    // h was the first handle recorded, so erasing begin() keeps TearDown from freeing it twice.
    handles.erase(handles.begin());
    // Calls with the freed handle give -1.
    EXPECT_EQ(Sondrel3D_ReadFrame(h, pixels.data(), 200, 100, 800, 0), -1);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, 0, 1, 1, 0, 0), -1);

    // The keys accepted above are not only known but reach the display: zoomed in, the arrow keys
    // scroll the view.
    TSondrel3DHandle loaded = Offscreen();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(loaded, Text(file)), 0);
    ReadShowingWaveform(loaded);
    TSondrelItem* item = Display(loaded).Items()->Find(0);
    ASSERT_NE(item, nullptr);
    // A selection from 40% to 50% of the length, then a zoom to it; the test waits until Zoom is
    // above 5.
    ASSERT_EQ(Sondrel3D_SetSelection(loaded, item->Length() * 0.4, item->Length() * 0.5), 0);
    ASSERT_EQ(Sondrel3D_Zoom(loaded), 0);
    ASSERT_TRUE(PumpUntil([&] { return item->Zoom > 5; }));
    // Hovering the view gives the keys to its scroll bar, as in a window.
    const QPointF centre = QRectF(PartRect(Display(loaded), Display(loaded).PanelSample)).center();
    EXPECT_EQ(Sondrel3D_PointerEvent(loaded, SONDREL3D_POINTER_MOVE, centre.x(), centre.y(), 0, 0), 0);
    EXPECT_EQ(Sondrel3D_FocusEvent(loaded, -1), 0);
    const struct {
        std::uint32_t keysym;
        int direction; //!< of the view's start
    } keys[] = {{0xFF53, 1}, {0xFF51, -1}}; // Right, Left
    for (const auto& key : keys) {
        SCOPED_TRACE(key.keysym);
        const double before = item->FPosition;
        // Each key is sent down (-1), then up (0).
        EXPECT_EQ(Sondrel3D_KeyEvent(loaded, key.keysym, -1, 0), 0);
        EXPECT_EQ(Sondrel3D_KeyEvent(loaded, key.keysym, 0, 0), 0);
        // The sign of the start's change must match the key's direction.
        EXPECT_TRUE(PumpUntil([&] { return (item->FPosition - before) * key.direction > 0; })) << before;
    }
}

TEST_F(LibraryOffscreen, TheOtherFunctionsWorkOnAnOffscreenDisplay)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    ReadShowingWaveform(h);
    double start = 0, end = 0, length = 0;
    ASSERT_EQ(Sondrel3D_GetSelection(h, &start, &end, &length), 0);
    ASSERT_GT(length, 0);
    const std::u16string name = u"cue";
    constexpr TSondrel3DColor newSampleColour = 0x00FF00; // green
    const struct {
        const char* call;
        std::function<std::int32_t()> run;
        std::function<bool()> done;
    } calls[] = {
        {"SetSelection", [&] { return Sondrel3D_SetSelection(h, length / 4, length / 2); },
         [&] { double s = 0, e = 0, l = 0; Sondrel3D_GetSelection(h, &s, &e, &l); return s == length / 4 && e == length / 2; }},
        {"Zoom", [&] { return Sondrel3D_Zoom(h); }, [&] { return Display(h).Items()->Find(0)->Zoom > 1.5; }},
        {"ShowAll", [&] { return Sondrel3D_ShowAll(h); }, [&] { return Display(h).Items()->Find(0)->Zoom == 1.0; }},
        {"SelectAll", [&] { return Sondrel3D_SelectAll(h); },
         [&] { double s = 0, e = 0, l = 0; Sondrel3D_GetSelection(h, &s, &e, &l); return s == 0 && e == l; }},
        {"AddMarker", [&] { return Sondrel3D_AddMarker(h, Text(name), length / 3, 0xFF, -1, -1, 7); },
         [&] { TSondrel3DMarker m {}; return Sondrel3D_GetMarker(h, 0, &m) == 0 && m.User == 7; }},
        {"ReAlignIntegratedWindow", [&] {
             Display(h).resize(displayWidth / 2, displayHeight / 2); // as if something had moved it
             return Sondrel3D_ReAlignIntegratedWindow(h);
         },
         [&] { return Display(h).size() == QSize(displayWidth, displayHeight); }},
        {"ReInitialize", [&] {
             // Only a rebuild of the geometry bakes a changed channel colour into its vertices.
             Display(h).Items()->Find(0)->GraphItems->Items(0)->Color = newSampleColour;
             return Sondrel3D_ReInitialize(h);
         },
         [&] {
             const QRect view = PartRect(Display(h), Display(h).PanelSample);
             // The check pumps by itself, reading frames until the view shows more than 2000
             // pixels near the new colour.
             return PumpUntil([&] {
                 const QImage image = Read(h, displayWidth, displayHeight);
                 return Count(image, view, [&](QRgb px) { return Near(px, HostColour(newSampleColour)); }) > 2000;
             });
         }},
        {"SetDetailMode", [&] { return Sondrel3D_SetDetailMode(h, SONDREL3D_DETAIL_PEAKS); },
         [&] { return Display(h).DetailMode == TSondrelDetailMode::sddmPeaks; }},
        {"LoadAudioFileSonogram", [&] { return Sondrel3D_LoadAudioFileSonogram(h, Text(file)); },
         [&] { return Display(h).Items()->Find(0)->DisplayType == TSondrelType::sdtSonogramMono; }},
        {"CloseFile", [&] { return Sondrel3D_CloseFile(h); }, [&] { return Display(h).Items()->Count() == 0; }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), 0);
        EXPECT_TRUE(c.done());
        // The copy still works after each.
        const QImage image = Read(h, displayWidth, displayHeight);
        // After each call, a read still fills the whole buffer.
        EXPECT_EQ(Count(image, image.rect(), [](QRgb px) { return Near(px, QColor(Qt::magenta), 10); }), 0);
    }
}

TEST_F(LibraryOffscreen, AHostThatReadsNoFrameHearsOfOneFrameOnlyAndOfTheNextAfterItsRead)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    FrameWatch watch;
    watch.handle = h;
    // The frame-ready callback is set before the load, so the counts start from the first frame.
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(h, CountFrames, &watch), 0);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    KeepDrawing(h);
    // The shared pointer keeps the frame store alive for the test.
    const std::shared_ptr<TNewestFrame> frames = Display(h).PanelSample->Frames();
    ASSERT_NE(frames, nullptr);
    // The event loop runs while the drawing thread draws frame after frame; nobody reads them.
    const std::uint64_t drawn = frames->Published();
    // 20 frames drawn, with up to 20 s allowed, and still only one call: a frame that nobody took
    // is announced once.
    EXPECT_TRUE(PumpUntil([&] { return frames->Published() >= drawn + 20; }, 20000));
    EXPECT_EQ(watch.calls, 1);
    EXPECT_TRUE(frames->Untaken());
    // A read takes the frame: the next one is told again, once.
    Read(h, displayWidth, displayHeight);
    EXPECT_FALSE(frames->Untaken());
    // The read took the frame, so the next frame is announced: a second call.
    EXPECT_TRUE(PumpUntil([&] { return watch.calls == 2; }, 20000));
    const std::uint64_t later = frames->Published();
    // 20 more frames, and still two calls.
    EXPECT_TRUE(PumpUntil([&] { return frames->Published() >= later + 20; }, 20000));
    EXPECT_EQ(watch.calls, 2);
    EXPECT_EQ(watch.wrongHandle, 0);
}

TEST_F(LibraryOffscreen, TheUserPointersReachTheHostFromAnyThread)
{
    TSondrel3DHandle h = Offscreen(200, 100);
    ASSERT_NE(h, nullptr);
    int object = 0;
    EXPECT_EQ(Sondrel3D_GetUserData(h), nullptr);
    EXPECT_EQ(Sondrel3D_SetUserData(h, &object), 0);
    EXPECT_EQ(Sondrel3D_GetUserData(h), &object);
    void* elsewhere = nullptr;
    // Reading the user data from another thread gives the same pointer.
    std::thread([&] { elsewhere = Sondrel3D_GetUserData(h); }).join();
    EXPECT_EQ(elsewhere, &object);
    std::int32_t fromOtherThread = 0;
    // Setting it from another thread is refused, and the old pointer stays.
    std::thread([&] { fromOtherThread = Sondrel3D_SetUserData(h, nullptr); }).join();
    EXPECT_EQ(fromOtherThread, SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_GetUserData(h), &object);
    EXPECT_EQ(Sondrel3D_SetUserData(h, nullptr), 0);
    EXPECT_EQ(Sondrel3D_GetUserData(h), nullptr);
    EXPECT_EQ(Sondrel3D_SetUserData(nullptr, &object), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_GetUserData(nullptr), nullptr);
    // An address that no create call returned gives null.
    EXPECT_EQ(Sondrel3D_GetUserData(reinterpret_cast<TSondrel3DHandle>(&object)), nullptr);

    // Each display's frame-ready callback gets its own pointer.
    TSondrel3DHandle other = Offscreen(200, 100);
    ASSERT_NE(other, nullptr);
    FrameWatch first, second;
    first.handle = h;
    second.handle = other;
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(h, CountFrames, &first), 0);
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(other, CountFrames, &second), 0);
    // Focus events on the host thread announce a picture at once, without pumping: one call for h,
    // two (gain, then loss) for other.
    EXPECT_EQ(Sondrel3D_FocusEvent(h, -1), 0);
    EXPECT_EQ(Sondrel3D_FocusEvent(other, -1), 0);
    EXPECT_EQ(Sondrel3D_FocusEvent(other, 0), 0);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    EXPECT_EQ(first.wrongHandle + second.wrongHandle, 0);

    Sondrel3D_Free(h);
    handles.erase(handles.begin());
    // After Free, GetUserData of the freed handle gives null.
    EXPECT_EQ(Sondrel3D_GetUserData(h), nullptr);
}

TEST_F(LibraryOffscreen, TheFrameReadyCallbackRunsOutsideTheDisplaysLocks)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    FrameWatch watch;
    watch.handle = h;
    watch.display = &Display(h);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    KeepDrawing(h);
    ReadShowingWaveform(h);
    // The probe is set after the waveform shows, so item 0 exists when it looks.
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(h, ProbeFrameLocks, &watch), 0);
    // The test's thread takes no lock of the display meanwhile: it neither pumps events nor calls in
    // while the drawing thread announces frames.
    for (int read = 0; read < 5; ++read) {
        const int before = watch.unlocked + watch.locked;
        Read(h, displayWidth, displayHeight);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (watch.unlocked + watch.locked == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // No probe found the locks held, and at least three of the five found them free.
    EXPECT_EQ(watch.locked, 0);
    EXPECT_GE(watch.unlocked, 3);
}

TEST_F(LibraryOffscreen, ReplacingTheFrameReadyCallbackWaitsForTheCallRunningElsewhereButNotForItself)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    FrameWatch watch;
    watch.handle = h;
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    KeepDrawing(h);
    ReadShowingWaveform(h);
    // The hold is armed before the callback is set, so the first drawing-thread call blocks.
    watch.hold = true;
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(h, HoldFrame, &watch), 0);
    // The read takes the frame, so the next frame's announcement enters HoldFrame on the drawing
    // thread.
    Read(h, displayWidth, displayHeight);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!watch.entered && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(watch.entered);
    // The drawing thread's call goes on for a while; the host unsets meanwhile and must find it over.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        watch.release = true;
    });
    EXPECT_EQ(Sondrel3D_SetFrameReadyCallback(h, nullptr, nullptr), 0);
    // returned is already true when the unset comes back: it waited for the call that was running.
    EXPECT_TRUE(watch.returned);
    releaser.join();
    const int calls = watch.calls;
    Read(h, displayWidth, displayHeight);
    PumpUntil([] { return false; }, 200);
    // After the unset, a read and 200 ms of pumping bring no further calls.
    EXPECT_EQ(watch.calls, calls);

    // On the display thread (input announces a new picture there), from inside the callback: the
    // calls that change the display are refused, and the callback may replace itself without waiting.
    ASSERT_EQ(Sondrel3D_SetFrameReadyCallback(h, CallInsideFrameReady, &watch), 0);
    // A focus event on the host thread announces a picture there, running CallInsideFrameReady.
    ASSERT_EQ(Sondrel3D_FocusEvent(h, -1), 0);
    ASSERT_EQ(watch.inside.size(), 7u);
    for (std::size_t i = 0; i + 1 < watch.inside.size(); ++i)
        EXPECT_EQ(watch.inside[i], SONDREL3D_REFUSED) << "call " << i;
    EXPECT_EQ(watch.inside.back(), SONDREL3D_OK);
    watch.inside.clear();
    // The second focus event runs the replacement, CountFrames, which leaves inside empty.
    ASSERT_EQ(Sondrel3D_FocusEvent(h, 0), 0);
    EXPECT_TRUE(watch.inside.empty()); // the replacement ran
    // The refused resize and close changed nothing: the size is 640 x 400 and the item is still
    // loaded.
    EXPECT_EQ(Display(h).size(), QSize(displayWidth, displayHeight));
    EXPECT_NE(Display(h).Items()->Count(), 0);
}

TEST_F(LibraryOffscreen, AProcessWhoseDisplaysAreAllOffscreenKeepsItsEnvironmentAndConnectsToNoXServer)
{
    // A listener where the child's DISPLAY points: an X connection, even a probe, would arrive here.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int displayNumber = -1;
    // X display n listens on TCP port 6000 + n; the first of 40 to 99 that binds and listens is
    // used.
    for (int n = 40; n < 100 && displayNumber < 0; ++n) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 8) == 0)
            displayNumber = n;
    }
    ASSERT_GE(displayNumber, 0);

    // The host's own platform setting names no platform Qt has: the library must not use it, nor
    // change it for the host's children.
    std::vector<std::string> environment;
    // The host's environment is copied without DISPLAY, QT_QPA_PLATFORM, WAYLAND_DISPLAY and
    // LC_ALL, which are set below.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0
            && text.rfind("LC_ALL=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=127.0.0.1:" + std::to_string(displayNumber));
    environment.push_back("QT_QPA_PLATFORM=no-such-platform");
    environment.push_back("LC_ALL=C.UTF-8"); // Qt would take it into the C locale
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string path = scratch.file("tone.wav");
    std::string program = SONDREL_OFFSCREEN_ONLY_HOST, library = SONDREL3D_LIBRARY_PATH, audio = path;
    // The child gets the library's path and the audio file's path as its arguments.
    char* argv[] = {program.data(), library.data(), audio.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // Connections are taken and closed at once (no X server answers), so the child goes on.
    int status = 0, connections = 0;
    // Polls: each accepted connection is counted and closed, and waitpid with WNOHANG ends the
    // loop when the child exits; the loop sleeps 10 ms between rounds.
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            ++connections;
            close(connection);
        }
        const pid_t ended = waitpid(child, &status, WNOHANG);
        ASSERT_NE(ended, -1);
        if (ended == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more accept after the exit catches a connection that was queued just before.
    const int last = accept(listener, nullptr, nullptr);
    if (last >= 0) {
        ++connections;
        close(last);
    }
    close(listener);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's message above";
    EXPECT_EQ(connections, 0) << "the offscreen-only process connected to the X server";
}

//! A part of the display that deletes its child when the pointer enters it, and counts presses.
class TDeletesChildOnEnter : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* child = nullptr;
    int presses = 0;

protected:
    void enterEvent(QEnterEvent*) override
    {
        // Null afterwards, so a second entry deletes nothing.
        delete child;
        child = nullptr;
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(LibraryOffscreen, APointerEventWhoseTargetAnEnterHandlerDeletedGoesNowhere)
{
    TSondrel3DHandle h = Offscreen(300, 200);
    ASSERT_NE(h, nullptr);
    auto* part = new TDeletesChildOnEnter(&Display(h));
    part->setGeometry(10, 10, 100, 100);
    part->child = new QWidget(part);
    part->child->setGeometry(25, 25, 50, 50);
    part->show();
    part->child->show();
    part->raise();
    // The QPointer becomes null when the child is deleted.
    const QPointer<QWidget> child(part->child);
    // The child covers 35 to 84 on both axes in display coordinates (part at 10, child at 25
    // within it), so (60, 60) is on it.
    ASSERT_EQ(Display(h).childAt(60, 60), part->child);

    // The press makes the pointer enter the part, whose handler deletes the child that was the
    // press's target; the part gets no press.
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_PRESS, 60, 60, 1, 0), 0);
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(part->presses, 0);
    // The press was dropped whole: no button is held, so the part now under the pointer takes the next.
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_RELEASE, 60, 60, 1, 0), 0);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_PRESS, 60, 60, 1, 0), 0);
    EXPECT_EQ(part->presses, 1);
    EXPECT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_RELEASE, 60, 60, 1, 0), 0);
}

TEST_F(LibraryOffscreen, SizesWhoseFrameBuffersPassTheBudgetAreRefusedWithTheReason)
{
    std::vector<QString> reports;
    // The reporter lambda holds a reference to the local vector, so it is reset at the end of the
    // test.
    SetErrorReporter([&](const QString& message) { reports.push_back(message); });
    TSondrel3DCreateParameters p = Parameters();
    const struct {
        int width, height;
    } tooLarge[] = {{16384, 16384}, {8192, 8192}, {16384, 1100}, {1100, 16384}};
    for (const auto& size : tooLarge) {
        SCOPED_TRACE(size.width);
        reports.clear();
        EXPECT_EQ(Sondrel3D_CreateOffscreen(&p, size.width, size.height, 1), nullptr);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].contains(QStringLiteral("%1 x %2").arg(size.width).arg(size.height))) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(QStringLiteral("512.00 MB"))) << reports[0].toStdString();
    }
    TSondrel3DHandle h = Offscreen(300, 200);
    ASSERT_NE(h, nullptr);
    for (const auto& size : tooLarge) {
        SCOPED_TRACE(size.width);
        reports.clear();
        // A refused resize leaves the display at 300 x 200.
        EXPECT_EQ(Sondrel3D_ResizeOffscreen(h, size.width, size.height, 1), SONDREL3D_REFUSED);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(Display(h).size(), QSize(300, 200));
    }
    reports.clear();
    // A size within the budget is accepted without a report.
    EXPECT_EQ(Sondrel3D_ResizeOffscreen(h, 400, 250, 1), 0);
    EXPECT_EQ(Display(h).size(), QSize(400, 250));
    EXPECT_TRUE(reports.empty());
    SetErrorReporter(nullptr);
}

TEST_F(LibraryOffscreen, SonogramPerChannelAndItsColourScaleThroughTheCInterface)
{
    const std::string path = scratch.file("stereo.wav");
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                     sondrel::audio::test::makeSignal(2, 44100, 44100 * 2, 440, 0.8)));
    const std::u16string stereo(path.begin(), path.end());
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileSonogram(h, Text(stereo)), 0);
    // The number of graph items of item 0: one lane for each sonogram row.
    auto lanes = [&] { return Display(h).Items()->Find(0)->GraphItems->Count(); };
    std::int32_t channels = -5;
    ASSERT_EQ(Sondrel3D_GetSonogramChannels(h, &channels), 0);
    // By default the channels are mixed into one lane.
    EXPECT_EQ(channels, SONDREL3D_SONOGRAM_MIX);
    EXPECT_EQ(lanes(), 1);
    // The file is read again with a lane per channel; the window settings keep the choice.
    ASSERT_EQ(Sondrel3D_SetSonogramChannels(h, SONDREL3D_SONOGRAM_EACH_CHANNEL), 0);
    EXPECT_EQ(lanes(), 2);
    EXPECT_EQ(Display(h).Items()->Find(0)->MultiCount, 2);
    ASSERT_EQ(Sondrel3D_SetSonogramWindow(h, 1024, 0, SONDREL3D_WINDOW_HANN), 0);
    EXPECT_EQ(lanes(), 2);
    ASSERT_EQ(Sondrel3D_GetSonogramChannels(h, &channels), 0);
    EXPECT_EQ(channels, SONDREL3D_SONOGRAM_EACH_CHANNEL);
    // Unknown choices are refused, and the lanes stay as they were.
    for (const std::int32_t bad : { 2, -1, 1000 })
        EXPECT_EQ(Sondrel3D_SetSonogramChannels(h, bad), SONDREL3D_REFUSED) << bad;
    EXPECT_EQ(Sondrel3D_GetSonogramChannels(h, nullptr), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_GetSonogramChannels(nullptr, &channels), SONDREL3D_REFUSED);
    EXPECT_EQ(lanes(), 2);

    // The colour scale is in the frames the host reads, where the display shows it.
    TSondrel3DBool shown = 5;
    // 5 shows whether the getter wrote the value.
    ASSERT_EQ(Sondrel3D_GetSonogramColourScale(h, &shown), 0);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(Sondrel3D_SetSonogramColourScale(h, 1), 0);
    ASSERT_EQ(Sondrel3D_GetSonogramColourScale(h, &shown), 0);
    EXPECT_EQ(shown, 1);
    const TSonogramColourScale* bar = Display(h).SonogramColourScaleBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const std::vector<TColourScaleLabel> labels = bar->Labels();
    ASSERT_GE(labels.size(), 3u);
    QImage image;
    // Each label's row, at the bar's centre column, must have exactly (tolerance 0) the bar's
    // colour for that label's decibels in the frame read.
    EXPECT_TRUE(PumpUntil([&] {
        image = Read(h, displayWidth, displayHeight);
        for (const TColourScaleLabel& label : labels) {
            const QPoint at = bar->mapTo(&Display(h), QPoint(bar->BarRect().center().x(), bar->LabelRow(label)));
            if (!Near(image.pixel(at), bar->ColourAt(label.Decibels), 0))
                return false;
        }
        return true;
    }));
    ASSERT_EQ(Sondrel3D_SetSonogramColourScale(h, 0), 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(Sondrel3D_SetSonogramColourScale(nullptr, 1), SONDREL3D_REFUSED);
    EXPECT_EQ(Sondrel3D_GetSonogramColourScale(h, nullptr), SONDREL3D_REFUSED);
}

} // namespace

TEST_F(LibraryOffscreen, TheKeyboardWaysOfTheGesturesReachAHostDrawnDisplay)
{
    TSondrel3DHandle h = Offscreen();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(h, Text(file)), 0);
    ReadShowingWaveform(h);
    TSondrel3D& display = Display(h);
    TSondrelItem* item = display.Items()->Find(0);
    ASSERT_NE(item, nullptr);
    // The whole file is selected first.
    ASSERT_EQ(Sondrel3D_SetSelection(h, 0, item->Length()), 0);
    // The pointer over a quarter of the view places the keyboard position there and gives the keys
    // to the display.
    const QRect view = PartRect(display, display.PanelSample);
    const QPointF quarter(view.left() + view.width() / 4.0, view.center().y());
    ASSERT_EQ(Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_MOVE, quarter.x(), quarter.y(), 0, 0), 0);
    ASSERT_EQ(Sondrel3D_FocusEvent(h, -1), 0);
    // The keyboard position is a quarter of the length, within 1%.
    const double there = display.Keyboard()->Position();
    EXPECT_NEAR(there, item->Length() / 4, item->Length() / 100);
    auto press = [&](std::uint32_t keysym, std::uint32_t modifiers = 0) {
        EXPECT_EQ(Sondrel3D_KeyEvent(h, keysym, -1, modifiers), 0);
        EXPECT_EQ(Sondrel3D_KeyEvent(h, keysym, 0, modifiers), 0);
    };
    // "[" starts the selection at the keyboard position.
    press(0x5B); // [
    EXPECT_DOUBLE_EQ(item->SelectionStart, there);
    // Shift+Right moves the position by a column; ] ends the selection there.
    press(0xFF53, SONDREL3D_MODIFIER_SHIFT);
    EXPECT_GT(display.Keyboard()->Position(), there);
    press(0x5D); // ]
    // "]" ends the selection at the moved position.
    EXPECT_DOUBLE_EQ(item->SelectionEnd, display.Keyboard()->Position());
    // "=" zooms in around the position.
    press(0x3D);
    // The zoom goes above 1 after events are pumped.
    EXPECT_TRUE(PumpUntil([&] { return item->Zoom > 1; }));
}

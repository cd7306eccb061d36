// Call-sequence fuzzer of the flat library's C interface. Bytes are read as a sequence of exported
// calls with their arguments on up to three displays in real X11 windows: from the host's loop, from
// inside every kind of callback (nested up to three deep), with freed, foreign and null handles, null
// and extreme arguments, from other threads, with real X pointer input and event pumping at random
// points. The library's promises are checked as it goes (see Violation); a break of one, or a report
// of AddressSanitizer or UndefinedBehaviorSanitizer, ends the run.
//
// A seeded random driver: LibraryCallFuzzer [--seed N] [--sequences N] [--seconds N] [--first N] [--verbose]
// Sequence i is read from bytes made from the seed and i; displays live on across the sequences of a
// group of 64 (freed at each group's end), so a failure in sequence i replays with --first set to i
// rounded down to a multiple of 64. scripts/fuzz-library builds and runs it.
//
// To cover a new export: add a line to CallTable() (name and a function that decodes its
// arguments from the bytes and makes the call), and say in RefusedInsideOwnCallback() whether it is
// refused inside the display's own callbacks.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"
#include "Sondrel3DClass.h"
#include "component/Sondrel3D.h"
#include "Sondrel3DLibraryDefs.h"

//! A key press for a Qt widget (Xlib, included below, makes KeyPress a macro).
inline void PressKey(QObject* receiver, int key)
{
    QKeyEvent keyEvent(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &keyEvent);
}

// Xlib last: its macros (None, Bool, Below, ...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using sondrel::audio::test::ScratchDirectory;

//! The sequence running, for the report.
std::uint64_t currentSequence = 0;

[[noreturn]] void Violation(const char* what, const void* handle = nullptr)
{
    std::fprintf(stderr, "LibraryCallFuzzer: VIOLATION in sequence %llu: %s (handle %p)\n",
                 static_cast<unsigned long long>(currentSequence), what, handle);
    std::fflush(stderr);
    std::abort();
}

//! The input, read front to back; past its end every read gives 0.
class TBytes {
public:
    TBytes(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    bool Empty() const { return Next >= Size; }
    std::uint8_t U8() { return Next < Size ? Data[Next++] : 0; }
    std::uint32_t U32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | U8();
        return value;
    }
    std::uint64_t U64() { return std::uint64_t {U32()} << 32 | U32(); }
    //! 0 .. n-1.
    int Under(int n) { return n <= 1 ? 0 : static_cast<int>(U8() % n); }
    bool Chance(int percent) { return U8() % 100 < percent; }
    //! Mostly ordinary values, sometimes the extremes.
    std::int32_t Int(std::int32_t ordinaryMaximum)
    {
        switch (Under(8)) {
        case 0: return std::numeric_limits<std::int32_t>::max();
        case 1: return std::numeric_limits<std::int32_t>::min();
        case 2: return -static_cast<std::int32_t>(U8());
        default: return static_cast<std::int32_t>(U32() % (static_cast<std::uint32_t>(ordinaryMaximum) + 1));
        }
    }
    //! A position: within length mostly, or not a number, infinite, negative or huge.
    double PositionIn(double length)
    {
        switch (Under(10)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return -static_cast<double>(U32());
        case 4: return 1e300;
        default: return (length > 0 ? length : 1e6) * U8() / 255.0;
        }
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Next = 0;
};

constexpr int maximumDisplays = 3;
constexpr int maximumNesting = 3;
constexpr int hostWidth = 400, hostHeight = 300;

//! What the fuzzer knows: its X connection, the host windows, the displays it holds, the handles
//! it freed, and the callbacks running on the display thread.
struct TWorld {
    Display* X = nullptr;
    Window Hosts[maximumDisplays] {};
    int HostX[maximumDisplays] {}, HostY[maximumDisplays] {};
    TSondrel3DHandle Displays[maximumDisplays] {};
    std::vector<TSondrel3DHandle> Freed; //!< the last handles freed (their addresses may come back)
    std::mutex ModelMutex;
    std::set<TSondrel3DHandle> Live; //!< handles the library may call back with
    std::vector<TSondrel3DHandle> CallbackStack; //!< displays whose callbacks run on the display thread
    std::thread::id DisplayThread;
    ScratchDirectory* Scratch = nullptr;
    std::u16string Wave, LongWave, Mono, Module, Missing, NotAudio;
    DWORD HostChannel = 0;
    TBytes* Bytes = nullptr;
    bool Verbose = false;
    std::atomic<std::uint64_t> Calls {0}, CallbacksSeen {0};
    std::uint64_t PopupsAnswered = 0;
    int Foreign = 0; //!< its address is a handle the library never made
    //! The user data of each display's frame-ready callback: freed as soon as the call that replaced
    //! it (or the display's free) returned, as a C host frees its context.
    std::map<TSondrel3DHandle, std::unique_ptr<TSondrel3DHandle>> FrameContexts;
    std::map<TSondrel3DHandle, void*> UserData; //!< what Sondrel3D_GetUserData must answer
};
TWorld world;

//! The values the fuzzer gives Sondrel3D_SetUserData: null or one of these.
void* UserToken(int index) { return reinterpret_cast<void*>(std::uintptr_t {0x1000} + static_cast<std::uintptr_t>(index) * 16); }
bool IsUserToken(const void* value)
{
    const auto v = reinterpret_cast<std::uintptr_t>(value);
    return v == 0 || (v >= 0x1000 && v < 0x1000 + 64 * 16 && v % 16 == 0);
}

bool IsLive(TSondrel3DHandle handle)
{
    std::lock_guard lock(world.ModelMutex);
    return world.Live.count(handle) != 0;
}

const TSondrel3DChar* Text(const std::u16string& text) { return reinterpret_cast<const TSondrel3DChar*>(text.c_str()); }

//! A handle to call with: mostly a display held, sometimes a freed, foreign or null one.
TSondrel3DHandle PickHandle(TBytes& b)
{
    const int choice = b.Under(16);
    if (choice < 12)
        return world.Displays[choice % maximumDisplays];
    if (choice == 12 && !world.Freed.empty())
        return world.Freed[static_cast<std::size_t>(b.Under(static_cast<int>(world.Freed.size())))];
    if (choice == 13)
        return reinterpret_cast<TSondrel3DHandle>(&world.Foreign);
    if (choice == 14 && !world.CallbackStack.empty())
        return world.CallbackStack.back();
    return nullptr;
}

bool Known(TSondrel3DHandle handle)
{
    for (TSondrel3DHandle h : world.Displays)
        if (h != nullptr && h == handle)
            return true;
    return false;
}

bool InsideOwnCallback(TSondrel3DHandle handle)
{
    return std::find(world.CallbackStack.begin(), world.CallbackStack.end(), handle) != world.CallbackStack.end();
}

//! The result of a call on a handle the fuzzer did not hold when it made the call must be a refusal
//! (a display freed by a callback during the call was still held at its start).
void ExpectRefusedForUnknown(bool knownAtCall, TSondrel3DHandle handle, std::int32_t result, const char* call)
{
    if (!knownAtCall && result != SONDREL3D_REFUSED) {
        std::fprintf(stderr, "call %s\n", call);
        Violation("a freed, foreign or null handle was accepted", handle);
    }
}

void Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        if (Sondrel3D_ProcessEvents() != 0)
            Violation("Sondrel3D_ProcessEvents failed on the display thread");
        while (XPending(world.X) > 0) {
            XEvent event;
            XNextEvent(world.X, &event);
        }
    }
}

void RunCalls(TBytes& b, int count);

//! The person at the screen when a popup opens (a right click on the standard scroll bar opens
//! Qt's context menu): the popup runs its own event loop inside Sondrel3D_ProcessEvents until a
//! key or click ends it, which nobody else can give while the fuzzer's only thread is inside that
//! loop. It answers once the popup shows, with the sequence's bytes: Escape, or arrow keys and
//! Return to choose an entry (the scroll bar then moves the view).
class TPopupAnswerer : public QObject {
public:
    static void Install()
    {
        static TPopupAnswerer* answerer = nullptr;
        if (answerer == nullptr && QCoreApplication::instance() != nullptr) {
            answerer = new TPopupAnswerer(); // lives as long as the application
            QCoreApplication::instance()->installEventFilter(answerer);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->windowType() != Qt::Popup)
            return false;
        ++world.PopupsAnswered;
        // Decided now, so the bytes are read in the order the calls read them.
        TBytes* b = world.Bytes;
        const int downs = b != nullptr && b->Chance(60) ? b->Under(8) : -1;
        // Queued: the popup's own loop runs it, after the show has finished.
        QMetaObject::invokeMethod(this, [popup = QPointer<QWidget>(widget), downs] {
            const auto press = [&](int key) {
                if (!popup.isNull())
                    PressKey(popup.data(), key);
            };
            for (int i = 0; i < downs; ++i)
                press(Qt::Key_Down);
            press(downs < 0 ? Qt::Key_Escape : Qt::Key_Return);
            // An entry that cannot be chosen leaves the popup open: close it as a click outside would.
            if (!popup.isNull() && popup->isVisible())
                popup->close();
        }, Qt::QueuedConnection);
        return false;
    }
};

// ---- callbacks ---------------------------------------------------------------------------------

//! Every callback starts here: the handle must be one the library may still call back with, on the
//! display thread unless the callback may run elsewhere.
bool EnterCallback(TSondrel3DHandle handle, bool anyThread)
{
    world.CallbacksSeen.fetch_add(1, std::memory_order_relaxed);
    if (!IsLive(handle))
        Violation("a callback came with a handle that was freed or never made", handle);
    const bool onDisplayThread = std::this_thread::get_id() == world.DisplayThread;
    if (!onDisplayThread && !anyThread)
        Violation("a display-thread callback ran on another thread", handle);
    return onDisplayThread;
}

//! From inside a callback on the display thread: sometimes a few calls of the table, nested.
void Reenter(TSondrel3DHandle handle)
{
    TBytes* b = world.Bytes;
    if (b == nullptr || world.CallbackStack.size() >= maximumNesting || !b->Chance(35))
        return;
    world.CallbackStack.push_back(handle);
    RunCalls(*b, 1 + b->Under(3));
    world.CallbackStack.pop_back();
}

//! From inside a callback on the drawing thread: every call is refused there.
void CallFromOtherThread(TSondrel3DHandle handle)
{
    static std::atomic<unsigned> count {0};
    if (count.fetch_add(1) % 61 != 0)
        return;
    if (Sondrel3D_Zoom(handle) != SONDREL3D_REFUSED || Sondrel3D_ProcessEvents() != SONDREL3D_REFUSED
        || Sondrel3D_SetUserData(handle, nullptr) != SONDREL3D_REFUSED)
        Violation("a call from the drawing thread was accepted", handle);
    // The one call meant for any thread: the drawing thread's callbacks find the host's object.
    if (!IsUserToken(Sondrel3D_GetUserData(handle)))
        Violation("the user pointer read on the drawing thread is none the host set", handle);
}

extern "C" {
static int32_t OnProgress(TSondrel3DHandle h, int32_t percent)
{
    EnterCallback(h, false);
    if (percent < 0 || percent > 100)
        Violation("progress outside 0..100", h);
    Reenter(h);
    return 0;
}
static void OnSelection(TSondrel3DHandle h, double, double, double)
{
    EnterCallback(h, false);
    Reenter(h);
}
static double OnNeedPlaybackPosition(TSondrel3DHandle h)
{
    if (EnterCallback(h, true))
        Reenter(h);
    else
        CallFromOtherThread(h);
    return 1000.0;
}
static void OnPlay(TSondrel3DHandle h, double)
{
    EnterCallback(h, false);
    Reenter(h);
}
static void OnPause(TSondrel3DHandle h)
{
    EnterCallback(h, false);
    Reenter(h);
}
static int32_t OnNeedPlayStatus(TSondrel3DHandle h)
{
    if (EnterCallback(h, true))
        Reenter(h);
    else
        CallFromOtherThread(h);
    static std::atomic<int> status {0};
    return status.fetch_add(1) % 5; // 4 is no state: read as stopped
}
static int32_t OnMarkerChange(TSondrel3DHandle h, int32_t type, TSondrel3DMarker* marker, TSondrel3DBool* allow)
{
    EnterCallback(h, false);
    if (marker == nullptr || allow == nullptr || type < SONDREL3D_MARKER_ADD || type > SONDREL3D_MARKER_LEAVE)
        Violation("a marker callback without its record", h);
    // Read the whole record and its name: the sanitizers check they are the library's live memory.
    std::size_t length = 0;
    for (const TSondrel3DChar* c = marker->Name; c != nullptr && *c != 0 && length < 1u << 20; ++c)
        ++length;
    volatile double position = marker->Position;
    (void)position;
    TBytes* b = world.Bytes;
    if (b != nullptr && b->Chance(30))
        *allow = b->Chance(50) ? 0 : -1;
    Reenter(h);
    return 0;
}
static void OnMouseMove(TSondrel3DHandle h, int32_t, int32_t, double, int32_t)
{
    EnterCallback(h, false);
    Reenter(h);
}
static void OnCustomControlClick(TSondrel3DHandle h, int32_t index)
{
    EnterCallback(h, false);
    if (index < 0)
        Violation("a custom control with a negative index", h);
    Reenter(h);
}
static void OnFrameReady(TSondrel3DHandle h, void* data)
{
    // The host's context of this display: the sanitizers see a read of one freed after it was replaced.
    if (data != nullptr && *static_cast<TSondrel3DHandle*>(data) != h)
        Violation("the frame-ready callback came with another display's user data", h);
    if (EnterCallback(h, true))
        Reenter(h);
    else
        CallFromOtherThread(h);
}
}

TSondrel3DCallbacks AllCallbacks()
{
    return {OnProgress, OnSelection, OnNeedPlaybackPosition, OnPlay, OnPause, OnNeedPlayStatus, OnMarkerChange, OnMouseMove,
            OnCustomControlClick};
}

// ---- arguments -----------------------------------------------------------------------------------

//! Host text: ordinary, empty, null, with an unpaired surrogate, or long.
struct TText {
    std::u16string Storage;
    bool Null = false;
    const TSondrel3DChar* Get() const { return Null ? nullptr : Text(Storage); }
};
TText PickText(TBytes& b)
{
    TText t;
    switch (b.Under(8)) {
    case 0: t.Null = true; break;
    case 1: break;
    case 2: t.Storage = u"a\xD800z"; break;
    case 3: t.Storage = std::u16string(1 + b.U8() * 40, u'\u266A'); break;
    case 4: t.Storage = u"Export\nPrint\r\nPlay"; break;
    case 5: t.Storage = u"\xDC00"; break;
    default: t.Storage = u"Intro \u00e9 \U0001F3B5"; break;
    }
    return t;
}

TSondrel3DCreateParameters PickParameters(TBytes& b, TText& controls)
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = b.Chance(80) ? 1000 + b.U32() % 400000 : b.U32();
    p.SampleColor = b.U32();
    p.BackgroundColor = b.U32();
    p.AllowSelection = b.Chance(80) ? -1 : static_cast<TSondrel3DBool>(b.U8());
    p.AllowQuickPlay = b.Chance(80) ? -1 : 0;
    p.AllowWheelZoom = b.Chance(80) ? -1 : 0;
    p.Animate = b.Chance(30) ? -1 : 0;
    p.ScrollBarHeight = b.Chance(85) ? 8 + b.Under(20) : b.Int(200);
    p.SampleScroll = b.Chance(50) ? -1 : 0;
    p.ShowSelection = b.Chance(80) ? -1 : 0;
    // A long animation is a long call, not a fault: kept short.
    p.AnimationDuration = b.Under(60) - 5;
    p.AxisXVisible = b.Chance(85) ? b.Under(4) : b.Int(10);
    p.AxisYVisible = b.Chance(85) ? b.Under(4) : b.Int(10);
    p.GridVisible = b.Chance(85) ? b.Under(4) : b.Int(10);
    p.CursorColor = b.U32();
    p.GridColor = b.U32();
    p.ShowControls = b.Chance(50) ? -1 : 0;
    p.ControlsColor = b.U32();
    p.ControlsHotColor = b.U32();
    p.ControlsFontSize = b.Chance(85) ? 6 + b.Under(10) : b.Int(100);
    controls = PickText(b);
    p.CustomControls = controls.Get();
    p.FlatScrollBar = b.Chance(50) ? -1 : 0;
    p.FlatScrollBarColor = b.U32();
    p.FlatScrollBarColorBackground = b.U32();
    p.FlatScrollBarColorHot = b.U32();
    p.Scale = b.Chance(85) ? 72 + b.Under(120) : b.Int(1000);
    p.Reserved = static_cast<std::int32_t>(b.U32());
    p.Handle = b.U64();
    return p;
}

// ---- the calls ------------------------------------------------------------------------------------

//! The calls refused inside the display's own callbacks (and while it loads, for all but the few
//! the header names).
bool RefusedInsideOwnCallback(const char* name)
{
    static const char* const refusedNames[] = {"CloseFile", "LoadAudioFileWaveform", "LoadAudioFileSonogram",
                                               "LoadBASSChannelWaveform", "LoadBASSChannelSonogram", "ReInitialize",
                                               "ReAlignIntegratedWindow", "SetDetailMode", "LoadWaveformDataFile",
                                               "SetSonogramView", "SetSonogramWindow", "ResizeOffscreen", "PointerEvent", "WheelEvent",
                                               "KeyEvent", "FocusEvent", "SetSonogramChannels", "SetSonogramColourScale",
                                               "SetOverview"};
    for (const char* refused : refusedNames)
        if (std::strcmp(refused, name) == 0)
            return true;
    return false;
}

//! Checks a call on a display whose callback is running: the calls that would replace what it
//! shows must be refused.
void ExpectRefusedInsideOwnCallback(const char* name, TSondrel3DHandle handle, std::int32_t result)
{
    if (handle != nullptr && InsideOwnCallback(handle) && RefusedInsideOwnCallback(name) && result != SONDREL3D_REFUSED) {
        std::fprintf(stderr, "call %s\n", name);
        Violation("a call that replaces the display was accepted inside its own callback", handle);
    }
}

void Forget(TSondrel3DHandle handle)
{
    {
        std::lock_guard lock(world.ModelMutex);
        world.Live.erase(handle);
    }
    for (TSondrel3DHandle& h : world.Displays)
        if (h == handle)
            h = nullptr;
    // Nothing of the display calls back any more: its host context goes.
    world.FrameContexts.erase(handle);
    world.UserData.erase(handle);
    world.Freed.push_back(handle);
    if (world.Freed.size() > 16)
        world.Freed.erase(world.Freed.begin());
}

void Remember(int slot, TSondrel3DHandle handle)
{
    {
        std::lock_guard lock(world.ModelMutex);
        world.Live.insert(handle);
    }
    world.Displays[slot] = handle;
    // An address the library hands out again is a new display, not a freed one.
    world.Freed.erase(std::remove(world.Freed.begin(), world.Freed.end(), handle), world.Freed.end());
}

//! Sets (or removes) the frame-ready callback of handle with a new context as its user data; the
//! context it replaces is freed at once when the call succeeded.
std::int32_t SetFrameReady(TSondrel3DHandle handle, bool set)
{
    auto context = set ? std::make_unique<TSondrel3DHandle>(handle) : nullptr;
    const std::int32_t result = Sondrel3D_SetFrameReadyCallback(handle, set ? OnFrameReady : nullptr, context.get());
    if (result == SONDREL3D_OK && Known(handle))
        world.FrameContexts[handle] = std::move(context);
    return result;
}

void FreeDisplay(TSondrel3DHandle handle)
{
    const bool known = Known(handle);
    const std::int32_t result = Sondrel3D_Free(handle);
    ExpectRefusedForUnknown(known, handle, result, "Free");
    if (known) {
        if (result != SONDREL3D_OK)
            Violation("the free of a display held was refused", handle);
        Forget(handle);
    }
}

void CallCreate(TBytes& b)
{
    const int slot = b.Under(maximumDisplays);
    if (world.Displays[slot] != nullptr)
        FreeDisplay(world.Displays[slot]);
    if (world.Displays[slot] != nullptr)
        return;
    TText controls;
    TSondrel3DCreateParameters p = PickParameters(b, controls);
    const std::uint64_t window = b.Chance(95) ? world.Hosts[slot] : (b.Chance(50) ? 0 : 0x7FFFFFF0u);
    TSondrel3DHandle handle = Sondrel3D_Create(window, b.Chance(98) ? &p : nullptr);
    if (handle == nullptr)
        return;
    if (window != world.Hosts[slot])
        Violation("a display was made in a window that does not exist", handle);
    Remember(slot, handle);
    // Every load reports progress: the clock jumps past the interval at each question.
    auto* object = reinterpret_cast<TSondrel3DWindow*>(handle);
    object->ProgressClockMs = [now = std::int64_t {0}]() mutable { return now += 300; };
    const TSondrel3DCallbacks callbacks = AllCallbacks();
    if (Sondrel3D_SetCallbacks(handle, &callbacks) != SONDREL3D_OK)
        Violation("callbacks of a new display were refused", handle);
}

//! A display drawn into memory, in the slot of a host window (which stays empty meanwhile).
void CallCreateOffscreen(TBytes& b)
{
    const int slot = b.Under(maximumDisplays);
    if (world.Displays[slot] != nullptr)
        FreeDisplay(world.Displays[slot]);
    if (world.Displays[slot] != nullptr)
        return;
    TText controls;
    TSondrel3DCreateParameters p = PickParameters(b, controls);
    const std::int32_t width = b.Chance(90) ? 40 + b.Under(400) : b.Int(40000);
    const std::int32_t height = b.Chance(90) ? 30 + b.Under(300) : b.Int(40000);
    const double scales[] = {1.0, 2.0, 1.25, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e300};
    const double scale = scales[b.Under(7)];
    TSondrel3DHandle handle = Sondrel3D_CreateOffscreen(b.Chance(98) ? &p : nullptr, width, height, scale);
    if (handle == nullptr)
        return;
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        Violation("an offscreen display of a size out of range was made", handle);
    Remember(slot, handle);
    auto* object = reinterpret_cast<TSondrel3DWindow*>(handle);
    object->ProgressClockMs = [now = std::int64_t {0}]() mutable { return now += 300; };
    const TSondrel3DCallbacks callbacks = AllCallbacks();
    if (Sondrel3D_SetCallbacks(handle, &callbacks) != SONDREL3D_OK
        || SetFrameReady(handle, b.Chance(90)) != SONDREL3D_OK)
        Violation("callbacks of a new display were refused", handle);
}

//! The host's copy of a display: mostly its own size, sometimes another, odd strides and formats,
//! with guard bytes around the buffer that must stay untouched.
void CallReadFrame(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    const bool known = Known(h);
    int width = 1 + b.Under(460), height = 1 + b.Under(340);
    if (known && b.Chance(70)) {
        width = reinterpret_cast<TSondrel3DWindow*>(h)->OffscreenWidth();
        height = reinterpret_cast<TSondrel3DWindow*>(h)->OffscreenHeight();
    }
    // Mostly whole pixels of padding, sometimes an odd or short stride.
    const int extra = b.Chance(80) ? 4 * b.Under(8) : b.Under(8) - 5;
    const int stride = std::max(1, width) * 4 + extra;
    const std::int32_t format = b.Chance(95) ? b.Under(2) : b.Int(5);
    const std::size_t bytes = static_cast<std::size_t>(std::max(0, stride)) * static_cast<std::size_t>(std::max(0, height));
    std::vector<std::uint32_t> buffer(bytes / 4 + 3, 0xA5A5A5A5u);
    void* pixels = b.Chance(3) ? nullptr : static_cast<void*>(buffer.data() + 1);
    const std::int32_t result = Sondrel3D_ReadFrame(h, pixels, b.Chance(5) ? b.Int(20000) : width,
                                                    b.Chance(5) ? -b.Under(3) : height, stride, format);
    ExpectRefusedForUnknown(known, h, result, "ReadFrame");
    if (buffer.front() != 0xA5A5A5A5u || buffer[bytes / 4 + 1] != 0xA5A5A5A5u || buffer.back() != 0xA5A5A5A5u)
        Violation("ReadFrame wrote outside the host's buffer", h);
}

//! The host's pointer, wheel, key and focus events, mostly inside the display.
void CallHostInput(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    const bool known = Known(h);
    double w = 400, hgt = 300;
    if (known) {
        w = reinterpret_cast<TSondrel3DWindow*>(h)->OffscreenWidth();
        hgt = reinterpret_cast<TSondrel3DWindow*>(h)->OffscreenHeight();
    }
    const double x = b.Chance(95) ? b.PositionIn(w) : b.Int(1 << 30), y = b.Chance(95) ? b.PositionIn(hgt) : b.Int(1 << 30);
    const std::uint32_t modifiers = b.Chance(80) ? 0u : (b.Chance(80) ? (b.U8() & 0x4Du) : b.U32());
    const char* name = "PointerEvent";
    std::int32_t result = 0;
    switch (b.Under(10)) {
    case 0:
    case 1:
    case 2: {
        // A click or a drag: press, moves, release.
        const int button = b.Chance(90) ? 1 + b.Under(3) : b.Int(20);
        const bool twice = b.Chance(15);
        result = Sondrel3D_PointerEvent(h, twice ? SONDREL3D_POINTER_DOUBLE_CLICK : SONDREL3D_POINTER_PRESS, x, y, button, modifiers);
        ExpectRefusedForUnknown(known, h, result, name);
        ExpectRefusedInsideOwnCallback(name, h, result);
        for (int i = b.Under(4); i > 0 && Known(h); --i)
            Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_MOVE, x + b.Int(60), y + b.Int(20), 0, modifiers);
        if (Known(h))
            result = Sondrel3D_PointerEvent(h, SONDREL3D_POINTER_RELEASE, x + b.Int(60), y, button, modifiers);
        return;
    }
    case 3:
    case 4:
        result = Sondrel3D_PointerEvent(h, b.Chance(90) ? b.Under(5) : b.Int(10), x, y, b.Under(4), modifiers);
        break;
    case 5:
    case 6: {
        name = "WheelEvent";
        const double notches[] = {-1, 1, 0, 0.25, -3, 1e9, std::numeric_limits<double>::quiet_NaN()};
        result = Sondrel3D_WheelEvent(h, x, y, b.Chance(70) ? 0.0 : notches[b.Under(7)], notches[b.Under(7)], modifiers);
        break;
    }
    case 7:
    case 8: {
        name = "KeyEvent";
        const std::uint32_t keys[] = {0xFF51, 0xFF53, 0xFF50, 0xFF57, 0xFF55, 0xFF56, 0x20, 0xFFFF, 0xFF1B, 0xFF0D, 0x61, 0x2B};
        const std::uint32_t key = b.Chance(90) ? keys[b.Under(12)] : b.U32();
        result = Sondrel3D_KeyEvent(h, key, -1, modifiers);
        if (Known(h) && b.Chance(80))
            Sondrel3D_KeyEvent(h, key, 0, modifiers);
        break;
    }
    default:
        name = "FocusEvent";
        result = Sondrel3D_FocusEvent(h, b.Chance(50) ? -1 : 0);
        break;
    }
    ExpectRefusedForUnknown(known, h, result, name);
    ExpectRefusedInsideOwnCallback(name, h, result);
    std::int32_t shape = -1;
    if (Sondrel3D_GetCursor(h, &shape) == SONDREL3D_OK && (shape < SONDREL3D_CURSOR_DEFAULT || shape > SONDREL3D_CURSOR_NONE))
        Violation("a pointer shape outside the documented ones", h);
}

void CallFree(TBytes& b) { FreeDisplay(PickHandle(b)); }

void CallSetParameters(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    TText controls;
    TSondrel3DCreateParameters p = PickParameters(b, controls);
    const bool known = Known(h);
    ExpectRefusedForUnknown(known, h, Sondrel3D_SetParameters(h, b.Chance(95) ? &p : nullptr), "SetParameters");
}

void CallSetCallbacks(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    TSondrel3DCallbacks callbacks = AllCallbacks();
    // Some left out; the mouse-move callback is attached by the next load only.
    const std::uint32_t mask = b.Chance(70) ? 0x1FF : b.U32();
    void** fields = reinterpret_cast<void**>(&callbacks);
    for (int i = 0; i < 9; ++i)
        if ((mask >> i & 1) == 0)
            fields[i] = nullptr;
    const bool known = Known(h);
    ExpectRefusedForUnknown(known, h, Sondrel3D_SetCallbacks(h, b.Chance(95) ? &callbacks : nullptr), "SetCallbacks");
}

template <class Call>
void SimpleCall(TBytes& b, const char* name, Call call)
{
    TSondrel3DHandle h = PickHandle(b);
    const bool known = Known(h);
    const std::int32_t result = call(h);
    ExpectRefusedForUnknown(known, h, result, name);
    ExpectRefusedInsideOwnCallback(name, h, result);
}

const std::u16string& PickFile(TBytes& b)
{
    static const std::u16string empty;
    switch (b.Under(8)) {
    case 0: return world.Module;
    case 1: return world.Missing;
    case 2: return world.NotAudio;
    case 3: return world.LongWave;
    case 4: return world.Mono;
    case 5: return empty;
    default: return world.Wave;
    }
}

void CallLoadFile(TBytes& b, bool sonogram)
{
    TSondrel3DHandle h = PickHandle(b);
    const int kind = b.Under(10);
    const TSondrel3DChar unpaired[] = {'x', 0xD801, 0};
    const TSondrel3DChar* name = kind == 0 ? nullptr : kind == 1 ? unpaired : Text(PickFile(b));
    const bool known = Known(h);
    const std::int32_t result = sonogram ? Sondrel3D_LoadAudioFileSonogram(h, name) : Sondrel3D_LoadAudioFileWaveform(h, name);
    ExpectRefusedForUnknown(known, h, result, "LoadAudioFile");
    ExpectRefusedInsideOwnCallback(sonogram ? "LoadAudioFileSonogram" : "LoadAudioFileWaveform", h, result);
    if (result != SONDREL3D_REFUSED && result != SONDREL3D_OK && result != SONDREL3D_NO_CHANNEL
        && !(sonogram && result == SONDREL3D_TOO_LARGE))
        Violation("a file load answered something undocumented", h);
}

void CallLoadChannel(TBytes& b, bool sonogram)
{
    TSondrel3DHandle h = PickHandle(b);
    const std::uint32_t channel = b.Chance(80) ? world.HostChannel : b.U32();
    std::int64_t start = b.Chance(80) ? b.U32() % 60000 : static_cast<std::int64_t>(b.U64());
    std::int64_t samples = b.Chance(80) ? b.U32() % 90000 : static_cast<std::int64_t>(b.U64());
    const bool known = Known(h);
    const std::int32_t result = sonogram ? Sondrel3D_LoadBASSChannelSonogram(h, channel, start, samples)
                                         : Sondrel3D_LoadBASSChannelWaveform(h, channel, start, samples);
    ExpectRefusedForUnknown(known, h, result, "LoadBASSChannel");
    ExpectRefusedInsideOwnCallback(sonogram ? "LoadBASSChannelSonogram" : "LoadBASSChannelWaveform", h, result);
    if ((start < 0 || samples < 0) && result != SONDREL3D_REFUSED)
        Violation("a negative stretch was accepted", h);
}

void CallSetSelection(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    double start = 0, end = 0, length = 0;
    if (Known(h))
        Sondrel3D_GetSelection(h, &start, &end, &length);
    const bool known = Known(h);
    const double selectionStart = b.PositionIn(length), selectionEnd = b.PositionIn(length);
    ExpectRefusedForUnknown(known, h, Sondrel3D_SetSelection(h, selectionStart, selectionEnd), "SetSelection");
}

void CallGetSelection(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    double start = 0, end = 0, length = 0;
    const int nulls = b.Under(8);
    const bool known = Known(h);
    const std::int32_t result = Sondrel3D_GetSelection(h, nulls == 1 ? nullptr : &start, nulls == 2 ? nullptr : &end,
                                                       nulls == 3 ? nullptr : &length);
    ExpectRefusedForUnknown(known, h, result, "GetSelection");
    if (nulls >= 1 && nulls <= 3 && result != SONDREL3D_REFUSED)
        Violation("GetSelection accepted a null output", h);
}

void CallAddMarker(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    double start = 0, end = 0, length = 0;
    if (Known(h))
        Sondrel3D_GetSelection(h, &start, &end, &length);
    const TText name = PickText(b);
    const double position = b.PositionIn(length);
    const auto color = static_cast<std::int32_t>(b.U32());
    const bool known = Known(h);
    const std::int32_t result = Sondrel3D_AddMarker(h, name.Get(), position, color, b.Chance(80) ? -1 : 0,
                                                    b.Chance(80) ? -1 : 0, static_cast<std::int64_t>(b.U64()));
    ExpectRefusedForUnknown(known, h, result, "AddMarker");
}

void CallGetMarker(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    TSondrel3DMarker marker {};
    const std::int32_t index = b.Chance(80) ? b.Under(6) : b.Int(1000);
    const bool known = Known(h);
    const std::int32_t result = Sondrel3D_GetMarker(h, index, b.Chance(95) ? &marker : nullptr);
    ExpectRefusedForUnknown(known, h, result, "GetMarker");
    if (result == SONDREL3D_OK) {
        std::size_t length = 0;
        for (const TSondrel3DChar* c = marker.Name; c != nullptr && *c != 0 && length < 1u << 20; ++c)
            ++length;
    }
}

void CallProcessEvents(TBytes& b)
{
    Pump(1 + b.Under(4));
    if (b.Chance(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(b.Under(12)));
}

//! Real pointer input over a display: moves, clicks of the three buttons and wheel turns, at
//! random places (the controls bar at the top, the view, the scroll bar at the bottom).
void CallPointer(TBytes& b)
{
    const int slot = b.Under(maximumDisplays);
    if (world.Displays[slot] == nullptr)
        return;
    TPopupAnswerer::Install();
    const int x = world.HostX[slot] + b.Under(hostWidth);
    const int y = world.HostY[slot] + (b.Chance(20) ? b.Under(24) : b.Under(hostHeight));
    XTestFakeMotionEvent(world.X, -1, x, y, CurrentTime);
    XFlush(world.X);
    Pump(1);
    const int action = b.Under(8);
    if (action < 5) {
        const unsigned button = action < 3 ? static_cast<unsigned>(action + 1) : (action == 3 ? 4u : 5u);
        XTestFakeButtonEvent(world.X, button, True, CurrentTime);
        XFlush(world.X);
        Pump(1);
        // A drag now and then: the selection edges and the markers move with it.
        if (b.Chance(30)) {
            XTestFakeMotionEvent(world.X, -1, x + b.Under(80) - 40, y, CurrentTime);
            XFlush(world.X);
            Pump(1);
        }
        XTestFakeButtonEvent(world.X, button, False, CurrentTime);
        XFlush(world.X);
    }
    Pump(1);
}

//! A call from another thread: refused, whatever it is.
void CallFromAnotherThread(TBytes& b)
{
    TSondrel3DHandle h = PickHandle(b);
    const int which = b.Under(4);
    std::int32_t result = 0;
    std::thread([&] {
        switch (which) {
        case 0: result = Sondrel3D_CloseFile(h); break;
        case 1: result = Sondrel3D_SelectAll(h); break;
        case 2: result = Sondrel3D_Free(h); break;
        default: result = Sondrel3D_ProcessEvents(); break;
        }
    }).join();
    if (result != SONDREL3D_REFUSED)
        Violation("a call from another thread was accepted", h);
}

struct TCall {
    const char* Name;
    void (*Run)(TBytes& b);
    int Weight; //!< how often it is picked, relative to the others
};

const std::vector<TCall>& CallTable()
{
    static const std::vector<TCall> table = {
        {"Create", CallCreate, 3},
        {"Free", CallFree, 2},
        {"SetParameters", CallSetParameters, 3},
        {"SetCallbacks", CallSetCallbacks, 2},
        {"ReAlignIntegratedWindow", [](TBytes& b) { SimpleCall(b, "ReAlignIntegratedWindow", Sondrel3D_ReAlignIntegratedWindow); }, 2},
        {"ReInitialize", [](TBytes& b) { SimpleCall(b, "ReInitialize", Sondrel3D_ReInitialize); }, 2},
        {"LoadAudioFileWaveform", [](TBytes& b) { CallLoadFile(b, false); }, 2},
        {"LoadAudioFileSonogram", [](TBytes& b) { CallLoadFile(b, true); }, 2},
        {"LoadBASSChannelWaveform", [](TBytes& b) { CallLoadChannel(b, false); }, 1},
        {"LoadBASSChannelSonogram", [](TBytes& b) { CallLoadChannel(b, true); }, 1},
        {"Zoom", [](TBytes& b) { SimpleCall(b, "Zoom", Sondrel3D_Zoom); }, 4},
        {"SelectAll", [](TBytes& b) { SimpleCall(b, "SelectAll", Sondrel3D_SelectAll); }, 4},
        {"ShowAll", [](TBytes& b) { SimpleCall(b, "ShowAll", Sondrel3D_ShowAll); }, 4},
        {"SetDetailMode", [](TBytes& b) {
             const std::int32_t mode = b.Chance(90) ? b.Under(2) : b.Int(5);
             SimpleCall(b, "SetDetailMode", [mode](TSondrel3DHandle h) { return Sondrel3D_SetDetailMode(h, mode); });
         }, 2},
        {"SetSelection", CallSetSelection, 4},
        {"GetSelection", CallGetSelection, 3},
        {"AddMarker", CallAddMarker, 6},
        {"GetMarker", CallGetMarker, 3},
        {"CloseFile", [](TBytes& b) { SimpleCall(b, "CloseFile", Sondrel3D_CloseFile); }, 2},
        {"ProcessEvents", CallProcessEvents, 8},
        {"Pointer", CallPointer, 10},
        {"AnotherThread", CallFromAnotherThread, 1},
        {"SetSummaryCache", [](TBytes& b) {
             const int enabled = b.Chance(90) ? b.Under(2) : b.Int(5);
             SimpleCall(b, "SetSummaryCache", [enabled](TSondrel3DHandle h) { return Sondrel3D_SetSummaryCache(h, enabled); });
         }, 1},
        {"LoadWaveformDataFile", [](TBytes& b) {
             Pump(1);
             const std::u16string& file = PickFile(b);
             const auto* name = b.Chance(5) ? nullptr : reinterpret_cast<const TSondrel3DChar*>(file.c_str());
             SimpleCall(b, "LoadWaveformDataFile", [name](TSondrel3DHandle h) { return Sondrel3D_LoadWaveformDataFile(h, name); });
         }, 1},
        {"SetSonogramView", [](TBytes& b) {
             TSondrel3DSonogramView view {};
             view.Scale = b.Under(4);
             view.ColourMap = b.Under(6);
             view.Level = b.Under(3);
             view.Reserved = b.Chance(95) ? 0 : b.Int(5);
             view.MinimumHz = b.Chance(50) ? 0.0 : b.Int(30000);
             view.MaximumHz = b.Chance(50) ? 0.0 : b.Int(30000);
             view.FloorDb = -static_cast<double>(b.Under(200));
             view.GainDb = b.Int(40);
             const TSondrel3DSonogramView* given = b.Chance(5) ? nullptr : &view;
             SimpleCall(b, "SetSonogramView", [given](TSondrel3DHandle h) { return Sondrel3D_SetSonogramView(h, given); });
         }, 2},
        {"CreateOffscreen", CallCreateOffscreen, 3},
        {"ResizeOffscreen", [](TBytes& b) {
             const std::int32_t width = b.Chance(90) ? 40 + b.Under(400) : b.Int(40000);
             const std::int32_t height = b.Chance(90) ? 30 + b.Under(300) : b.Int(40000);
             const double scale = b.Chance(80) ? 1.0 : (b.Chance(50) ? 2.0 : b.Int(20) / 4.0);
             SimpleCall(b, "ResizeOffscreen", [=](TSondrel3DHandle h) { return Sondrel3D_ResizeOffscreen(h, width, height, scale); });
         }, 2},
        {"SetFrameReadyCallback", [](TBytes& b) {
             const bool set = b.Chance(80);
             SimpleCall(b, "SetFrameReadyCallback", [=](TSondrel3DHandle h) { return SetFrameReady(h, set); });
         }, 1},
        {"SetUserData", [](TBytes& b) {
             void* token = b.Chance(20) ? nullptr : UserToken(b.Under(64));
             SimpleCall(b, "SetUserData", [=](TSondrel3DHandle h) {
                 const std::int32_t result = Sondrel3D_SetUserData(h, token);
                 if (result == SONDREL3D_OK && Known(h))
                     world.UserData[h] = token;
                 return result;
             });
         }, 1},
        {"GetUserData", [](TBytes& b) {
             TSondrel3DHandle h = PickHandle(b);
             void* value = Sondrel3D_GetUserData(h);
             const auto kept = world.UserData.find(h);
             if (value != (Known(h) && kept != world.UserData.end() ? kept->second : nullptr))
                 Violation("the user pointer is not the one set last (or a bad handle's is not null)", h);
         }, 1},
        {"ReadFrame", CallReadFrame, 5},
        {"HostInput", CallHostInput, 10},
        {"GetCursor", [](TBytes& b) {
             std::int32_t shape = 0;
             std::int32_t* into = b.Chance(5) ? nullptr : &shape;
             SimpleCall(b, "GetCursor", [into](TSondrel3DHandle h) { return Sondrel3D_GetCursor(h, into); });
         }, 1},
        {"GetSonogramView", [](TBytes& b) {
             TSondrel3DSonogramView view {};
             TSondrel3DSonogramView* into = b.Chance(5) ? nullptr : &view;
             SimpleCall(b, "GetSonogramView", [into](TSondrel3DHandle h) { return Sondrel3D_GetSonogramView(h, into); });
         }, 1},
        {"SetSonogramWindow", [](TBytes& b) {
             Pump(1);
             const std::int32_t frames = b.Chance(90) ? std::int32_t {128} << b.Under(9) : b.Int(40000);
             const std::int32_t step = b.Chance(30) ? 0 : b.Chance(70) ? std::max(1, frames / (1 << b.Under(5))) : b.Int(100000);
             const std::int32_t function = b.Chance(95) ? b.Under(4) : b.Int(9);
             SimpleCall(b, "SetSonogramWindow", [=](TSondrel3DHandle h) { return Sondrel3D_SetSonogramWindow(h, frames, step, function); });
         }, 1},
        {"GetSonogramWindow", [](TBytes& b) {
             std::int32_t frames = 0, step = 0, function = 0;
             const bool none = b.Chance(10);
             SimpleCall(b, "GetSonogramWindow", [&](TSondrel3DHandle h) {
                 return none ? Sondrel3D_GetSonogramWindow(h, nullptr, nullptr, nullptr) : Sondrel3D_GetSonogramWindow(h, &frames, &step, &function);
             });
         }, 1},
        {"SetSonogramChannels", [](TBytes& b) {
             Pump(1);
             const std::int32_t channels = b.Chance(95) ? b.Under(2) : b.Int(9);
             SimpleCall(b, "SetSonogramChannels", [=](TSondrel3DHandle h) { return Sondrel3D_SetSonogramChannels(h, channels); });
         }, 1},
        {"GetSonogramChannels", [](TBytes& b) {
             std::int32_t channels = 0;
             std::int32_t* into = b.Chance(10) ? nullptr : &channels;
             SimpleCall(b, "GetSonogramChannels", [into](TSondrel3DHandle h) { return Sondrel3D_GetSonogramChannels(h, into); });
         }, 1},
        {"SetSonogramColourScale", [](TBytes& b) {
             const TSondrel3DBool shown = b.Chance(50) ? -1 : 0;
             SimpleCall(b, "SetSonogramColourScale", [=](TSondrel3DHandle h) { return Sondrel3D_SetSonogramColourScale(h, shown); });
         }, 1},
        {"GetSonogramColourScale", [](TBytes& b) {
             TSondrel3DBool shown = 0;
             TSondrel3DBool* into = b.Chance(10) ? nullptr : &shown;
             SimpleCall(b, "GetSonogramColourScale", [into](TSondrel3DHandle h) { return Sondrel3D_GetSonogramColourScale(h, into); });
         }, 1},
        {"SetOverview", [](TBytes& b) {
             Pump(1);
             const TSondrel3DBool show = b.Chance(70) ? -1 : 0;
             const std::int32_t position = b.Chance(90) ? b.Under(2) : b.Int(9);
             const std::int32_t height = b.Chance(80) ? 8 + b.Under(120) : b.Int(100000);
             SimpleCall(b, "SetOverview", [=](TSondrel3DHandle h) { return Sondrel3D_SetOverview(h, show, position, height); });
         }, 1},
        {"GetOverview", [](TBytes& b) {
             TSondrel3DBool show = 0;
             std::int32_t position = 0, height = 0;
             const bool none = b.Chance(10);
             SimpleCall(b, "GetOverview", [&](TSondrel3DHandle h) {
                 return none ? Sondrel3D_GetOverview(h, nullptr, nullptr, nullptr) : Sondrel3D_GetOverview(h, &show, &position, &height);
             });
         }, 1},
        {"SetReadout", [](TBytes& b) {
             const TSondrel3DBool show = b.Chance(70) ? -1 : 0;
             SimpleCall(b, "SetReadout", [=](TSondrel3DHandle h) { return Sondrel3D_SetReadout(h, show); });
         }, 1},
        {"GetReadout", [](TBytes& b) {
             TSondrel3DReadout readout {};
             TSondrel3DChar text[64];
             const std::int32_t length = b.Chance(80) ? 1 + b.Under(64) : b.Int(3);
             const bool noText = b.Chance(30), noRecord = b.Chance(5);
             SimpleCall(b, "GetReadout", [&](TSondrel3DHandle h) {
                 return Sondrel3D_GetReadout(h, noRecord ? nullptr : &readout, noText ? nullptr : text,
                                             noText ? 0 : std::min<std::int32_t>(length, 64));
             });
         }, 1},
    };
    return table;
}

void RunCalls(TBytes& b, int count)
{
    const std::vector<TCall>& table = CallTable();
    static const int totalWeight = [&] {
        int total = 0;
        for (const TCall& call : table)
            total += call.Weight;
        return total;
    }();
    for (int i = 0; i < count && !b.Empty(); ++i) {
        int pick = static_cast<int>(b.U32() % static_cast<std::uint32_t>(totalWeight));
        const TCall* call = &table.front();
        for (const TCall& c : table) {
            if (pick < c.Weight) {
                call = &c;
                break;
            }
            pick -= c.Weight;
        }
        if (world.Verbose)
            std::fprintf(stderr, "%*s%s\n", static_cast<int>(world.CallbackStack.size() * 2), "", call->Name);
        world.Calls.fetch_add(1, std::memory_order_relaxed);
        call->Run(b);
    }
}

// ---- set-up, sequences, the watchdog ------------------------------------------------------------

void WriteFiles()
{
    namespace t = sondrel::audio::test;
    world.Scratch = new ScratchDirectory();
    const auto wave = world.Scratch->file("stereo.wav"), longWave = world.Scratch->file("long.wav"),
               mono = world.Scratch->file("mono.wav"), module = world.Scratch->file("tune.mod"),
               notAudio = world.Scratch->file("notes.txt");
    if (!t::writeSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, t::makeSignal(2, 44100, 30000, 220, 0.8))
        || !t::writeSoundFile(longWave, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, t::makeSignal(2, 44100, 200000, 110, 0.5))
        || !t::writeSoundFile(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, t::makeSignal(1, 8000, 3000, 440, 0.5))
        || !t::writeBytes(module, t::makeProTrackerModule()) || !t::writeBytes(notAudio, {'n', 'o', 't', 'e', 's'})) {
        std::fprintf(stderr, "LibraryCallFuzzer: cannot write the audio files\n");
        std::exit(2);
    }
    const auto utf16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    world.Wave = utf16(wave);
    world.LongWave = utf16(longWave);
    world.Mono = utf16(mono);
    world.Module = utf16(module);
    world.NotAudio = utf16(notAudio);
    world.Missing = utf16(wave + ".missing");
    world.HostChannel = BASS_StreamCreateFile(FALSE, wave.c_str(), 0, 0, 0x00220100u);
    if (world.HostChannel == 0) {
        std::fprintf(stderr, "LibraryCallFuzzer: the audio back end cannot open its own file\n");
        std::exit(2);
    }
}

void OpenHostWindows()
{
    world.X = XOpenDisplay(nullptr);
    if (world.X == nullptr) {
        std::fprintf(stderr, "LibraryCallFuzzer: no X display\n");
        std::exit(2);
    }
    for (int i = 0; i < maximumDisplays; ++i) {
        world.HostX[i] = (i % 2) * (hostWidth + 20);
        world.HostY[i] = (i / 2) * (hostHeight + 20);
        Window w = XCreateSimpleWindow(world.X, DefaultRootWindow(world.X), world.HostX[i], world.HostY[i], hostWidth, hostHeight, 0,
                                       BlackPixel(world.X, DefaultScreen(world.X)), BlackPixel(world.X, DefaultScreen(world.X)));
        XSelectInput(world.X, w, StructureNotifyMask);
        XMapWindow(world.X, w);
        world.Hosts[i] = w;
    }
    XSync(world.X, False);
    world.DisplayThread = std::this_thread::get_id();
}

void FreeAll()
{
    world.CallbackStack.clear();
    for (TSondrel3DHandle& h : world.Displays)
        if (h != nullptr)
            FreeDisplay(h);
    Pump(3);
}

//! Ends the run when one sequence takes far too long: a deadlock.
class TWatchdog {
public:
    TWatchdog()
    {
        Thread = std::thread([this] {
            std::unique_lock lock(Mutex);
            while (!Stop) {
                const std::uint64_t seen = Progress;
                Wake.wait_for(lock, std::chrono::seconds(120));
                if (!Stop && Progress == seen)
                    Violation("no sequence finished for two minutes: a deadlock");
            }
        });
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(Mutex);
            Stop = true;
        }
        Wake.notify_all();
        Thread.join();
    }
    void Tick()
    {
        std::lock_guard lock(Mutex);
        ++Progress;
    }

private:
    std::mutex Mutex;
    std::condition_variable Wake;
    std::uint64_t Progress = 0;
    bool Stop = false;
    std::thread Thread;
};

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    OpenHostWindows();
    WriteFiles();
}

void RunSequence(const std::uint8_t* data, std::size_t size)
{
    TBytes bytes(data, size);
    world.Bytes = &bytes;
    RunCalls(bytes, 64);
    world.Bytes = nullptr;
    Pump(1);
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t seed = 1, sequences = 100000, first = 0;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0ull; };
        if (a == "--seed")
            seed = next();
        else if (a == "--sequences")
            sequences = next();
        else if (a == "--first")
            first = next();
        else if (a == "--seconds")
            seconds = static_cast<double>(next());
        else if (a == "--verbose")
            world.Verbose = true;
        else {
            std::fprintf(stderr, "usage: %s [--seed N] [--sequences N] [--first N] [--seconds N] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    // A buffer the device refuses is reported in a modal warning box that would wait for a click
    // nobody makes here: the reports are counted instead (the box itself is not under test).
    static std::atomic<std::uint64_t> errorReports {0};
    SetErrorReporter([](const QString&) { ++errorReports; });
    Setup();
    TWatchdog watchdog;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    std::vector<std::uint8_t> input;
    for (std::uint64_t i = first; i < first + sequences; ++i) {
        if (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
            break;
        std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull + i);
        input.resize(16 + random() % 240);
        for (std::uint8_t& byte : input)
            byte = static_cast<std::uint8_t>(random());
        currentSequence = i;
        if (world.Verbose)
            std::fprintf(stderr, "-- sequence %" PRIu64 "\n", i);
        RunSequence(input.data(), input.size());
        ++done;
        watchdog.Tick();
        if ((i + 1) % 64 == 0)
            FreeAll();
        if (done % 1000 == 0)
            std::fprintf(stderr, "LibraryCallFuzzer: %" PRIu64 " sequences, %" PRIu64 " calls, %" PRIu64 " callbacks, %.0f s\n", done,
                         world.Calls.load(), world.CallbacksSeen.load(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    FreeAll();
    Pump(10);
    BASS_StreamFree(world.HostChannel);
    delete world.Scratch;
    std::printf("LibraryCallFuzzer: %" PRIu64 " error reports counted, %" PRIu64 " popups answered\n", errorReports.load(),
                world.PopupsAnswered);
    std::printf("LibraryCallFuzzer: seed %" PRIu64 ", sequences %" PRIu64 " .. %" PRIu64 " (%" PRIu64 " run), %" PRIu64
                " calls, %" PRIu64 " callbacks, no violation\n",
                seed, first, first + done, done, world.Calls.load(), world.CallbacksSeen.load());
    return 0;
}

// The exported C functions: each checks its input, runs on the display thread only, and lets
// nothing thrown reach the host.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "LibraryWindows.h"
#include "OffscreenInput.h"
#include "Sondrel3DClass.h"
#include "SonogramView.h"
#include "Sondrel3DLibraryDefs.h"
#include "XlibErrorHandlers.h"
#include "component/Sondrel3D.h"
#include "ExportCalls.h"

namespace {

// The code every export returns for a call it will not carry out: an unknown or freed handle, a
// call from a thread other than the application's, input out of range, or an exception caught by
// Guarded.
constexpr std::int32_t refused = SONDREL3D_REFUSED;

//! The displays alive: a handle is used only after it is found here.
std::mutex liveMutex;
// A function-local static, so the set is built on its first use, whichever export or thread comes
// first. It holds every display from its successful creation until the start of Sondrel3D_Free,
// and every read and change of it happens under liveMutex.
std::unordered_set<const TSondrel3DWindow*>& LiveWindows()
{
    static std::unordered_set<const TSondrel3DWindow*> live;
    return live;
}

// The display thread is the thread of the process's QCoreApplication. Without an application no
// thread qualifies, so every export that needs this check refuses until Sondrel3D_Create or
// Sondrel3D_CreateOffscreen has made one.
bool OnDisplayThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

//! The window of a handle, or null for an unknown or freed handle or a call from another thread.
TSondrel3DWindow* Window(TSondrel3DHandle handle)
{
    {
        // The lock covers only the lookup. Free erases under the same lock, so a handle that is
        // not in the set at this moment is never dereferenced here.
        std::lock_guard lock(liveMutex);
        if (handle == nullptr || LiveWindows().count(handle) == 0)
            return nullptr;
    }
    // The thread check comes after the lookup and returns the host's pointer itself. The set
    // stores const pointers only so that lookups accept either kind of handle.
    return OnDisplayThread() ? handle : nullptr;
}

//! The window of a handle that may change its display now: not while the display is loading.
TSondrel3DWindow* IdleWindow(TSondrel3DHandle handle)
{
    TSondrel3DWindow* window = Window(handle);
    // FSondrel3D is null once the component is destroyed, so callers that pass this check may
    // dereference it without testing. A loading display is refused because its progress callback
    // may re-enter the library while the component is being built.
    return window != nullptr && !window->Loading() && window->FSondrel3D != nullptr ? window : nullptr;
}

//! The window of a handle whose display may be rebuilt, replaced or closed now: not while it loads,
//! nor while one of its callbacks runs (the code that called it still holds what would go).
TSondrel3DWindow* SteadyWindow(TSondrel3DHandle handle)
{
    TSondrel3DWindow* window = IdleWindow(handle);
    // Stricter than IdleWindow. Rebuilding or closing the display from inside one of its own
    // callbacks would free items, markers or handlers that the caller on the stack still uses.
    return window != nullptr && !window->InsideHostCallback() ? window : nullptr;
}

//! Copies host text; false for text that is not valid UTF-16 (an unpaired surrogate). Null reads as empty.
bool HostText(const TSondrel3DChar* text, QString& out)
{
    // Cleared first, so that on refusal out holds no text from an earlier call.
    out.clear();
    if (text == nullptr)
        return true;
    std::size_t length = 0;
    // The text is NUL-terminated 16-bit units, so the length is counted in units, not bytes or
    // characters.
    while (text[length] != 0)
        ++length;
    for (std::size_t i = 0; i < length; ++i) {
        const TSondrel3DChar unit = text[i];
        // A high surrogate must be followed at once by a low one. For example, {0xD83D, 0xDE00}
        // passes and the loop skips the second unit. A 0xD800 as the last unit, or followed by
        // 0x0041, makes the call fail.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low surrogate reached here has no high surrogate before it, because paired low
            // units were skipped by the ++i above.
            return false;
        }
    }
    // Converted only after the whole text has been checked, so Qt never sees a broken pair.
    out = QString::fromUtf16(reinterpret_cast<const char16_t*>(text), static_cast<qsizetype>(length));
    return true;
}

//! Runs body; whatever it throws becomes failure instead of reaching the host.
template <class Result, class Body>
Result Guarded(Result failure, Body&& body) noexcept
{
    // catch (...) turns every exception, allocation failures included, into the failure value.
    // Without it, an exception leaving this noexcept function would call std::terminate and take
    // the host process down.
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

//! Creates the Qt application on the calling thread when the process has none. False when the
//! process has one that cannot show widgets, or no X11 display is reachable.
//! An offscreen display needs only widgets: any platform will do, and without an X server the
//! application runs on Qt's "offscreen" platform.
bool EnsureApplication(bool offscreen = false)
{
    // An application that already exists is reused but never replaced. It must be a widgets
    // QApplication, and a windowed display also needs Qt's xcb platform, because the component is
    // placed into an X11 window.
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QApplication*>(app) != nullptr
               && (offscreen || QGuiApplication::platformName() == QLatin1String("xcb"));
    // A process whose first display is drawn by the host connects to no window system at all (on
    // Wayland an X connection may start XWayland); a display in a window needs X.
    if (!offscreen && !X11DisplayReachable())
        return false;
    // The platform is the application's argument: the environment stays the host's (its children
    // inherit it, and setenv would race the getenv of the host's other threads).
    static char name[] = "Sondrel3DLibrary";
    static char platformOption[] = "-platform";
    static char xcb[] = "xcb";
    static char offscreenPlatform[] = "offscreen";
    // The arrays are static because QApplication keeps referring to argc and argv for as long as
    // it lives. The platform choice is made only on the first call that gets this far, since later
    // calls return at the instance check above.
    static char* argv[] = {name, platformOption, offscreen ? offscreenPlatform : xcb, nullptr};
    // Three arguments: the program name, then "-platform" and its value. The final null entry is
    // not counted.
    static int argc = 3;
    // Qt sets the C locale from the environment when its application starts; the host's stays.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string hostLocale = current ? current : "";
    // The two calls bracket the construction of the application, so whatever SaveXlibErrorHandlers
    // records before Qt starts is put back right after.
    SaveXlibErrorHandlers();
    // The application is never deleted. Every later display and every call of
    // Sondrel3D_ProcessEvents runs on it.
    auto* app = new QApplication(argc, argv); // lives as long as the process
    RestoreXlibErrorHandlers();
    if (!hostLocale.empty())
        std::setlocale(LC_ALL, hostLocale.c_str());
    // Without this, closing a display's last window would quit the application's event loop, which
    // the host drives through Sondrel3D_ProcessEvents.
    app->setQuitOnLastWindowClosed(false);
    if (offscreen) {
        // A warning box on a platform without a screen would wait for a click nobody can give.
        SetErrorReporter([](const QString& message) {
            std::fprintf(stderr, "Sondrel3DLibrary: %s\n", message.toUtf8().constData());
        });
    }
    return true;
}

// Destroy runs first so the component and its channel are released while the window object is
// still whole. Only then is the object deleted.
void DestroyWindow(TSondrel3DWindow* window)
{
    window->Destroy();
    delete window;
}

//! A load's common checks and the call.
template <class Load>
std::int32_t LoadCall(TSondrel3DHandle handle, Load&& load)
{
    // The outer guard turns exceptions from the handle checks, or from CloseFile in the handler
    // below, into refused.
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(handle);
        if (!window)
            return refused;
        // The inner try is separate so that an exception thrown by the load itself leaves the
        // display closed with a no-channel result rather than half built.
        try {
            return load(*window);
        } catch (...) {
            // Data that cannot be held: the display is closed, as after a load that found nothing.
            window->CloseFile();
            // Reset after CloseFile so that no later code reads the failed load's channel as the
            // one shown.
            window->FLoadedChannel = 0;
            return SONDREL3D_NO_CHANNEL;
        }
    });
}

} // namespace

// Gives other source files the steady check, which is otherwise private to this file's anonymous
// namespace.
TSondrel3DWindow* SteadyLibraryWindow(TSondrel3DHandle handle)
{
    return SteadyWindow(handle);
}

extern "C" {

SONDREL3D_API TSondrel3DHandle Sondrel3D_Create(uint64_t HostWindow, TSondrel3DCreateParameters* Parameters)
{
    return Guarded<TSondrel3DHandle>(nullptr, [&]() -> TSondrel3DHandle {
        // The application is created before the thread check because OnDisplayThread is false
        // until an application exists. The calling thread of the first successful create becomes
        // the display thread.
        if (Parameters == nullptr || !EnsureApplication() || !OnDisplayThread())
            return nullptr;
        QString customControls;
        if (!HostText(Parameters->CustomControls, customControls))
            return nullptr;
        // Held by unique_ptr until the very end, so every early return frees the half-built
        // window. Ownership passes to the host only through release.
        auto window = std::make_unique<TSondrel3DWindow>();
        window->CopyParameters(*Parameters, customControls);
        window->FParentWindow = HostWindow;
        // IntegrateWindow returns -1 when the host's window does not exist; the window is then
        // dropped and the host gets null.
        if (window->IntegrateWindow() != 0)
            return nullptr;
        // Tells the host the native window id of the component through its own record.
        Parameters->Handle = static_cast<uint64_t>(window->FSondrel3D->winId());
        // The window becomes reachable by its handle only after it is fully integrated, so no
        // other export sees a half-made display.
        std::lock_guard lock(liveMutex);
        LiveWindows().insert(window.get());
        return window.release();
    });
}

SONDREL3D_API int32_t Sondrel3D_Free(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window)
            return refused;
        {
            std::lock_guard lock(liveMutex);
            // Erased before anything else. From here on every lookup of this handle fails, so a
            // second Free returns refused, and Sondrel3D_GetUserData on another thread returns
            // null.
            LiveWindows().erase(window);
        }
        // Deleting now would pull the object out from under code still running on the stack.
        // Retire defers the delete until that code has returned.
        if (window->InsideHostCallback() || window->Loading()) {
            // The display's own code is still on the stack: it stops calling and drawing now and
            // goes once that code has returned.
            window->Retire();
            return SONDREL3D_OK;
        }
        // The normal path: no code of the display is on the stack, so it is destroyed and deleted
        // at once.
        DestroyWindow(window);
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetParameters(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DCreateParameters* Parameters)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        QString customControls;
        if (!window || Parameters == nullptr || !HostText(Parameters->CustomControls, customControls))
            return refused;
        // Only copies the record and the text. They reach the component when
        // Sondrel3D_ReInitialize or a load applies them, so this is allowed even during a load or
        // a callback.
        window->CopyParameters(*Parameters, customControls);
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetCallbacks(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DCallbacks* Callbacks)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window || Callbacks == nullptr)
            return refused;
        // Each field is an atomic store, so the drawing thread reads either the old callback or
        // the new one, never a torn value.
        window->FProgressCallback = Callbacks->ProgressCallback;
        window->FSelectionCallback = Callbacks->SelectionCallback;
        window->FNeedPlaybackPositionCallback = Callbacks->NeedPlaybackPositionCallback;
        window->FPlayCallback = Callbacks->PlayCallback;
        window->FPauseCallback = Callbacks->PauseCallback;
        window->FNeedPlayStatusCallback = Callbacks->NeedPlayStatusCallback;
        window->FMarkerChangeCallback = Callbacks->MarkerChangeCallback;
        window->FMouseMoveCallback = Callbacks->MouseMoveCallback;
        window->CustomControlClickCallback = Callbacks->CustomControlClickCallback;
        // Returns only after any call of a replaced callback already running on another thread has
        // finished. After that the host may free whatever the old callbacks used.
        window->WaitForCallbacksElsewhere();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_ReAlignIntegratedWindow(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Steady rather than idle, because re-fitting and repainting the component is not allowed
        // from inside one of its callbacks.
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        return window ? window->ReAlignIntegratedWindow() : refused;
    });
}

SONDREL3D_API int32_t Sondrel3D_ReInitialize(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        // A negative ActiveIndex means nothing is loaded. Then the call succeeds without applying
        // anything, and the copied parameters wait for the next load.
        if (window->FSondrel3D->ActiveIndex() >= 0) {
            // Component-wide parameters first, then item 0's sizes and parameters, then the
            // rebuild, so the rebuild sees both.
            window->SetParameters();
            window->SetParametersForItem();
            window->FSondrel3D->ReInitialize();
        }
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_LoadAudioFileWaveform(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName)
{
    // The name is copied inside the guard: a name too long to copy refuses the call.
    QString name;
    // A null name reads as empty text. Broken UTF-16 or an exception from the copy refuses the
    // call before the handle is even checked.
    if (!Guarded(false, [&] { return HostText(FileName, name); }))
        return refused;
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& window) { return window.LoadAudioFileWaveform(name); });
}

SONDREL3D_API int32_t Sondrel3D_LoadAudioFileSonogram(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName)
{
    // The name is copied inside the guard: a name too long to copy refuses the call.
    QString name;
    if (!Guarded(false, [&] { return HostText(FileName, name); }))
        return refused;
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& window) { return window.LoadAudioFileSonogram(name); });
}

SONDREL3D_API int32_t Sondrel3D_LoadBASSChannelWaveform(TSondrel3DHandle Sondrel3DWindow, uint32_t Channel,
                                                        int64_t StartSample, int64_t Samples)
{
    // Negative ranges are refused before the handle is looked up, so such a call returns refused
    // whatever the handle.
    if (StartSample < 0 || Samples < 0)
        return refused;
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& window) {
        return window.LoadBASSChannelWaveform(Channel, StartSample, Samples);
    });
}

SONDREL3D_API int32_t Sondrel3D_LoadBASSChannelSonogram(TSondrel3DHandle Sondrel3DWindow, uint32_t Channel,
                                                        int64_t StartSample, int64_t Samples)
{
    if (StartSample < 0 || Samples < 0)
        return refused;
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& window) {
        return window.LoadBASSChannelSonogram(Channel, StartSample, Samples);
    });
}

SONDREL3D_API int32_t Sondrel3D_Zoom(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Idle, not steady: zooming only changes the view and may run from inside a host callback,
        // though never during a load.
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        if (window->FSondrel3D->Items()->Count() > 0)
            window->FSondrel3D->Zoom();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SelectAll(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        if (window->FSondrel3D->Items()->Count() > 0)
            window->FSondrel3D->SelectAll();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_ShowAll(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        if (window->FSondrel3D->Items()->Count() > 0)
            window->FSondrel3D->ShowAll();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetDetailMode(TSondrel3DHandle Sondrel3DWindow, int32_t Mode)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        return window->SetDetailMode(Mode);
    });
}

SONDREL3D_API int32_t Sondrel3D_SetSummaryCache(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Enabled)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        // Only the flag is set. Nothing is reloaded or redrawn here.
        window->FSondrel3D->SummaryCache = Enabled != 0;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_LoadWaveformDataFile(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName)
{
    // The name is copied inside the guard: a name too long to copy refuses the call.
    QString name;
    if (!Guarded(false, [&] { return HostText(FileName, name); }))
        return refused;
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& window) { return window.LoadWaveformDataFile(name); });
}

// Pins the host-visible record's size and two field offsets. A change to the structure that moves
// them stops the build instead of shifting fields under hosts built against the old layout.
static_assert(sizeof(TSondrel3DSonogramView) == 48 && offsetof(TSondrel3DSonogramView, MinimumHz) == 16
              && offsetof(TSondrel3DSonogramView, GainDb) == 40);

SONDREL3D_API int32_t Sondrel3D_SetSonogramView(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DSonogramView* View)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Redraws the display: not while it loads, nor from inside one of its callbacks.
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        // Reserved must be zero, so a host that leaves it uninitialised is refused.
        if (!window || View == nullptr || View->Reserved != 0)
            return refused;
        // Each enumerator is range-checked before its cast, so the settings never hold a value
        // outside their enums. Frequencies and levels pass through unchecked here; SetSonogramView
        // decides whether the loaded sonogram can show them.
        if (View->Scale < SONDREL3D_SCALE_LINEAR || View->Scale > SONDREL3D_SCALE_MEL || View->ColourMap < SONDREL3D_COLOURS_HSL
            || View->ColourMap > SONDREL3D_COLOURS_GREY || View->Level < SONDREL3D_LEVEL_FORMULA || View->Level > SONDREL3D_LEVEL_DB)
            return refused;
        TSonogramViewSettings view;
        view.Scale = static_cast<TSonogramFrequencyScale>(View->Scale);
        view.ColourMap = static_cast<TSonogramColourMap>(View->ColourMap);
        view.Level = static_cast<TSonogramLevel>(View->Level);
        view.MinimumHz = View->MinimumHz;
        view.MaximumHz = View->MaximumHz;
        view.FloorDb = View->FloorDb;
        view.GainDb = View->GainDb;
        return window->SetSonogramView(view);
    });
}

SONDREL3D_API int32_t Sondrel3D_GetSonogramView(TSondrel3DHandle Sondrel3DWindow, TSondrel3DSonogramView* View)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window || View == nullptr)
            return refused;
        // Reads the kept settings without the steady check, so it works during a load and inside
        // callbacks. The clearing that follows zeroes Reserved and any padding the host may
        // compare.
        const TSonogramViewSettings& view = window->FSonogramView;
        *View = {};
        View->Scale = static_cast<int32_t>(view.Scale);
        View->ColourMap = static_cast<int32_t>(view.ColourMap);
        View->Level = static_cast<int32_t>(view.Level);
        View->MinimumHz = view.MinimumHz;
        View->MaximumHz = view.MaximumHz;
        View->FloorDb = view.FloorDb;
        View->GainDb = view.GainDb;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetSelection(TSondrel3DHandle Sondrel3DWindow, double SelectionStart, double SelectionEnd)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // The values are stored as given, with no ordering or range check against the item's
        // length.
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        // Without item 0 nothing is stored, yet the call still succeeds and a frame is requested.
        if (TSondrelItem* item = window->FSondrel3D->Items()->Find(0)) {
            item->SelectionStart = SelectionStart;
            item->SelectionEnd = SelectionEnd;
        }
        // Asks for a new frame so the new selection shows without waiting for other input.
        window->FSondrel3D->RequestFrame();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetSelection(TSondrel3DHandle Sondrel3DWindow, double* SelectionStart, double* SelectionEnd,
                                             double* Length)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        // Any-thread check plus an explicit component test, because Window, unlike IdleWindow,
        // does not ensure FSondrel3D is set.
        if (!window || !window->FSondrel3D || SelectionStart == nullptr || SelectionEnd == nullptr || Length == nullptr)
            return refused;
        // With no item 0 the host gets zeros for start, end and length, and the call still
        // succeeds.
        TSondrelItem* item = window->FSondrel3D->Items()->Find(0);
        *SelectionStart = item ? item->SelectionStart.Load() : 0.0;
        *SelectionEnd = item ? item->SelectionEnd.Load() : 0.0;
        *Length = item ? item->Length() : 0.0;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_AddMarker(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name, double Position,
                                          int32_t Color, TSondrel3DBool Movable, TSondrel3DBool Deletable, int64_t User)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        QString name;
        if (!window || !HostText(Name, name))
            return refused;
        // No item 0 is not an error: the marker is dropped and OK returned, the same as when the
        // host's marker callback refuses it below.
        TSondrelItem* item = window->FSondrel3D->Items()->Find(0);
        if (!item)
            return SONDREL3D_OK;
        // Add may call the host's marker callback, which is why the display must be idle. A null
        // result means that callback refused the marker.
        TSondrelMarker* marker = item->Markers->Add();
        if (!marker)
            return SONDREL3D_OK; // refused by the host's marker callback
        // The fields are filled under the item's render lock, so a render that takes the same lock
        // sees the marker either before any field is set or after all of them.
        std::lock_guard lock(item->RenderCriticalSection);
        marker->Name = name;
        marker->Position = Position;
        marker->Movable = Movable != 0;
        marker->Deletable = Deletable != 0;
        marker->Color = static_cast<TColor>(Color);
        marker->User = User;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetMarker(TSondrel3DHandle Sondrel3DWindow, int32_t Index, TSondrel3DMarker* Marker)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window || !window->FSondrel3D || Marker == nullptr)
            return refused;
        TSondrelItem* item = window->FSondrel3D->Items()->Find(0);
        if (!item || Index < 0 || Index >= item->Markers->Count())
            return refused;
        TSondrelMarker* marker = item->Markers->Items(Index);
        Marker->Index = Index;
        // The host receives a pointer to the marker's own UTF-16 text, not a copy.
        Marker->Name = reinterpret_cast<const TSondrel3DChar*>(marker->Name.utf16());
        Marker->Position = marker->Position;
        Marker->User = marker->User;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_CloseFile(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        window->CloseFile();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetUserData(TSondrel3DHandle Sondrel3DWindow, void* UserData)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Any-thread check, so the user data can be changed during a load or inside a callback.
        // The atomic store pairs with the lock-guarded read in Sondrel3D_GetUserData.
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window)
            return refused;
        window->FUserData = UserData;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API void* Sondrel3D_GetUserData(TSondrel3DHandle Sondrel3DWindow)
{
    // Any thread: the drawing thread's callbacks look their object up too. Read under the lock of
    // the live displays, so a display being freed is either found whole or not at all.
    return Guarded<void*>(nullptr, [&]() -> void* {
        std::lock_guard lock(liveMutex);
        if (Sondrel3DWindow == nullptr || LiveWindows().count(Sondrel3DWindow) == 0)
            return nullptr;
        // The atomic load happens while liveMutex is held, and Free's erase takes the same lock,
        // so the display cannot be deleted between the lookup and this read.
        return Sondrel3DWindow->FUserData.load();
    });
}

SONDREL3D_API int32_t Sondrel3D_ProcessEvents(void)
{
    return Guarded<std::int32_t>(refused, []() -> std::int32_t {
        // Without an application there are no events, so the call succeeds as a no-op instead of
        // refusing.
        if (QCoreApplication::instance() == nullptr)
            return SONDREL3D_OK;
        if (!OnDisplayThread())
            return refused;
        QCoreApplication::processEvents();
        // processEvents alone leaves DeferredDelete events queued, since it runs outside any
        // event-loop level that would handle them. This explicit send lets objects queued with
        // deleteLater actually go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_SetSonogramWindow(TSondrel3DHandle Sondrel3DWindow, int32_t WindowFrames, int32_t StepFrames,
                                                  int32_t WindowFunction)
{
    // The range checks run before any handle lookup, so bad values are refused even for an unknown
    // handle.
    if (WindowFrames < 0 || StepFrames < 0 || WindowFunction < SONDREL3D_WINDOW_HANN || WindowFunction > SONDREL3D_WINDOW_RECTANGULAR)
        return refused;
    TSonogramWindowSettings window;
    window.WindowFrames = static_cast<std::uint32_t>(WindowFrames);
    window.StepFrames = static_cast<std::uint32_t>(StepFrames);
    window.Function = static_cast<TSonogramWindowFunction>(WindowFunction);
    // May read the file again: a load's checks (not while loading, nor inside a callback) and guard.
    return LoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& w) {
        // The channel count is not part of this export. It is kept from the window's current
        // settings so this call never changes it.
        window.Channels = w.FSonogramWindow.Channels; // set by its own call
        return w.SetSonogramWindow(window);
    });
}

SONDREL3D_API int32_t Sondrel3D_GetSonogramWindow(TSondrel3DHandle Sondrel3DWindow, int32_t* WindowFrames, int32_t* StepFrames,
                                                  int32_t* WindowFunction)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window)
            return refused;
        const TSonogramWindowSettings& settings = window->FSonogramWindow;
        // Each output pointer is optional; a null one is skipped rather than refusing the call.
        if (WindowFrames)
            *WindowFrames = static_cast<int32_t>(settings.WindowFrames);
        if (StepFrames)
            *StepFrames = static_cast<int32_t>(settings.StepFrames);
        if (WindowFunction)
            *WindowFunction = static_cast<int32_t>(settings.Function);
        return 0;
    });
}

} // extern "C"

// ---- Displays drawn by the host ----------------------------------------------------------------

namespace {

// The largest width or height, in device pixels, accepted for an offscreen display or for a host
// buffer passed to ReadFrame.
constexpr std::int32_t largestOffscreenSide = 16384;

bool OffscreenSize(std::int32_t width, std::int32_t height)
{
    return width >= 1 && height >= 1 && width <= largestOffscreenSide && height <= largestOffscreenSide;
}

//! The host's device pixel ratio; nonsense counts as 1, more than 8 as 8.
double DeviceRatio(double scale)
{
    // The negated comparison also catches NaN, since every comparison with NaN is false. Zero,
    // negatives, NaN and infinities all become 1; for example -2 gives 1.
    if (!(scale > 0) || !std::isfinite(scale))
        return 1.0;
    // A finite positive ratio is kept up to 8: 1.5 stays 1.5 and 12 becomes 8.
    return std::min(scale, 8.0);
}

//! An offscreen display's window that may take input now (not while it loads or inside its callbacks).
TSondrel3DWindow* InputWindow(TSondrel3DHandle handle)
{
    // Input changes the display and may call host callbacks, so it needs the steady check, and
    // only a display drawn by the host has an input object.
    TSondrel3DWindow* window = SteadyWindow(handle);
    return window != nullptr && window->Offscreen() ? window : nullptr;
}

std::int32_t CursorCode(int shape)
{
    // The int comes from TOffscreenInput::CursorShape and is read as a Qt cursor shape. Shapes
    // with the same meaning to the host are grouped into one code.
    switch (static_cast<Qt::CursorShape>(shape)) {
    case Qt::SplitHCursor:
    case Qt::SizeHorCursor:
        return SONDREL3D_CURSOR_COL_RESIZE;
    case Qt::PointingHandCursor:
        return SONDREL3D_CURSOR_POINTER;
    case Qt::IBeamCursor:
        return SONDREL3D_CURSOR_TEXT;
    case Qt::WaitCursor:
    case Qt::BusyCursor:
        return SONDREL3D_CURSOR_WAIT;
    case Qt::CrossCursor:
        return SONDREL3D_CURSOR_CROSSHAIR;
    case Qt::SizeAllCursor:
    case Qt::OpenHandCursor:
    case Qt::ClosedHandCursor:
        return SONDREL3D_CURSOR_MOVE;
    case Qt::BlankCursor:
        return SONDREL3D_CURSOR_NONE;
    // Every shape not listed above, the plain arrow included, is reported as the default cursor.
    default:
        return SONDREL3D_CURSOR_DEFAULT;
    }
}

} // namespace

extern "C" {

SONDREL3D_API TSondrel3DHandle Sondrel3D_CreateOffscreen(TSondrel3DCreateParameters* Parameters, int32_t Width,
                                                         int32_t Height, double Scale)
{
    return Guarded<TSondrel3DHandle>(nullptr, [&]() -> TSondrel3DHandle {
        // EnsureApplication(true) accepts an existing application on any platform and starts a new
        // one without X when none is reachable. The thread check still follows because the
        // application may belong to another thread.
        if (Parameters == nullptr || !OffscreenSize(Width, Height) || !EnsureApplication(true) || !OnDisplayThread())
            return nullptr;
        QString customControls;
        if (!HostText(Parameters->CustomControls, customControls))
            return nullptr;
        auto window = std::make_unique<TSondrel3DWindow>();
        window->CopyParameters(*Parameters, customControls);
        if (window->CreateOffscreen(Width, Height, DeviceRatio(Scale)) != 0)
            return nullptr;
        // An offscreen display has no native window, so the host's record gets 0 where a windowed
        // create writes the window id.
        Parameters->Handle = 0;
        std::lock_guard lock(liveMutex);
        LiveWindows().insert(window.get());
        return window.release();
    });
}

SONDREL3D_API int32_t Sondrel3D_ResizeOffscreen(TSondrel3DHandle Sondrel3DWindow, int32_t Width, int32_t Height,
                                                double Scale)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(Sondrel3DWindow);
        // Resizing replaces the display's buffers, so it needs the steady check and is refused for
        // a display that lives in a host window.
        if (!window || !window->Offscreen() || !OffscreenSize(Width, Height))
            return refused;
        return window->ResizeOffscreen(Width, Height, DeviceRatio(Scale));
    });
}

SONDREL3D_API int32_t Sondrel3D_SetFrameReadyCallback(TSondrel3DHandle Sondrel3DWindow, TFrameReadyCallback Callback,
                                                      void* UserData)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window)
            return refused;
        window->SetFrameReadyCallback(Callback, UserData);
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_ReadFrame(TSondrel3DHandle Sondrel3DWindow, void* Pixels, int32_t Width, int32_t Height,
                                          int32_t Stride, int32_t Format)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Idle rather than steady: painting the current state is allowed from inside a callback
        // but not while a load builds the display.
        TSondrel3DWindow* window = IdleWindow(Sondrel3DWindow);
        if (!window || !window->Offscreen() || Pixels == nullptr || !OffscreenSize(Width, Height))
            return refused;
        if (Format != SONDREL3D_FRAME_BGRA_PREMULTIPLIED && Format != SONDREL3D_FRAME_RGBA)
            return refused;
        // Stride is in bytes and must hold four bytes per pixel on each row. For example, width
        // 100 needs a stride of at least 400 that is a multiple of 4, and Pixels must be 4-byte
        // aligned. A negative stride is refused.
        if (Stride < 0 || Stride / 4 < Width || Stride % 4 != 0 || reinterpret_cast<std::uintptr_t>(Pixels) % 4 != 0)
            return refused;
        // The int32 stride widens to the member's int64, so stride times height is computed
        // without 32-bit overflow.
        return window->ReadFrame(Pixels, Width, Height, Stride, Format);
    });
}

SONDREL3D_API int32_t Sondrel3D_PointerEvent(TSondrel3DHandle Sondrel3DWindow, int32_t Kind, double X, double Y,
                                             int32_t Button, uint32_t Modifiers)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = InputWindow(Sondrel3DWindow);
        // Kind must lie within the pointer-kind range before the cast to TPointer. Non-finite
        // coordinates are refused so they never reach Qt's event positions.
        if (!window || Kind < SONDREL3D_POINTER_MOVE || Kind > SONDREL3D_POINTER_LEAVE || !std::isfinite(X) || !std::isfinite(Y))
            return refused;
        window->Input()->Pointer(static_cast<TOffscreenInput::TPointer>(Kind), QPointF(X, Y), Button, Modifiers);
        // After every input the host is told the picture may have changed, whether or not it did,
        // so it reads a new frame.
        window->FrameChanged();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_WheelEvent(TSondrel3DHandle Sondrel3DWindow, double X, double Y, double DeltaX,
                                           double DeltaY, uint32_t Modifiers)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = InputWindow(Sondrel3DWindow);
        if (!window || !std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(DeltaX) || !std::isfinite(DeltaY))
            return refused;
        window->Input()->Wheel(QPointF(X, Y), DeltaX, DeltaY, Modifiers);
        window->FrameChanged();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_KeyEvent(TSondrel3DHandle Sondrel3DWindow, uint32_t Keysym, TSondrel3DBool Pressed,
                                         uint32_t Modifiers)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = InputWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        // The event is delivered either way; false marks a keysym the input does not know.
        const bool known = window->Input()->Key(Keysym, Pressed != 0, Modifiers);
        window->FrameChanged();
        // 1 is a result of its own: the call succeeded but the key was not recognised.
        return known ? SONDREL3D_OK : 1;
    });
}

SONDREL3D_API int32_t Sondrel3D_FocusEvent(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Focused)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = InputWindow(Sondrel3DWindow);
        if (!window)
            return refused;
        window->Input()->Focus(Focused != 0);
        window->FrameChanged();
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetCursor(TSondrel3DHandle Sondrel3DWindow, int32_t* Shape)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Allowed on any display and at any time. A display in a host window always reports the
        // default cursor, since only offscreen displays track the shape for the host.
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window || Shape == nullptr)
            return refused;
        *Shape = window->Offscreen() ? CursorCode(window->Input()->CursorShape()) : SONDREL3D_CURSOR_DEFAULT;
        return SONDREL3D_OK;
    });
}

SONDREL3D_API int32_t Sondrel3D_DataChanged(TSondrel3DHandle Sondrel3DWindow)
{
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        // Only the any-thread check, so the host may report new data during a load or from inside
        // a callback.
        TSondrel3DWindow* window = Window(Sondrel3DWindow);
        if (!window || !window->FSondrel3D)
            return refused;
        window->FSondrel3D->DataChanged();
        return SONDREL3D_OK;
    });
}

} // extern "C"

// For the exports defined in other files of this folder (ExportCalls.h).
std::int32_t SondrelLoadCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call)
{
    // The load entry point for exports in other files: steady check, guard, and closing of the
    // display when the load throws.
    return LoadCall(handle, call);
}

std::int32_t SondrelQueryCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call)
{
    // Any-thread check only, for exports that read state or change nothing the display's code is
    // holding.
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = Window(handle);
        return window ? call(*window) : refused;
    });
}

std::int32_t SondrelSteadyCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call)
{
    // For exports elsewhere that rebuild, replace or close: the same steady check as this file's
    // own.
    return Guarded<std::int32_t>(refused, [&]() -> std::int32_t {
        TSondrel3DWindow* window = SteadyWindow(handle);
        return window ? call(*window) : refused;
    });
}

// Regions: the handle checks for RegionExports.cpp
TSondrel3DWindow* LibraryIdleWindow(TSondrel3DHandle handle) { return IdleWindow(handle); }
TSondrel3DWindow* LibrarySteadyWindow(TSondrel3DHandle handle) { return SteadyWindow(handle); }
bool LibraryHostText(const TSondrel3DChar* text, QString& out) { return HostText(text, out); }

TSondrel3DWindow* LibraryWindow(TSondrel3DHandle handle, TLibraryWindowUse use)
{
    // Maps each use to its check, from least to most strict: Any is Window, Idle adds no load and
    // a live component, Steady adds no running callback.
    switch (use) {
    case TLibraryWindowUse::Any: return Window(handle);
    case TLibraryWindowUse::Idle: return IdleWindow(handle);
    case TLibraryWindowUse::Steady: return SteadyWindow(handle);
    }
    // Reached only for a value outside the three enumerators, which gets no window.
    return nullptr;
}

/* Sondrel3DLibrary: a Sondrel3D display inside a window of a host written in any language.
 *
 * The host creates a display in one of its own X11 windows, loads an audio file or one of its own
 * audio channels as a waveform or a sonogram, and is told about selections, playback requests,
 * markers, mouse moves and clicks on its own controls through plain callbacks.
 *
 * Conventions
 * - Every function and callback uses the platform's C calling convention. Handles are pointer-sized.
 * - Text is NUL-terminated UTF-16 (uint16_t code units; wchar_t is 32 bits on Linux). The library
 *   copies the text it is given; the text it hands out stays the library's.
 * - Flags are 32-bit: 0 false, anything else true; the library writes -1 for true.
 * - Colours are 0x00BBGGRR (red in the low byte).
 * - Positions along the time axis (selection, markers, playback position, length) are byte offsets
 *   into the display's decoded 32-bit float audio: frame index x channel count x 4.
 *
 * Threads and the event loop
 * - Call every function from one thread: the thread that created the first display (the host's GUI
 *   thread). A call from any other thread is refused (-1, or a null handle from Sondrel3D_Create).
 * - The library creates the process's Qt application on that thread when there is none. Its events
 *   are dispatched by GLib: a host whose main loop runs on GLib (GTK, GLib.MainLoop) needs nothing
 *   more. Any other host (plain Xlib, Tk, ...) calls Sondrel3D_ProcessEvents every 5 to 16 ms while a
 *   display exists, and from a loop of its own while it waits.
 *
 * What the library's Qt application does to the process
 * - It is made by the first display and lives until the process exits. Its platform is chosen by that
 *   first display and given to Qt as an argument: "xcb" (an X connection of its own) for
 *   Sondrel3D_Create, "offscreen" (no window system at all: no X, no Wayland connection) for
 *   Sondrel3D_CreateOffscreen. A process that wants both kinds creates a display in a window first;
 *   in a process whose application runs "offscreen", Sondrel3D_Create answers null.
 * - Nothing is written to the environment (the platform argument takes precedence over
 *   QT_QPA_PLATFORM, which stays as the host set it for its children; Qt's other QT_* variables still
 *   apply), and the C locale is left as it was (Qt sets it from the environment; the library puts
 *   the host's back).
 * - Threads: each display has a drawing thread while it shows something; loads use a few worker
 *   threads while they read; on X11 Qt adds its X event reader. They stay in the process (Qt's) or end
 *   with their display.
 * - Events: Qt's dispatcher attaches to the default GLib main context of the display thread.
 * - Signals: no handler is installed and no child process started.
 * - Errors: a display reports what it cannot do (a vertex buffer refused, an offscreen size over its
 *   budget) in a warning box on X11; under the "offscreen" platform the message goes to stderr instead.
 * - A host that made its own QApplication before the first display keeps it: the library uses it as it
 *   is (it must be a QApplication; "xcb" for displays in windows).
 *
 * Hosts
 * - X11 only (GTK: run with GDK_BACKEND=x11). Pass a realised, native window that lives at least as
 *   long as the display; Tk: a plain Frame (not container=True) and its winfo_id(); GTK: a GtkSocket
 *   gives correct keyboard focus.
 * - The display follows the size of the host window by itself; Sondrel3D_ReAlignIntegratedWindow
 *   re-reads it on request.
 * - Keyboard: a click on the display takes the focus. Inside an XEmbed embedder (a GtkSocket, which
 *   announces itself with XEMBED_EMBEDDED_NOTIFY) the display asks the embedder for the focus with
 *   XEMBED_REQUEST_FOCUS instead; other hosts receive that request too and may ignore it. X gives
 *   keys to the window under the pointer while it lies inside the focus window, so hovering the
 *   display can take keys from the host.
 * - Free each display before destroying its window. A display whose window the host destroyed first
 *   stops drawing at once and can still be freed.
 * - Never dlclose the library (it stays loaded anyway: threads and the Qt application outlive it).
 * - Python ctypes: set restype and argtypes of every function, and keep the callback objects
 *   referenced for as long as the display may call them.
 * - Sondrel3D_Free from inside one of the display's own callbacks (or from any callback while the
 *   display loads): from the moment it returns, the handle is refused, the display calls none of its
 *   callbacks again (on no thread: a playback position or play status question running on the
 *   drawing thread is waited for before it returns) and draws no further frame. Its memory (window,
 *   items, markers, the file channel it opened) is released by the first event processing
 *   (Sondrel3D_ProcessEvents or the GLib loop) after the outermost of its callbacks and the load have
 *   returned; events pumped inside the callback never release it. A load so interrupted reads to its
 *   end and answers 2. Anywhere else Sondrel3D_Free releases everything before it returns.
 *
 * Refused calls (every rule in one place)
 * Each function first checks its input and refuses, changing nothing and reading nothing through
 * the bad pointer:
 * 1. Bad input: a handle the library did not create or has freed already; a null record, callbacks,
 *    view or output pointer; text that is not valid UTF-16 (an unpaired surrogate) or too long to
 *    copy; negative StartSample or Samples; the ranges each function names below.
 * 2. Another thread: every call from a thread other than the display thread, also from inside the
 *    callbacks that run on the drawing thread (playback position, play status, frame ready). The one
 *    exception is Sondrel3D_GetUserData, answered on any thread.
 * 3. While the same display loads (from its progress callback, or a callback of a nested event
 *    loop): everything but Sondrel3D_Free, Sondrel3D_SetParameters, Sondrel3D_SetCallbacks,
 *    Sondrel3D_SetFrameReadyCallback, Sondrel3D_SetUserData, Sondrel3D_GetUserData,
 *    Sondrel3D_GetSelection, Sondrel3D_GetMarker, Sondrel3D_GetSonogramView,
 *    Sondrel3D_GetSonogramWindow, Sondrel3D_GetCursor, Sondrel3D_GetOverview, Sondrel3D_GetReadout and
 *    Sondrel3D_ProcessEvents. (Sondrel3D_ReadFrame
 *    is refused: keep showing the last copy.)
 * 4. From inside any callback of the same display on the display thread (the frame-ready callback
 *    too, and one reached through a nested event loop), the calls that rebuild, replace or close what
 *    it shows or that can delete what the callback was given: Sondrel3D_CloseFile, the five loads
 *    (Sondrel3D_LoadAudioFileWaveform, _LoadAudioFileSonogram, _LoadBASSChannelWaveform,
 *    _LoadBASSChannelSonogram, _LoadWaveformDataFile), Sondrel3D_ReInitialize,
 *    Sondrel3D_ReAlignIntegratedWindow, Sondrel3D_SetDetailMode, Sondrel3D_SetSonogramView,
 *    Sondrel3D_SetSonogramWindow, Sondrel3D_ResizeOffscreen, Sondrel3D_SetOverview and the four input calls
 *    Sondrel3D_PointerEvent, _WheelEvent, _KeyEvent and _FocusEvent. The code that called the host
 *    still uses the display's items, markers and handlers when the callback returns. Everything else
 *    stays allowed there (Sondrel3D_SetParameters only copies the record). A host that wants one of
 *    the refused calls posts it to its own event loop and makes it after the callback.
 * 5. Kind of display: the offscreen functions (Sondrel3D_ResizeOffscreen, _ReadFrame and the input
 *    calls) on a display in a host window. Sondrel3D_SetFrameReadyCallback and Sondrel3D_GetCursor
 *    work on both kinds.
 * Refused calls return SONDREL3D_REFUSED (-1); Sondrel3D_Create returns a null handle, also for a
 * host window id that does not exist and when no X11 display can be opened, and
 * Sondrel3D_CreateOffscreen a null handle for sizes out of range or over the budget. A null or empty
 * file name is not refused: the load closes the display and returns 2, as for a file that does not
 * open.
 */
#ifndef SONDREL3D_LIBRARY_DEFS_H
#define SONDREL3D_LIBRARY_DEFS_H

#include <stddef.h>
#include <stdint.h>

#if defined(SONDREL3D_LIBRARY_BUILDING)
#define SONDREL3D_API __attribute__((visibility("default")))
#else
#define SONDREL3D_API
#endif

#ifdef __cplusplus
#define SONDREL3D_STATIC_ASSERT(condition, message) static_assert(condition, message)
extern "C" {
#else
#define SONDREL3D_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Results. */
#define SONDREL3D_OK 0          /*!< done */
#define SONDREL3D_NO_CHANNEL 2  /*!< load: the file did not open, the channel was 0 or held no audio; the display is closed */
#define SONDREL3D_NO_AUDIO 5    /*!< load: the audio back end (libSondrel3DAudio.so) could not be bound; nothing changed */
#define SONDREL3D_TOO_LARGE 6   /*!< sonogram load: the cells and spectra under the sonogram window would pass the
                                     memory budget (a quarter of the memory, at most 4 GiB); nothing was read, the
                                     display is closed. A larger step fits */
#define SONDREL3D_REFUSED (-1)  /*!< bad input or wrong thread (see "Refused calls"); nothing changed.
                                     Sondrel3D_GetMarker also answers -1 for an index outside the marker list */

/* Play states answered by TNeedPlayStatusCallback. */
/* Detail modes of Sondrel3D_SetDetailMode. */
#define SONDREL3D_DETAIL_DECIMATED 0  /*!< one kept sample per step of the vertex budget (the default) */
#define SONDREL3D_DETAIL_PEAKS 1     /*!< each pixel column's minimum and maximum of all loaded samples */

#define SONDREL3D_STOPPED 0
#define SONDREL3D_PLAYING 1
#define SONDREL3D_PAUSED 2
#define SONDREL3D_RECORDING 3

/* Marker change types of TMarkerChangeCallback. */
#define SONDREL3D_MARKER_ADD 0
#define SONDREL3D_MARKER_DELETE 1
#define SONDREL3D_MARKER_MOVE 2
#define SONDREL3D_MARKER_HOVER 3
#define SONDREL3D_MARKER_LEAVE 4

typedef uint16_t TSondrel3DChar;       /*!< one UTF-16 code unit */
typedef int32_t TSondrel3DBool;        /*!< 0 false, else true; -1 when written by the library */
typedef uint32_t TSondrel3DColor;      /*!< 0x00BBGGRR */
typedef struct TSondrel3DWindow* TSondrel3DHandle; /*!< a display; null for none */

/*! Settings of a display, given to Sondrel3D_Create and Sondrel3D_SetParameters. They take effect at
 *  the next load or Sondrel3D_ReInitialize. 120 bytes, natural alignment. */
typedef struct TSondrel3DCreateParameters {
    uint32_t MaximumVertexCount;         /*!< 0: waveform vertex budget, divided among the audio channels */
    TSondrel3DColor SampleColor;         /*!< 4: colour of every waveform channel */
    TSondrel3DColor BackgroundColor;     /*!< 8: background of the display and of the view */
    TSondrel3DBool AllowSelection;       /*!< 12: the mouse sets the selection */
    TSondrel3DBool AllowQuickPlay;       /*!< 16: a middle click asks the host to play from there */
    TSondrel3DBool AllowWheelZoom;       /*!< 20: the wheel zooms */
    TSondrel3DBool Animate;              /*!< 24: animated zoom and start-up rotation */
    int32_t ScrollBarHeight;             /*!< 28: pixels, held within 0..1024 */
    TSondrel3DBool SampleScroll;         /*!< 32: follow the playback position */
    TSondrel3DBool ShowSelection;        /*!< 36: draw the selection */
    int32_t AnimationDuration;           /*!< 40: milliseconds */
    int32_t AxisXVisible;                /*!< 44: 0 none, 1 bottom, 2 top, 3 both */
    int32_t AxisYVisible;                /*!< 48: 0 none, 1 left, 2 right, 3 both */
    int32_t GridVisible;                 /*!< 52: 0 none, 1 vertical lines (X), 2 horizontal lines (Y), 3 both */
    TSondrel3DColor CursorColor;         /*!< 56: carried, not applied */
    TSondrel3DColor GridColor;           /*!< 60: grid of both axes */
    TSondrel3DBool ShowControls;         /*!< 64: the bar of text controls above the view */
    TSondrel3DColor ControlsColor;       /*!< 68: text colour of the controls */
    TSondrel3DColor ControlsHotColor;    /*!< 72: text colour of the control under the mouse */
    int32_t ControlsFontSize;            /*!< 76: points, before scaling; at most 200 */
    const TSondrel3DChar* CustomControls; /*!< 80: the host's own controls, one per line; may be null */
    TSondrel3DBool FlatScrollBar;        /*!< 88: flat scroll bar in the three colours below, else the standard one */
    TSondrel3DColor FlatScrollBarColor;  /*!< 92 */
    TSondrel3DColor FlatScrollBarColorBackground; /*!< 96 */
    TSondrel3DColor FlatScrollBarColorHot; /*!< 100 */
    int32_t Scale;                       /*!< 104: dots per inch; font sizes and spacing x Scale / 96 (0 or less: 96; at most 960) */
    int32_t Reserved;                    /*!< 108: padding */
    uint64_t Handle;                     /*!< 112: output of Sondrel3D_Create: the display's own X11 window */
} TSondrel3DCreateParameters;

/*! A marker of the display, filled by Sondrel3D_GetMarker and passed to the marker callback. 32 bytes. */
typedef struct TSondrel3DMarker {
    int32_t Index;               /*!< 0: index in the display's marker list */
    int32_t Reserved;            /*!< 4: padding */
    const TSondrel3DChar* Name;  /*!< 8: the library's text, valid until the marker's name changes or it is deleted */
    double Position;             /*!< 16: time-axis position */
    int64_t User;                /*!< 24: the host's value stored with the marker */
} TSondrel3DMarker;

/* Callbacks. The first argument is always the display's handle (Sondrel3D_GetUserData finds the host's
 * object from it). Unless said otherwise a callback runs on the display thread, from inside
 * Sondrel3D_ProcessEvents (or the GLib loop) or from inside the function that caused it. On the display
 * thread no lock of the display is held while a callback runs; on the drawing thread (play status,
 * playback position) the frame's locks are held, so such a callback must not wait for the display
 * thread. The calls a callback may make are in "Refused calls". */

/*! Progress of a load in percent, on the display thread from inside the load, at most about four
 *  times a second and only for loads taking longer than 250 ms. The result is ignored. */
typedef int32_t (*TProgressCallback)(TSondrel3DHandle Sondrel3DWindow, int32_t Progress);
/*! The selection changed (mouse, Sondrel3D_SelectAll): start, end and total length. */
typedef void (*TSelectionCallback)(TSondrel3DHandle Sondrel3DWindow, double SelectionStart, double SelectionEnd,
                                   double TotalLength);
/*! The current playback position. Runs on the display's drawing thread as well as on the display
 *  thread: answer from any thread, quickly. */
typedef double (*TNeedPlaybackPositionCallback)(TSondrel3DHandle Sondrel3DWindow);
/*! The user asks to play from Position (middle click, controls bar, space key). */
typedef void (*TPlayCallback)(TSondrel3DHandle Sondrel3DWindow, double Position);
/*! The user asks to pause or resume (controls bar). */
typedef void (*TPauseCallback)(TSondrel3DHandle Sondrel3DWindow);
/*! The play state: SONDREL3D_STOPPED, _PLAYING, _PAUSED or _RECORDING (low 8 bits used). Runs on the
 *  drawing thread as well as on the display thread: answer from any thread, quickly. */
typedef int32_t (*TNeedPlayStatusCallback)(TSondrel3DHandle Sondrel3DWindow);
/*! A marker is added, deleted, moved, hovered or left (SONDREL3D_MARKER_*). Clearing *Allow refuses an
 *  addition or a deletion. Changes to *Marker are not copied back. The result is ignored. */
typedef int32_t (*TMarkerChangeCallback)(TSondrel3DHandle Sondrel3DWindow, int32_t ChangeType,
                                         TSondrel3DMarker* Marker, TSondrel3DBool* Allow);
/*! The mouse moved over the view: pixel X, Y, the time-axis value under X and the channel row under Y.
 *  Attached at a load only when set at that moment. (No parameter is named XValue: X11/Xutil.h
 *  defines that as a macro.) */
typedef void (*TMouseMoveCallback)(TSondrel3DHandle Sondrel3DWindow, int32_t X, int32_t Y, double ValueAtX,
                                   int32_t ChannelIndex);
/*! One of the host's own controls (CustomControls) was clicked: its line index. */
typedef void (*TCustomControlClickCallback)(TSondrel3DHandle Sondrel3DWindow, int32_t Index);

/*! The callbacks of a display, any of them null. 72 bytes. */
typedef struct TSondrel3DCallbacks {
    TProgressCallback ProgressCallback;
    TSelectionCallback SelectionCallback;
    TNeedPlaybackPositionCallback NeedPlaybackPositionCallback;
    TPlayCallback PlayCallback;
    TPauseCallback PauseCallback;
    TNeedPlayStatusCallback NeedPlayStatusCallback;
    TMarkerChangeCallback MarkerChangeCallback;
    TMouseMoveCallback MouseMoveCallback;
    TCustomControlClickCallback CustomControlClickCallback;
} TSondrel3DCallbacks;

SONDREL3D_STATIC_ASSERT(sizeof(TSondrel3DCreateParameters) == 120, "TSondrel3DCreateParameters is 120 bytes");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCreateParameters, ControlsFontSize) == 76, "ControlsFontSize at 76");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCreateParameters, CustomControls) == 80, "CustomControls at 80");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCreateParameters, FlatScrollBar) == 88, "FlatScrollBar at 88");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCreateParameters, Scale) == 104, "Scale at 104");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCreateParameters, Handle) == 112, "Handle at 112");
SONDREL3D_STATIC_ASSERT(sizeof(TSondrel3DMarker) == 32, "TSondrel3DMarker is 32 bytes");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DMarker, Name) == 8, "Name at 8");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DMarker, Position) == 16, "Position at 16");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DMarker, User) == 24, "User at 24");
SONDREL3D_STATIC_ASSERT(sizeof(TSondrel3DCallbacks) == 72, "TSondrel3DCallbacks is 72 bytes");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DCallbacks, CustomControlClickCallback) == 64, "last callback at 64");

/*! Creates a display filling the host's X11 window HostWindow and writes its own X11 window into
 *  Parameters->Handle. The other settings take effect at the first load. Null when refused. */
SONDREL3D_API TSondrel3DHandle Sondrel3D_Create(uint64_t HostWindow, TSondrel3DCreateParameters* Parameters);
/*! Closes what is shown and destroys the display; the handle is invalid afterwards. 0. From inside the
 *  display's own callbacks the memory is released later (see "Conventions"). Free every display before
 *  the process exits: a display still drawing while the graphics driver's exit handlers run can crash
 *  the exit. */
SONDREL3D_API int32_t Sondrel3D_Free(TSondrel3DHandle Sondrel3DWindow);
/*! Copies new settings; they take effect at the next load or Sondrel3D_ReInitialize. 0. */
SONDREL3D_API int32_t Sondrel3D_SetParameters(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DCreateParameters* Parameters);
/*! Copies the nine callbacks; effective at once (the mouse-move callback: from the next load). Returns
 *  once no call of the callbacks it replaced runs on the drawing thread, so the host may free what they
 *  used. 0. */
SONDREL3D_API int32_t Sondrel3D_SetCallbacks(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DCallbacks* Callbacks);
/*! Fits the display to the host window's current size again. 0. */
SONDREL3D_API int32_t Sondrel3D_ReAlignIntegratedWindow(TSondrel3DHandle Sondrel3DWindow);
/*! With a display loaded, applies the settings and rebuilds the view; otherwise nothing. 0. */
SONDREL3D_API int32_t Sondrel3D_ReInitialize(TSondrel3DHandle Sondrel3DWindow);
/*! Shows a file's waveform, every audio channel in its own lane. Blocks until read. 0, 2 or 5. */
SONDREL3D_API int32_t Sondrel3D_LoadAudioFileWaveform(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName);
/*! Shows a file's sonogram (tracker modules too). Blocks until read. 0, 2, 5 or 6 (the sonogram window's
 *  cells would pass the memory budget; nothing read). */
SONDREL3D_API int32_t Sondrel3D_LoadAudioFileSonogram(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName);
/*! Shows the waveform of Samples frames of the host's decoding channel from frame StartSample. The channel
 *  stays the host's: the library never frees it. 0, 2 or 5. */
SONDREL3D_API int32_t Sondrel3D_LoadBASSChannelWaveform(TSondrel3DHandle Sondrel3DWindow, uint32_t Channel,
                                                        int64_t StartSample, int64_t Samples);
/*! Shows the sonogram of Samples frames of the host's decoding channel from frame StartSample. 0, 2, 5 or 6. */
SONDREL3D_API int32_t Sondrel3D_LoadBASSChannelSonogram(TSondrel3DHandle Sondrel3DWindow, uint32_t Channel,
                                                        int64_t StartSample, int64_t Samples);
/*! Zooms to the selection. 0. */
SONDREL3D_API int32_t Sondrel3D_Zoom(TSondrel3DHandle Sondrel3DWindow);
/*! Selects everything. 0. */
SONDREL3D_API int32_t Sondrel3D_SelectAll(TSondrel3DHandle Sondrel3DWindow);
/*! Shows the whole length. 0. */
SONDREL3D_API int32_t Sondrel3D_ShowAll(TSondrel3DHandle Sondrel3DWindow);
/*! How waveforms and sonograms are drawn: SONDREL3D_DETAIL_DECIMATED (the default: one kept sample per step
 *  of the vertex budget) or SONDREL3D_DETAIL_PEAKS (each pixel column spans the minimum to the maximum
 *  of the loaded samples it covers; a sonogram pixel shows the loudest of the columns it covers). The
 *  loaded display is redrawn in the new mode at once and later loads keep it. 0; SONDREL3D_REFUSED for
 *  another Mode, a bad handle or a call while loading. */
SONDREL3D_API int32_t Sondrel3D_SetDetailMode(TSondrel3DHandle Sondrel3DWindow, int32_t Mode);
/*! Whether later peaks-mode loads of files keep each file's summary in the user's cache folder
 *  ($XDG_CACHE_HOME/sondrel3d, else ~/.cache/sondrel3d) and take it from there while the file is
 *  unchanged (same path, size and modification time), reading only the frames shown at sample level.
 *  On by default; Enabled 0 turns it off for this display. 0; SONDREL3D_REFUSED for a bad handle or a
 *  call while loading. */
SONDREL3D_API int32_t Sondrel3D_SetSummaryCache(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Enabled);
/*! Shows a waveform-data file made elsewhere (the binary ".dat" of version 1 or 2, 8 or 16 bits, or
 *  its JSON form) without the audio it was made from: the peaks mode (set by the call), no playback,
 *  no zoom finer than one of its pixels. 0; 2 when the file cannot be read or is not valid waveform
 *  data (the display is closed); SONDREL3D_REFUSED as for the other loads. */
SONDREL3D_API int32_t Sondrel3D_LoadWaveformDataFile(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName);
/*! Stores the selection ends as given (no clamping, no callback, no redraw of the selection). 0; nothing
 *  happens without a display loaded. */
SONDREL3D_API int32_t Sondrel3D_SetSelection(TSondrel3DHandle Sondrel3DWindow, double SelectionStart, double SelectionEnd);
/*! Stores selection start, end and the total length; all 0 without a display loaded. 0. */
SONDREL3D_API int32_t Sondrel3D_GetSelection(TSondrel3DHandle Sondrel3DWindow, double* SelectionStart,
                                             double* SelectionEnd, double* Length);
/*! Adds a marker (the marker callback may refuse it: still 0). Nothing happens without a display loaded. 0. */
SONDREL3D_API int32_t Sondrel3D_AddMarker(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name, double Position,
                                          int32_t Color, TSondrel3DBool Movable, TSondrel3DBool Deletable, int64_t User);
/*! Fills *Marker with marker Index: 0; -1 for an index outside the marker list (or no display loaded). */
SONDREL3D_API int32_t Sondrel3D_GetMarker(TSondrel3DHandle Sondrel3DWindow, int32_t Index, TSondrel3DMarker* Marker);
/*! Closes what is shown: a file channel the library opened is freed, the host's channel is kept. 0. */
SONDREL3D_API int32_t Sondrel3D_CloseFile(TSondrel3DHandle Sondrel3DWindow);
/*! Keeps the host's pointer UserData (any value, null too) with the display, for the host to find its
 *  own object from the handle a callback is given. 0; SONDREL3D_REFUSED for a bad handle. */
SONDREL3D_API int32_t Sondrel3D_SetUserData(TSondrel3DHandle Sondrel3DWindow, void* UserData);
/*! The pointer given to Sondrel3D_SetUserData (null before); null for a bad handle. Any thread, also from
 *  inside the callbacks that run on the drawing thread. */
SONDREL3D_API void* Sondrel3D_GetUserData(TSondrel3DHandle Sondrel3DWindow);
/*! Handles the displays' pending events; for hosts whose loop is not GLib-based, every 5 to 16 ms. 0; -1
 *  from a thread other than the display thread. */
SONDREL3D_API int32_t Sondrel3D_ProcessEvents(void);

/* ---- Sonogram views ------------------------------------------------------------------------------
 * How a sonogram shows the spectra it was loaded from. The display keeps the view: it redraws a loaded
 * sonogram at once without reading the audio again, and later sonogram loads use it. All zero but the
 * floor (-80) is the classic view: linear 0 Hz to half the sample rate, the HSL colour of the fourth
 * root of the magnitude. */
#define SONDREL3D_SCALE_LINEAR 0
#define SONDREL3D_SCALE_LOG 1 /*!< from MinimumHz; when it is 0, from the window's second bin (sample rate /
                                  window frames) when that lies above 20 Hz, else from 20 Hz */
#define SONDREL3D_SCALE_MEL 2 /*!< m = 2595 log10(1 + f / 700) */
#define SONDREL3D_COLOURS_HSL 0
#define SONDREL3D_COLOURS_VIRIDIS 1
#define SONDREL3D_COLOURS_MAGMA 2
#define SONDREL3D_COLOURS_INFERNO 3
#define SONDREL3D_COLOURS_GREY 4
#define SONDREL3D_LEVEL_FORMULA 0 /*!< the fourth root of the magnitude */
#define SONDREL3D_LEVEL_DB 1 /*!< (dB + GainDb - FloorDb) / -FloorDb, clamped to 0..1; a full-scale sine at a bin centre is 0 dB */

typedef struct TSondrel3DSonogramView {
    int32_t Scale;     /*!< SONDREL3D_SCALE_* */
    int32_t ColourMap; /*!< SONDREL3D_COLOURS_* */
    int32_t Level;     /*!< SONDREL3D_LEVEL_* */
    int32_t Reserved;  /*!< 0 */
    double MinimumHz;  /*!< the bottom row's frequency; 0: 0 Hz (on the log scale see SONDREL3D_SCALE_LOG) */
    double MaximumHz;  /*!< the top row's frequency; 0 (or above half the sample rate): half the sample rate */
    double FloorDb;    /*!< below 0: the level shown as the map's lowest colour */
    double GainDb;     /*!< added to every level in dB */
} TSondrel3DSonogramView;

/*! Gives the display the sonogram view *View (see above). 0; SONDREL3D_REFUSED for a bad handle, a null
 *  View, an unknown scale, map or level, a non-zero Reserved, a range that is empty for the loaded
 *  sonogram's sample rate, a floor at or above 0 dB, or a call while loading or from inside one of the
 *  display's callbacks; nothing changes then. */
SONDREL3D_API int32_t Sondrel3D_SetSonogramView(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DSonogramView* View);
/*! Fills *View with the display's sonogram view. 0; SONDREL3D_REFUSED for a bad handle or a null View. */
SONDREL3D_API int32_t Sondrel3D_GetSonogramView(TSondrel3DHandle Sondrel3DWindow, TSondrel3DSonogramView* View);

/* How a sonogram's spectra are read: frames per spectrum (a power of two from 256 to 16384; 512 is
 * the classic sonogram), frames from one column's start to the next (from an eighth of the window
 * up to 1048576; 0 means the window size) and the window function. */
#define SONDREL3D_WINDOW_HANN 0            /*!< periodic Hann, the back end's own (the default) */
#define SONDREL3D_WINDOW_HAMMING 1
#define SONDREL3D_WINDOW_BLACKMAN_HARRIS 2 /*!< four-term */
#define SONDREL3D_WINDOW_RECTANGULAR 3

/*! Gives the display the sonogram window settings, kept for later sonogram loads. A sonogram shown from
 *  a file is read again at once, its progress reported through the progress callback as in a load;
 *  the result is then the load's (0, or what Sondrel3D_LoadAudioFileSonogram returns). A sonogram of
 *  the host's channel keeps its columns (the channel is the host's) until it is loaded again.
 *  Unchanged settings read nothing. SONDREL3D_REFUSED, nothing changed, for a bad handle, a window size
 *  that is not a power of two from 256 to 16384, a step outside its range, an unknown window function,
 *  or a call while loading or from inside one of the display's callbacks. */
SONDREL3D_API int32_t Sondrel3D_SetSonogramWindow(TSondrel3DHandle Sondrel3DWindow, int32_t WindowFrames, int32_t StepFrames,
                                                  int32_t WindowFunction);
/*! Fills the non-null pointers with the display's sonogram window settings (StepFrames: 0 for the
 *  window size). 0; SONDREL3D_REFUSED for a bad handle. */
SONDREL3D_API int32_t Sondrel3D_GetSonogramWindow(TSondrel3DHandle Sondrel3DWindow, int32_t* WindowFrames, int32_t* StepFrames,
                                                  int32_t* WindowFunction);

/* ---- Displays drawn by the host ------------------------------------------------------------------
 * A display without any window: the host owns the window (GTK 4, Qt Quick, a game engine, Wayland),
 * copies the display into its own memory when it draws, and forwards its input. Everything the X11
 * window shows is in the copy: the view, the captions, the controls bar and the scroll bars.
 * - Sondrel3D_CreateOffscreen makes one; every other function works on it as on a display in a window
 *   (Sondrel3D_ReAlignIntegratedWindow re-applies its size). It needs no window system: when it is
 *   the process's first display the library's Qt application runs on Qt's "offscreen" platform and
 *   connects to no server (see "What the library's Qt application does to the process").
 * - Same thread rules as above: every function on the display thread. The frame-ready callback is the
 *   one exception: it may run on any thread (see TFrameReadyCallback).
 * - Sizes are in device pixels (the host's buffer); pointer positions in logical pixels (device pixels
 *   / Scale), as GTK and Qt report them. Scale is the host's device pixel ratio (1, 2, 1.25 ...; 0 or
 *   less, NaN or infinity counts as 1, at most 8).
 * - The frame buffers of one display (the multisampled picture, its resolved copy and three images)
 *   may take at most 512 MiB: at the default four samples, width x height x 32 bytes. Larger sizes
 *   are refused, the reason reported (see the Qt application's errors above).
 * - Which calls are refused while it loads, inside its callbacks or on a display in a host window:
 *   see "Refused calls" at the top. */

/*! Pixel formats of Sondrel3D_ReadFrame; the display is opaque (alpha 255 everywhere). */
#define SONDREL3D_FRAME_BGRA_PREMULTIPLIED 0 /*!< 32-bit native-endian premultiplied ARGB: bytes B, G, R, A on x86 and ARM
                                                  (CAIRO_FORMAT_ARGB32, GDK_MEMORY_DEFAULT / B8G8R8A8_PREMULTIPLIED) */
#define SONDREL3D_FRAME_RGBA 1               /*!< bytes R, G, B, A (GDK_MEMORY_R8G8B8A8, GL_RGBA) */

/*! Pointer event kinds. A double click is sent instead of the second press (GTK: n_press 2). */
#define SONDREL3D_POINTER_MOVE 0
#define SONDREL3D_POINTER_PRESS 1
#define SONDREL3D_POINTER_RELEASE 2
#define SONDREL3D_POINTER_DOUBLE_CLICK 3
#define SONDREL3D_POINTER_LEAVE 4 /*!< the pointer left the host's widget */

/*! Modifier masks of the input functions: the X and GDK values. */
#define SONDREL3D_MODIFIER_SHIFT 1
#define SONDREL3D_MODIFIER_CONTROL 4
#define SONDREL3D_MODIFIER_ALT 8
#define SONDREL3D_MODIFIER_META 0x40

/*! Pointer shapes the display asks for (Sondrel3D_GetCursor), with the CSS names GTK 4 takes. */
#define SONDREL3D_CURSOR_DEFAULT 0    /*!< "default" */
#define SONDREL3D_CURSOR_COL_RESIZE 1 /*!< "col-resize": over a movable marker or selection edge */
#define SONDREL3D_CURSOR_POINTER 2    /*!< "pointer" */
#define SONDREL3D_CURSOR_TEXT 3       /*!< "text" */
#define SONDREL3D_CURSOR_WAIT 4       /*!< "wait" */
#define SONDREL3D_CURSOR_CROSSHAIR 5  /*!< "crosshair" */
#define SONDREL3D_CURSOR_MOVE 6       /*!< "move" */
#define SONDREL3D_CURSOR_NONE 7       /*!< "none" */

/*! A newer picture of the display exists (a frame was drawn, or input, a resize or a load changed what
 *  is shown): the host schedules a redraw and calls Sondrel3D_ReadFrame from it. UserData is the
 *  pointer given with the callback. May run on ANY thread (the drawing thread for new frames), and
 *  runs with no lock of the library held. What it may do: hand the news to the host's own loop
 *  (g_idle_add, gtk_widget_queue_draw through it, a queued signal, a flag under a short lock of its
 *  own) and return. It must not call into the library (on the drawing thread every call but
 *  Sondrel3D_GetUserData is refused; on the display thread the rules of the other callbacks hold),
 *  nor wait for the display thread, nor take a lock the host holds while it calls into the library.
 *  After one call for a drawn frame the next drawn frame is announced only once Sondrel3D_ReadFrame
 *  has taken the newest, so a host that does not read is told once, not flooded. Not called after
 *  Sondrel3D_Free returned. */
typedef void (*TFrameReadyCallback)(TSondrel3DHandle Sondrel3DWindow, void* UserData);

/*! Creates a display without any window, Width x Height device pixels (1 to 16384 each, within the
 *  frame budget above) at Scale device pixels per logical pixel; Parameters as for Sondrel3D_Create
 *  (Handle is set to 0). Null when refused (bad sizes, null Parameters, another thread, a Qt
 *  application of the process that cannot make widgets). Free it with Sondrel3D_Free. */
SONDREL3D_API TSondrel3DHandle Sondrel3D_CreateOffscreen(TSondrel3DCreateParameters* Parameters, int32_t Width,
                                                         int32_t Height, double Scale);
/*! New size of an offscreen display, as at its creation (a size over the frame budget is refused and
 *  the display keeps its size). The next frames have the new size; a copy made before the first of
 *  them shows the earlier frame stretched. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_ResizeOffscreen(TSondrel3DHandle Sondrel3DWindow, int32_t Width, int32_t Height,
                                                double Scale);
/*! Sets (or with null removes) the frame-ready callback; UserData is passed to every call of it.
 *  Returns once no call of the callback it replaces runs on another thread, so the host may free what
 *  the old one used (its UserData) right after; called from inside that callback on the display
 *  thread it returns at once (the running call is the caller's own). 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_SetFrameReadyCallback(TSondrel3DHandle Sondrel3DWindow, TFrameReadyCallback Callback,
                                                      void* UserData);
/*! Copies the newest picture of the whole display into the host's Pixels: Width x Height pixels (1 to
 *  16384 each), Stride bytes from one row to the next (at least Width x 4, a multiple of 4; Pixels
 *  4-byte aligned), in Format (SONDREL3D_FRAME_*). A buffer of another size than the display's gets the
 *  display at its top left, clipped, the rest in the background colour. The library does not keep
 *  Pixels. 0; -1 refused (nothing written). */
SONDREL3D_API int32_t Sondrel3D_ReadFrame(TSondrel3DHandle Sondrel3DWindow, void* Pixels, int32_t Width, int32_t Height,
                                          int32_t Stride, int32_t Format);
/*! A pointer event (SONDREL3D_POINTER_*) at X, Y in logical pixels of the display; Button 1 left,
 *  2 middle, 3 right (0 for moves and leaves); Modifiers SONDREL3D_MODIFIER_*. While a button is down
 *  every pointer event goes to the part of the display it went down on, as in a window. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_PointerEvent(TSondrel3DHandle Sondrel3DWindow, int32_t Kind, double X, double Y,
                                             int32_t Button, uint32_t Modifiers);
/*! A wheel turn at X, Y: DeltaX, DeltaY in notches (positive DeltaY towards the user, positive DeltaX
 *  to the right). One notch is one detent of a mouse wheel (GDK's GDK_SCROLL_UNIT_WHEEL delta 1). Every
 *  event whose DeltaY is not 0 zooms one step, whatever its size, so a host with smooth or pixel deltas
 *  (touchpads) adds them up and sends whole notches; the GTK 4 examples count 50 surface pixels of a
 *  touchpad as one notch. Only vertical turns zoom. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_WheelEvent(TSondrel3DHandle Sondrel3DWindow, double X, double Y, double DeltaX,
                                           double DeltaY, uint32_t Modifiers);
/*! A key pressed (Pressed true) or released: an X keysym (GDK keyval, Tk keysym_num). 0 when the
 *  display knows the key, 1 when it has no use for it (the host may handle it), -1 refused. */
SONDREL3D_API int32_t Sondrel3D_KeyEvent(TSondrel3DHandle Sondrel3DWindow, uint32_t Keysym, TSondrel3DBool Pressed,
                                         uint32_t Modifiers);
/*! The host's widget gained (Focused true) or lost the keyboard focus. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_FocusEvent(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Focused);
/*! The pointer shape the display wants now (SONDREL3D_CURSOR_*) into *Shape; ask after pointer events.
 *  0 or -1 (a display in a host window sets its own window's shape and answers DEFAULT). */
SONDREL3D_API int32_t Sondrel3D_GetCursor(TSondrel3DHandle Sondrel3DWindow, int32_t* Shape);
/*! The display draws only when its picture changes. Something it cannot see changed (what the host
 *  answers to the playback position or text callbacks, or draws in the render events): draws a new
 *  picture (and announces it to a host-drawn display's frame-ready callback). 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_DataChanged(TSondrel3DHandle Sondrel3DWindow);

/* ---- Sonogram per channel ------------------------------------------------------------------------
 * A sonogram reads the mix of its channels ((L + R) / 2 for stereo), or shows one lane per channel
 * (the first 8 channels, channel 1 at the top) with the same view and window settings in each. */
#define SONDREL3D_SONOGRAM_MIX 0          /*!< the channels mixed (the default) */
#define SONDREL3D_SONOGRAM_EACH_CHANNEL 1 /*!< one lane per channel */
/*! Gives the display the channel choice, kept for later sonogram loads. Like Sondrel3D_SetSonogramWindow:
 *  a sonogram shown from a file is read again at once (the result is then the load's); unchanged, nothing
 *  is read. SONDREL3D_REFUSED, nothing changed, for a bad handle, an unknown choice, or a call while
 *  loading or from inside one of the display's callbacks. */
SONDREL3D_API int32_t Sondrel3D_SetSonogramChannels(TSondrel3DHandle Sondrel3DWindow, int32_t Channels);
/*! The display's channel choice into *Channels. 0; SONDREL3D_REFUSED for a bad handle or a null pointer. */
SONDREL3D_API int32_t Sondrel3D_GetSonogramChannels(TSondrel3DHandle Sondrel3DWindow, int32_t* Channels);

/* ---- Sonogram colour scale ---------------------------------------------------------------------------
 * A bar right of a sonogram's view showing its colours from the view's lowest level to its highest,
 * labelled in dB (with the root formula: the dB of the magnitude, placed where the formula puts it).
 * It follows Sondrel3D_SetSonogramView and shows in host-drawn frames too; off by default. */
/*! Shows (Shown true) or hides the bar; the view narrows by its width. 0; SONDREL3D_REFUSED for a bad
 *  handle, or a call while loading or from inside one of the display's callbacks. */
SONDREL3D_API int32_t Sondrel3D_SetSonogramColourScale(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Shown);
/*! Whether the bar is on, into *Shown (1 or 0). 0; SONDREL3D_REFUSED for a bad handle or a null pointer. */
SONDREL3D_API int32_t Sondrel3D_GetSonogramColourScale(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool* Shown);
/* ---- Live items: a display fed blocks of samples as they arrive ---- */
#define SONDREL3D_LIVE_WAVEFORM 0 /*!< one lane per channel, drawn in the peaks mode */
#define SONDREL3D_LIVE_SONOGRAM 1 /*!< 512-frame spectra of the channels mixed */
#define SONDREL3D_LIVE_SHAPE 7    /*!< live append: the block's channel count or rate is not the live item's; refused */
#define SONDREL3D_NOT_LIVE 8      /*!< live append: no live item runs on the display; refused */
/*! Closes what is shown and starts a live item of Channels (1 to 8) at SampleRate frames a second, of
 *  Kind SONDREL3D_LIVE_*. The view follows the end until the user scrolls or zooms away; scrolling
 *  back to the end (or the scroll bar's End key) follows again. 0 or -1. Refused as Sondrel3D_CloseFile
 *  is (while the display loads, from inside its callbacks); so is Sondrel3D_LiveEnd. Closing, loading
 *  or freeing the display ends its live item. */
SONDREL3D_API int32_t Sondrel3D_LiveStart(TSondrel3DHandle Sondrel3DWindow, uint32_t Channels, double SampleRate,
                                          int32_t Kind);
/*! Adds Frames interleaved frames of Channels floats at SampleRate to the live item; copies them and
 *  returns at once. Any thread (besides Sondrel3D_GetUserData the one call answered off the display
 *  thread). 0, SONDREL3D_LIVE_SHAPE, SONDREL3D_NOT_LIVE, or -1 (bad handle, null
 *  samples, the item full at 2^32 - 1 frames). */
SONDREL3D_API int32_t Sondrel3D_LiveAppend(TSondrel3DHandle Sondrel3DWindow, const float* Samples, uint64_t Frames,
                                           uint32_t Channels, double SampleRate);
/*! Adds what is still pending and keeps the item as a normal display. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_LiveEnd(TSondrel3DHandle Sondrel3DWindow);
/* ---- Regions and label files ---------------------------------------------------------------------
 * Regions are named ranges of the display (a start, an end, a colour, whether the user may move them,
 * a host value), drawn as translucent bands with their names. The mouse drags the edges and the body
 * of a movable region, a right click deletes one, hovering highlights one; where regions overlap, the
 * last added lies on top and takes the press. A region's index is its place in the order of addition;
 * deleting one moves the later ones down by one. Label files carry markers (point labels) and regions
 * (ranges) in and out: Audacity's label text, CSV with the header start,end,label, and the segments
 * and points JSON of web waveform views. Every call needs a display loaded (else SONDREL3D_REFUSED). */
#define SONDREL3D_DECLINED 9   /*!< the host's region callback refused the addition or deletion; nothing changed */
#define SONDREL3D_BAD_FILE 10  /*!< label file: not read or written; the reason (with the line) is in the error text */

/* Region change types of TRegionChangeCallback. */
#define SONDREL3D_REGION_ADD 0
#define SONDREL3D_REGION_DELETE 1
#define SONDREL3D_REGION_MOVE 2
#define SONDREL3D_REGION_HOVER 3
#define SONDREL3D_REGION_LEAVE 4

/* Label file formats. */
#define SONDREL3D_LABELS_BY_EXTENSION 0 /*!< .txt Audacity, .csv CSV, .json JSON */
#define SONDREL3D_LABELS_AUDACITY 1
#define SONDREL3D_LABELS_CSV 2
#define SONDREL3D_LABELS_JSON 3

/*! A region, filled by Sondrel3D_GetRegion and passed to the region callback. 48 bytes. */
typedef struct TSondrel3DRegion {
    int32_t Index;               /*!< 0: index in the display's region list */
    TSondrel3DColor Color;       /*!< 4 */
    const TSondrel3DChar* Name;  /*!< 8: the library's text, valid until the region changes or is deleted */
    double Start;                /*!< 16: time-axis position */
    double End;                  /*!< 24: time-axis position, not before Start */
    int64_t User;                /*!< 32: the host's value stored with the region */
    TSondrel3DBool Movable;      /*!< 40: the user may drag it */
    int32_t Reserved;            /*!< 44: padding */
} TSondrel3DRegion;
SONDREL3D_STATIC_ASSERT(sizeof(TSondrel3DRegion) == 48, "TSondrel3DRegion is 48 bytes");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DRegion, Name) == 8, "Name at 8");
SONDREL3D_STATIC_ASSERT(offsetof(TSondrel3DRegion, User) == 32, "User at 32");

/*! A region is added, deleted, moved (by the user), hovered or left (SONDREL3D_REGION_*). Clearing *Allow
 *  refuses an addition, a deletion, a move (the region goes back) or a hover (no highlight). Changes to
 *  *Region are not copied back. The result is ignored. Inside it Sondrel3D_DeleteRegion and
 *  Sondrel3D_ImportLabels are refused (the code that called it still holds the region). */
typedef int32_t (*TRegionChangeCallback)(TSondrel3DHandle Sondrel3DWindow, int32_t ChangeType, TSondrel3DRegion* Region,
                                         TSondrel3DBool* Allow);
/*! Sets (or with null clears) the region callback. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_SetRegionCallback(TSondrel3DHandle Sondrel3DWindow, TRegionChangeCallback Callback);
/*! Adds a region (ends put in order) and writes its index into *Index (may be null). 0; SONDREL3D_DECLINED
 *  when the region callback refused it; -1 for a start or end that is not finite. */
SONDREL3D_API int32_t Sondrel3D_AddRegion(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name, double Start,
                                          double End, TSondrel3DColor Color, TSondrel3DBool Movable, int64_t User,
                                          int32_t* Index);
/*! Adds a region over the selection, named Name. As Sondrel3D_AddRegion. */
SONDREL3D_API int32_t Sondrel3D_AddRegionFromSelection(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* Name,
                                                       int32_t* Index);
/*! Fills *Region with region Index: 0; -1 for an index outside the list. */
SONDREL3D_API int32_t Sondrel3D_GetRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index, TSondrel3DRegion* Region);
/*! Replaces everything of region Index (no callback: the host made the change). 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_ChangeRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index, const TSondrel3DChar* Name,
                                             double Start, double End, TSondrel3DColor Color, TSondrel3DBool Movable,
                                             int64_t User);
/*! Deletes region Index. 0; SONDREL3D_DECLINED when the region callback refused; -1 for an index outside
 *  the list, and from inside any of the display's callbacks. */
SONDREL3D_API int32_t Sondrel3D_DeleteRegion(TSondrel3DHandle Sondrel3DWindow, int32_t Index);
/*! The number of regions, or -1. */
SONDREL3D_API int32_t Sondrel3D_GetRegionCount(TSondrel3DHandle Sondrel3DWindow);
/*! Adds the markers and regions of a label file (SONDREL3D_LABELS_*): all of them, or none when the file
 *  cannot be read whole (files over 32 MiB are refused unread). Times convert with UnitsPerSecond (0: the
 *  loaded audio's rate) and are rounded to whole samples. Each addition calls the marker or region
 *  callback. 0; SONDREL3D_BAD_FILE with the reason ("line 3: end before start") written into Error (at
 *  most ErrorLength units with the closing 0; Error may be null); -1 refused (also from inside a callback). */
SONDREL3D_API int32_t Sondrel3D_ImportLabels(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName,
                                             int32_t Format, double UnitsPerSecond, TSondrel3DChar* Error,
                                             int32_t ErrorLength);
/*! Writes the markers and regions to a label file, sorted by start (replaced whole). Returns as
 *  Sondrel3D_ImportLabels. */
SONDREL3D_API int32_t Sondrel3D_ExportLabels(TSondrel3DHandle Sondrel3DWindow, const TSondrel3DChar* FileName,
                                             int32_t Format, double UnitsPerSecond, TSondrel3DChar* Error,
                                             int32_t ErrorLength);
/* ---- Overview: a strip of the whole recording above or below the view ---------------------------
 *  The strip shows the whole file (its waveform, or its sonogram) with the visible window as a box; a
 *  click there centres the view, a drag moves it, the wheel zooms it. It follows the view. */
#define SONDREL3D_OVERVIEW_TOP 0
#define SONDREL3D_OVERVIEW_BOTTOM 1
/*! Shows (Show true) or hides the strip, at Position (SONDREL3D_OVERVIEW_*), Height logical pixels
 *  (held within 8 to 1000). The view gives the strip its room. 0; -1 refused (also while the display
 *  loads and inside its own callbacks, bad Position). */
SONDREL3D_API int32_t Sondrel3D_SetOverview(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Show, int32_t Position,
                                            int32_t Height);
/*! The strip's settings; any pointer may be null. 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_GetOverview(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool* Show, int32_t* Position,
                                            int32_t* Height);

/* ---- Readout: what is under the pointer ------------------------------------------------------------
 *  Next to the pointer over the view: on a waveform the time (as the horizontal captions write it, the
 *  axis text callback included) and the value; on a sonogram the time, the frequency with its nearest
 *  note ("1000 Hz  B5 +21 ct", A4 = 440 Hz) and the cell's level in dB. */
typedef struct TSondrel3DReadout {
    TSondrel3DBool Valid;    /*!< the pointer is over data */
    TSondrel3DBool Sonogram; /*!< a sonogram's readout (Frequency, Level) rather than a waveform's (Value) */
    TSondrel3DBool HasLevel; /*!< the sonogram's spectra were kept: Frequency and Level hold */
    int32_t GraphIndex;      /*!< the graph item read */
    double Time;             /*!< the item's length units under the pointer */
    double Value;            /*!< waveform: the sample value there */
    double Frequency;        /*!< sonogram: hertz under the pointer */
    double Level;            /*!< sonogram: dB of the cell (-infinity for silence) */
} TSondrel3DReadout;
/*! Shows (true) or hides the readout. 0; -1 refused (also while the display loads). */
SONDREL3D_API int32_t Sondrel3D_SetReadout(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Show);
/*! The readout shown now into *Readout (Valid 0 when none: hidden, or the pointer is not over the
 *  view) and its text (lines separated by a line feed) into Text, TextLength code units with the
 *  closing 0 (cut short to fit; Text may be null). 0 or -1. */
SONDREL3D_API int32_t Sondrel3D_GetReadout(TSondrel3DHandle Sondrel3DWindow, TSondrel3DReadout* Readout,
                                           TSondrel3DChar* Text, int32_t TextLength);

#ifdef __cplusplus
}
#endif

#endif /* SONDREL3D_LIBRARY_DEFS_H */

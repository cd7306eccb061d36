"""Display: a Sondrel3D display inside a window of a Python program."""
from __future__ import annotations

import atexit
import ctypes
import threading
from dataclasses import dataclass
from typing import Any, Callable, List, NamedTuple, Optional, Tuple

from . import library as c


class Sondrel3DError(Exception):
    """Base of this package's errors."""


class RefusedError(Sondrel3DError):
    """The library refused a call (bad input, freed display, wrong thread, or a call it does not
    allow at that moment, such as a load from inside a callback). Nothing changed."""

    def __init__(self, call: str, detail: str = ""):
        self.call = call
        super().__init__(f"{call} was refused{': ' + detail if detail else ''}")


@dataclass
class MarkerInfo:
    """A marker of the display (a copy of the library's record)."""
    index: int
    name: str
    position: float
    user: int


@dataclass
class Frame:
    """A copy of an offscreen display's picture: height rows of stride bytes in pixels, each row
    width pixels of 4 bytes in format (c.FRAME_RGBA: R, G, B, A; c.FRAME_BGRA_PREMULTIPLIED: B, G,
    R, A). Alpha is 255 everywhere. PIL: Image.frombuffer("RGBA", (width, height), pixels, "raw",
    "RGBA", stride, 1); GTK 4: Gdk.MemoryTexture.new(width, height, format, GLib.Bytes(pixels), stride)."""
    pixels: Any
    width: int
    height: int
    stride: int
    format: int

    def pixel(self, x: int, y: int) -> Tuple[int, int, int, int]:
        """(red, green, blue, alpha) at column x, row y, whatever the format."""
        at = y * self.stride + 4 * x
        first, green, third, alpha = self.pixels[at:at + 4]
        if self.format == c.FRAME_BGRA_PREMULTIPLIED:
            return third, green, first, alpha
        return first, green, third, alpha


class ReadoutInfo(NamedTuple):
    """What is under the pointer (valid False when nothing is: hidden, or the pointer is elsewhere)."""
    valid: bool
    sonogram: bool  #: a sonogram's readout (frequency, level) rather than a waveform's (value)
    has_level: bool  #: the sonogram's spectra were kept: frequency and level hold
    graph_index: int
    time: float  #: the item's length units under the pointer
    value: float  #: waveform: the sample value there
    frequency: float  #: sonogram: hertz under the pointer
    level: float  #: sonogram: dB of the cell (-inf for silence)
    text: str  #: the lines shown, separated by "\n"


class SonogramWindow(NamedTuple):
    """How a sonogram's spectra are read (see Display.set_sonogram_window)."""
    window_frames: int
    step_frames: int  #: 0: the window size
    window_function: int  #: c.WINDOW_*


def _flag(value: bool) -> int:
    return -1 if value else 0


def _int32(call: str, **values: int) -> None:
    # ctypes cuts a Python int to 32 bits without a word: 2**32 + 512 would reach the library as 512.
    for name, value in values.items():
        if not -2**31 <= value < 2**31:
            raise RefusedError(call, f"{name} {value} does not fit in 32 bits")


def default_parameters(**settings: Any) -> c.CreateParameters:
    """Settings of a visible waveform display (green on black, axes, grid, controls bar), with the
    fields of c.CreateParameters given as keywords replacing them."""
    parameters = c.CreateParameters(
        MaximumVertexCount=500000, SampleColor=0x00FF00, BackgroundColor=0x000000, AllowSelection=-1,
        AllowQuickPlay=-1, AllowWheelZoom=-1, Animate=-1, ScrollBarHeight=14, ShowSelection=-1,
        AnimationDuration=300, AxisXVisible=1, AxisYVisible=1, GridVisible=3, CursorColor=0xFFFFFF,
        GridColor=0x303030, ShowControls=-1, ControlsColor=0x00FF00, ControlsHotColor=0x00FFFF,
        ControlsFontSize=8, Scale=96)
    for name, value in settings.items():
        if name not in dict(c.CreateParameters._fields_):
            raise TypeError(f"CreateParameters has no field {name}")
        setattr(parameters, name, value)
    return parameters


# Callback records and functions of displays closed while a trampoline ran (from inside one of the
# display's own callbacks, or while the drawing thread was in one): the C code that called it may
# still be on a stack, so they are dropped only once no trampoline runs on any thread, at the next
# call into the package.
_retired: List[Any] = []
_running = 0  # trampolines running now, on every thread; the drawing thread runs some of them
_running_lock = threading.Lock()


def _enter_callback() -> None:
    global _running
    with _running_lock:
        _running += 1


def _leave_callback() -> None:
    global _running
    with _running_lock:
        _running -= 1


def _retire_or_drop(kept: Any) -> None:
    """kept (a closed display's trampolines) is retired while any trampoline runs, else dropped."""
    with _running_lock:
        if _running > 0:
            _retired.append(kept)


def _release_retired() -> None:
    with _running_lock:
        if _running > 0 or not _retired:
            return
        released = _retired[:]
        _retired.clear()
    del released  # outside the lock: dropping a function may run arbitrary finalisers


# Displays not closed yet, freed when the interpreter exits: a process leaving with an offscreen
# display that has drawn frames may crash in the library's teardown.
_open: dict = {}


@atexit.register
def _close_open_displays() -> None:
    for display in list(_open.values()):
        try:
            display.close()
        except Exception:  # another thread's display: its Free is refused, nothing more to do
            pass


def process_events(library: Optional[ctypes.CDLL] = None) -> None:
    """Handles the displays' pending events; hosts whose loop is not GLib-based call it every 5 to 16 ms."""
    _release_retired()
    if (library or c.load()).Sondrel3D_ProcessEvents() == c.REFUSED:
        raise RefusedError("Sondrel3D_ProcessEvents", "not the display thread")


class Display:
    """A display filling the host's X11 window host_window (Tk: a Frame's winfo_id(), after the
    window is realised), or, made by Display.offscreen(), one without a window whose pictures the
    host copies with read_frame() and whose input it forwards. Call it from the thread that created
    the first display.

    Callbacks are plain Python callables, kept as long as the display:
      on_progress(percent)                 on_selection(start, end, length)
      on_need_playback_position() -> float on_play(position)        on_pause()
      on_need_play_status() -> int         on_mouse_move(x, y, x_value, channel)
      on_marker_change(change, MarkerInfo) -> bool | None  (False refuses an addition or deletion)
      on_custom_control_click(index)
    An exception raised by a callback is printed and treated as no answer (0, or allowed).

    The loads answer c.OK, c.NO_CHANNEL, c.NO_AUDIO or (sonograms) c.TOO_LARGE; every refused call raises RefusedError
    naming the library's function. close() (or leaving a with block) frees the display; free it
    before its host window goes.
    """

    _CALLBACKS = {
        "on_progress": ("ProgressCallback", c.ProgressCallback),
        "on_selection": ("SelectionCallback", c.SelectionCallback),
        "on_need_playback_position": ("NeedPlaybackPositionCallback", c.NeedPlaybackPositionCallback),
        "on_play": ("PlayCallback", c.PlayCallback),
        "on_pause": ("PauseCallback", c.PauseCallback),
        "on_need_play_status": ("NeedPlayStatusCallback", c.NeedPlayStatusCallback),
        "on_marker_change": ("MarkerChangeCallback", c.MarkerChangeCallback),
        "on_mouse_move": ("MouseMoveCallback", c.MouseMoveCallback),
        "on_custom_control_click": ("CustomControlClickCallback", c.CustomControlClickCallback),
    }

    def __init__(self, host_window: int, parameters: Optional[c.CreateParameters] = None, *,
                 library: Optional[str] = None, custom_controls: Optional[List[str]] = None,
                 **callbacks: Optional[Callable[..., Any]]):
        self._prepare(library, parameters, custom_controls, callbacks)
        self._handle = self._library.Sondrel3D_Create(host_window, ctypes.byref(self._parameters))
        if not self._handle:
            self._handle = None
            raise RefusedError("Sondrel3D_Create", f"host window {host_window:#x} (does it exist? is there an X display?)")
        _open[id(self)] = self
        if callbacks:
            self.set_callbacks(**callbacks)

    @classmethod
    def offscreen(cls, width: int, height: int, scale: float = 1.0, parameters: Optional[c.CreateParameters] = None,
                  *, library: Optional[str] = None, custom_controls: Optional[List[str]] = None,
                  on_frame_ready: Optional[Callable[[], Any]] = None,
                  **callbacks: Optional[Callable[..., Any]]) -> "Display":
        """A display without a window, width x height device pixels (1 to 16384 each) at scale device
        pixels per logical pixel (the host's device pixel ratio). The host draws it: read_frame()
        when on_frame_ready() said a newer picture exists, and forwards its input with
        pointer_event(), wheel_event(), key_event() and focus_event(). Needs no X server.

        on_frame_ready() may run on ANY thread: it only hands the news to the host's loop (a flag,
        a queue, GLib.idle_add) and never calls the display. After one call the next comes once
        read_frame() took the picture."""
        _int32("Sondrel3D_CreateOffscreen", width=width, height=height)
        display = cls.__new__(cls)
        display._prepare(library, parameters, custom_controls, callbacks)
        display._handle = display._library.Sondrel3D_CreateOffscreen(ctypes.byref(display._parameters), width, height,
                                                                     scale)
        if not display._handle:
            display._handle = None
            raise RefusedError("Sondrel3D_CreateOffscreen", f"{width}x{height} at scale {scale}")
        display._size = (width, height, float(scale))
        _open[id(display)] = display
        try:
            if on_frame_ready is not None:
                display.set_frame_ready_callback(on_frame_ready)
            if callbacks:
                display.set_callbacks(**callbacks)
        except BaseException:
            display.close()
            raise
        return display

    def _prepare(self, library: Optional[str], parameters: Optional[c.CreateParameters],
                 custom_controls: Optional[List[str]], callbacks: dict) -> None:
        for name in callbacks:
            if name not in self._CALLBACKS:
                raise TypeError(f"unknown callback {name}; known: {', '.join(self._CALLBACKS)}")
        _release_retired()
        self._library = c.load(library)
        self._parameters = parameters if parameters is not None else default_parameters()
        self._texts: List[Any] = []
        if custom_controls is not None:
            self._set_custom_controls(custom_controls)
        self._handlers: dict = {}
        # Every callback record and frame-ready function given to the library, until it is freed:
        # the drawing thread may be inside an old one while a setter replaces it.
        self._trampolines: List[Any] = []
        self._handle: Optional[int] = None
        self._size: Optional[Tuple[int, int, float]] = None  # offscreen: device width, height, scale

    # ---- life ---------------------------------------------------------------------------------
    @property
    def handle(self) -> int:
        if self._handle is None:
            raise Sondrel3DError("the display is closed")
        return self._handle

    @property
    def window(self) -> int:
        """The display's own X11 window inside the host window."""
        return int(self._parameters.Handle)

    @property
    def closed(self) -> bool:
        return self._handle is None

    @property
    def offscreen_size(self) -> Optional[Tuple[int, int, float]]:
        """(width, height, scale) of an offscreen display in device pixels; None in a host window."""
        return self._size

    def close(self) -> None:
        """Frees the display (again: nothing). From inside one of its own callbacks the library
        releases its memory at the next event processing; no callback comes after this returns."""
        if self._handle is None:
            return
        handle, self._handle = self._handle, None
        _open.pop(id(self), None)
        result = self._library.Sondrel3D_Free(handle)
        # Free returned: no callback of this display starts any more, but one may still be running.
        _retire_or_drop((self._trampolines, self._handlers))
        self._trampolines = []
        self._handlers = {}
        if result == c.REFUSED:
            raise RefusedError("Sondrel3D_Free")

    def __enter__(self) -> "Display":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def process_events(self) -> None:
        process_events(self._library)

    # ---- settings and callbacks ---------------------------------------------------------------
    def _call(self, name: str, *arguments: Any) -> int:
        _release_retired()
        result = getattr(self._library, name)(self.handle, *arguments)
        if result == c.REFUSED:
            raise RefusedError(name)
        return result

    def _set_custom_controls(self, controls: List[str]) -> None:
        text = c.utf16("\n".join(controls))
        self._texts = [text]
        self._parameters.CustomControls = ctypes.cast(text, ctypes.POINTER(c.Char))

    @property
    def parameters(self) -> c.CreateParameters:
        """A copy of the settings; give changed ones to set_parameters."""
        copy = c.CreateParameters()
        ctypes.pointer(copy)[0] = self._parameters
        return copy

    def set_parameters(self, parameters: c.CreateParameters, custom_controls: Optional[List[str]] = None) -> None:
        """New settings, effective at the next load or reinitialize()."""
        window = self._parameters.Handle
        self._parameters = parameters
        self._parameters.Handle = window
        if custom_controls is not None:
            self._set_custom_controls(custom_controls)
        self._call("Sondrel3D_SetParameters", ctypes.byref(self._parameters))

    def set_callbacks(self, **callbacks: Optional[Callable[..., Any]]) -> None:
        """Sets (a callable) or clears (None) the named callbacks; the others stay."""
        for name in callbacks:
            if name not in self._CALLBACKS:
                raise TypeError(f"unknown callback {name}; known: {', '.join(self._CALLBACKS)}")
        handlers = dict(self._handlers)
        handlers.update({name: function for name, function in callbacks.items()})
        record = c.Callbacks()
        for name, function in handlers.items():
            if function is not None:
                field, prototype = self._CALLBACKS[name]
                setattr(record, field, prototype(self._trampoline(name, function)))
        self._call("Sondrel3D_SetCallbacks", ctypes.byref(record))
        self._handlers = handlers
        self._trampolines.append(record)  # holds the ctypes function objects the library calls

    @staticmethod
    def _trampoline(name: str, function: Callable[..., Any]) -> Callable[..., Any]:
        def call(*arguments: Any) -> Any:
            _enter_callback()
            try:
                return Display._dispatch(name, function, arguments[1:])
            except Exception:  # an exception must not unwind through the library's frames
                import traceback
                traceback.print_exc()
                return 0
            finally:
                _leave_callback()
        return call

    @staticmethod
    def _dispatch(name: str, function: Callable[..., Any], arguments: Tuple[Any, ...]) -> Any:
        if name == "on_marker_change":
            change, marker, allow = arguments
            record = marker.contents
            info = MarkerInfo(record.Index, c.from_utf16(record.Name), record.Position, record.User)
            if function(change, info) is False and allow:
                allow[0] = 0
            return 0
        result = function(*arguments)
        if name == "on_need_playback_position":
            return float(result or 0.0)
        if name in ("on_need_play_status", "on_progress"):
            return int(result or 0)
        return None

    # ---- loads ----------------------------------------------------------------------------------
    def load_waveform(self, path: str) -> int:
        """Shows a file's waveform, each audio channel in its own lane; blocks until read."""
        return self._call("Sondrel3D_LoadAudioFileWaveform", c.utf16(path))

    def load_sonogram(self, path: str) -> int:
        """Shows a file's sonogram; blocks until read."""
        return self._call("Sondrel3D_LoadAudioFileSonogram", c.utf16(path))

    def load_waveform_data(self, path: str) -> int:
        """Shows a waveform-data file (.dat or its JSON form) without its audio."""
        return self._call("Sondrel3D_LoadWaveformDataFile", c.utf16(path))

    def load_channel_waveform(self, channel: int, start_sample: int, samples: int) -> int:
        """The waveform of frames of the host's decoding channel of the audio back end."""
        return self._call("Sondrel3D_LoadBASSChannelWaveform", channel, start_sample, samples)

    def load_channel_sonogram(self, channel: int, start_sample: int, samples: int) -> int:
        return self._call("Sondrel3D_LoadBASSChannelSonogram", channel, start_sample, samples)

    def close_file(self) -> None:
        self._call("Sondrel3D_CloseFile")

    # ---- commands -------------------------------------------------------------------------------
    def zoom(self) -> None:
        """Zooms to the selection."""
        self._call("Sondrel3D_Zoom")

    def select_all(self) -> None:
        self._call("Sondrel3D_SelectAll")

    def show_all(self) -> None:
        self._call("Sondrel3D_ShowAll")

    def realign(self) -> None:
        """Fits the display to the host window's size again."""
        self._call("Sondrel3D_ReAlignIntegratedWindow")

    def reinitialize(self) -> None:
        """Applies the settings to what is loaded and rebuilds the view."""
        self._call("Sondrel3D_ReInitialize")

    def data_changed(self) -> None:
        """The display draws only when its picture changes: tells it that something it cannot see
        changed (what the callbacks answer), so it draws again."""
        self._call("Sondrel3D_DataChanged")

    def set_detail_mode(self, mode: int) -> None:
        """c.DETAIL_DECIMATED or c.DETAIL_PEAKS."""
        self._call("Sondrel3D_SetDetailMode", mode)

    def set_summary_cache(self, enabled: bool) -> None:
        self._call("Sondrel3D_SetSummaryCache", _flag(enabled))

    def set_selection(self, start: float, end: float) -> None:
        self._call("Sondrel3D_SetSelection", start, end)

    def get_selection(self) -> Tuple[float, float, float]:
        """(start, end, total length), byte offsets into the decoded 32-bit float audio."""
        start, end, length = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        self._call("Sondrel3D_GetSelection", ctypes.byref(start), ctypes.byref(end), ctypes.byref(length))
        return start.value, end.value, length.value

    def add_marker(self, name: str, position: float, color: int = 0x00FFFF, movable: bool = True,
                   deletable: bool = True, user: int = 0) -> None:
        self._call("Sondrel3D_AddMarker", c.utf16(name), position, color, _flag(movable), _flag(deletable), user)

    def get_marker(self, index: int) -> MarkerInfo:
        """Marker index; RefusedError also for an index outside the marker list."""
        record = c.Marker()
        self._call("Sondrel3D_GetMarker", index, ctypes.byref(record))
        return MarkerInfo(record.Index, c.from_utf16(record.Name), record.Position, record.User)

    def set_sonogram_view(self, view: c.SonogramView) -> None:
        self._call("Sondrel3D_SetSonogramView", ctypes.byref(view))

    def get_sonogram_view(self) -> c.SonogramView:
        view = c.SonogramView()
        self._call("Sondrel3D_GetSonogramView", ctypes.byref(view))
        return view

    def set_sonogram_window(self, window_frames: int, step_frames: int = 0,
                            window_function: int = c.WINDOW_HANN) -> int:
        """Frames per spectrum (a power of two from 256 to 16384), frames from one column to the next
        (window_frames / 8 up to 1048576; 0: window_frames) and c.WINDOW_*, kept for later sonogram
        loads. A sonogram shown from a file is read again at once: the answer is then the load's
        (c.OK, c.NO_CHANNEL, ...)."""
        _int32("Sondrel3D_SetSonogramWindow", window_frames=window_frames, step_frames=step_frames,
               window_function=window_function)
        return self._call("Sondrel3D_SetSonogramWindow", window_frames, step_frames, window_function)

    def get_sonogram_window(self) -> SonogramWindow:
        frames, step, function = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        self._call("Sondrel3D_GetSonogramWindow", ctypes.byref(frames), ctypes.byref(step), ctypes.byref(function))
        return SonogramWindow(frames.value, step.value, function.value)

    # ---- displays drawn by the host -----------------------------------------------------------
    # Refused in a host window (but the frame-ready setter and cursor()); the input calls and
    # resize() also while the display loads and from inside its own callbacks: post them to the
    # host's loop instead.
    def set_frame_ready_callback(self, function: Optional[Callable[[], Any]]) -> None:
        """Sets (or with None removes) on_frame_ready(); see Display.offscreen()."""
        if function is None:
            self._call("Sondrel3D_SetFrameReadyCallback", c.FrameReadyCallback(), None)  # null
            return
        trampoline = c.FrameReadyCallback(self._frame_ready_trampoline(function))
        self._call("Sondrel3D_SetFrameReadyCallback", trampoline, None)
        self._trampolines.append(trampoline)

    @staticmethod
    def _frame_ready_trampoline(function: Callable[[], Any]) -> Callable[[Any, Any], None]:
        # Runs on any thread, and counts as a running callback: close() from inside it keeps it.
        def call(_handle: Any, _user_data: Any) -> None:
            _enter_callback()
            try:
                function()
            except Exception:  # must not unwind through the library's frames
                import traceback
                traceback.print_exc()
            finally:
                _leave_callback()
        return call

    def resize(self, width: int, height: int, scale: Optional[float] = None) -> None:
        """New size in device pixels of an offscreen display (scale None: unchanged). Later frames
        have the new size."""
        _int32("Sondrel3D_ResizeOffscreen", width=width, height=height)
        if scale is None:
            scale = self._size[2] if self._size else 1.0
        self._call("Sondrel3D_ResizeOffscreen", width, height, scale)
        self._size = (width, height, float(scale))

    def read_frame(self, format: int = c.FRAME_RGBA, *, width: Optional[int] = None, height: Optional[int] = None,
                   buffer: Any = None) -> Frame:
        """The newest picture of an offscreen display as a Frame, by default of the display's own
        size with rows of width x 4 bytes. Another width or height gets the display at the top left,
        clipped, the rest in the background colour. buffer: a writable bytes-like object of at least
        width x 4 x height bytes to fill instead of a new bytearray (a host redrawing often reuses
        one). RefusedError while the display loads: keep showing the last frame."""
        if self._size is None:
            # Let the library refuse a display in a host window, naming the call.
            width, height = width or 1, height or 1
        else:
            width = self._size[0] if width is None else width
            height = self._size[1] if height is None else height
        _int32("Sondrel3D_ReadFrame", width=width, height=height, format=format)
        stride = max(width, 0) * 4
        size = stride * max(height, 0)
        if buffer is None:
            buffer = bytearray(size)
        elif memoryview(buffer).nbytes < size:
            raise ValueError(f"the buffer holds {memoryview(buffer).nbytes} bytes, a {width}x{height} frame {size}")
        pixels = (ctypes.c_char * max(size, 1)).from_buffer(buffer) if size else None
        try:
            self._call("Sondrel3D_ReadFrame", pixels, width, height, stride, format)
        finally:
            del pixels  # lets the caller resize its bytearray again
        return Frame(buffer, width, height, stride, format)

    def pointer_event(self, kind: int, x: float, y: float, button: int = 0, modifiers: int = 0) -> None:
        """c.POINTER_* at x, y in logical pixels (device pixels / scale); button 1 left, 2 middle,
        3 right (0 for moves and leaves); modifiers c.MODIFIER_* (the X and GDK masks)."""
        self._call("Sondrel3D_PointerEvent", kind, x, y, button, modifiers)

    def wheel_event(self, x: float, y: float, delta_x: float, delta_y: float, modifiers: int = 0) -> None:
        """A wheel turn at x, y in notches as GDK reports them: delta_y -1 (away from the user) zooms
        in, +1 zooms out; delta_x scrolls sideways."""
        self._call("Sondrel3D_WheelEvent", x, y, delta_x, delta_y, modifiers)

    def key_event(self, keysym: int, pressed: bool = True, modifiers: int = 0) -> bool:
        """An X keysym (GDK keyval, Tk keysym_num) pressed or released. True when the display used
        it, False when the host may handle it."""
        return self._call("Sondrel3D_KeyEvent", keysym, _flag(pressed), modifiers) == c.OK

    def focus_event(self, focused: bool) -> None:
        """The host's widget gained or lost the keyboard focus."""
        self._call("Sondrel3D_FocusEvent", _flag(focused))

    def cursor(self) -> int:
        """The pointer shape the display wants now (c.CURSOR_*; c.CURSOR_NAMES[shape] is its CSS
        name); ask after pointer events."""
        shape = ctypes.c_int32()
        self._call("Sondrel3D_GetCursor", ctypes.byref(shape))
        return shape.value

    # ---- sonogram per channel and colour scale ------------------------------------------------
    def set_sonogram_channels(self, channels: int) -> int:
        """c.SONOGRAM_MIX (the channels mixed, the default) or c.SONOGRAM_EACH_CHANNEL (one lane per
        channel, at most 8), kept for later sonogram loads. A sonogram shown from a file is read again
        at once: the answer is then the load's (c.OK, c.NO_CHANNEL, ...)."""
        _int32("Sondrel3D_SetSonogramChannels", channels=channels)
        return self._call("Sondrel3D_SetSonogramChannels", channels)

    def get_sonogram_channels(self) -> int:
        channels = ctypes.c_int32()
        self._call("Sondrel3D_GetSonogramChannels", ctypes.byref(channels))
        return channels.value

    def set_sonogram_colour_scale(self, shown: bool) -> None:
        """Shows or hides the bar beside a sonogram that says what its colours mean in dB."""
        self._call("Sondrel3D_SetSonogramColourScale", _flag(shown))

    def get_sonogram_colour_scale(self) -> bool:
        shown = c.Bool()
        self._call("Sondrel3D_GetSonogramColourScale", ctypes.byref(shown))
        return shown.value != 0
    # ---- live items -----------------------------------------------------------------------------
    def live_start(self, channels: int, sample_rate: float, kind: int = c.LIVE_WAVEFORM) -> None:
        """Closes what is shown and starts a live item of channels (1 to 8) at sample_rate, kind
        c.LIVE_WAVEFORM or c.LIVE_SONOGRAM; the view follows the end until the user moves it away."""
        self._call("Sondrel3D_LiveStart", channels, sample_rate, kind)

    def live_append(self, samples: Any, channels: int, sample_rate: float) -> None:
        """Adds interleaved float frames (a buffer of 32-bit floats such as array('f') or a numpy
        float32 array, or a sequence of numbers). Any thread; raises RefusedError with the reason
        for a block of another shape or when no live item runs."""
        try:
            view: Optional[memoryview] = memoryview(samples)
        except TypeError:
            view = None
        if view is not None and view.format in ("f", "<f", "=f") and view.itemsize == 4 and view.c_contiguous:
            data = (ctypes.c_float * (view.nbytes // 4)).from_buffer_copy(view.cast("B"))
        else:
            # Other numbers (float64 arrays, lists) are converted one by one; arrays of frames are flattened.
            values = [float(v) for v in (samples.ravel() if hasattr(samples, "ravel") else samples)]
            data = (ctypes.c_float * len(values))(*values)
        if channels <= 0 or len(data) % channels:
            raise RefusedError("Sondrel3D_LiveAppend", f"{len(data)} values are not whole frames of {channels} channels")
        handle = self.handle
        result = self._library.Sondrel3D_LiveAppend(handle, data, len(data) // channels, channels, sample_rate)
        if result == c.LIVE_SHAPE:
            raise RefusedError("Sondrel3D_LiveAppend", "the block's channel count or sample rate is not the live item's")
        if result == c.NOT_LIVE:
            raise RefusedError("Sondrel3D_LiveAppend", "no live item runs")
        if result != c.OK:
            raise RefusedError("Sondrel3D_LiveAppend")

    def live_end(self) -> None:
        """Adds what is pending and keeps the live item as a normal display."""
        self._call("Sondrel3D_LiveEnd")
    # ---- regions and label files ---------------------------------------------------------------
    def set_region_callback(self, function: Optional[Callable[[int, "RegionInfo"], Any]]) -> None:
        """function(change, RegionInfo) for c.REGION_ADD, _DELETE, _MOVE, _HOVER and _LEAVE; returning
        False refuses an addition, deletion, move or hover. None clears it."""
        prototype = c.RegionChangeCallback(0)
        if function is not None:
            def call(handle: Any, change: int, region: Any, allow: Any) -> int:
                _enter_callback()
                try:
                    if function(change, _region_info(region.contents)) is False and allow:
                        allow[0] = 0
                except Exception:  # an exception must not unwind through the library's frames
                    import traceback
                    traceback.print_exc()
                finally:
                    _leave_callback()
                return 0
            prototype = c.RegionChangeCallback(call)
        self._call("Sondrel3D_SetRegionCallback", prototype)
        self._trampolines.append(prototype)  # the library calls it as long as the display lives

    def add_region(self, name: str, start: float, end: float, color: int = 0xE08030, movable: bool = True,
                   user: int = 0) -> Optional[int]:
        """Adds a region (positions as the selection's); its index, or None when the region callback
        refused it."""
        index = ctypes.c_int32(-1)
        result = self._call("Sondrel3D_AddRegion", c.utf16(name), start, end, color, _flag(movable), user,
                            ctypes.byref(index))
        return index.value if result == c.OK else None

    def add_region_from_selection(self, name: str) -> Optional[int]:
        index = ctypes.c_int32(-1)
        result = self._call("Sondrel3D_AddRegionFromSelection", c.utf16(name), ctypes.byref(index))
        return index.value if result == c.OK else None

    def get_region(self, index: int) -> "RegionInfo":
        """Region index; RefusedError also for an index outside the list."""
        record = c.Region()
        self._call("Sondrel3D_GetRegion", index, ctypes.byref(record))
        return _region_info(record)

    def change_region(self, index: int, name: str, start: float, end: float, color: int = 0xE08030,
                      movable: bool = True, user: int = 0) -> None:
        self._call("Sondrel3D_ChangeRegion", index, c.utf16(name), start, end, color, _flag(movable), user)

    def delete_region(self, index: int) -> bool:
        """True when deleted, False when the region callback refused."""
        return self._call("Sondrel3D_DeleteRegion", index) == c.OK

    def region_count(self) -> int:
        return self._call("Sondrel3D_GetRegionCount")

    def import_labels(self, path: str, format: int = c.LABELS_BY_EXTENSION, units_per_second: float = 0) -> None:
        """Adds the markers and regions of a label file, all or none; LabelFileError names the line
        and the reason."""
        self._label_call("Sondrel3D_ImportLabels", path, format, units_per_second)

    def export_labels(self, path: str, format: int = c.LABELS_BY_EXTENSION, units_per_second: float = 0) -> None:
        """Writes the markers and regions to a label file; LabelFileError says why it failed."""
        self._label_call("Sondrel3D_ExportLabels", path, format, units_per_second)

    def _label_call(self, name: str, path: str, format: int, units_per_second: float) -> None:
        error = (c.Char * 1024)()
        if self._call(name, c.utf16(path), format, units_per_second, error, len(error)) == c.BAD_FILE:
            raise LabelFileError(c.from_utf16(ctypes.cast(error, ctypes.POINTER(c.Char))))


class RegionInfo(NamedTuple):
    index: int
    name: str
    start: float
    end: float
    color: int
    movable: bool
    user: int


class LabelFileError(Exception):
    """A label file that could not be read or written; the message names the line and the reason."""


def _region_info(record: c.Region) -> RegionInfo:
    return RegionInfo(record.Index, c.from_utf16(record.Name), record.Start, record.End, record.Color,
                      record.Movable != 0, record.User)
    # ---- overview strip and readout under the pointer -----------------------------------------------
    def set_overview(self, show: bool = True, position: int = c.OVERVIEW_BOTTOM, height: int = 48) -> None:
        """Shows or hides the strip of the whole recording at c.OVERVIEW_TOP or c.OVERVIEW_BOTTOM,
        height logical pixels (held within 8 to 1000): a click there centres the view, a drag moves
        it, the wheel zooms it. Refused while the display loads and inside its own callbacks."""
        _int32("Sondrel3D_SetOverview", position=position, height=height)
        self._call("Sondrel3D_SetOverview", _flag(show), position, height)

    def get_overview(self) -> Tuple[bool, int, int]:
        """(shown, position, height) of the overview strip."""
        shown, position, height = c.Bool(), ctypes.c_int32(), ctypes.c_int32()
        self._call("Sondrel3D_GetOverview", ctypes.byref(shown), ctypes.byref(position), ctypes.byref(height))
        return bool(shown.value), position.value, height.value

    def set_readout(self, show: bool = True) -> None:
        """Shows or hides the readout next to the pointer (time and value on a waveform; time,
        frequency with its note and level on a sonogram)."""
        self._call("Sondrel3D_SetReadout", _flag(show))

    def readout(self) -> ReadoutInfo:
        """The readout shown now; ask after pointer events."""
        record = c.Readout()
        text = (c.Char * 512)()
        self._call("Sondrel3D_GetReadout", ctypes.byref(record), text, len(text))
        return ReadoutInfo(bool(record.Valid), bool(record.Sonogram), bool(record.HasLevel), record.GraphIndex,
                           record.Time, record.Value, record.Frequency, record.Level, c.from_utf16(text))

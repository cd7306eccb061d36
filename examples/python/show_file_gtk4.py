#!/usr/bin/env python3
"""Shows an audio file in a Sondrel3D display inside a GTK 4 window (Wayland or X11) and prints the
selection and play callbacks.

    show_file_gtk4.py FILE [--library PATH] [--seconds N]

The display has no window of its own: it draws into memory, and this widget copies each new picture
into a GdkMemoryTexture and forwards its pointer, wheel, key and focus events. The library's events
are dispatched by GLib, GTK's own loop, so nothing needs pumping.
"""
import argparse
import ctypes
import sys
import threading

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
gi.require_version("Graphene", "1.0")
from gi.repository import Gdk, GLib, Graphene, Gtk  # noqa: E402


class CreateParameters(ctypes.Structure):
    """TSondrel3DCreateParameters (120 bytes)."""
    _fields_ = [
        ("MaximumVertexCount", ctypes.c_uint32), ("SampleColor", ctypes.c_uint32),
        ("BackgroundColor", ctypes.c_uint32), ("AllowSelection", ctypes.c_int32),
        ("AllowQuickPlay", ctypes.c_int32), ("AllowWheelZoom", ctypes.c_int32),
        ("Animate", ctypes.c_int32), ("ScrollBarHeight", ctypes.c_int32),
        ("SampleScroll", ctypes.c_int32), ("ShowSelection", ctypes.c_int32),
        ("AnimationDuration", ctypes.c_int32), ("AxisXVisible", ctypes.c_int32),
        ("AxisYVisible", ctypes.c_int32), ("GridVisible", ctypes.c_int32),
        ("CursorColor", ctypes.c_uint32), ("GridColor", ctypes.c_uint32),
        ("ShowControls", ctypes.c_int32), ("ControlsColor", ctypes.c_uint32),
        ("ControlsHotColor", ctypes.c_uint32), ("ControlsFontSize", ctypes.c_int32),
        ("CustomControls", ctypes.c_void_p), ("FlatScrollBar", ctypes.c_int32),
        ("FlatScrollBarColor", ctypes.c_uint32), ("FlatScrollBarColorBackground", ctypes.c_uint32),
        ("FlatScrollBarColorHot", ctypes.c_uint32), ("Scale", ctypes.c_int32),
        ("Reserved", ctypes.c_int32), ("Handle", ctypes.c_uint64),
    ]


assert ctypes.sizeof(CreateParameters) == 120 and CreateParameters.Handle.offset == 112

Handle = ctypes.c_void_p
VoidCallback = ctypes.CFUNCTYPE(None, Handle)
SelectionCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double, ctypes.c_double, ctypes.c_double)
PlayCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double)


class Callbacks(ctypes.Structure):
    """TSondrel3DCallbacks (72 bytes); only the two this program uses are typed."""
    _fields_ = [
        ("ProgressCallback", ctypes.c_void_p), ("SelectionCallback", SelectionCallback),
        ("NeedPlaybackPositionCallback", ctypes.c_void_p), ("PlayCallback", PlayCallback),
        ("PauseCallback", ctypes.c_void_p), ("NeedPlayStatusCallback", ctypes.c_void_p),
        ("MarkerChangeCallback", ctypes.c_void_p), ("MouseMoveCallback", ctypes.c_void_p),
        ("CustomControlClickCallback", ctypes.c_void_p),
    ]


assert ctypes.sizeof(Callbacks) == 72

FRAME_BGRA_PREMULTIPLIED = 0
POINTER_MOVE, POINTER_PRESS, POINTER_RELEASE, POINTER_DOUBLE_CLICK, POINTER_LEAVE = range(5)
MODIFIERS = 1 | 4 | 8  # shift, control, alt: GDK's and the library's masks are the same
CURSOR_NAMES = ["default", "col-resize", "pointer", "text", "wait", "crosshair", "move", "none"]


def bind(path):
    lib = ctypes.CDLL(path)
    f = lib.Sondrel3D_CreateOffscreen
    f.restype, f.argtypes = Handle, [ctypes.POINTER(CreateParameters), ctypes.c_int32, ctypes.c_int32, ctypes.c_double]
    for name, args in [
        ("Sondrel3D_Free", [Handle]),
        ("Sondrel3D_ResizeOffscreen", [Handle, ctypes.c_int32, ctypes.c_int32, ctypes.c_double]),
        ("Sondrel3D_SetCallbacks", [Handle, ctypes.POINTER(Callbacks)]),
        ("Sondrel3D_SetFrameReadyCallback", [Handle, VoidCallback]),
        ("Sondrel3D_LoadAudioFileWaveform", [Handle, ctypes.c_wchar_p]),
        ("Sondrel3D_ReadFrame", [Handle, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]),
        ("Sondrel3D_PointerEvent", [Handle, ctypes.c_int32, ctypes.c_double, ctypes.c_double, ctypes.c_int32, ctypes.c_uint32]),
        ("Sondrel3D_WheelEvent", [Handle, ctypes.c_double, ctypes.c_double, ctypes.c_double, ctypes.c_double, ctypes.c_uint32]),
        ("Sondrel3D_KeyEvent", [Handle, ctypes.c_uint32, ctypes.c_int32, ctypes.c_uint32]),
        ("Sondrel3D_FocusEvent", [Handle, ctypes.c_int32]),
        ("Sondrel3D_GetCursor", [Handle, ctypes.POINTER(ctypes.c_int32)]),
    ]:
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = ctypes.c_int32, args
    return lib


def utf16(text):
    """The library takes NUL-terminated UTF-16 (ctypes' wchar_t is 32 bits on Linux)."""
    data = text.encode("utf-16-le") + b"\0\0"
    return ctypes.cast(ctypes.create_string_buffer(data, len(data)), ctypes.c_wchar_p), data


class SondrelView(Gtk.Widget):
    """A widget showing one offscreen display."""

    def __init__(self, lib, file_name):
        super().__init__(focusable=True, hexpand=True, vexpand=True)
        self.lib, self.file_name = lib, file_name
        self.display = None
        self.texture = None
        self.buffer = None
        self.pointer = (0.0, 0.0)
        self.redraw_queued = threading.Event()
        # Kept referenced for as long as the display may call them.
        self.frame_ready = VoidCallback(self.on_frame_ready)
        self.callbacks = Callbacks(SelectionCallback=SelectionCallback(self.on_selection),
                                   PlayCallback=PlayCallback(self.on_play))
        self.connect_input()

    # --- the display's callbacks ---
    def on_frame_ready(self, _handle):
        # Any thread: only hand the news to GTK's loop.
        if not self.redraw_queued.is_set():
            self.redraw_queued.set()
            GLib.idle_add(self.redraw)

    def redraw(self):
        self.redraw_queued.clear()
        self.queue_draw()
        return GLib.SOURCE_REMOVE

    def on_selection(self, _handle, start, end, length):
        print(f"selection {start:.0f} .. {end:.0f} of {length:.0f}", flush=True)

    def on_play(self, _handle, position):
        print(f"play from {position:.0f}", flush=True)

    # --- size and drawing ---
    def do_size_allocate(self, width, height, baseline):
        scale = self.get_scale_factor()
        if width < 1 or height < 1:
            return
        if self.display:
            self.lib.Sondrel3D_ResizeOffscreen(self.display, width * scale, height * scale, scale)
            return
        p = CreateParameters(MaximumVertexCount=1000000, SampleColor=0x3399FF, BackgroundColor=0x202020,
                             AllowSelection=-1, AllowQuickPlay=-1, AllowWheelZoom=-1, Animate=-1,
                             ScrollBarHeight=16, ShowSelection=-1, AnimationDuration=250, AxisXVisible=1,
                             AxisYVisible=1, GridVisible=3, CursorColor=0xFFFFFF, GridColor=0x404040,
                             ShowControls=-1, ControlsColor=0xC0C0C0, ControlsHotColor=0x00FFFF,
                             ControlsFontSize=10, Scale=96)
        self.display = self.lib.Sondrel3D_CreateOffscreen(ctypes.byref(p), width * scale, height * scale, scale)
        if not self.display:
            print("show_file_gtk4: the display could not be made", file=sys.stderr)
            return
        self.lib.Sondrel3D_SetCallbacks(self.display, ctypes.byref(self.callbacks))
        self.lib.Sondrel3D_SetFrameReadyCallback(self.display, self.frame_ready)
        name, _keep = utf16(self.file_name)
        result = self.lib.Sondrel3D_LoadAudioFileWaveform(self.display, name)
        if result != 0:
            print(f"show_file_gtk4: cannot show {self.file_name} ({result})", file=sys.stderr)

    def do_snapshot(self, snapshot):
        if not self.display:
            return
        scale = self.get_scale_factor()
        width, height = self.get_width() * scale, self.get_height() * scale
        stride = width * 4
        if self.buffer is None or len(self.buffer) != stride * height:
            self.buffer = bytearray(stride * height)
        pixels = (ctypes.c_char * len(self.buffer)).from_buffer(self.buffer)
        # -1 while the display loads: the previous picture stays.
        if self.lib.Sondrel3D_ReadFrame(self.display, ctypes.addressof(pixels), width, height, stride,
                                        FRAME_BGRA_PREMULTIPLIED) == 0:
            del pixels
            self.texture = Gdk.MemoryTexture.new(width, height, Gdk.MemoryFormat.B8G8R8A8_PREMULTIPLIED,
                                                 GLib.Bytes.new(bytes(self.buffer)), stride)
        if self.texture is not None:
            rect = Graphene.Rect().init(0, 0, self.texture.get_width() / scale, self.texture.get_height() / scale)
            snapshot.append_texture(self.texture, rect)

    # --- input ---
    def connect_input(self):
        motion = Gtk.EventControllerMotion()
        motion.connect("motion", self.on_motion)
        motion.connect("enter", self.on_motion)
        motion.connect("leave", lambda c: self.pointer_event(POINTER_LEAVE, 0, 0, 0, c))
        self.add_controller(motion)
        click = Gtk.GestureClick(button=0)
        click.connect("pressed", self.on_pressed)
        click.connect("released", lambda g, n, x, y: self.pointer_event(POINTER_RELEASE, x, y, g.get_current_button(), g))
        self.add_controller(click)
        scroll = Gtk.EventControllerScroll(flags=Gtk.EventControllerScrollFlags.BOTH_AXES)
        scroll.connect("scroll", self.on_scroll)
        self.add_controller(scroll)
        keys = Gtk.EventControllerKey()
        keys.connect("key-pressed", lambda c, keyval, code, state: self.key(keyval, True, state))
        keys.connect("key-released", lambda c, keyval, code, state: self.key(keyval, False, state))
        self.add_controller(keys)
        focus = Gtk.EventControllerFocus()
        focus.connect("enter", lambda c: self.display and self.lib.Sondrel3D_FocusEvent(self.display, -1))
        focus.connect("leave", lambda c: self.display and self.lib.Sondrel3D_FocusEvent(self.display, 0))
        self.add_controller(focus)

    def modifiers(self, controller):
        return int(controller.get_current_event_state()) & MODIFIERS

    def pointer_event(self, kind, x, y, button, controller):
        if not self.display:
            return
        self.lib.Sondrel3D_PointerEvent(self.display, kind, x, y, button, self.modifiers(controller))
        shape = ctypes.c_int32(0)
        if self.lib.Sondrel3D_GetCursor(self.display, ctypes.byref(shape)) == 0 and 0 <= shape.value < len(CURSOR_NAMES):
            self.set_cursor_from_name(CURSOR_NAMES[shape.value])

    def on_motion(self, controller, x, y):
        self.pointer = (x, y)
        self.pointer_event(POINTER_MOVE, x, y, 0, controller)

    def on_pressed(self, gesture, presses, x, y):
        self.grab_focus()
        kind = POINTER_DOUBLE_CLICK if presses == 2 else POINTER_PRESS
        self.pointer_event(kind, x, y, gesture.get_current_button(), gesture)

    def on_scroll(self, controller, dx, dy):
        if self.display:
            self.lib.Sondrel3D_WheelEvent(self.display, self.pointer[0], self.pointer[1], dx, dy, self.modifiers(controller))
        return True

    def key(self, keyval, pressed, state):
        if not self.display:
            return False
        return self.lib.Sondrel3D_KeyEvent(self.display, keyval, -1 if pressed else 0, int(state) & MODIFIERS) == 0

    def free(self):
        if self.display:
            self.lib.Sondrel3D_Free(self.display)
            self.display = None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--library", default="libSondrel3DLibrary.so.0")
    parser.add_argument("--seconds", type=float, default=0, help="quit after this long (0: when closed)")
    args = parser.parse_args()
    lib = bind(args.library)

    app = Gtk.Application(flags=0)
    views = []

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title=args.file.rsplit("/", 1)[-1])
        window.set_default_size(900, 500)
        view = SondrelView(lib, args.file)
        views.append(view)
        window.set_child(view)
        window.present()
        if args.seconds > 0:
            GLib.timeout_add(int(args.seconds * 1000), lambda: application.quit() or GLib.SOURCE_REMOVE)

    app.connect("activate", activate)
    status = app.run([sys.argv[0]])
    for view in views:
        view.free()
    return status


if __name__ == "__main__":
    sys.exit(main())

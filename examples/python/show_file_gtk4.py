#!/usr/bin/env python3
"""Shows an audio file in a Sondrel3D display inside a GTK 4 window (Wayland or X11) and prints the
selection and play callbacks.

    show_file_gtk4.py FILE [--library PATH] [--seconds N]

The display has no window of its own (sondrel3d.Display.offscreen): it draws into memory, and this
widget copies each new picture into a GdkMemoryTexture and forwards its pointer, wheel, key and focus
events. The library's events are dispatched by GLib, GTK's own loop, so nothing needs pumping.
Uses the Python package sondrel3d; run from the source tree it takes python/ beside this folder.
"""
import argparse
import os
import sys
import threading

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
gi.require_version("Graphene", "1.0")
from gi.repository import Gdk, GLib, Graphene, Gtk  # noqa: E402

try:
    import sondrel3d
except ImportError:  # run from the source tree without installing
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
    import sondrel3d
from sondrel3d import library as c  # noqa: E402

MODIFIERS = c.MODIFIER_SHIFT | c.MODIFIER_CONTROL | c.MODIFIER_ALT  # GDK's masks are the same


class SondrelView(Gtk.Widget):
    """A widget showing one offscreen display."""

    def __init__(self, library, file_name):
        super().__init__(focusable=True, hexpand=True, vexpand=True)
        self.library, self.file_name = library, file_name
        self.display = None
        self.texture = None
        self.buffer = None
        self.pointer = (0.0, 0.0)
        self.redraw_queued = threading.Event()
        self.connect_input()

    # --- the display's callbacks ---
    def on_frame_ready(self):
        # Any thread: only hand the news to GTK's loop.
        if not self.redraw_queued.is_set():
            self.redraw_queued.set()
            GLib.idle_add(self.redraw)

    def redraw(self):
        self.redraw_queued.clear()
        self.queue_draw()
        return GLib.SOURCE_REMOVE

    def on_selection(self, start, end, length):
        print(f"selection {start:.0f} .. {end:.0f} of {length:.0f}", flush=True)

    def on_play(self, position):
        print(f"play from {position:.0f}", flush=True)

    def tell(self, method, *arguments, **keywords):
        """Forwards input; the display refuses it while it loads and from inside its callbacks."""
        if self.display:
            try:
                return method(*arguments, **keywords)
            except sondrel3d.RefusedError:
                pass
        return None

    # --- size and drawing ---
    def do_size_allocate(self, width, height, baseline):
        scale = self.get_scale_factor()
        if width < 1 or height < 1:
            return
        if self.display:
            self.tell(self.display.resize, width * scale, height * scale, scale)
            return
        parameters = sondrel3d.default_parameters(
            MaximumVertexCount=1000000, SampleColor=0x3399FF, BackgroundColor=0x202020, ScrollBarHeight=16,
            AnimationDuration=250, GridColor=0x404040, ControlsColor=0xC0C0C0, ControlsFontSize=10)
        try:
            self.display = sondrel3d.Display.offscreen(width * scale, height * scale, scale, parameters,
                                                       library=self.library, on_frame_ready=self.on_frame_ready,
                                                       on_selection=self.on_selection, on_play=self.on_play)
        except sondrel3d.RefusedError as error:
            print(f"show_file_gtk4: the display could not be made ({error})", file=sys.stderr)
            return
        result = self.display.load_waveform(self.file_name)
        if result != sondrel3d.OK:
            print(f"show_file_gtk4: cannot show {self.file_name} ({result})", file=sys.stderr)

    def do_snapshot(self, snapshot):
        if not self.display:
            return
        scale = self.get_scale_factor()
        width, height = self.get_width() * scale, self.get_height() * scale
        if self.buffer is None or len(self.buffer) != width * 4 * height:
            self.buffer = bytearray(width * 4 * height)
        # Refused while the display loads: the previous picture stays.
        frame = self.tell(self.display.read_frame, c.FRAME_BGRA_PREMULTIPLIED, width=width, height=height,
                          buffer=self.buffer)
        if frame is not None:
            self.texture = Gdk.MemoryTexture.new(frame.width, frame.height, Gdk.MemoryFormat.B8G8R8A8_PREMULTIPLIED,
                                                 GLib.Bytes.new(bytes(frame.pixels)), frame.stride)
        if self.texture is not None:
            rect = Graphene.Rect().init(0, 0, self.texture.get_width() / scale, self.texture.get_height() / scale)
            snapshot.append_texture(self.texture, rect)

    # --- input ---
    def connect_input(self):
        motion = Gtk.EventControllerMotion()
        motion.connect("motion", self.on_motion)
        motion.connect("enter", self.on_motion)
        motion.connect("leave", lambda controller: self.pointer_event(c.POINTER_LEAVE, 0, 0, 0, controller))
        self.add_controller(motion)
        click = Gtk.GestureClick(button=0)
        click.connect("pressed", self.on_pressed)
        click.connect("released", lambda gesture, n, x, y: self.pointer_event(
            c.POINTER_RELEASE, x, y, gesture.get_current_button(), gesture))
        self.add_controller(click)
        scroll = Gtk.EventControllerScroll(flags=Gtk.EventControllerScrollFlags.BOTH_AXES)
        scroll.connect("scroll", self.on_scroll)
        self.add_controller(scroll)
        keys = Gtk.EventControllerKey()
        keys.connect("key-pressed", lambda controller, keyval, code, state: self.key(keyval, True, state))
        keys.connect("key-released", lambda controller, keyval, code, state: self.key(keyval, False, state))
        self.add_controller(keys)
        focus = Gtk.EventControllerFocus()
        focus.connect("enter", lambda controller: self.display and self.tell(self.display.focus_event, True))
        focus.connect("leave", lambda controller: self.display and self.tell(self.display.focus_event, False))
        self.add_controller(focus)

    def modifiers(self, controller):
        return int(controller.get_current_event_state()) & MODIFIERS

    def pointer_event(self, kind, x, y, button, controller):
        if not self.display:
            return
        self.tell(self.display.pointer_event, kind, x, y, button, self.modifiers(controller))
        shape = self.tell(self.display.cursor)
        if shape is not None and 0 <= shape < len(c.CURSOR_NAMES):
            self.set_cursor_from_name(c.CURSOR_NAMES[shape])

    def on_motion(self, controller, x, y):
        self.pointer = (x, y)
        self.pointer_event(c.POINTER_MOVE, x, y, 0, controller)

    def on_pressed(self, gesture, presses, x, y):
        self.grab_focus()
        kind = c.POINTER_DOUBLE_CLICK if presses == 2 else c.POINTER_PRESS
        self.pointer_event(kind, x, y, gesture.get_current_button(), gesture)

    def on_scroll(self, controller, dx, dy):
        if self.display:
            self.tell(self.display.wheel_event, self.pointer[0], self.pointer[1], dx, dy, self.modifiers(controller))
        return True

    def key(self, keyval, pressed, state):
        if not self.display:
            return False
        return bool(self.tell(self.display.key_event, keyval, pressed, int(state) & MODIFIERS))

    def free(self):
        if self.display:
            self.display.close()
            self.display = None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--library", help="path of libSondrel3DLibrary.so (default: found by its SONAME)")
    parser.add_argument("--seconds", type=float, default=0, help="quit after this long (0: when closed)")
    args = parser.parse_args()

    app = Gtk.Application(flags=0)
    views = []

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title=args.file.rsplit("/", 1)[-1])
        window.set_default_size(900, 500)
        view = SondrelView(args.library, args.file)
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

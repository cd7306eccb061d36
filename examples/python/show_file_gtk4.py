#!/usr/bin/env python3
"""Shows an audio file in a Sondrel3D display inside a GTK 4 window (Wayland or X11) and prints the
selection and play callbacks.

    show_file_gtk4.py FILE [--library PATH] [--seconds N]

The display has no window of its own (sondrel3d.Display.offscreen): it draws into memory, and this
widget copies each new picture into a GdkMemoryTexture and forwards its pointer, wheel, key and focus
events. The file is read after the window's first frame, with a progress bar. The library's events are dispatched by GLib, GTK's own loop, so nothing needs pumping.
Uses the Python package sondrel3d; run from the source tree it takes python/ beside this folder.
"""
import argparse
import math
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

#: Surface pixels of a touchpad swipe (Gdk.ScrollUnit.SURFACE) that count as one wheel notch: about
#: what GTK's own scrolled windows move a 300 to 400 pixel view for one notch (page ** (2 / 3)).
PIXELS_PER_NOTCH = 50.0


def _take(total, delta):
    """One axis: (whole notches to send now, the fraction kept), starting afresh when the direction turns."""
    if (delta > 0 and total < 0) or (delta < 0 and total > 0):
        total = 0.0
    total += delta
    whole = float(int(total))  # towards zero
    return whole, total - whole


def scroll_notches(kept, unit, dx, dy):
    """A scroll event's deltas in GTK's unit as whole notches for wheel_event: (notches_x, notches_y,
    kept), kept being the fractions not sent yet ((0.0, 0.0) at first). Every wheel event the display
    gets moves it one zoom or scroll step whatever its size, so a touchpad's pixels and a smooth
    wheel's fractions are summed until they make a notch."""
    per_unit = 1.0 / PIXELS_PER_NOTCH if unit == Gdk.ScrollUnit.SURFACE else 1.0
    x, kept_x = _take(kept[0], dx * per_unit)
    y, kept_y = _take(kept[1], dy * per_unit)
    return x, y, (kept_x, kept_y)


def display_modifiers(state):
    """GDK's modifier state as c.MODIFIER_*. The library's Meta is Qt's, the key X11 calls Super (the
    Windows key): GDK's SUPER_MASK; GDK's META_MASK (1 << 28) is a Meta key of its own."""
    state = int(state)
    modifiers = 0
    for mask, modifier in ((Gdk.ModifierType.SHIFT_MASK, c.MODIFIER_SHIFT),
                           (Gdk.ModifierType.CONTROL_MASK, c.MODIFIER_CONTROL),
                           (Gdk.ModifierType.ALT_MASK, c.MODIFIER_ALT),
                           (Gdk.ModifierType.SUPER_MASK, c.MODIFIER_META),
                           (Gdk.ModifierType.META_MASK, c.MODIFIER_META)):
        if state & int(mask):
            modifiers |= modifier
    return modifiers


def texture_of(frame):
    """A GdkMemoryTexture of a BGRA frame: its pixels copied once, into the texture's own GBytes (the
    texture must not change under GTK while the frame's buffer is reused)."""
    return Gdk.MemoryTexture.new(frame.width, frame.height, Gdk.MemoryFormat.B8G8R8A8_PREMULTIPLIED,
                                 GLib.Bytes.new(frame.pixels), frame.stride)


class SondrelView(Gtk.Widget):
    """A widget showing one offscreen display. The file is read after the first frame, from an idle
    callback, with a progress bar; GTK's loop runs from inside the progress callback."""

    def __init__(self, library, file_name, progress):
        super().__init__(focusable=True, hexpand=True, vexpand=True)
        self.library, self.file_name, self.progress = library, file_name, progress
        self.display = None
        self.texture = None
        self.buffer = None
        self.size = None  # (width, height, scale) the display accepted, device pixels
        self.load_state = "waiting"  # waiting, scheduled, running, done
        self.close_after_load = False
        self.pointer = (0.0, 0.0)
        self.scroll_kept = (0.0, 0.0)
        self.redraw_queued = threading.Event()
        self.connect_input()
        # A move to a screen of another scale changes the device pixels without a resize.
        self.connect("notify::scale-factor", lambda *unused: self.apply_size())
        self.connect("realize", self.on_realize)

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

    def on_progress(self, percent):
        # Inside the load (if it takes longer than 250 ms, up to four times a second): show it and let
        # GTK's loop run. What the display refuses meanwhile (resizes, input) is caught up with after.
        print(f"loading {percent}%", flush=True)
        self.progress.set_fraction(percent / 100)
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def tell(self, method, *arguments, **keywords):
        """Forwards input; the display refuses it while it loads and from inside its callbacks."""
        if self.display:
            try:
                return method(*arguments, **keywords)
            except sondrel3d.RefusedError:
                pass
        return None

    # --- size, scale, load and drawing ---
    def device_scale(self):
        """The surface's fractional scale where GTK has one (4.12 and later), else the integer factor."""
        native = self.get_native()
        surface = native.get_surface() if native is not None else None
        if surface is not None and hasattr(surface, "get_scale"):
            return surface.get_scale()
        return float(self.get_scale_factor())

    def on_realize(self, widget):
        surface = self.get_native().get_surface()
        if hasattr(surface, "get_scale"):  # GTK 4.12: fractional scales change the surface's scale
            surface.connect("notify::scale", lambda *unused: self.apply_size())

    def device_size(self):
        scale = self.device_scale()
        return math.ceil(self.get_width() * scale), math.ceil(self.get_height() * scale), scale

    def apply_size(self):
        """Gives the display the widget's size and scale; refused during the load, it is tried again
        when the load ends."""
        if not self.display or self.get_width() < 1 or self.get_height() < 1:
            return
        size = self.device_size()
        if size != self.size:
            try:
                self.display.resize(*size)
                self.size = size
            except sondrel3d.RefusedError:
                pass
        self.queue_draw()

    def do_size_allocate(self, width, height, baseline):
        if width < 1 or height < 1:
            return
        if self.display:
            self.apply_size()
            return
        parameters = sondrel3d.default_parameters(
            MaximumVertexCount=1000000, SampleColor=0x3399FF, BackgroundColor=0x202020, ScrollBarHeight=16,
            AnimationDuration=250, GridColor=0x404040, ControlsColor=0xC0C0C0, ControlsFontSize=10)
        size = self.device_size()
        try:
            self.display = sondrel3d.Display.offscreen(*size, parameters, library=self.library,
                                                       on_frame_ready=self.on_frame_ready,
                                                       on_selection=self.on_selection, on_play=self.on_play,
                                                       on_progress=self.on_progress)
            self.size = size
        except sondrel3d.RefusedError as error:
            print(f"show_file_gtk4: the display could not be made ({error})", file=sys.stderr)

    def load(self):
        self.load_state = "running"
        self.progress.set_visible(True)
        result = self.display.load_waveform(self.file_name)
        self.load_state = "done"
        self.progress.set_visible(False)
        if result != sondrel3d.OK:
            print(f"show_file_gtk4: cannot show {self.file_name} ({result})", file=sys.stderr)
        if self.close_after_load:
            self.get_root().destroy()
        else:
            self.apply_size()  # a resize or scale change refused during the load
        return GLib.SOURCE_REMOVE

    def close_request(self):
        """Closing during the load (from inside the progress callback's loop) waits for its end."""
        if self.load_state == "running":
            self.close_after_load = True
            return True
        return False

    def do_snapshot(self, snapshot):
        if not self.display:
            return
        if self.load_state == "waiting":  # after this first frame: the window shows before the read
            self.load_state = "scheduled"
            GLib.idle_add(self.load)
        width, height, scale = self.size
        if self.buffer is None or len(self.buffer) != width * 4 * height:
            self.buffer = bytearray(width * 4 * height)
        # Refused while the display loads: the previous picture stays.
        frame = self.tell(self.display.read_frame, c.FRAME_BGRA_PREMULTIPLIED, width=width, height=height,
                          buffer=self.buffer)
        if frame is not None:
            self.texture = texture_of(frame)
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
        scroll.connect("scroll-begin", self.on_scroll_begin)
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
        return display_modifiers(controller.get_current_event_state())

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

    def on_scroll_begin(self, controller):
        self.scroll_kept = (0.0, 0.0)  # a new swipe owes nothing to the last one

    def on_scroll(self, controller, dx, dy):
        # Touchpads report surface pixels: summed into whole notches.
        x, y, self.scroll_kept = scroll_notches(self.scroll_kept, controller.get_unit(), dx, dy)
        if self.display and (x or y):
            self.tell(self.display.wheel_event, self.pointer[0], self.pointer[1], x, y, self.modifiers(controller))
        return True

    def key(self, keyval, pressed, state):
        if not self.display:
            return False
        return bool(self.tell(self.display.key_event, keyval, pressed, display_modifiers(state)))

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
        progress = Gtk.ProgressBar(show_text=True, valign=Gtk.Align.CENTER, margin_start=48, margin_end=48,
                                   visible=False)
        view = SondrelView(args.library, args.file, progress)
        views.append(view)
        window.connect("close-request", lambda unused: view.close_request())
        overlay = Gtk.Overlay(child=view)
        overlay.add_overlay(progress)
        window.set_child(overlay)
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

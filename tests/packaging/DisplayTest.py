#!/usr/bin/env python3
"""The Python package's Display in a real Tk window: refusals raise naming the C function, callbacks
stay alive without the caller's references, a callback may close its display, the context manager
closes. Offscreen displays: frames of the right size showing the waveform, resizes, pointer, wheel
and key input, the sonogram window, and every binding checked against the C header. Needs $DISPLAY;
the library comes from $SONDREL3D_LIBRARY."""
import ctypes
import gc
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tkinter as tk
import unittest
import wave
import weakref

import sondrel3d
from sondrel3d import library as c

FRAMES = 44100


class DisplayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "tone.wav")
        with wave.open(cls.path, "wb") as out:  # one second of a stereo tone
            out.setnchannels(2)
            out.setsampwidth(2)
            out.setframerate(44100)
            out.writeframes(b"".join(struct.pack("<hh", int(20000 * math.sin(i * 0.01)), 0) for i in range(FRAMES)))
        cls.root = tk.Tk()
        cls.frame = tk.Frame(cls.root, width=600, height=300)
        cls.frame.pack()
        cls.root.update()

    @classmethod
    def tearDownClass(cls):
        cls.root.destroy()
        cls.folder.cleanup()

    def pump(self, times=20):
        for _ in range(times):
            sondrel3d.process_events()
            self.root.update()

    def test_refused_calls_raise_naming_the_call(self):
        with self.assertRaises(sondrel3d.RefusedError) as raised:
            sondrel3d.Display(0x7FFFFFF0)  # no such window
        self.assertEqual(raised.exception.call, "Sondrel3D_Create")
        with sondrel3d.Display(self.frame.winfo_id()) as display:
            cases = [
                ("Sondrel3D_SetDetailMode", lambda: display.set_detail_mode(7)),
                ("Sondrel3D_GetMarker", lambda: display.get_marker(0)),  # nothing loaded
                ("Sondrel3D_LoadAudioFileWaveform", lambda: display.load_waveform("bad \ud800 name")),
                ("Sondrel3D_SetSonogramView", lambda: display.set_sonogram_view(sondrel3d.SonogramView(Scale=9))),
            ]
            for call, action in cases:
                with self.subTest(call=call):
                    with self.assertRaises(sondrel3d.RefusedError) as raised:
                        action()
                    self.assertEqual(raised.exception.call, call)
                    self.assertIn(call, str(raised.exception))
            with self.assertRaises(TypeError):
                display.set_callbacks(on_nothing=print)

    def test_callbacks_live_as_long_as_the_display(self):
        seen = []
        with sondrel3d.Display(self.frame.winfo_id()) as display:
            display.set_callbacks(on_selection=lambda start, end, length: seen.append((start, end, length)))
            gc.collect()  # the caller keeps no reference to the lambda or its ctypes wrapper
            self.assertEqual(display.load_waveform(self.path), sondrel3d.OK)
            display.select_all()
            self.pump()
        length = FRAMES * 2 * 4
        self.assertIn((0.0, float(length), float(length)), seen)

    def test_a_marker_callback_refuses_an_addition(self):
        added = []

        def on_marker_change(change, marker):
            # An addition is asked before the library fills in the name: refuse by index.
            if change == sondrel3d.library.MARKER_ADD:
                added.append(marker.index)
                return marker.index == 0
            return None

        with sondrel3d.Display(self.frame.winfo_id(), on_marker_change=on_marker_change) as display:
            self.assertEqual(display.load_waveform(self.path), sondrel3d.OK)
            display.add_marker("kept", 800.0, user=7)
            display.add_marker("refused", 1600.0)
            marker = display.get_marker(0)
            self.assertEqual((marker.name, marker.position, marker.user), ("kept", 800.0, 7))
            with self.assertRaises(sondrel3d.RefusedError):
                display.get_marker(1)
        self.assertEqual(added, [0, 1])

    def test_a_callback_may_close_its_display(self):
        display = sondrel3d.Display(self.frame.winfo_id())
        display.set_callbacks(on_selection=lambda *selection: display.close())
        self.assertEqual(display.load_waveform(self.path), sondrel3d.OK)
        display.select_all()  # the callback frees the display from inside the library's call
        self.assertTrue(display.closed)
        gc.collect()
        self.pump()  # releases the display and the retired callbacks
        with self.assertRaises(sondrel3d.Sondrel3DError):
            display.zoom()
        display.close()  # again: nothing

    def test_the_context_manager_closes(self):
        with sondrel3d.Display(self.frame.winfo_id()) as display:
            self.assertFalse(display.closed)
            self.assertNotEqual(display.window, 0)
        self.assertTrue(display.closed)


    def test_offscreen_calls_are_refused_on_a_display_in_a_window(self):
        with sondrel3d.Display(self.frame.winfo_id()) as display:
            self.assertIsNone(display.offscreen_size)
            cases = [
                ("Sondrel3D_ReadFrame", lambda: display.read_frame(width=100, height=50)),
                ("Sondrel3D_ResizeOffscreen", lambda: display.resize(100, 50)),
                ("Sondrel3D_PointerEvent", lambda: display.pointer_event(c.POINTER_MOVE, 5, 5)),
                ("Sondrel3D_WheelEvent", lambda: display.wheel_event(5, 5, 0, -1)),
                ("Sondrel3D_KeyEvent", lambda: display.key_event(0xFF51)),
                ("Sondrel3D_FocusEvent", lambda: display.focus_event(True)),
            ]
            for call, action in cases:
                with self.subTest(call=call):
                    with self.assertRaises(sondrel3d.RefusedError) as raised:
                        action()
                    self.assertEqual(raised.exception.call, call)
            # The frame-ready setter and the cursor query work on it.
            display.set_frame_ready_callback(lambda: None)
            display.set_frame_ready_callback(None)
            self.assertEqual(display.cursor(), c.CURSOR_DEFAULT)


def write_tone(path, amplitude, frames=FRAMES):
    """A mono 16-bit tone of 70 cycles a second."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(44100)
        out.writeframes(b"".join(struct.pack("<h", int(amplitude * math.sin(i * 0.01))) for i in range(frames)))


RED = 0x0000FF  # 0x00BBGGRR: red and blue sit in different bytes of the two frame formats


class OffscreenDisplayTest(unittest.TestCase):
    """Displays drawn into this process's memory, their input sent by the test."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.loud = os.path.join(cls.folder.name, "loud.wav")
        cls.silent = os.path.join(cls.folder.name, "silent.wav")
        write_tone(cls.loud, 30000)
        write_tone(cls.silent, 0)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def make(self, width=400, height=200, scale=1.0, **callbacks):
        self.ready = threading.Event()
        parameters = sondrel3d.default_parameters(Animate=0, SampleColor=RED, BackgroundColor=0x000000)
        display = sondrel3d.Display.offscreen(width, height, scale, parameters, on_frame_ready=self.ready.set,
                                              **callbacks)
        self.addCleanup(display.close)
        return display

    def pump_until(self, condition, seconds=10.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            sondrel3d.process_events()
            if condition():
                return True
            time.sleep(0.005)
        return False

    def settle(self, milliseconds=150):
        deadline = time.monotonic() + milliseconds / 1000
        self.pump_until(lambda: time.monotonic() > deadline)

    def fresh_frame(self, display, **arguments):
        """The picture after the frame-ready callback announced a newer one."""
        self.assertTrue(self.pump_until(self.ready.is_set), "no frame-ready callback")
        self.ready.clear()
        return display.read_frame(**arguments)

    @staticmethod
    def red_extent(frame, columns=None):
        """(columns holding red, rows from the highest to the lowest red pixel) within columns."""
        xs, ys = set(), set()
        for y in range(frame.height):
            for x in columns or range(frame.width):
                r, g, b, _ = frame.pixel(x, y)
                if r > 160 and g < 90 and b < 90:
                    xs.add(x)
                    ys.add(y)
        return len(xs), (max(ys) - min(ys) + 1) if ys else 0

    def test_regions_and_label_files(self):
        display = self.make()
        self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
        events = []

        def on_region(change, info):
            events.append((change, info.index, info.name))
            return change != c.REGION_DELETE  # deletions refused
        display.set_region_callback(on_region)
        rate = 1000.0  # positions in thousandths of a second, for the files
        self.assertEqual(display.add_region("intro, \"one\"\t\u00e9", 250, 1500, 0x0000FF, True, 9), 0)
        self.assertEqual(events, [(c.REGION_ADD, 0, "intro, \"one\"\t\u00e9")])
        self.assertEqual(display.get_region(0), sondrel3d.RegionInfo(0, "intro, \"one\"\t\u00e9", 250, 1500, 0x0000FF, True, 9))
        self.assertFalse(display.delete_region(0))
        display.change_region(0, "intro", 200, 1000, 0x00FF00, False, 3)
        self.assertEqual(display.get_region(0).start, 200)
        display.add_marker("hit", 600)
        for name in ("labels.txt", "labels.csv", "labels.json"):
            with self.subTest(name=name):
                path = os.path.join(self.folder.name, name)
                display.export_labels(path, units_per_second=rate)
                other = self.make()
                self.assertEqual(other.load_waveform(self.loud), sondrel3d.OK)
                other.import_labels(path, units_per_second=rate)
                self.assertEqual(other.region_count(), 1)
                region = other.get_region(0)
                self.assertEqual((region.name, region.start, region.end), ("intro", 200, 1000))
                self.assertEqual(other.get_marker(0).position, 600)
        bad = os.path.join(self.folder.name, "bad.csv")
        with open(bad, "w", encoding="utf-8") as out:
            out.write("start,end,label\n1,2,a\n3,4\n")
        with self.assertRaises(sondrel3d.LabelFileError) as raised:
            display.import_labels(bad, units_per_second=rate)
        self.assertIn("line 3: expected 3 columns (start, end, label), found 2", str(raised.exception))
        self.assertEqual(display.region_count(), 1)
        with self.assertRaises(sondrel3d.RefusedError):
            display.get_region(5)

    def test_a_frame_has_the_display_size_and_shows_the_waveform(self):
        display = self.make(400, 200)
        self.assertEqual(display.offscreen_size, (400, 200, 1.0))
        self.assertEqual(display.window, 0)
        self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
        frame = self.fresh_frame(display)
        self.assertEqual((frame.width, frame.height, frame.stride, frame.format), (400, 200, 1600, c.FRAME_RGBA))
        self.assertEqual(len(frame.pixels), 1600 * 200)
        columns, rows = self.red_extent(frame)
        self.assertGreater(columns, 0.6 * 400)
        self.assertGreater(rows, 0.25 * 200)  # the loud tone fills its lane, not one line
        self.assertIn((0, 0, 0, 255), {frame.pixel(x, 100) for x in range(0, 400, 3)} |
                      {frame.pixel(5, y) for y in range(200)})  # background left of the view
        # The two formats: the same picture with red and blue bytes swapped, alpha 255.
        rgba = display.read_frame(c.FRAME_RGBA)
        bgra = display.read_frame(c.FRAME_BGRA_PREMULTIPLIED)
        reds = [i for i in range(0, len(rgba.pixels), 4) if rgba.pixels[i:i + 4] == b"\xff\x00\x00\xff"]
        self.assertGreater(len(reds), 1000)
        for i in reds[::50]:
            self.assertEqual(bytes(bgra.pixels[i:i + 4]), b"\x00\x00\xff\xff")
        self.assertTrue(all(alpha == 255 for alpha in rgba.pixels[3::4]))
        # A reused buffer is filled in place; a larger one gets the display top left.
        buffer = bytearray(500 * 4 * 250)
        again = display.read_frame(width=500, height=250, buffer=buffer)
        self.assertIs(again.pixels, buffer)
        self.assertEqual(again.pixel(200, 100), frame.pixel(200, 100))
        self.assertEqual({again.pixel(x, 220) for x in range(0, 500, 7)}, {(0, 0, 0, 255)})

        # A silent file draws a flat line: the red rows above told the waveform apart.
        self.assertEqual(display.load_waveform(self.silent), sondrel3d.OK)
        self.assertTrue(self.pump_until(lambda: self.red_extent(display.read_frame())[1] < 0.1 * 200))

    def test_an_idle_display_announces_nothing_until_told_its_data_changed(self):
        display = self.make(400, 200)
        self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
        self.fresh_frame(display)
        quiet = False
        for _ in range(20):  # read what the load still draws until a second passes without news
            if not self.pump_until(self.ready.is_set, 1.0):
                quiet = True
                break
            self.ready.clear()
            display.read_frame()
        self.assertTrue(quiet, "frames kept coming with nothing changing")
        display.data_changed()
        self.assertTrue(self.pump_until(self.ready.is_set, 5.0), "data_changed() drew no frame")

    def test_a_resize_changes_the_frame_size(self):
        display = self.make(400, 200)
        self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
        before = self.fresh_frame(display)
        self.assertGreater(self.red_extent(before, range(300, 400))[0], 50)
        display.resize(300, 120)
        self.assertEqual(display.offscreen_size, (300, 120, 1.0))

        def smaller():  # read into a buffer of the old size: the display covers only its top left
            frame = display.read_frame(width=400, height=200)
            outside = {frame.pixel(x, y) for x in range(300, 400, 3) for y in range(0, 200, 3)}
            outside |= {frame.pixel(x, y) for x in range(0, 300, 3) for y in range(120, 200, 3)}
            return outside == {(0, 0, 0, 255)} and self.red_extent(frame, range(0, 300, 2))[0] > 0.5 * 150

        self.assertTrue(self.pump_until(smaller))
        self.assertEqual(display.read_frame().width, 300)
        self.assertEqual(len(display.read_frame().pixels), 300 * 4 * 120)

    def pointer(self, display, *events):
        for event in events:  # as a host forwards them: one at a time, its loop running between
            display.pointer_event(*event)
            self.settle(15)

    def test_pointer_presses_and_drags_select_in_logical_pixels(self):
        for scale in (1.0, 2.0):
            with self.subTest(scale=scale):
                selections = []
                display = self.make(int(600 * scale), int(300 * scale), scale,
                                    on_selection=lambda *selection: selections.append(selection))
                self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
                self.fresh_frame(display)
                # Logical pixels of the 600-pixel-wide display: the left button drags the selection
                # start to a quarter, the right button sets its end at three quarters.
                self.pointer(display, (c.POINTER_MOVE, 60, 150), (c.POINTER_PRESS, 60, 150, 1),
                             *[(c.POINTER_MOVE, x, 150) for x in range(80, 151, 10)],
                             (c.POINTER_RELEASE, 150, 150, 1))
                self.assertTrue(self.pump_until(lambda: bool(selections)))
                dragged = selections[-1][0]
                self.pointer(display, (c.POINTER_MOVE, 450, 150), (c.POINTER_PRESS, 450, 150, 3),
                             (c.POINTER_RELEASE, 450, 150, 3))
                self.settle()
                length = FRAMES * 4
                start, end, total = display.get_selection()
                self.assertEqual(selections[-1], (start, end, total))
                self.assertEqual((start, total), (dragged, length))
                self.assertTrue(0.1 * length < start < 0.35 * length, (start, length))
                self.assertTrue(0.65 * length < end < 0.9 * length, (end, length))
                display.close()

    def test_a_wheel_notch_zooms_and_keys_and_focus_reach_the_display(self):
        values = {}
        display = self.make(600, 300, on_mouse_move=lambda x, y, value, channel: values.__setitem__(x, value))
        self.assertEqual(display.load_waveform(self.loud), sondrel3d.OK)
        self.fresh_frame(display)

        def value_at(x):
            values.clear()
            display.pointer_event(c.POINTER_MOVE, x, 150)
            self.assertTrue(self.pump_until(lambda: bool(values)))
            return list(values.values())[-1]

        def span():  # of the time axis between two pointer positions
            return value_at(400) - value_at(200)

        whole = span()
        self.assertGreater(whole, 0)
        display.wheel_event(300, 150, 0, -1)  # away from the user: in
        self.settle()
        zoomed = span()
        self.assertLess(zoomed, 0.95 * whole)
        display.wheel_event(300, 150, 1, 0)  # sideways: no zoom
        self.settle()
        self.assertAlmostEqual(span(), zoomed, delta=0.01 * zoomed)
        # Keys are judged by what they do: zoomed in, Left scrolls the view towards the start.
        display.focus_event(True)
        before = value_at(300)
        self.assertTrue(display.key_event(0xFF51))  # Left: the display's
        self.assertTrue(display.key_event(0xFF51, pressed=False))
        self.assertTrue(self.pump_until(lambda: value_at(300) < before - 0.005 * zoomed),
                        "Left did not scroll the zoomed view")
        self.assertAlmostEqual(span(), zoomed, delta=0.01 * zoomed)  # scrolled, not zoomed
        self.assertFalse(display.key_event(0x12345678))  # no use for it: the host's
        display.focus_event(False)
        display.wheel_event(300, 150, 0, 1)  # towards the user: out again
        self.settle()
        self.assertAlmostEqual(span(), whole, delta=0.02 * whole)
        # Over a movable marker the display asks for the resize shape.
        display.show_all()
        display.add_marker("middle", FRAMES * 2.0)
        self.settle()
        shapes = set()
        for x in range(250, 351, 2):
            self.pointer(display, (c.POINTER_MOVE, x, 150))
            shapes.add(display.cursor())
        self.assertEqual(shapes, {c.CURSOR_DEFAULT, c.CURSOR_COL_RESIZE})

    def test_refused_offscreen_calls(self):
        for width, height in [(0, 100), (100, 0), (16385, 100), (2**32 + 100, 100), (100, -5)]:
            with self.subTest(size=(width, height)):
                with self.assertRaises(sondrel3d.RefusedError) as raised:
                    sondrel3d.Display.offscreen(width, height)
                self.assertEqual(raised.exception.call, "Sondrel3D_CreateOffscreen")
        with self.assertRaises(TypeError):  # before a display is made
            sondrel3d.Display.offscreen(100, 100, on_nothing=print)
        display = self.make(200, 100)
        cases = [
            ("Sondrel3D_ResizeOffscreen", lambda: display.resize(0, 100)),
            ("Sondrel3D_ResizeOffscreen", lambda: display.resize(100, 2**32 + 100)),
            ("Sondrel3D_ReadFrame", lambda: display.read_frame(format=7)),
            ("Sondrel3D_ReadFrame", lambda: display.read_frame(width=16385)),
            ("Sondrel3D_ReadFrame", lambda: display.read_frame(width=0)),
            ("Sondrel3D_ReadFrame", lambda: display.read_frame(buffer=memoryview(bytearray(200 * 4 * 100 + 1))[1:])),
            ("Sondrel3D_PointerEvent", lambda: display.pointer_event(7, 1, 1)),
            ("Sondrel3D_PointerEvent", lambda: display.pointer_event(c.POINTER_MOVE, math.nan, 1)),
            ("Sondrel3D_WheelEvent", lambda: display.wheel_event(1, 1, 0, math.inf)),
        ]
        for call, action in cases:
            with self.subTest(call=call):
                with self.assertRaises(sondrel3d.RefusedError) as raised:
                    action()
                self.assertEqual(raised.exception.call, call)
        self.assertEqual(display.offscreen_size, (200, 100, 1.0))  # the refused resizes changed nothing
        # A buffer too small for the frame never reaches the library.
        with self.assertRaises(ValueError):
            display.read_frame(buffer=bytearray(200 * 4 * 100 - 1))
        with self.assertRaises(TypeError):
            display.read_frame(buffer=bytes(200 * 4 * 100))  # not writable
        display.close()
        with self.assertRaises(sondrel3d.Sondrel3DError):
            display.read_frame()
        # The library's own answer to a handle it never made.
        lib = c.load()
        pixels = (ctypes.c_uint32 * 4)()
        self.assertEqual(lib.Sondrel3D_ReadFrame(0x1234560, pixels, 2, 2, 8, c.FRAME_RGBA), c.REFUSED)
        self.assertEqual(lib.Sondrel3D_ResizeOffscreen(0x1234560, 2, 2, 1.0), c.REFUSED)
        self.assertEqual(list(pixels), [0, 0, 0, 0])

    def test_the_sonogram_window_round_trips_and_refuses_bad_settings(self):
        display = self.make(300, 150)
        self.assertEqual(display.get_sonogram_window(), (512, 0, c.WINDOW_HANN))
        for settings in [(1024, 0, c.WINDOW_HANN), (2048, 256, c.WINDOW_BLACKMAN_HARRIS), (256, 32, c.WINDOW_HAMMING),
                         (16384, 1048576, c.WINDOW_RECTANGULAR)]:
            with self.subTest(settings=settings):
                self.assertEqual(display.set_sonogram_window(*settings), sondrel3d.OK)
                self.assertEqual(display.get_sonogram_window(), settings)
        kept = display.get_sonogram_window()
        for settings in [(1000, 0, 0), (128, 0, 0), (32768, 0, 0), (1024, 127, 0), (1024, 1048577, 0), (1024, 0, 4),
                         (2**32 + 1024, 0, 0), (1024, -1, 0)]:
            with self.subTest(settings=settings):
                with self.assertRaises(sondrel3d.RefusedError) as raised:
                    display.set_sonogram_window(*settings)
                self.assertEqual(raised.exception.call, "Sondrel3D_SetSonogramWindow")
                self.assertEqual(display.get_sonogram_window(), kept)
        # A shown sonogram is read again with the new window: the picture changes.
        self.assertEqual(display.set_sonogram_window(512), sondrel3d.OK)
        self.assertEqual(display.load_sonogram(self.loud), sondrel3d.OK)
        classic = self.fresh_frame(display)
        # The baseline is the settled picture: two reads in a row alike.
        previous = None

        def settled():
            nonlocal previous, classic
            classic = display.read_frame()
            alike = previous is not None and classic.pixels == previous.pixels
            previous = classic
            if not alike:
                self.settle(50)
            return alike

        self.assertTrue(self.pump_until(settled), "the sonogram's picture never settled")
        self.assertEqual(display.set_sonogram_window(8192, 0, c.WINDOW_RECTANGULAR), sondrel3d.OK)
        self.assertEqual(display.get_sonogram_window(), (8192, 0, c.WINDOW_RECTANGULAR))
        self.assertTrue(self.pump_until(lambda: display.read_frame().pixels != classic.pixels))

    def test_a_callback_may_close_its_display_and_its_functions_go_without_process_events(self):
        # on_frame_ready: the function the library is running survives a close() from inside it.
        display = self.make(200, 100)
        kept_inside, functions = [], []

        def on_frame_ready():
            if threading.current_thread() is not threading.main_thread() or display.closed:
                return  # the drawing thread's announcements: a close there is refused
            functions.extend(weakref.ref(f) for f in display._trampolines if isinstance(f, c.FrameReadyCallback))
            display.close()
            gc.collect()
            kept_inside.append(bool(functions) and all(f() is not None for f in functions))

        display.set_frame_ready_callback(on_frame_ready)

        def announce():  # input announces a new picture from the display thread
            if not display.closed:
                display.read_frame()
                display.focus_event(True)
            return bool(kept_inside)

        self.assertTrue(self.pump_until(announce), "no frame-ready call on the display thread")
        self.assertEqual(kept_inside, [True], "the running frame-ready function was dropped")

        # Closed from inside on_selection, with no process_events() after (GLib and Tk hosts never
        # call it): the next call into the package, once no callback runs, drops the functions.
        selecting = self.make(200, 100)
        other = self.make(200, 100)
        records = []

        def on_selection(*selection):
            records.extend(weakref.ref(r) for r in selecting._trampolines)
            selecting.close()

        selecting.set_callbacks(on_selection=on_selection)
        self.assertEqual(selecting.load_waveform(self.loud), sondrel3d.OK)
        selecting.select_all()  # the callback runs inside this call
        self.assertTrue(selecting.closed)
        self.assertTrue(records)
        other.cursor()
        gc.collect()
        self.assertEqual([r() for r in records], [None] * len(records), "retired callbacks piled up")

    def test_a_program_may_exit_with_its_offscreen_display_open(self):
        # The package frees it on the way out; the library's teardown once crashed under a display
        # that had drawn frames (not every time, hence three runs). A hook registered before the
        # package's runs after it (last in, first out) and fails the run whenever the display is
        # still open then.
        program = ("import atexit, os, sys\n"
                   "def still_open():\n"
                   "    if not display.closed:\n"
                   "        print('the display is still open at exit', file=sys.stderr, flush=True)\n"
                   "        os._exit(3)\n"
                   "atexit.register(still_open)\n"
                   "import sondrel3d\n"
                   "display = sondrel3d.Display.offscreen(300, 150)\n"
                   "assert display.load_waveform(sys.argv[1]) == 0\n"
                   "for _ in range(30): sondrel3d.process_events(); display.read_frame()\n")
        for run in range(3):
            with self.subTest(run=run):
                finished = subprocess.run([sys.executable, "-c", program, self.loud], capture_output=True, timeout=60)
                self.assertEqual(finished.returncode, 0, finished.stderr.decode(errors="replace")[-2000:])

    def test_the_sonogram_channels_and_colour_scale_round_trip_and_show(self):
        display = self.make(300, 150)
        self.assertEqual(display.get_sonogram_channels(), c.SONOGRAM_MIX)
        self.assertFalse(display.get_sonogram_colour_scale())
        for bad in [2, -1, 2**32]:
            with self.subTest(bad=bad):
                with self.assertRaises(sondrel3d.RefusedError):
                    display.set_sonogram_channels(bad)
        self.assertEqual(display.load_sonogram(self.loud), sondrel3d.OK)
        mixed = self.fresh_frame(display)
        self.assertEqual(display.set_sonogram_channels(c.SONOGRAM_EACH_CHANNEL), sondrel3d.OK)
        self.assertEqual(display.get_sonogram_channels(), c.SONOGRAM_EACH_CHANNEL)
        display.set_sonogram_colour_scale(True)
        self.assertTrue(display.get_sonogram_colour_scale())
        # The bar changes the picture the host reads (the file is mono: its one lane is the mix).
        self.assertTrue(self.pump_until(lambda: display.read_frame().pixels != mixed.pixels))
        display.set_sonogram_colour_scale(False)
        self.assertFalse(display.get_sonogram_colour_scale())


HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "library", "Sondrel3DLibraryDefs.h")


class BindingTest(unittest.TestCase):
    """Every function and callback type of sondrel3d.library against the C header, argument by
    argument: a wrong ctypes width passes values that only look right."""

    TYPES = {
        "void": None, "int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32, "int64_t": ctypes.c_int64,
        "uint64_t": ctypes.c_uint64, "double": ctypes.c_double, "TSondrel3DHandle": c.Handle,
        "TSondrel3DBool": ctypes.c_int32, "TSondrel3DColor": ctypes.c_uint32, "void*": ctypes.c_void_p,
        "int32_t*": ctypes.POINTER(ctypes.c_int32), "double*": ctypes.POINTER(ctypes.c_double),
        "TSondrel3DChar*": ctypes.POINTER(ctypes.c_uint16), "TSondrel3DBool*": ctypes.POINTER(ctypes.c_int32),
        "TSondrel3DCreateParameters*": ctypes.POINTER(c.CreateParameters),
        "TSondrel3DCallbacks*": ctypes.POINTER(c.Callbacks), "TSondrel3DMarker*": ctypes.POINTER(c.Marker),
        "TSondrel3DSonogramView*": ctypes.POINTER(c.SonogramView), "TFrameReadyCallback": c.FrameReadyCallback,
        "TSondrel3DRegion*": ctypes.POINTER(c.Region), "TRegionChangeCallback": c.RegionChangeCallback,
        "float*": ctypes.POINTER(ctypes.c_float), "TSondrel3DReadout*": ctypes.POINTER(c.Readout),
    }

    @classmethod
    def setUpClass(cls):
        with open(HEADER, encoding="utf-8") as header:
            text = re.sub(r"/\*.*?\*/", " ", header.read(), flags=re.S)
        cls.text = re.sub(r"\s+", " ", text)

    def ctype(self, declaration):
        """The ctypes type of a C parameter or result declaration (its name dropped)."""
        declaration = declaration.replace("const ", "").replace(" *", "* ").strip()
        kind = declaration.split(" ")[0]
        self.assertIn(kind, self.TYPES, declaration)
        return self.TYPES[kind]

    def test_every_export_has_the_header_signature(self):
        exports = re.findall(r"SONDREL3D_API ([\w ]+?\*?) ?(Sondrel3D_\w+) ?\(([^)]*)\);", self.text)
        self.assertGreater(len(exports), 30)
        self.assertEqual(sorted(name for _, name, _ in exports), sorted(c.SIGNATURES))
        lib = c.load()
        for result, name, parameters in exports:
            with self.subTest(name=name):
                restype, argtypes = c.SIGNATURES[name]
                self.assertIs(restype, self.ctype(result))
                declared = [p for p in parameters.split(",") if p.strip() and p.strip() != "void"]
                self.assertEqual(len(argtypes), len(declared))
                for index, (given, parameter) in enumerate(zip(argtypes, declared)):
                    self.assertIs(given, self.ctype(parameter), f"argument {index + 1}: {parameter}")
                self.assertIs(getattr(lib, name).restype, restype)
                self.assertEqual(getattr(lib, name).argtypes, argtypes)

    def test_every_callback_type_has_the_header_signature(self):
        typedefs = re.findall(r"typedef (\w+) \(\*T(\w+)\)\(([^)]*)\);", self.text)
        self.assertEqual(len(typedefs), 11)
        for result, name, parameters in typedefs:
            with self.subTest(name=name):
                prototype = getattr(c, name)
                self.assertIs(prototype._restype_, self.ctype(result))
                declared = [self.ctype(p) for p in parameters.split(",")]
                self.assertEqual(list(prototype._argtypes_), declared)


if __name__ == "__main__":
    unittest.main(verbosity=2)

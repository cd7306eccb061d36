#!/usr/bin/env python3
"""The Python package's Display in a real Tk window: refusals raise naming the C function, callbacks
stay alive without the caller's references, a callback may close its display, the context manager
closes. Needs $DISPLAY; the library comes from $SONDREL3D_LIBRARY."""
import gc
import math
import os
import struct
import tempfile
import tkinter as tk
import unittest
import wave

import sondrel3d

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


if __name__ == "__main__":
    unittest.main(verbosity=2)

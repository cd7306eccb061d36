#!/usr/bin/env python3
"""The Python GTK 4 example's conversions (examples/python/show_file_gtk4.py): scroll deltas into whole
notches, GDK's modifier masks into the display's, and a frame into a texture with one copy.
    ExampleGtk4InputTest.py EXAMPLES_FOLDER"""
import importlib.util
import os
import struct
import sys
import tracemalloc
import unittest
import zlib

folder = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")
spec = importlib.util.spec_from_file_location("show_file_gtk4", os.path.join(folder, "show_file_gtk4.py"))
example = importlib.util.module_from_spec(spec)
spec.loader.exec_module(example)
Gdk, c, sondrel3d = example.Gdk, example.c, example.sondrel3d


class ExampleInputTest(unittest.TestCase):
    def test_scroll_deltas_become_whole_notches(self):
        wheel, surface = Gdk.ScrollUnit.WHEEL, Gdk.ScrollUnit.SURFACE
        cases = [
            ("wheel notches pass unchanged", wheel, [1, -1, 2], [1, -1, 2]),
            ("a smooth wheel's quarters make one notch", wheel, [0.25, 0.25, 0.25, 0.25, 0.5], [0, 0, 0, 1, 0]),
            ("touchpad pixels: 50 a notch", surface, [10, 10, 10, 10, 10, 60], [0, 0, 0, 0, 1, 1]),
            ("a swipe back starts afresh", surface, [40, -10, -40, 45], [0, 0, -1, 0]),
            ("upwards too", surface, [-30, -30, -100], [0, -1, -2]),
        ]
        for name, unit, deltas, sent in cases:
            with self.subTest(name):
                kept, got = (0.0, 0.0), []
                for delta in deltas:
                    x, y, kept = example.scroll_notches(kept, unit, 0, delta)
                    self.assertEqual(x, 0)
                    got.append(y)
                self.assertEqual(got, sent)
        kept, total = (0.0, 0.0), 0
        for _ in range(150):  # a 300-pixel swipe in 2-pixel events: six notches, not 150 or 300
            x, y, kept = example.scroll_notches(kept, surface, 2, 2)
            self.assertEqual(x, y)
            total += y
        self.assertEqual(total, 6)

    def test_modifier_masks_are_gdks_mapped(self):
        M = Gdk.ModifierType
        cases = [
            (M.SHIFT_MASK, c.MODIFIER_SHIFT), (M.CONTROL_MASK, c.MODIFIER_CONTROL), (M.ALT_MASK, c.MODIFIER_ALT),
            (M.SUPER_MASK, c.MODIFIER_META), (M.META_MASK, c.MODIFIER_META),
            (M.HYPER_MASK | M.LOCK_MASK | M.BUTTON1_MASK | M.BUTTON3_MASK, 0),
            (M.SHIFT_MASK | M.CONTROL_MASK | M.ALT_MASK | M.META_MASK,
             c.MODIFIER_SHIFT | c.MODIFIER_CONTROL | c.MODIFIER_ALT | c.MODIFIER_META),
        ]
        for state, expected in cases:
            with self.subTest(state=hex(int(state))):
                self.assertEqual(example.display_modifiers(state), expected)

    def test_a_frame_becomes_a_texture_with_one_copy(self):
        width, height = 400, 300
        buffer = bytearray(width * 4 * height)
        buffer[0:4] = b"\x10\x20\x30\xff"
        frame = sondrel3d.Frame(buffer, width, height, width * 4, c.FRAME_BGRA_PREMULTIPLIED)
        tracemalloc.start()
        texture = example.texture_of(frame)
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        # The one copy is GLib's (g_bytes_new), which tracemalloc does not see; a Python copy would be
        # a frame's size.
        self.assertLess(peak, len(buffer) // 10)
        self.assertEqual((texture.get_width(), texture.get_height()), (width, height))
        buffer[0:4] = b"\x00\x00\x00\x00"  # the reused buffer changes; the texture keeps its copy
        self.assertEqual(first_pixel(texture), (0x30, 0x20, 0x10, 0xFF))


def first_pixel(texture):
    """(red, green, blue, alpha) at the top left, read from the texture's PNG form (the first pixel of
    the first row is stored as it is whatever the row's filter)."""
    png = texture.save_to_png_bytes().get_data()
    at, data = 8, b""
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        if kind == b"IDAT":
            data += png[at + 8:at + 8 + length]
        at += 12 + length
    return tuple(zlib.decompress(data)[1:5])

if __name__ == "__main__":
    unittest.main(verbosity=2)

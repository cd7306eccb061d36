#!/usr/bin/env python3
"""waveform_on_screen.py TITLE [SECONDS]: waits for the top-level window whose name contains TITLE on
$DISPLAY, reads its pixels from the X server and passes when a green waveform (0x00FF00 lines and
fills) runs across it: green in most of its columns and over a good part of its height. Prints what
it found; exits 1 when the window does not show a waveform within SECONDS (default 60)."""
import ctypes
import subprocess
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XDestroyImage = None  # a function-like macro; the image is freed with XFree of its parts
x11.XFree.argtypes = [ctypes.c_void_p]
ZPixmap, AllPlanes = 2, 0xFFFFFFFF


def find_window(title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                            capture_output=True, text=True)
    ids = [int(line) for line in result.stdout.split()]
    return ids[-1] if ids else None


def green_extent(display, window):
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return None
    width, height = attributes.width, attributes.height
    image = x11.XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap)
    if not image or image.contents.bits_per_pixel != 32:
        return None
    stride = image.contents.bytes_per_line
    data = ctypes.string_at(image.contents.data, stride * height)
    x11.XFree(image.contents.data)
    x11.XFree(image)
    columns, rows = set(), set()
    for y in range(height):
        line = data[y * stride: y * stride + width * 4]
        for x in range(0, width):
            b, g, r = line[4 * x], line[4 * x + 1], line[4 * x + 2]
            if g > 120 and r < 90 and b < 90:
                columns.add(x)
                rows.add(y)
    return width, height, len(columns), (max(rows) - min(rows) + 1) if rows else 0


def main():
    title = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 60)
    display = x11.XOpenDisplay(None)
    if not display:
        print("waveform_on_screen: no X display")
        return 1
    found = None
    while time.monotonic() < deadline:
        window = find_window(title)
        if window is not None:
            found = green_extent(display, window)
            if found is not None:
                width, height, columns, rows = found
                if columns >= 0.6 * width and rows >= 0.25 * height:
                    print(f"waveform_on_screen: '{title}' {width}x{height}: green in {columns} columns over {rows} rows")
                    return 0
        time.sleep(1)
    print(f"waveform_on_screen: no waveform in a window named '{title}' (last look: {found})")
    return 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Shows an audio file in a Sondrel3D display inside a Tk window and prints the selection callbacks.

    show_file.py FILE [--sonogram] [--library PATH] [--seconds N] [--select-all]

The display library is found as the dynamic loader finds it (LD_LIBRARY_PATH, the install prefix)
unless --library names it. Tk's loop is not GLib-based, so the window pumps the display's events
every 10 ms with Sondrel3D_ProcessEvents.
"""
import argparse
import ctypes
import sys
import tkinter as tk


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
ProgressCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle, ctypes.c_int32)
SelectionCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double, ctypes.c_double, ctypes.c_double)
NeedPlaybackPositionCallback = ctypes.CFUNCTYPE(ctypes.c_double, Handle)
PlayCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double)
PauseCallback = ctypes.CFUNCTYPE(None, Handle)
NeedPlayStatusCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle)
MarkerChangeCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle, ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p)
MouseMoveCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_int32, ctypes.c_int32, ctypes.c_double, ctypes.c_int32)
CustomControlClickCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_int32)


class Callbacks(ctypes.Structure):
    """TSondrel3DCallbacks (72 bytes)."""
    _fields_ = [
        ("ProgressCallback", ProgressCallback), ("SelectionCallback", SelectionCallback),
        ("NeedPlaybackPositionCallback", NeedPlaybackPositionCallback), ("PlayCallback", PlayCallback),
        ("PauseCallback", PauseCallback), ("NeedPlayStatusCallback", NeedPlayStatusCallback),
        ("MarkerChangeCallback", MarkerChangeCallback), ("MouseMoveCallback", MouseMoveCallback),
        ("CustomControlClickCallback", CustomControlClickCallback),
    ]


def utf16(text):
    """A NUL-terminated UTF-16 buffer; ctypes' c_wchar_p is UTF-32 on Linux."""
    return ctypes.create_string_buffer((text + "\0").encode("utf-16-le"))


def bind(path):
    library = ctypes.CDLL(path)
    signatures = {
        "Sondrel3D_Create": (Handle, [ctypes.c_uint64, ctypes.POINTER(CreateParameters)]),
        "Sondrel3D_Free": (ctypes.c_int32, [Handle]),
        "Sondrel3D_SetCallbacks": (ctypes.c_int32, [Handle, ctypes.POINTER(Callbacks)]),
        "Sondrel3D_LoadAudioFileWaveform": (ctypes.c_int32, [Handle, ctypes.c_void_p]),
        "Sondrel3D_LoadAudioFileSonogram": (ctypes.c_int32, [Handle, ctypes.c_void_p]),
        "Sondrel3D_SelectAll": (ctypes.c_int32, [Handle]),
        "Sondrel3D_ProcessEvents": (ctypes.c_int32, []),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("file")
    arguments.add_argument("--sonogram", action="store_true", help="show a sonogram instead of the waveform")
    arguments.add_argument("--library", default="libSondrel3DLibrary.so")
    arguments.add_argument("--seconds", type=float, default=0, help="close after this many seconds (0: stay open)")
    arguments.add_argument("--select-all", action="store_true", help="select everything once loaded")
    options = arguments.parse_args()

    library = bind(options.library)
    root = tk.Tk()
    root.title("Sondrel3D: " + options.file)
    frame = tk.Frame(root, width=900, height=420, background="black")
    frame.pack(fill=tk.BOTH, expand=True)
    root.update()  # the frame's X window must exist before the display goes into it

    parameters = CreateParameters(
        MaximumVertexCount=500000, SampleColor=0x00FF00, BackgroundColor=0x000000, AllowSelection=-1,
        AllowQuickPlay=-1, AllowWheelZoom=-1, Animate=-1, ScrollBarHeight=14, ShowSelection=-1,
        AnimationDuration=300, AxisXVisible=1, AxisYVisible=1, GridVisible=3, CursorColor=0xFFFFFF,
        GridColor=0x303030, ShowControls=-1, ControlsColor=0x00FF00, ControlsHotColor=0x00FFFF,
        ControlsFontSize=8, Scale=96)
    display = library.Sondrel3D_Create(frame.winfo_id(), ctypes.byref(parameters))
    if not display:
        print("create failed", flush=True)
        return 1

    def on_selection(handle, start, end, length):
        print(f"selection {start:.0f} {end:.0f} {length:.0f}", flush=True)

    def on_progress(handle, percent):
        print(f"progress {percent}", flush=True)
        return 0

    # Kept referenced for as long as the display may call them.
    callbacks = Callbacks(ProgressCallback=ProgressCallback(on_progress),
                          SelectionCallback=SelectionCallback(on_selection))
    library.Sondrel3D_SetCallbacks(display, ctypes.byref(callbacks))

    load = library.Sondrel3D_LoadAudioFileSonogram if options.sonogram else library.Sondrel3D_LoadAudioFileWaveform
    result = load(display, utf16(options.file))
    print(f"loaded {result}", flush=True)
    if result == 0 and options.select_all:
        library.Sondrel3D_SelectAll(display)

    def pump():
        library.Sondrel3D_ProcessEvents()
        root.after(10, pump)

    def close():
        library.Sondrel3D_Free(display)  # before the window goes
        root.destroy()

    root.protocol("WM_DELETE_WINDOW", close)
    if options.seconds > 0:
        root.after(int(options.seconds * 1000), close)
    pump()
    root.mainloop()
    print("closed", flush=True)
    return 0 if result == 0 else 2


if __name__ == "__main__":
    sys.exit(main())

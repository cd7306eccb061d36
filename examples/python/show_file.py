#!/usr/bin/env python3
"""Shows an audio file in a Sondrel3D display inside a Tk window and prints the selection callbacks.

    show_file.py FILE [--sonogram] [--library PATH] [--seconds N] [--select-all]

Uses the Python package sondrel3d (python3-sondrel3d, or `pip install --no-build-isolation python/`;
run from the source tree it takes python/ beside this folder). The display library is found by its
SONAME unless --library or $SONDREL3D_LIBRARY names it. Tk's loop is not GLib-based, so the window
pumps the display's events every 10 ms.
"""
import argparse
import os
import sys
import tkinter as tk

try:
    import sondrel3d
except ImportError:  # run from the source tree without installing
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
    import sondrel3d


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("file")
    arguments.add_argument("--sonogram", action="store_true", help="show a sonogram instead of the waveform")
    arguments.add_argument("--library", help="path of libSondrel3DLibrary.so")
    arguments.add_argument("--seconds", type=float, default=0, help="close after this many seconds (0: stay open)")
    arguments.add_argument("--select-all", action="store_true", help="select everything once loaded")
    options = arguments.parse_args()

    root = tk.Tk()
    root.title("Sondrel3D: " + options.file)
    frame = tk.Frame(root, width=900, height=420, background="black")
    frame.pack(fill=tk.BOTH, expand=True)
    root.update()  # the frame's X window must exist before the display goes into it

    def on_selection(start, end, length):
        print(f"selection {start:.0f} {end:.0f} {length:.0f}", flush=True)

    def on_progress(percent):
        print(f"progress {percent}", flush=True)

    try:
        display = sondrel3d.Display(frame.winfo_id(), library=options.library,
                                    on_selection=on_selection, on_progress=on_progress)
    except (OSError, sondrel3d.Sondrel3DError) as error:
        print(f"create failed: {error}", flush=True)
        return 1

    load = display.load_sonogram if options.sonogram else display.load_waveform
    result = load(options.file)
    print(f"loaded {result}", flush=True)
    if result == sondrel3d.OK and options.select_all:
        display.select_all()

    def pump():
        display.process_events()
        root.after(10, pump)

    def close():
        display.close()  # before the window goes
        root.destroy()

    root.protocol("WM_DELETE_WINDOW", close)
    if options.seconds > 0:
        root.after(int(options.seconds * 1000), close)
    pump()
    root.mainloop()
    print("closed", flush=True)
    return 0 if result == sondrel3d.OK else 2


if __name__ == "__main__":
    sys.exit(main())

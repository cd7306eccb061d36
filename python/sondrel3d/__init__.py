"""Sondrel3D for Python: the Sondrel3D display (audio waveforms and sonograms, zoom, selection,
markers) inside a window of a Python program, through libSondrel3DLibrary's C interface.

    import sondrel3d
    with sondrel3d.Display(frame.winfo_id(), on_selection=print) as display:
        display.load_waveform("song.ogg")
        ...  # call sondrel3d.process_events() every 10 ms from a Tk loop

    # Or drawn by the host (GTK 4, Qt Quick, PIL ...): no window, the host copies the pictures.
    display = sondrel3d.Display.offscreen(800, 300, on_frame_ready=lambda: redraw_soon.set())
    display.load_waveform("song.ogg")
    frame = display.read_frame()  # frame.pixels: 800 x 300 RGBA, frame.stride bytes a row

The library is found by its SONAME (libSondrel3DLibrary.so.0.3) or $SONDREL3D_LIBRARY.
sondrel3d.library holds the records, callback types and function signatures of the C interface.
"""
from . import library
from .display import (Display, Frame, MarkerInfo, RefusedError, Sondrel3DError, SonogramWindow, default_parameters,
                      process_events)
from .library import (DETAIL_DECIMATED, DETAIL_PEAKS, FRAME_BGRA_PREMULTIPLIED, FRAME_RGBA, NO_AUDIO, NO_CHANNEL, TOO_LARGE,
                      OK, CreateParameters, SonogramView)

__version__ = "0.3"
__all__ = ["library", "Display", "Frame", "MarkerInfo", "RefusedError", "Sondrel3DError", "SonogramWindow",
           "default_parameters", "process_events", "OK", "NO_CHANNEL", "NO_AUDIO", "TOO_LARGE", "DETAIL_DECIMATED",
           "DETAIL_PEAKS", "FRAME_RGBA", "FRAME_BGRA_PREMULTIPLIED", "CreateParameters", "SonogramView"]

# Regions and label files
from .display import LabelFileError, RegionInfo  # noqa: E402
__all__ += ["LabelFileError", "RegionInfo"]

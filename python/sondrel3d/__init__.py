"""Sondrel3D for Python: the Sondrel3D display (audio waveforms and sonograms, zoom, selection,
markers) inside a window of a Python program, through libSondrel3DLibrary's C interface.

    import sondrel3d
    with sondrel3d.Display(frame.winfo_id(), on_selection=print) as display:
        display.load_waveform("song.ogg")
        ...  # call sondrel3d.process_events() every 10 ms from a Tk loop

The library is found by its SONAME (libSondrel3DLibrary.so.0) or $SONDREL3D_LIBRARY.
sondrel3d.library holds the records, callback types and function signatures of the C interface.
"""
from . import library
from .display import Display, MarkerInfo, RefusedError, Sondrel3DError, default_parameters, process_events
from .library import (DETAIL_DECIMATED, DETAIL_PEAKS, NO_AUDIO, NO_CHANNEL, OK, CreateParameters,
                      SonogramView)

__version__ = "0.1"
__all__ = ["library", "Display", "MarkerInfo", "RefusedError", "Sondrel3DError", "default_parameters",
           "process_events", "OK", "NO_CHANNEL", "NO_AUDIO", "DETAIL_DECIMATED", "DETAIL_PEAKS",
           "CreateParameters", "SonogramView"]

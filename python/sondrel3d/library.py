"""The C interface of libSondrel3DLibrary (Sondrel3DLibraryDefs.h) for ctypes: constants, records,
callback types and the exported functions with their signatures.

Text crosses the interface as NUL-terminated UTF-16 (ctypes' c_wchar_p is UTF-32 on Linux): use
utf16() and from_utf16(). Colours are 0x00BBGGRR, flags 0 or not 0 (the library writes -1).
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
from typing import Optional

# ---- results ---------------------------------------------------------------------------------
OK = 0
NO_CHANNEL = 2  #: load: the file did not open, the channel was 0 or held no audio; the display is closed
NO_AUDIO = 5  #: load: the audio back end could not be bound; nothing changed
TOO_LARGE = 6  #: sonogram load: the sonogram window's cells would pass the memory budget; the display is closed
REFUSED = -1  #: bad input or wrong thread; nothing changed

# ---- play states, marker changes, detail modes -----------------------------------------------
STOPPED, PLAYING, PAUSED, RECORDING = 0, 1, 2, 3
MARKER_ADD, MARKER_DELETE, MARKER_MOVE, MARKER_HOVER, MARKER_LEAVE = 0, 1, 2, 3, 4
DETAIL_DECIMATED, DETAIL_PEAKS = 0, 1

# ---- sonogram views --------------------------------------------------------------------------
SCALE_LINEAR, SCALE_LOG, SCALE_MEL = 0, 1, 2
COLOURS_HSL, COLOURS_VIRIDIS, COLOURS_MAGMA, COLOURS_INFERNO, COLOURS_GREY = 0, 1, 2, 3, 4
LEVEL_FORMULA, LEVEL_DB = 0, 1

# ---- sonogram windows ------------------------------------------------------------------------
WINDOW_HANN, WINDOW_HAMMING, WINDOW_BLACKMAN_HARRIS, WINDOW_RECTANGULAR = 0, 1, 2, 3
SONOGRAM_MIX, SONOGRAM_EACH_CHANNEL = 0, 1  #: a sonogram of the channels mixed, or one lane per channel

# ---- displays drawn by the host --------------------------------------------------------------
FRAME_BGRA_PREMULTIPLIED = 0  #: bytes B, G, R, A (cairo ARGB32, GDK B8G8R8A8_PREMULTIPLIED)
FRAME_RGBA = 1  #: bytes R, G, B, A (PIL "RGBA", GDK R8G8B8A8, GL_RGBA)
POINTER_MOVE, POINTER_PRESS, POINTER_RELEASE, POINTER_DOUBLE_CLICK, POINTER_LEAVE = 0, 1, 2, 3, 4
MODIFIER_SHIFT, MODIFIER_CONTROL, MODIFIER_ALT, MODIFIER_META = 1, 4, 8, 0x40
(CURSOR_DEFAULT, CURSOR_COL_RESIZE, CURSOR_POINTER, CURSOR_TEXT, CURSOR_WAIT, CURSOR_CROSSHAIR, CURSOR_MOVE,
 CURSOR_NONE) = range(8)
#: The CSS cursor names (GTK 4's Gdk.Cursor.new_from_name) of the CURSOR_* shapes, by shape.
CURSOR_NAMES = ("default", "col-resize", "pointer", "text", "wait", "crosshair", "move", "none")

Handle = ctypes.c_void_p
Char = ctypes.c_uint16  #: one UTF-16 code unit
Bool = ctypes.c_int32
Color = ctypes.c_uint32


class CreateParameters(ctypes.Structure):
    """TSondrel3DCreateParameters (120 bytes): settings of a display."""
    _fields_ = [
        ("MaximumVertexCount", ctypes.c_uint32), ("SampleColor", Color), ("BackgroundColor", Color),
        ("AllowSelection", Bool), ("AllowQuickPlay", Bool), ("AllowWheelZoom", Bool), ("Animate", Bool),
        ("ScrollBarHeight", ctypes.c_int32), ("SampleScroll", Bool), ("ShowSelection", Bool),
        ("AnimationDuration", ctypes.c_int32), ("AxisXVisible", ctypes.c_int32),
        ("AxisYVisible", ctypes.c_int32), ("GridVisible", ctypes.c_int32), ("CursorColor", Color),
        ("GridColor", Color), ("ShowControls", Bool), ("ControlsColor", Color), ("ControlsHotColor", Color),
        ("ControlsFontSize", ctypes.c_int32), ("CustomControls", ctypes.POINTER(Char)),
        ("FlatScrollBar", Bool), ("FlatScrollBarColor", Color), ("FlatScrollBarColorBackground", Color),
        ("FlatScrollBarColorHot", Color), ("Scale", ctypes.c_int32), ("Reserved", ctypes.c_int32),
        ("Handle", ctypes.c_uint64),
    ]


class Marker(ctypes.Structure):
    """TSondrel3DMarker (32 bytes)."""
    _fields_ = [
        ("Index", ctypes.c_int32), ("Reserved", ctypes.c_int32), ("Name", ctypes.POINTER(Char)),
        ("Position", ctypes.c_double), ("User", ctypes.c_int64),
    ]


class SonogramView(ctypes.Structure):
    """TSondrel3DSonogramView (48 bytes)."""
    _fields_ = [
        ("Scale", ctypes.c_int32), ("ColourMap", ctypes.c_int32), ("Level", ctypes.c_int32),
        ("Reserved", ctypes.c_int32), ("MinimumHz", ctypes.c_double), ("MaximumHz", ctypes.c_double),
        ("FloorDb", ctypes.c_double), ("GainDb", ctypes.c_double),
    ]


ProgressCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle, ctypes.c_int32)
SelectionCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double, ctypes.c_double, ctypes.c_double)
NeedPlaybackPositionCallback = ctypes.CFUNCTYPE(ctypes.c_double, Handle)
PlayCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_double)
PauseCallback = ctypes.CFUNCTYPE(None, Handle)
NeedPlayStatusCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle)
MarkerChangeCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle, ctypes.c_int32, ctypes.POINTER(Marker),
                                        ctypes.POINTER(Bool))
MouseMoveCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_int32, ctypes.c_int32, ctypes.c_double, ctypes.c_int32)
CustomControlClickCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_int32)
#: May run on any thread (the drawing thread for new frames).
FrameReadyCallback = ctypes.CFUNCTYPE(None, Handle, ctypes.c_void_p)


class Callbacks(ctypes.Structure):
    """TSondrel3DCallbacks (72 bytes): any of them null."""
    _fields_ = [
        ("ProgressCallback", ProgressCallback), ("SelectionCallback", SelectionCallback),
        ("NeedPlaybackPositionCallback", NeedPlaybackPositionCallback), ("PlayCallback", PlayCallback),
        ("PauseCallback", PauseCallback), ("NeedPlayStatusCallback", NeedPlayStatusCallback),
        ("MarkerChangeCallback", MarkerChangeCallback), ("MouseMoveCallback", MouseMoveCallback),
        ("CustomControlClickCallback", CustomControlClickCallback),
    ]


# The layouts the header asserts.
assert ctypes.sizeof(CreateParameters) == 120 and CreateParameters.Handle.offset == 112
assert CreateParameters.CustomControls.offset == 80 and CreateParameters.Scale.offset == 104
assert ctypes.sizeof(Marker) == 32 and Marker.Position.offset == 16
assert ctypes.sizeof(SonogramView) == 48
assert ctypes.sizeof(Callbacks) == 72 and Callbacks.CustomControlClickCallback.offset == 64

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_double = ctypes.c_double
_double_p = ctypes.POINTER(ctypes.c_double)
_i32_p = ctypes.POINTER(ctypes.c_int32)
_text = ctypes.POINTER(Char)

# ---- Overview strip and readout under the pointer ------------------------------------------------
OVERVIEW_TOP = 0  #: the overview strip above the view
OVERVIEW_BOTTOM = 1  #: the overview strip below the view


class Readout(ctypes.Structure):
    """TSondrel3DReadout: what is under the pointer."""
    _fields_ = [
        ("Valid", Bool), ("Sonogram", Bool), ("HasLevel", Bool), ("GraphIndex", ctypes.c_int32),
        ("Time", ctypes.c_double), ("Value", ctypes.c_double), ("Frequency", ctypes.c_double),
        ("Level", ctypes.c_double),
    ]


#: Every exported function: name -> (result type, argument types).
SIGNATURES = {
    "Sondrel3D_Create": (Handle, [ctypes.c_uint64, ctypes.POINTER(CreateParameters)]),
    "Sondrel3D_Free": (_i32, [Handle]),
    "Sondrel3D_SetParameters": (_i32, [Handle, ctypes.POINTER(CreateParameters)]),
    "Sondrel3D_SetCallbacks": (_i32, [Handle, ctypes.POINTER(Callbacks)]),
    "Sondrel3D_ReAlignIntegratedWindow": (_i32, [Handle]),
    "Sondrel3D_ReInitialize": (_i32, [Handle]),
    "Sondrel3D_LoadAudioFileWaveform": (_i32, [Handle, _text]),
    "Sondrel3D_LoadAudioFileSonogram": (_i32, [Handle, _text]),
    "Sondrel3D_LoadBASSChannelWaveform": (_i32, [Handle, ctypes.c_uint32, ctypes.c_int64, ctypes.c_int64]),
    "Sondrel3D_LoadBASSChannelSonogram": (_i32, [Handle, ctypes.c_uint32, ctypes.c_int64, ctypes.c_int64]),
    "Sondrel3D_Zoom": (_i32, [Handle]),
    "Sondrel3D_SelectAll": (_i32, [Handle]),
    "Sondrel3D_ShowAll": (_i32, [Handle]),
    "Sondrel3D_SetDetailMode": (_i32, [Handle, _i32]),
    "Sondrel3D_SetSummaryCache": (_i32, [Handle, Bool]),
    "Sondrel3D_LoadWaveformDataFile": (_i32, [Handle, _text]),
    "Sondrel3D_SetSelection": (_i32, [Handle, ctypes.c_double, ctypes.c_double]),
    "Sondrel3D_GetSelection": (_i32, [Handle, _double_p, _double_p, _double_p]),
    "Sondrel3D_AddMarker": (_i32, [Handle, _text, ctypes.c_double, _i32, Bool, Bool, ctypes.c_int64]),
    "Sondrel3D_GetMarker": (_i32, [Handle, _i32, ctypes.POINTER(Marker)]),
    "Sondrel3D_CloseFile": (_i32, [Handle]),
    "Sondrel3D_SetUserData": (_i32, [Handle, ctypes.c_void_p]),
    "Sondrel3D_GetUserData": (ctypes.c_void_p, [Handle]),
    "Sondrel3D_DataChanged": (_i32, [Handle]),
    "Sondrel3D_ProcessEvents": (_i32, []),
    "Sondrel3D_SetSonogramView": (_i32, [Handle, ctypes.POINTER(SonogramView)]),
    "Sondrel3D_GetSonogramView": (_i32, [Handle, ctypes.POINTER(SonogramView)]),
    "Sondrel3D_SetSonogramWindow": (_i32, [Handle, _i32, _i32, _i32]),
    "Sondrel3D_GetSonogramWindow": (_i32, [Handle, _i32_p, _i32_p, _i32_p]),
    "Sondrel3D_CreateOffscreen": (Handle, [ctypes.POINTER(CreateParameters), _i32, _i32, _double]),
    "Sondrel3D_ResizeOffscreen": (_i32, [Handle, _i32, _i32, _double]),
    "Sondrel3D_SetFrameReadyCallback": (_i32, [Handle, FrameReadyCallback, ctypes.c_void_p]),
    "Sondrel3D_ReadFrame": (_i32, [Handle, ctypes.c_void_p, _i32, _i32, _i32, _i32]),
    "Sondrel3D_PointerEvent": (_i32, [Handle, _i32, _double, _double, _i32, _u32]),
    "Sondrel3D_WheelEvent": (_i32, [Handle, _double, _double, _double, _double, _u32]),
    "Sondrel3D_KeyEvent": (_i32, [Handle, _u32, Bool, _u32]),
    "Sondrel3D_FocusEvent": (_i32, [Handle, Bool]),
    "Sondrel3D_GetCursor": (_i32, [Handle, _i32_p]),
    # Sonogram per channel and colour scale
    "Sondrel3D_SetSonogramChannels": (_i32, [Handle, _i32]),
    "Sondrel3D_GetSonogramChannels": (_i32, [Handle, _i32_p]),
    "Sondrel3D_SetSonogramColourScale": (_i32, [Handle, Bool]),
    "Sondrel3D_GetSonogramColourScale": (_i32, [Handle, ctypes.POINTER(Bool)]),
    # Live items
    "Sondrel3D_LiveStart": (_i32, [Handle, _u32, _double, _i32]),
    "Sondrel3D_LiveAppend": (_i32, [Handle, ctypes.POINTER(ctypes.c_float), ctypes.c_uint64, _u32, _double]),
    "Sondrel3D_LiveEnd": (_i32, [Handle]),
    # Overview strip and readout under the pointer
    "Sondrel3D_SetOverview": (_i32, [Handle, Bool, _i32, _i32]),
    "Sondrel3D_GetOverview": (_i32, [Handle, ctypes.POINTER(Bool), _i32_p, _i32_p]),
    "Sondrel3D_SetReadout": (_i32, [Handle, Bool]),
    "Sondrel3D_GetReadout": (_i32, [Handle, ctypes.POINTER(Readout), _text, _i32]),
}

# ---- live items --------------------------------------------------------------------------------
LIVE_WAVEFORM = 0  #: one lane per channel, drawn in the peaks mode
LIVE_SONOGRAM = 1  #: 512-frame spectra of the channels mixed
LIVE_SHAPE = 7  #: live append: the block's channel count or rate is not the live item's; refused
NOT_LIVE = 8  #: live append: no live item runs on the display; refused
# ---- Regions and label files ---------------------------------------------------------------------
DECLINED = 9  #: the region callback refused the addition or deletion; nothing changed
BAD_FILE = 10  #: label file not read or written; the reason is in the error text
REGION_ADD, REGION_DELETE, REGION_MOVE, REGION_HOVER, REGION_LEAVE = 0, 1, 2, 3, 4
LABELS_BY_EXTENSION, LABELS_AUDACITY, LABELS_CSV, LABELS_JSON = 0, 1, 2, 3


class Region(ctypes.Structure):
    """TSondrel3DRegion (48 bytes)."""
    _fields_ = [
        ("Index", ctypes.c_int32), ("Color", Color), ("Name", ctypes.POINTER(Char)), ("Start", ctypes.c_double),
        ("End", ctypes.c_double), ("User", ctypes.c_int64), ("Movable", Bool), ("Reserved", ctypes.c_int32),
    ]


assert ctypes.sizeof(Region) == 48 and Region.User.offset == 32
RegionChangeCallback = ctypes.CFUNCTYPE(ctypes.c_int32, Handle, ctypes.c_int32, ctypes.POINTER(Region),
                                        ctypes.POINTER(Bool))
SIGNATURES.update({
    "Sondrel3D_SetRegionCallback": (_i32, [Handle, RegionChangeCallback]),
    "Sondrel3D_AddRegion": (_i32, [Handle, _text, _double, _double, Color, Bool, ctypes.c_int64, _i32_p]),
    "Sondrel3D_AddRegionFromSelection": (_i32, [Handle, _text, _i32_p]),
    "Sondrel3D_GetRegion": (_i32, [Handle, _i32, ctypes.POINTER(Region)]),
    "Sondrel3D_ChangeRegion": (_i32, [Handle, _i32, _text, _double, _double, Color, Bool, ctypes.c_int64]),
    "Sondrel3D_DeleteRegion": (_i32, [Handle, _i32]),
    "Sondrel3D_GetRegionCount": (_i32, [Handle]),
    "Sondrel3D_ImportLabels": (_i32, [Handle, _text, _i32, _double, _text, _i32]),
    "Sondrel3D_ExportLabels": (_i32, [Handle, _text, _i32, _double, _text, _i32]),
})

#: The library's SONAME: what the dynamic loader finds through its cache and LD_LIBRARY_PATH.
SONAME = "libSondrel3DLibrary.so.0.3"
#: A path here replaces the search for the library.
LIBRARY_ENVIRONMENT = "SONDREL3D_LIBRARY"


def utf16(text: str) -> ctypes.Array:
    """A NUL-terminated UTF-16 copy of text, for the library's text arguments."""
    data = (text + "\0").encode("utf-16-le", "surrogatepass")
    buffer = (Char * (len(data) // 2))()
    ctypes.memmove(buffer, data, len(data))
    return buffer


def from_utf16(pointer: Optional[ctypes._Pointer]) -> str:
    """The text at a NUL-terminated UTF-16 pointer of the library; empty for null."""
    if not pointer:
        return ""
    units = []
    while pointer[len(units)] != 0:
        units.append(pointer[len(units)])
    return b"".join(unit.to_bytes(2, "little") for unit in units).decode("utf-16-le", "replace")


def find_library() -> str:
    """The library to load: $SONDREL3D_LIBRARY, else the SONAME when the loader finds it, else what
    ctypes.util.find_library finds."""
    override = os.environ.get(LIBRARY_ENVIRONMENT)
    if override:
        return override
    try:
        ctypes.CDLL(SONAME)
        return SONAME
    except OSError:
        pass
    found = ctypes.util.find_library("Sondrel3DLibrary")
    if found is None:
        raise OSError(f"{SONAME} not found (install libsondrel3d0.3, or name the library in ${LIBRARY_ENVIRONMENT})")
    return found


def bind(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the library (path, else find_library()) and sets every function's signature."""
    library = ctypes.CDLL(path or find_library())
    for name, (restype, argtypes) in SIGNATURES.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


_bound: dict = {}


def load(path: Optional[str] = None) -> ctypes.CDLL:
    """The bound library for path, loaded once; None: the library bound first (one copy per process
    and one display thread), else the one find_library() names."""
    if path is None and _bound:
        return next(iter(_bound.values()))
    key = path or find_library()
    if key not in _bound:
        _bound[key] = bind(key)
    return _bound[key]

/* A plain C host of the display library: binds it with dlopen, owns an Xlib window, pumps events
 * and produces real X input with XTest. No Qt anywhere in the host. */
#ifndef SONDREL3D_TEST_CHOST_H
#define SONDREL3D_TEST_CHOST_H

#include "Sondrel3DLibraryDefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/*! The library's functions, resolved by name. */
typedef struct CHostLibrary {
    void* module;
    TSondrel3DHandle (*Create)(uint64_t, TSondrel3DCreateParameters*);
    int32_t (*Free)(TSondrel3DHandle);
    int32_t (*SetParameters)(TSondrel3DHandle, const TSondrel3DCreateParameters*);
    int32_t (*SetCallbacks)(TSondrel3DHandle, const TSondrel3DCallbacks*);
    int32_t (*ReAlignIntegratedWindow)(TSondrel3DHandle);
    int32_t (*ReInitialize)(TSondrel3DHandle);
    int32_t (*LoadAudioFileWaveform)(TSondrel3DHandle, const TSondrel3DChar*);
    int32_t (*LoadAudioFileSonogram)(TSondrel3DHandle, const TSondrel3DChar*);
    int32_t (*LoadBASSChannelWaveform)(TSondrel3DHandle, uint32_t, int64_t, int64_t);
    int32_t (*LoadBASSChannelSonogram)(TSondrel3DHandle, uint32_t, int64_t, int64_t);
    int32_t (*Zoom)(TSondrel3DHandle);
    int32_t (*SelectAll)(TSondrel3DHandle);
    int32_t (*ShowAll)(TSondrel3DHandle);
    int32_t (*SetSelection)(TSondrel3DHandle, double, double);
    int32_t (*GetSelection)(TSondrel3DHandle, double*, double*, double*);
    int32_t (*AddMarker)(TSondrel3DHandle, const TSondrel3DChar*, double, int32_t, TSondrel3DBool, TSondrel3DBool, int64_t);
    int32_t (*GetMarker)(TSondrel3DHandle, int32_t, TSondrel3DMarker*);
    int32_t (*CloseFile)(TSondrel3DHandle);
    int32_t (*ProcessEvents)(void);
} CHostLibrary;

/*! Binds every function of the library at path; 0 on success, else the message is in error. */
int chost_bind(const char* path, CHostLibrary* library, char* error, int errorSize);

/*! The host's own window on its own X connection. */
typedef struct CHostWindow {
    void* display; /* Display* */
    unsigned long window;
    /* The embedder side of XEmbed, once chost_embed ran: the window it holds and what it received. */
    unsigned long embedded;
    int focus_requests;            /* XEMBED_REQUEST_FOCUS messages received */
    unsigned long last_request_time; /* their time field, the last one */
} CHostWindow;

/*! Opens the display and maps a top-level window of the size; 0 on success. */
int chost_open_window(CHostWindow* host, int width, int height);
/*! Pumps: the host's own X events and the library's pending events, for about milliseconds. */
void chost_pump(const CHostLibrary* library, CHostWindow* host, int milliseconds);
/*! Moves the pointer to (x, y) inside window (any window of the display) with XTest. */
void chost_move(CHostWindow* host, unsigned long window, int x, int y);
/*! Presses and releases button (1 left, 2 middle, 3 right) at (x, y) inside window with XTest. */
void chost_click(const CHostLibrary* library, CHostWindow* host, unsigned long window, int x, int y, unsigned button);
/*! Acts as an XEmbed embedder for child (a window inside the host window): announces itself with
 *  XEMBED_EMBEDDED_NOTIFY; from then on chost_pump counts the child's XEMBED_REQUEST_FOCUS messages and
 *  answers each as an embedder whose window holds the X focus does: the child receives XEMBED_FOCUS_IN. */
void chost_embed(CHostWindow* host, unsigned long child);
/*! The window holding the X input focus (None is 0, PointerRoot 1). */
unsigned long chost_focus(CHostWindow* host);
/*! Gives the X input focus to window. */
void chost_set_focus(CHostWindow* host, unsigned long window);
/*! Resizes the host window. */
void chost_resize(CHostWindow* host, int width, int height);
/*! The parent of window, 0 when window does not exist. */
unsigned long chost_parent_of(CHostWindow* host, unsigned long window);
/*! Size of window; 0 when it does not exist. */
int chost_window_size(CHostWindow* host, unsigned long window, int* width, int* height);
/*! Destroys the host window (the display may still exist). */
void chost_destroy_window(CHostWindow* host);
/*! Closes the host's X connection. */
void chost_close(CHostWindow* host);
/*! True when a window manager has announced itself on the display's root window. */
int chost_window_manager_running(CHostWindow* host);
/*! Starts openbox when no window manager runs and waits until it has announced itself. Returns the
 *  process started (stop it with chost_stop_window_manager), 0 when one ran already, -1 on failure. */
int chost_start_window_manager(CHostWindow* host);
/*! Stops a window manager chost_start_window_manager started. */
void chost_stop_window_manager(int process);

#ifdef __cplusplus
}
#endif

#endif

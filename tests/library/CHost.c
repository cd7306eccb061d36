/*
 * Loads the display library with dlopen and fills a CHostLibrary table with its exported functions
 * by name. It also opens a separate X connection with a mapped top-level window and drives the
 * library by alternating the host's X event queue with the library's ProcessEvents. Pointer input
 * is faked with XTest after converting window coordinates to root coordinates. Once chost_embed
 * has run, pumping also answers the child's XEmbed focus requests. Call chost_bind and
 * chost_open_window before pumping or clicking, and call chost_close last; the window-manager
 * helpers fork openbox and poll a root-window property.
 */
#include "CHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* The dlsym result is stored through a void** cast because ISO C has no direct conversion from an
   object pointer to a function pointer. The first missing name returns 1 from the enclosing
   function, so every later field stays NULL. */
#define BIND(field, name)                                                     \
    do {                                                                      \
        *(void**)(&library->field) = dlsym(library->module, name);            \
        if (library->field == NULL) {                                         \
            snprintf(error, (size_t)errorSize, "missing %s", name);           \
            return 1;                                                         \
        }                                                                     \
    } while (0)

int chost_bind(const char* path, CHostLibrary* library, char* error, int errorSize)
{
    /* Zeroing first makes every field that is not yet bound NULL when binding fails partway. */
    memset(library, 0, sizeof *library);
    /* RTLD_NOW resolves the library's undefined references at load time, so they fail here with a
       dlerror message instead of at a later call. RTLD_LOCAL keeps its symbols out of later
       lookups. */
    library->module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library->module == NULL) {
        snprintf(error, (size_t)errorSize, "%s", dlerror());
        return 1;
    }
    BIND(Create, "Sondrel3D_Create");
    BIND(Free, "Sondrel3D_Free");
    BIND(SetParameters, "Sondrel3D_SetParameters");
    BIND(SetCallbacks, "Sondrel3D_SetCallbacks");
    BIND(ReAlignIntegratedWindow, "Sondrel3D_ReAlignIntegratedWindow");
    BIND(ReInitialize, "Sondrel3D_ReInitialize");
    BIND(LoadAudioFileWaveform, "Sondrel3D_LoadAudioFileWaveform");
    BIND(LoadAudioFileSonogram, "Sondrel3D_LoadAudioFileSonogram");
    BIND(LoadBASSChannelWaveform, "Sondrel3D_LoadBASSChannelWaveform");
    BIND(LoadBASSChannelSonogram, "Sondrel3D_LoadBASSChannelSonogram");
    BIND(Zoom, "Sondrel3D_Zoom");
    BIND(SelectAll, "Sondrel3D_SelectAll");
    BIND(ShowAll, "Sondrel3D_ShowAll");
    BIND(SetSelection, "Sondrel3D_SetSelection");
    BIND(GetSelection, "Sondrel3D_GetSelection");
    BIND(AddMarker, "Sondrel3D_AddMarker");
    BIND(GetMarker, "Sondrel3D_GetMarker");
    BIND(CloseFile, "Sondrel3D_CloseFile");
    BIND(ProcessEvents, "Sondrel3D_ProcessEvents");
    return 0;
}

static void sleep_ms(int milliseconds)
{
    /* Splits milliseconds into seconds and nanoseconds, e.g. 1500 becomes {1, 500000000}. */
    struct timespec delay = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

static long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* The monotonic clock keeps pump and wait deadlines unaffected by changes to the wall clock. */
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int chost_open_window(CHostWindow* host, int width, int height)
{
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
        return 1;
    host->display = display;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, (unsigned)width, (unsigned)height, 0,
                                        BlackPixel(display, DefaultScreen(display)), BlackPixel(display, DefaultScreen(display)));
    /* StructureNotifyMask is what delivers the MapNotify awaited below. */
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XStoreName(display, window, "Sondrel3D C host");
    XMapWindow(display, window);
    host->window = window;
    /* Polls every 5 ms for up to 5000 ms. On timeout it returns 2 with display and window already
       stored, so chost_close can still release them. */
    for (long end = now_ms() + 5000; now_ms() < end;) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, MapNotify, &event))
            return 0;
        sleep_ms(5);
    }
    return 2;
}

/* XEmbed message and detail numbers, used as data.l[1] and data.l[2]. */
enum { xembed_embedded_notify = 0, xembed_request_focus = 3, xembed_focus_in = 4, xembed_focus_current = 0 };

static void send_xembed(Display* display, Window to, long time, long message, long detail, long data1, long data2)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    /* XEmbed layout: time, message, detail, then two data words. */
    event.xclient.data.l[0] = time;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    event.xclient.data.l[4] = data2;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

static void answer_xembed(CHostWindow* host, const XClientMessageEvent* message)
{
    Display* display = host->display;
    /* Ignores everything except a 32-bit _XEMBED REQUEST_FOCUS addressed to the host window. An
       embedded value of 0 means chost_embed has not run. */
    if (host->embedded == 0 || message->window != (Window)host->window || message->format != 32
        || message->message_type != XInternAtom(display, "_XEMBED", False) || message->data.l[1] != xembed_request_focus)
        return;
    ++host->focus_requests;
    host->last_request_time = (unsigned long)message->data.l[0];
    /* Replies as an embedder that holds the focus would: FOCUS_IN with detail FOCUS_CURRENT. */
    send_xembed(display, (Window)host->embedded, CurrentTime, xembed_focus_in, xembed_focus_current, 0, 0);
}

void chost_embed(CHostWindow* host, unsigned long child)
{
    /* Resets the counters so each embed starts counting from zero. */
    host->embedded = child;
    host->focus_requests = 0;
    host->last_request_time = 0;
    /* data1 carries the embedder's own window, as EMBEDDED_NOTIFY requires. */
    send_xembed(host->display, (Window)child, CurrentTime, xembed_embedded_notify, 0, (long)host->window, 0);
}

unsigned long chost_focus(CHostWindow* host)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host->display, &focus, &revert);
    return focus;
}

void chost_set_focus(CHostWindow* host, unsigned long window)
{
    /* XSync makes the server process the focus change, or report its error, before returning. */
    XSetInputFocus(host->display, (Window)window, RevertToParent, CurrentTime);
    XSync(host->display, False);
}

void chost_pump(const CHostLibrary* library, CHostWindow* host, int milliseconds)
{
    Display* display = host->display;
    /* Each round drains the X queue, then lets the library process events, then checks the
       deadline. A duration of 0 still runs one round; 60 ms runs about a dozen 5 ms rounds. */
    for (long end = now_ms() + milliseconds;;) {
        while (display != NULL && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage)
                answer_xembed(host, &event.xclient);
        }
        /* Called every round even without a display, so the library must already be bound. */
        library->ProcessEvents();
        if (now_ms() >= end)
            break;
        sleep_ms(5);
    }
}

void chost_move(CHostWindow* host, unsigned long window, int x, int y)
{
    Display* display = host->display;
    int rootX = 0, rootY = 0;
    Window child;
    /* XTest motion takes root coordinates; screen -1 means the pointer's current screen. */
    XTranslateCoordinates(display, (Window)window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
}

void chost_click(const CHostLibrary* library, CHostWindow* host, unsigned long window, int x, int y, unsigned button)
{
    Display* display = host->display;
    chost_move(host, window, x, y);
    /* Pumping between move, press and release lets the library see them as separate events. The
       release is flushed but not pumped, so the caller must pump to deliver it. */
    chost_pump(library, host, 60);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XFlush(display);
    chost_pump(library, host, 60);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

void chost_resize(CHostWindow* host, int width, int height)
{
    XResizeWindow(host->display, (Window)host->window, (unsigned)width, (unsigned)height);
    XFlush(host->display);
}

/* Returning 0 swallows the error, so the default handler cannot exit the process when a window is
   already gone. */
static int ignore_errors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

unsigned long chost_parent_of(CHostWindow* host, unsigned long window)
{
    Window root = 0, parent = 0, *children = NULL;
    unsigned count = 0;
    XErrorHandler previous = XSetErrorHandler(ignore_errors);
    Status ok = XQueryTree(host->display, (Window)window, &root, &parent, &children, &count);
    /* Syncing before restoring the handler makes any error from the query arrive while
       ignore_errors is still installed. */
    XSync(host->display, False);
    XSetErrorHandler(previous);
    if (children)
        XFree(children);
    return ok ? parent : 0;
}

int chost_window_size(CHostWindow* host, unsigned long window, int* width, int* height)
{
    XWindowAttributes attributes;
    XErrorHandler previous = XSetErrorHandler(ignore_errors);
    Status ok = XGetWindowAttributes(host->display, (Window)window, &attributes);
    XSync(host->display, False);
    XSetErrorHandler(previous);
    if (!ok)
        return 0;
    *width = attributes.width;
    *height = attributes.height;
    return 1;
}

void chost_destroy_window(CHostWindow* host)
{
    /* A window of 0 means none, and resetting it makes repeated calls and chost_close harmless. */
    if (host->window != 0) {
        XDestroyWindow(host->display, (Window)host->window);
        XSync(host->display, False);
        host->window = 0;
    }
}

void chost_close(CHostWindow* host)
{
    chost_destroy_window(host);
    /* The display is NULL when opening failed or the host was already closed. */
    if (host->display != NULL)
        XCloseDisplay(host->display);
    host->display = NULL;
}

int chost_window_manager_running(CHostWindow* host)
{
    Display* display = host->display;
    /* With only_if_exists set, None means no client has ever interned the atom, so no window
       manager can have set it. */
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return 0;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    /* Reads at most one 32-bit WINDOW item from the root window; the check passes only when
       exactly one is present. */
    int found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success && count == 1;
    if (data)
        XFree(data);
    return found;
}

int chost_start_window_manager(CHostWindow* host)
{
    if (chost_window_manager_running(host))
        return 0;
    pid_t process = fork();
    if (process == 0) {
        /* If exec fails, the child leaves with status 127 via _exit, which skips the parent's
           inherited atexit handlers and stdio buffers. */
        execlp("openbox", "openbox", "--sm-disable", (char*)NULL);
        _exit(127);
    }
    if (process < 0)
        return -1;
    /* Waits up to 500 × 10 ms, about 5 seconds, for the announcement. */
    for (int i = 0; i < 500 && !chost_window_manager_running(host); ++i)
        sleep_ms(10);
    if (chost_window_manager_running(host))
        return (int)process;
    /* The started process never announced itself, so it is terminated and reaped before reporting
       failure. */
    chost_stop_window_manager((int)process);
    return -1;
}

void chost_stop_window_manager(int process)
{
    if (process <= 0)
        return;
    kill((pid_t)process, SIGTERM);
    /* Blocks until the process exits, reaping it so no zombie remains. */
    waitpid((pid_t)process, NULL, 0);
}

/* show_file FILE [SECONDS]: shows an audio file's waveform through the flat C interface of
 * libSondrel3DLibrary in an X11 window of its own, and prints the selections made with the mouse.
 * Closes with the window, or after SECONDS when given. Build: make (pkg-config Sondrel3DLibrary x11). */
#define _POSIX_C_SOURCE 200809L /* clock_gettime, poll */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <Sondrel3DLibraryDefs.h>

/* The library takes NUL-terminated UTF-16; file names here are UTF-8. Returns a malloc'ed copy. */
static TSondrel3DChar* utf16_from_utf8(const char* text)
{
    size_t length = strlen(text), n = 0;
    TSondrel3DChar* out = malloc((length + 1) * 2 * sizeof *out);
    const unsigned char* s = (const unsigned char*)text;
    while (out != NULL && *s != 0) {
        unsigned long c = *s++;
        /* The lead byte gives the number of continuation bytes and the mask for its own payload
           bits; for example, 0xE2 means two more bytes and keeps its low four bits. */
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        /* Stops at the first byte that is not a continuation byte (10xxxxxx) and leaves it for the
           next round, so a cut-short sequence keeps only the bits gathered so far. */
        for (; more > 0 && (*s & 0xC0) == 0x80; --more)
            c = (c << 6) | (*s++ & 0x3F);
        /* Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
           giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00. */
        if (c >= 0x10000) {
            out[n++] = (TSondrel3DChar)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (TSondrel3DChar)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = (TSondrel3DChar)c;
        }
    }
    /* Each input byte yields at most one UTF-16 unit, since a four-byte sequence makes a pair, so
       the terminator always fits. */
    if (out != NULL)
        out[n] = 0;
    return out;
}

static void on_selection(TSondrel3DHandle display, double start, double end, double length)
{
    (void)display;
    printf("selection %.0f %.0f of %.0f bytes\n", start, end, length);
    fflush(stdout);
}

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* The monotonic clock keeps the SECONDS limit unaffected by changes to the wall clock. */
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s AUDIO-FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    /* atof gives 0 for text that is not a number, and 0 or less means no time limit. */
    const double seconds = argc == 3 ? atof(argv[2]) : 0;
    Display* x = XOpenDisplay(NULL);
    if (x == NULL) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 900, 420, 0, 0, 0);
    char title[512];
    snprintf(title, sizeof title, "Sondrel3D: %s", argv[1]);
    XStoreName(x, window, title);
    /* With WM_DELETE_WINDOW registered, the close button arrives as a ClientMessage that the loop
       below watches for. */
    Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x, window, &deleteWindow, 1);
    XMapWindow(x, window);
    /* The window is created and mapped on the server before its id goes to Sondrel3D_Create. */
    XSync(x, False);

    TSondrel3DCreateParameters parameters = {
        .MaximumVertexCount = 500000, .SampleColor = 0x00FF00, .BackgroundColor = 0x000000,
        .AllowSelection = -1, .AllowWheelZoom = -1, .Animate = -1, .ScrollBarHeight = 14, .ShowSelection = -1,
        .AnimationDuration = 300, .AxisXVisible = 1, .AxisYVisible = 1, .GridVisible = 3,
        .CursorColor = 0xFFFFFF, .GridColor = 0x303030, .ControlsFontSize = 8, .Scale = 96,
    };
    TSondrel3DHandle display = Sondrel3D_Create((uint64_t)window, &parameters);
    if (display == NULL) {
        fprintf(stderr, "Sondrel3D_Create refused the window\n");
        return 1;
    }
    TSondrel3DCallbacks callbacks = { .SelectionCallback = on_selection };
    Sondrel3D_SetCallbacks(display, &callbacks);

    TSondrel3DChar* fileName = utf16_from_utf8(argv[1]);
    /* A failed conversion is reported as SONDREL3D_REFUSED without calling the loader. */
    const int32_t result = fileName != NULL ? Sondrel3D_LoadAudioFileWaveform(display, fileName) : SONDREL3D_REFUSED;
    free(fileName);
    printf("loaded %d\n", result);
    fflush(stdout);

    /* Not a GLib loop: the display's events are processed every 10 ms. */
    const double end = now_seconds() + seconds;
    for (int running = 1; running && (seconds <= 0 || now_seconds() < end);) {
        while (running && XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow)
                running = 0;
        }
        /* Runs on every pass, whether or not X events came, so the display's own work keeps
           moving. */
        Sondrel3D_ProcessEvents();
        struct pollfd connection = { .fd = ConnectionNumber(x), .events = POLLIN };
        /* Sleeps until X traffic arrives or 10 ms pass. */
        poll(&connection, 1, 10);
    }
    Sondrel3D_Free(display); /* before its window goes */
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    /* The exit status follows the load result, not how the window closed. */
    return result == SONDREL3D_OK ? 0 : 1;
}

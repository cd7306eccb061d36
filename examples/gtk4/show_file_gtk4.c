/* A GTK 4 window showing an audio file with the Sondrel3D display library, on Wayland and on X11.
 *
 * The display has no window of its own: it draws into memory, this program copies each new picture
 * into a Cairo image surface in its drawing area, and forwards the area's pointer, wheel, key and
 * focus events. The file is read after the window's first frame, from an idle callback, with a
 * progress bar; GTK's loop runs from inside the progress callback, so the window stays responsive.
 *
 *   show_file_gtk4 FILE
 */
#include <gtk/gtk.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "Sondrel3DLibraryDefs.h"
#include "gtk4_input.h"

typedef struct Viewer {
    GtkWidget* window;
    GtkWidget* area;
    GtkWidget* progress;
    TSondrel3DHandle display;
    cairo_surface_t* surface; /* the display's latest copy, device pixels */
    const char* file;
    atomic_int redrawQueued;
    int loadState;            /* LOAD_* */
    gboolean closeAfterLoad;  /* the window was closed during the load */
    int width, height;        /* the display's size in device pixels, as it accepted it */
    double scale;
    double pointerX, pointerY;
    ScrollSum scroll;
} Viewer;

enum { LOAD_WAITING, LOAD_SCHEDULED, LOAD_RUNNING, LOAD_DONE };

/* GTK's cursor names of SONDREL3D_CURSOR_*. */
static const char* const cursorNames[] = {"default", "col-resize", "pointer", "text", "wait", "crosshair", "move", "none"};

static gboolean QueueRedraw(gpointer data)
{
    Viewer* viewer = data;
    atomic_store(&viewer->redrawQueued, 0);
    gtk_widget_queue_draw(viewer->area);
    return G_SOURCE_REMOVE;
}

/* Any thread: only hands the news to GTK's loop. */
static void OnFrameReady(TSondrel3DHandle display, void* userData)
{
    (void)display;
    Viewer* viewer = userData;
    if (atomic_exchange(&viewer->redrawQueued, 1) == 0)
        g_idle_add(QueueRedraw, viewer);
}

static void OnSelection(TSondrel3DHandle display, double start, double end, double length)
{
    (void)display;
    printf("selection %.0f .. %.0f of %.0f\n", start, end, length);
    fflush(stdout);
}

static void OnPlay(TSondrel3DHandle display, double position)
{
    (void)display;
    printf("play from %.0f\n", position);
    fflush(stdout);
}

/* The display thread, from inside the load (for loads longer than 250 ms, up to four times a second):
 * shows the progress and lets GTK's loop run. What it does meanwhile that the display refuses during
 * a load (resizes, input) is caught up with when the load ends. */
static int32_t OnProgress(TSondrel3DHandle display, int32_t percent)
{
    Viewer* viewer = Sondrel3D_GetUserData(display);
    if (!viewer)
        return 0;
    printf("loading %d%%\n", percent);
    fflush(stdout);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(viewer->progress), percent / 100.0);
    while (g_main_context_pending(NULL))
        g_main_context_iteration(NULL, FALSE);
    return 0;
}

/* Device pixels per logical pixel: the surface's fractional scale where GTK has one (4.12 and later),
 * else the integer scale factor. */
static double DeviceScale(Viewer* viewer)
{
#if GTK_CHECK_VERSION(4, 12, 0)
    GtkNative* native = gtk_widget_get_native(viewer->area);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : NULL;
    if (surface)
        return gdk_surface_get_scale(surface);
#endif
    return gtk_widget_get_scale_factor(viewer->area);
}

/* Gives the display the area's size and scale; a refused resize (during the load) is tried again when
 * the load ends, since the display keeps its old size meanwhile. */
static void ApplySize(Viewer* viewer)
{
    const int width = gtk_widget_get_width(viewer->area), height = gtk_widget_get_height(viewer->area);
    if (!viewer->display || width < 1 || height < 1)
        return;
    const double scale = DeviceScale(viewer);
    const int w = (int)ceil(width * scale), h = (int)ceil(height * scale);
    if (w == viewer->width && h == viewer->height && scale == viewer->scale)
        return;
    if (Sondrel3D_ResizeOffscreen(viewer->display, w, h, scale) == 0) {
        viewer->width = w;
        viewer->height = h;
        viewer->scale = scale;
    }
}

static void UpdateCursor(Viewer* viewer)
{
    int32_t shape = SONDREL3D_CURSOR_DEFAULT;
    if (Sondrel3D_GetCursor(viewer->display, &shape) == 0 && shape >= 0 && shape <= SONDREL3D_CURSOR_NONE)
        gtk_widget_set_cursor_from_name(viewer->area, cursorNames[shape]);
}

static gboolean Load(gpointer data)
{
    Viewer* viewer = data;
    viewer->loadState = LOAD_RUNNING;
    gtk_widget_set_visible(viewer->progress, TRUE);
    /* The library takes UTF-16 names. */
    glong units = 0;
    gunichar2* name = g_utf8_to_utf16(viewer->file, -1, NULL, &units, NULL);
    const int32_t result = name ? Sondrel3D_LoadAudioFileWaveform(viewer->display, name) : 2;
    g_free(name);
    viewer->loadState = LOAD_DONE;
    gtk_widget_set_visible(viewer->progress, FALSE);
    if (result != 0)
        fprintf(stderr, "show_file_gtk4: cannot show %s (%d)\n", viewer->file, result);
    if (viewer->closeAfterLoad) {
        gtk_window_destroy(GTK_WINDOW(viewer->window));
        return G_SOURCE_REMOVE;
    }
    ApplySize(viewer); /* a resize or scale change refused during the load */
    gtk_widget_queue_draw(viewer->area);
    return G_SOURCE_REMOVE;
}

static void Draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data)
{
    (void)area;
    (void)width;
    (void)height;
    Viewer* viewer = data;
    if (!viewer->display)
        return;
    if (viewer->loadState == LOAD_WAITING) {
        /* After this first frame: the window shows before the file is read. */
        viewer->loadState = LOAD_SCHEDULED;
        g_idle_add(Load, viewer);
    }
    const int w = viewer->width, h = viewer->height;
    if (!viewer->surface || cairo_image_surface_get_width(viewer->surface) != w
        || cairo_image_surface_get_height(viewer->surface) != h) {
        if (viewer->surface)
            cairo_surface_destroy(viewer->surface);
        viewer->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_surface_set_device_scale(viewer->surface, viewer->scale, viewer->scale);
    cairo_surface_flush(viewer->surface);
    /* -1 while the display loads: the surface keeps the previous picture. */
    Sondrel3D_ReadFrame(viewer->display, cairo_image_surface_get_data(viewer->surface), w, h,
                        cairo_image_surface_get_stride(viewer->surface), SONDREL3D_FRAME_BGRA_PREMULTIPLIED);
    cairo_surface_mark_dirty(viewer->surface);
    cairo_set_source_surface(cr, viewer->surface, 0, 0);
    cairo_paint(cr);
}

static TSondrel3DHandle CreateDisplay(Viewer* viewer)
{
    const int width = gtk_widget_get_width(viewer->area), height = gtk_widget_get_height(viewer->area);
    const double scale = DeviceScale(viewer);
    TSondrel3DCreateParameters p;
    memset(&p, 0, sizeof p);
    p.MaximumVertexCount = 1000000;
    p.SampleColor = 0x3399FF;
    p.BackgroundColor = 0x202020;
    p.AllowSelection = -1;
    p.AllowQuickPlay = -1;
    p.AllowWheelZoom = -1;
    p.Animate = -1;
    p.ScrollBarHeight = 16;
    p.ShowSelection = -1;
    p.AnimationDuration = 250;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.GridVisible = 3;
    p.CursorColor = 0xFFFFFF;
    p.GridColor = 0x404040;
    p.ShowControls = -1;
    p.ControlsColor = 0xC0C0C0;
    p.ControlsHotColor = 0x00FFFF;
    p.ControlsFontSize = 10;
    p.Scale = 96;
    viewer->width = (int)ceil(width * scale);
    viewer->height = (int)ceil(height * scale);
    viewer->scale = scale;
    TSondrel3DHandle display = Sondrel3D_CreateOffscreen(&p, viewer->width, viewer->height, scale);
    if (!display)
        return NULL;
    /* The callbacks find the viewer from the handle. */
    Sondrel3D_SetUserData(display, viewer);
    TSondrel3DCallbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.SelectionCallback = OnSelection;
    callbacks.PlayCallback = OnPlay;
    callbacks.ProgressCallback = OnProgress;
    Sondrel3D_SetCallbacks(display, &callbacks);
    Sondrel3D_SetFrameReadyCallback(display, OnFrameReady, viewer);
    return display;
}

static void Resized(GtkDrawingArea* area, int width, int height, gpointer data)
{
    (void)area;
    Viewer* viewer = data;
    if (width < 1 || height < 1)
        return;
    if (viewer->display) {
        ApplySize(viewer);
        return;
    }
    viewer->display = CreateDisplay(viewer);
    if (!viewer->display)
        fprintf(stderr, "show_file_gtk4: the display could not be made\n");
}

/* A move to a screen of another scale changes the device pixels without a resize. */
static void ScaleChanged(GObject* object, GParamSpec* property, gpointer data)
{
    (void)object;
    (void)property;
    Viewer* viewer = data;
    ApplySize(viewer);
    gtk_widget_queue_draw(viewer->area);
}

#if GTK_CHECK_VERSION(4, 12, 0)
static void Realized(GtkWidget* area, gpointer data)
{
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(area));
    if (surface)
        g_signal_connect_object(surface, "notify::scale", G_CALLBACK(ScaleChanged), data, 0);
}
#endif

static uint32_t Modifiers(GtkEventController* controller)
{
    return DisplayModifiers(gtk_event_controller_get_current_event_state(controller));
}

static void Motion(GtkEventControllerMotion* motion, double x, double y, gpointer data)
{
    Viewer* viewer = data;
    viewer->pointerX = x;
    viewer->pointerY = y;
    Sondrel3D_PointerEvent(viewer->display, SONDREL3D_POINTER_MOVE, x, y, 0, Modifiers(GTK_EVENT_CONTROLLER(motion)));
    UpdateCursor(viewer);
}

static void Leave(GtkEventControllerMotion* motion, gpointer data)
{
    (void)motion;
    Viewer* viewer = data;
    Sondrel3D_PointerEvent(viewer->display, SONDREL3D_POINTER_LEAVE, 0, 0, 0, 0);
}

static void Pressed(GtkGestureClick* click, int presses, double x, double y, gpointer data)
{
    Viewer* viewer = data;
    GtkGestureSingle* single = GTK_GESTURE_SINGLE(click);
    gtk_widget_grab_focus(viewer->area);
    Sondrel3D_PointerEvent(viewer->display, presses == 2 ? SONDREL3D_POINTER_DOUBLE_CLICK : SONDREL3D_POINTER_PRESS, x,
                           y, (int32_t)gtk_gesture_single_get_current_button(single),
                           Modifiers(GTK_EVENT_CONTROLLER(click)));
    UpdateCursor(viewer);
}

static void Released(GtkGestureClick* click, int presses, double x, double y, gpointer data)
{
    (void)presses;
    Viewer* viewer = data;
    GtkGestureSingle* single = GTK_GESTURE_SINGLE(click);
    Sondrel3D_PointerEvent(viewer->display, SONDREL3D_POINTER_RELEASE, x, y,
                           (int32_t)gtk_gesture_single_get_current_button(single), Modifiers(GTK_EVENT_CONTROLLER(click)));
    UpdateCursor(viewer);
}

static gboolean Scrolled(GtkEventControllerScroll* scroll, double dx, double dy, gpointer data)
{
    Viewer* viewer = data;
    /* Touchpads report surface pixels: summed into whole notches. */
    const GdkScrollUnit unit = gtk_event_controller_scroll_get_unit(scroll);
    double notchesX = 0, notchesY = 0;
    if (ScrollNotches(&viewer->scroll, unit, dx, dy, &notchesX, &notchesY))
        Sondrel3D_WheelEvent(viewer->display, viewer->pointerX, viewer->pointerY, notchesX, notchesY,
                             Modifiers(GTK_EVENT_CONTROLLER(scroll)));
    return TRUE;
}

static void ScrollBegan(GtkEventControllerScroll* scroll, gpointer data)
{
    (void)scroll;
    Viewer* viewer = data;
    viewer->scroll.x = viewer->scroll.y = 0; /* a new swipe owes nothing to the last one */
}

static gboolean KeyPressed(GtkEventControllerKey* key, guint keyval, guint keycode, GdkModifierType state, gpointer data)
{
    (void)key;
    (void)keycode;
    Viewer* viewer = data;
    return Sondrel3D_KeyEvent(viewer->display, keyval, -1, DisplayModifiers(state)) == 0;
}

static void KeyReleased(GtkEventControllerKey* key, guint keyval, guint keycode, GdkModifierType state, gpointer data)
{
    (void)key;
    (void)keycode;
    Viewer* viewer = data;
    Sondrel3D_KeyEvent(viewer->display, keyval, 0, DisplayModifiers(state));
}

static void FocusIn(GtkEventControllerFocus* focus, gpointer data)
{
    (void)focus;
    Viewer* viewer = data;
    Sondrel3D_FocusEvent(viewer->display, -1);
}

static void FocusOut(GtkEventControllerFocus* focus, gpointer data)
{
    (void)focus;
    Viewer* viewer = data;
    Sondrel3D_FocusEvent(viewer->display, 0);
}

/* Closing during the load (from inside the progress callback's loop) waits for the load's end. */
static gboolean CloseRequested(GtkWindow* window, gpointer data)
{
    (void)window;
    Viewer* viewer = data;
    if (viewer->loadState != LOAD_RUNNING)
        return FALSE;
    viewer->closeAfterLoad = TRUE;
    return TRUE;
}

static void Activate(GtkApplication* app, gpointer data)
{
    Viewer* viewer = data;
    viewer->window = gtk_application_window_new(app);
    char* title = g_path_get_basename(viewer->file);
    gtk_window_set_title(GTK_WINDOW(viewer->window), title);
    g_free(title);
    gtk_window_set_default_size(GTK_WINDOW(viewer->window), 900, 500);
    g_signal_connect(viewer->window, "close-request", G_CALLBACK(CloseRequested), viewer);

    /* Kept until the display is freed: its frame-ready news may still queue a redraw of it. */
    viewer->area = g_object_ref(gtk_drawing_area_new());
    gtk_widget_set_focusable(viewer->area, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(viewer->area), Draw, viewer, NULL);
    g_signal_connect(viewer->area, "resize", G_CALLBACK(Resized), viewer);
    g_signal_connect(viewer->area, "notify::scale-factor", G_CALLBACK(ScaleChanged), viewer);
#if GTK_CHECK_VERSION(4, 12, 0)
    g_signal_connect(viewer->area, "realize", G_CALLBACK(Realized), viewer);
#endif

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(Motion), viewer);
    g_signal_connect(motion, "enter", G_CALLBACK(Motion), viewer);
    g_signal_connect(motion, "leave", G_CALLBACK(Leave), viewer);
    gtk_widget_add_controller(viewer->area, motion);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0); /* every button */
    g_signal_connect(click, "pressed", G_CALLBACK(Pressed), viewer);
    g_signal_connect(click, "released", G_CALLBACK(Released), viewer);
    gtk_widget_add_controller(viewer->area, GTK_EVENT_CONTROLLER(click));

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(Scrolled), viewer);
    g_signal_connect(scroll, "scroll-begin", G_CALLBACK(ScrollBegan), viewer);
    gtk_widget_add_controller(viewer->area, scroll);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(KeyPressed), viewer);
    g_signal_connect(keys, "key-released", G_CALLBACK(KeyReleased), viewer);
    gtk_widget_add_controller(viewer->area, keys);

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(FocusIn), viewer);
    g_signal_connect(focus, "leave", G_CALLBACK(FocusOut), viewer);
    gtk_widget_add_controller(viewer->area, focus);

    viewer->progress = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(viewer->progress), TRUE);
    gtk_widget_set_valign(viewer->progress, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(viewer->progress, 48);
    gtk_widget_set_margin_end(viewer->progress, 48);
    gtk_widget_set_visible(viewer->progress, FALSE);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), viewer->area);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), viewer->progress);
    gtk_window_set_child(GTK_WINDOW(viewer->window), overlay);
    gtk_window_present(GTK_WINDOW(viewer->window));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    static Viewer viewer;
    viewer.file = argv[1];
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), &viewer);
    char* arguments[] = {argv[0], NULL};
    const int status = g_application_run(G_APPLICATION(app), 1, arguments);
    if (viewer.display)
        Sondrel3D_Free(viewer.display);
    if (viewer.surface)
        cairo_surface_destroy(viewer.surface);
    if (viewer.area)
        g_object_unref(viewer.area);
    g_object_unref(app);
    return status;
}

/* A GTK 4 window showing an audio file with the Sondrel3D display library, on Wayland and on X11.
 *
 * The display has no window of its own: it draws into memory, this program copies each new picture
 * into a Cairo image surface in its drawing area, and forwards the area's pointer, wheel, key and
 * focus events.
 *
 *   show_file_gtk4 FILE
 */
#include <gtk/gtk.h>

#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "Sondrel3DLibraryDefs.h"

typedef struct Viewer {
    GtkWidget* area;
    TSondrel3DHandle display;
    cairo_surface_t* surface; /* the display's latest copy, device pixels */
    char* file;
} Viewer;

static Viewer viewer;
static atomic_int redrawQueued;

/* GTK's cursor names of SONDREL3D_CURSOR_*. */
static const char* const cursorNames[] = {"default", "col-resize", "pointer", "text", "wait", "crosshair", "move", "none"};

static gboolean QueueRedraw(gpointer unused)
{
    (void)unused;
    atomic_store(&redrawQueued, 0);
    if (viewer.area)
        gtk_widget_queue_draw(viewer.area);
    return G_SOURCE_REMOVE;
}

/* Any thread: only hands the news to GTK's loop. */
static void OnFrameReady(TSondrel3DHandle display, void* userData)
{
    (void)display;
    (void)userData;
    if (atomic_exchange(&redrawQueued, 1) == 0)
        g_idle_add(QueueRedraw, NULL);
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

static void UpdateCursor(void)
{
    int32_t shape = SONDREL3D_CURSOR_DEFAULT;
    if (Sondrel3D_GetCursor(viewer.display, &shape) == 0 && shape >= 0 && shape <= SONDREL3D_CURSOR_NONE)
        gtk_widget_set_cursor_from_name(viewer.area, cursorNames[shape]);
}

static void Draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer unused)
{
    (void)unused;
    if (!viewer.display)
        return;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    const int w = width * scale, h = height * scale;
    if (!viewer.surface || cairo_image_surface_get_width(viewer.surface) != w
        || cairo_image_surface_get_height(viewer.surface) != h) {
        if (viewer.surface)
            cairo_surface_destroy(viewer.surface);
        viewer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_set_device_scale(viewer.surface, scale, scale);
    }
    cairo_surface_flush(viewer.surface);
    /* -1 while the display loads: the surface keeps the previous picture. */
    Sondrel3D_ReadFrame(viewer.display, cairo_image_surface_get_data(viewer.surface), w, h,
                        cairo_image_surface_get_stride(viewer.surface), SONDREL3D_FRAME_BGRA_PREMULTIPLIED);
    cairo_surface_mark_dirty(viewer.surface);
    cairo_set_source_surface(cr, viewer.surface, 0, 0);
    cairo_paint(cr);
}

static void Resized(GtkDrawingArea* area, int width, int height, gpointer unused)
{
    (void)unused;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    if (width < 1 || height < 1)
        return;
    if (viewer.display) {
        Sondrel3D_ResizeOffscreen(viewer.display, width * scale, height * scale, scale);
        return;
    }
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
    viewer.display = Sondrel3D_CreateOffscreen(&p, width * scale, height * scale, scale);
    if (!viewer.display) {
        fprintf(stderr, "show_file_gtk4: the display could not be made\n");
        return;
    }
    TSondrel3DCallbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.SelectionCallback = OnSelection;
    callbacks.PlayCallback = OnPlay;
    Sondrel3D_SetCallbacks(viewer.display, &callbacks);
    Sondrel3D_SetFrameReadyCallback(viewer.display, OnFrameReady, NULL);

    /* The library takes UTF-16 names. */
    glong units = 0;
    gunichar2* name = g_utf8_to_utf16(viewer.file, -1, NULL, &units, NULL);
    const int32_t result = name ? Sondrel3D_LoadAudioFileWaveform(viewer.display, name) : 2;
    g_free(name);
    if (result != 0)
        fprintf(stderr, "show_file_gtk4: cannot show %s (%d)\n", viewer.file, result);
}

static uint32_t Modifiers(GtkEventController* controller)
{
    return (uint32_t)gtk_event_controller_get_current_event_state(controller)
           & (SONDREL3D_MODIFIER_SHIFT | SONDREL3D_MODIFIER_CONTROL | SONDREL3D_MODIFIER_ALT);
}

static void Motion(GtkEventControllerMotion* motion, double x, double y, gpointer unused)
{
    (void)unused;
    Sondrel3D_PointerEvent(viewer.display, SONDREL3D_POINTER_MOVE, x, y, 0, Modifiers(GTK_EVENT_CONTROLLER(motion)));
    UpdateCursor();
}

static void Leave(GtkEventControllerMotion* motion, gpointer unused)
{
    (void)motion;
    (void)unused;
    Sondrel3D_PointerEvent(viewer.display, SONDREL3D_POINTER_LEAVE, 0, 0, 0, 0);
}

static void Pressed(GtkGestureClick* click, int presses, double x, double y, gpointer unused)
{
    (void)unused;
    GtkGestureSingle* single = GTK_GESTURE_SINGLE(click);
    gtk_widget_grab_focus(viewer.area);
    Sondrel3D_PointerEvent(viewer.display, presses == 2 ? SONDREL3D_POINTER_DOUBLE_CLICK : SONDREL3D_POINTER_PRESS, x, y,
                           (int32_t)gtk_gesture_single_get_current_button(single), Modifiers(GTK_EVENT_CONTROLLER(click)));
    UpdateCursor();
}

static void Released(GtkGestureClick* click, int presses, double x, double y, gpointer unused)
{
    (void)presses;
    (void)unused;
    GtkGestureSingle* single = GTK_GESTURE_SINGLE(click);
    Sondrel3D_PointerEvent(viewer.display, SONDREL3D_POINTER_RELEASE, x, y,
                           (int32_t)gtk_gesture_single_get_current_button(single), Modifiers(GTK_EVENT_CONTROLLER(click)));
    UpdateCursor();
}

static double pointerX, pointerY;

static void Tracked(GtkEventControllerMotion* motion, double x, double y, gpointer unused)
{
    (void)motion;
    (void)unused;
    pointerX = x;
    pointerY = y;
}

static gboolean Scrolled(GtkEventControllerScroll* scroll, double dx, double dy, gpointer unused)
{
    (void)unused;
    Sondrel3D_WheelEvent(viewer.display, pointerX, pointerY, dx, dy, Modifiers(GTK_EVENT_CONTROLLER(scroll)));
    return TRUE;
}

static gboolean KeyPressed(GtkEventControllerKey* key, guint keyval, guint keycode, GdkModifierType state, gpointer unused)
{
    (void)key;
    (void)keycode;
    (void)unused;
    return Sondrel3D_KeyEvent(viewer.display, keyval, -1, (uint32_t)state & 0x4D) == 0;
}

static void KeyReleased(GtkEventControllerKey* key, guint keyval, guint keycode, GdkModifierType state, gpointer unused)
{
    (void)key;
    (void)keycode;
    (void)unused;
    Sondrel3D_KeyEvent(viewer.display, keyval, 0, (uint32_t)state & 0x4D);
}

static void FocusIn(GtkEventControllerFocus* focus, gpointer unused)
{
    (void)focus;
    (void)unused;
    Sondrel3D_FocusEvent(viewer.display, -1);
}

static void FocusOut(GtkEventControllerFocus* focus, gpointer unused)
{
    (void)focus;
    (void)unused;
    Sondrel3D_FocusEvent(viewer.display, 0);
}

static void Activate(GtkApplication* app, gpointer unused)
{
    (void)unused;
    GtkWidget* window = gtk_application_window_new(app);
    char* title = g_path_get_basename(viewer.file);
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 500);

    viewer.area = gtk_drawing_area_new();
    gtk_widget_set_focusable(viewer.area, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(viewer.area), Draw, NULL, NULL);
    g_signal_connect(viewer.area, "resize", G_CALLBACK(Resized), NULL);

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(Motion), NULL);
    g_signal_connect(motion, "motion", G_CALLBACK(Tracked), NULL);
    g_signal_connect(motion, "enter", G_CALLBACK(Tracked), NULL);
    g_signal_connect(motion, "leave", G_CALLBACK(Leave), NULL);
    gtk_widget_add_controller(viewer.area, motion);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0); /* every button */
    g_signal_connect(click, "pressed", G_CALLBACK(Pressed), NULL);
    g_signal_connect(click, "released", G_CALLBACK(Released), NULL);
    gtk_widget_add_controller(viewer.area, GTK_EVENT_CONTROLLER(click));

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(Scrolled), NULL);
    gtk_widget_add_controller(viewer.area, scroll);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(KeyPressed), NULL);
    g_signal_connect(keys, "key-released", G_CALLBACK(KeyReleased), NULL);
    gtk_widget_add_controller(viewer.area, keys);

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(FocusIn), NULL);
    g_signal_connect(focus, "leave", G_CALLBACK(FocusOut), NULL);
    gtk_widget_add_controller(viewer.area, focus);

    gtk_window_set_child(GTK_WINDOW(window), viewer.area);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    viewer.file = argv[1];
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    char* arguments[] = {argv[0], NULL};
    const int status = g_application_run(G_APPLICATION(app), 1, arguments);
    if (viewer.display)
        Sondrel3D_Free(viewer.display);
    if (viewer.surface)
        cairo_surface_destroy(viewer.surface);
    g_object_unref(app);
    return status;
}

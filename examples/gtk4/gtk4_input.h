/* GTK 4's scroll deltas and modifier masks in the units of the display library's input functions.
 * Header-only, so a host copies it with the example. */
#ifndef SONDREL3D_GTK4_INPUT_H
#define SONDREL3D_GTK4_INPUT_H

#include <gdk/gdk.h>

#include <math.h>
#include <stdint.h>

#include "Sondrel3DLibraryDefs.h"

/* Surface pixels of a touchpad swipe (GDK_SCROLL_UNIT_SURFACE) that count as one wheel notch: about
 * what GTK's own scrolled windows move a 300 to 400 pixel view for one notch (page^(2/3)). */
#define SONDREL3D_PIXELS_PER_NOTCH 50.0

/* Scroll not yet sent, in notches. */
typedef struct ScrollSum {
    double x, y;
} ScrollSum;

/* One axis: adds delta notches to *sum (starting afresh when the direction turns) and answers the
 * whole notches to send now, leaving the fraction in *sum. */
static inline double ScrollSumTake(double* sum, double delta)
{
    if ((delta > 0 && *sum < 0) || (delta < 0 && *sum > 0))
        *sum = 0;
    *sum += delta;
    const double whole = trunc(*sum);
    *sum -= whole;
    return whole;
}

/* A scroll event's deltas in GTK's unit (gtk_event_controller_scroll_get_unit) as whole notches for
 * Sondrel3D_WheelEvent, into *notchesX and *notchesY. Every wheel event the display gets moves it one
 * zoom step or one scroll step, whatever its size, so pixels and fractions of a smooth wheel are
 * summed until they make a notch. TRUE when there is something to send. */
static inline gboolean ScrollNotches(ScrollSum* sum, GdkScrollUnit unit, double dx, double dy, double* notchesX,
                                     double* notchesY)
{
    const double perUnit = unit == GDK_SCROLL_UNIT_SURFACE ? 1.0 / SONDREL3D_PIXELS_PER_NOTCH : 1.0;
    *notchesX = ScrollSumTake(&sum->x, dx * perUnit);
    *notchesY = ScrollSumTake(&sum->y, dy * perUnit);
    return *notchesX != 0 || *notchesY != 0;
}

/* GDK's modifier state as SONDREL3D_MODIFIER_*. The library's Meta is Qt's, the key X11 calls Super
 * (the Windows key); GDK names it GDK_SUPER_MASK, and GDK_META_MASK is a Meta key of its own. */
static inline uint32_t DisplayModifiers(GdkModifierType state)
{
    uint32_t modifiers = 0;
    if (state & GDK_SHIFT_MASK)
        modifiers |= SONDREL3D_MODIFIER_SHIFT;
    if (state & GDK_CONTROL_MASK)
        modifiers |= SONDREL3D_MODIFIER_CONTROL;
    if (state & GDK_ALT_MASK)
        modifiers |= SONDREL3D_MODIFIER_ALT;
    if (state & (GDK_SUPER_MASK | GDK_META_MASK))
        modifiers |= SONDREL3D_MODIFIER_META;
    return modifiers;
}

#endif

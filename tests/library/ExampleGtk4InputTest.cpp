// The GTK 4 example's conversions of GDK's scroll deltas and modifier masks (examples/gtk4/gtk4_input.h):
// GTK gives no way to make a touchpad's pixel-unit scroll event, so the conversion is tested alone.
#include <gtest/gtest.h>

#include <vector>

#include "gtk4_input.h"

namespace {

struct ScrollCase {
    const char* name;
    GdkScrollUnit unit;
    std::vector<double> deltas; //!< vertical deltas of successive events, in the unit
    std::vector<double> sent;   //!< whole notches sent after each
};

TEST(ExampleGtk4Input, ScrollDeltasBecomeWholeNotches)
{
    const std::vector<ScrollCase> cases = {
        {"wheel notches pass unchanged", GDK_SCROLL_UNIT_WHEEL, {1, -1, 2}, {1, -1, 2}},
        {"a smooth wheel's quarters make one notch", GDK_SCROLL_UNIT_WHEEL, {0.25, 0.25, 0.25, 0.25, 0.5}, {0, 0, 0, 1, 0}},
        {"touchpad pixels: 50 a notch", GDK_SCROLL_UNIT_SURFACE, {10, 10, 10, 10, 10, 60}, {0, 0, 0, 0, 1, 1}},
        {"a swipe back starts afresh", GDK_SCROLL_UNIT_SURFACE, {40, -10, -40, 45}, {0, 0, -1, 0}},
        {"upwards too", GDK_SCROLL_UNIT_SURFACE, {-30, -30, -100}, {0, -1, -2}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollSum sum {};
        for (size_t i = 0; i < c.deltas.size(); ++i) {
            double x = 99, y = 99;
            const gboolean send = ScrollNotches(&sum, c.unit, 0, c.deltas[i], &x, &y);
            EXPECT_EQ(y, c.sent[i]) << "event " << i;
            EXPECT_EQ(x, 0.0) << "event " << i;
            EXPECT_EQ(send != FALSE, c.sent[i] != 0) << "event " << i;
        }
    }
    // A 300-pixel swipe in 2-pixel events: six notches, not 150 or 300.
    ScrollSum sum {};
    double notches = 0;
    for (int i = 0; i < 150; ++i) {
        double x = 0, y = 0;
        ScrollNotches(&sum, GDK_SCROLL_UNIT_SURFACE, 2, 2, &x, &y);
        notches += y;
        EXPECT_EQ(x, y) << "the axes are summed alike";
    }
    EXPECT_EQ(notches, 6.0);
}

TEST(ExampleGtk4Input, ModifierMasksAreGdksMapped)
{
    const struct {
        unsigned state;
        uint32_t expected;
    } cases[] = {
        {GDK_SHIFT_MASK, SONDREL3D_MODIFIER_SHIFT},
        {GDK_CONTROL_MASK, SONDREL3D_MODIFIER_CONTROL},
        {GDK_ALT_MASK, SONDREL3D_MODIFIER_ALT},
        {GDK_SUPER_MASK, SONDREL3D_MODIFIER_META},
        {GDK_META_MASK, SONDREL3D_MODIFIER_META},
        {GDK_HYPER_MASK | GDK_LOCK_MASK | GDK_BUTTON1_MASK | GDK_BUTTON3_MASK, 0},
        {GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_META_MASK,
         SONDREL3D_MODIFIER_SHIFT | SONDREL3D_MODIFIER_CONTROL | SONDREL3D_MODIFIER_ALT | SONDREL3D_MODIFIER_META},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayModifiers(static_cast<GdkModifierType>(c.state)), c.expected) << "state 0x" << std::hex << c.state;
}

} // namespace

// The component's two bar classes on their own (any parent widget): the range
// meaning of the standard bar, the default key handling and the key translation.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/VirtualKeys.h"

namespace {

//! A bar with the range the component gives it.
template <class Bar>
void ComponentRange(Bar& bar, int max)
{
    // Gives every bar the same steps: with Max 40000 and a 10000 page the standard bar's last
    // position is 30000, a small change moves 5000 and a large one 10000, which the key and
    // position tests below are built on. The position is set to 0 after the range, so each test
    // starts at the top.
    bar.SetMin(0);
    bar.SetMax(max);
    bar.SetPageSize(10000);
    bar.SetLargeChange(10000);
    bar.SetSmallChange(5000);
    bar.SetPosition(0);
}

// Checks that the standard bar clamps a written position to Min..Max minus PageSize, keeps Max as
// written and leaves the page alone; for Max 20000 a write of 30000 lands on 20000 - 10000 =
// 10000.
TEST(SampleScrollBar, PositionRunsToMaxMinusPage)
{
    QWidget parent;
    TSampleScrollBar bar(&parent);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    ComponentRange(bar, 10000);
    struct { int max; int write; int expected; } const cases[] = {
        { 10000, 5, 0 }, // the page covers the whole range
        { 20000, 5000, 5000 },
        { 20000, 30000, 10000 },
        { 20000, -20, 0 }, // below Min: Min
        { 40000, 30000, 30000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // Max is set before the position in each round, so the write is clamped against this
        // case's range and not the previous case's.
        bar.SetMax(c.max);
        bar.SetPosition(c.write);
        EXPECT_EQ(bar.Position(), c.expected);
        EXPECT_EQ(bar.Max(), c.max);
        EXPECT_EQ(bar.PageSize(), 10000);
    }
}

// Counts OnChange calls to show they fire only when Position really moves, whether a write or a
// shrinking Max moves it, and that the bar passes itself as sender.
TEST(SampleScrollBar, ChangeNotificationOnlyOnRealChange)
{
    QWidget parent;
    TSampleScrollBar bar(&parent);
    ComponentRange(bar, 20000);
    int changes = 0;
    bar.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &bar);
        ++changes;
    };
    // Position is already 0 and raising Max to 30000 leaves it valid, so neither call may notify.
    bar.SetPosition(0);
    bar.SetMax(30000);
    EXPECT_EQ(changes, 0);
    // With Max 30000 the last position is 20000, so this write is the one change counted here.
    bar.SetPosition(20000);
    bar.SetPosition(25000); // limited to the same 20000
    EXPECT_EQ(changes, 1);
    // A clamp caused by SetMax counts as a change too, which brings the total to two.
    bar.SetMax(20000); // the position has to move back to 10000
    EXPECT_EQ(bar.Position(), 10000);
    EXPECT_EQ(changes, 2);
}

// Drives the bar through Qt's slider actions to show that a track page step uses LargeChange (30)
// and an arrow step SmallChange (7), not PageSize: 0 + 30 = 30, then + 7 = 37, then - 30 = 7.
TEST(SampleScrollBar, TrackClickPagesByLargeChange)
{
    QWidget parent;
    TSampleScrollBar bar(&parent);
    bar.SetMax(1000);
    bar.SetPageSize(100);
    bar.SetLargeChange(30);
    bar.SetSmallChange(7);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar.Position(), 30);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar.Position(), 37);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar.Position(), 7);
}

struct KeyCase {
    Qt::Key key;
    int start;
    int expected;
};

TEST(SampleScrollBar, DefaultKeyHandling)
{
    // Range 0..40000 with a page of 10000: the standard bar stops at 30000, the flat one at 40000.
    const std::vector<KeyCase> standard = {
        { Qt::Key_Right, 0, 5000 }, { Qt::Key_Down, 0, 5000 }, { Qt::Key_Left, 5000, 0 }, { Qt::Key_Up, 0, 0 },
        { Qt::Key_PageDown, 0, 10000 }, { Qt::Key_PageUp, 25000, 15000 }, { Qt::Key_PageDown, 25000, 30000 },
        { Qt::Key_Home, 25000, 0 }, { Qt::Key_End, 0, 30000 }, { Qt::Key_A, 5000, 5000 },
    };
    const std::vector<KeyCase> flat = {
        { Qt::Key_Right, 0, 5000 }, { Qt::Key_Left, 5000, 0 }, { Qt::Key_Left, 0, 0 },
        { Qt::Key_PageDown, 35000, 40000 }, { Qt::Key_PageUp, 25000, 15000 }, { Qt::Key_End, 0, 40000 },
        { Qt::Key_Space, 5000, 5000 },
    };
    QWidget parent;
    TSampleScrollBar bar(&parent);
    ComponentRange(bar, 40000);
    for (const KeyCase& c : standard) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << int(c.key));
        // Each case sets its own start, so no case depends on the one before; PageDown from 25000
        // adds the 10000 large change but is clamped to 30000 on the standard bar.
        bar.SetPosition(c.start);
        // A key the bar has no use for (A here, Space on the flat bar) must leave the position
        // where it was.
        QTest::keyClick(&bar, c.key);
        EXPECT_EQ(bar.Position(), c.expected);
    }
    // The flat bar shares the parent and the range but is checked against its own table, whose
    // positions run up to Max itself.
    TSampleFlatScrollBar flatBar(&parent);
    ComponentRange(flatBar, 40000);
    for (const KeyCase& c : flat) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << int(c.key));
        flatBar.SetPosition(c.start);
        QTest::keyClick(&flatBar, c.key);
        EXPECT_EQ(flatBar.Position(), c.expected);
    }
}

// Sends one wheel notch downwards (angle delta -120) to each bar and checks that the bar accepts
// it without moving and that nothing reaches the parent.
TEST(SampleScrollBar, WheelDoesNotMoveTheBarOrReachTheParent)
{
    // Counts every wheel event that propagates up from a child; an event a bar leaves ignored
    // would be passed on here by QApplication.
    struct WheelCounter : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent* e) override
        {
            ++wheels;
            e->accept();
        }
    } parent;
    TSampleScrollBar bar(&parent);
    ComponentRange(bar, 40000);
    TSampleFlatScrollBar flatBar(&parent);
    ComponentRange(flatBar, 40000);
    for (QWidget* widget : { static_cast<QWidget*>(&bar), static_cast<QWidget*>(&flatBar) }) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        EXPECT_TRUE(wheel.isAccepted());
    }
    EXPECT_EQ(parent.wheels, 0);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(flatBar.Position(), 0);
}

TEST(SampleScrollBar, KeysStayWithTheFocusedBar)
{
    // Keys the bar has no use for are not passed on to the windows around it.
    struct KeyCounter : QWidget {
        std::vector<int> keys;
        // Records each key code that reaches the parent and accepts it, so any key a bar lets
        // through shows up in the list.
        void keyPressEvent(QKeyEvent* e) override
        {
            keys.push_back(e->key());
            e->accept();
        }
    } parent;
    TSampleScrollBar bar(&parent);
    ComponentRange(bar, 40000);
    TSampleFlatScrollBar flatBar(&parent);
    ComponentRange(flatBar, 40000);
    const Qt::Key keys[] = { Qt::Key_A, Qt::Key_Space, Qt::Key_F5, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Right };
    for (QWidget* widget : { static_cast<QWidget*>(&bar), static_cast<QWidget*>(&flatBar) })
        for (const Qt::Key key : keys) {
            SCOPED_TRACE(testing::Message() << widget->metaObject()->className() << " key " << std::hex << int(key));
            // Each key is delivered twice: first as a bare press sent straight to the bar, then as
            // a full press and release through QTest, so both paths must swallow it.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(widget, &press);
            EXPECT_TRUE(press.isAccepted());
            QTest::keyClick(widget, key); // through the application, as a person's key press goes
        }
    EXPECT_TRUE(parent.keys.empty()) << parent.keys.size() << " keys reached the parent";
    // Only the right arrow moves a bar, and it arrives twice for each bar: 0 + 5000 + 5000 =
    // 10000.
    EXPECT_EQ(bar.Position(), 10000) << "the right arrow still moves the bar";
    EXPECT_EQ(flatBar.Position(), 10000);
}

// Checks the flat bar's default border and fill colours for each part and each area state, and
// that Tag starts at 0.
TEST(SampleFlatScrollBar, ComponentColours)
{
    QWidget parent;
    TSampleFlatScrollBar bar(&parent);
    struct Row {
        const char* name;
        TStyleProperty* style;
        TFatColor border[3];
        TFatColor fill[3];
    };
    // Each row lists its border and fill colours in the order cold, hot, down, which matches the
    // order of states[] below.
    const Row rows[] = {
        { "arrow", bar.StyleArrow(), { 0x00FF00, 0, 0x00FFFF }, { 0x00FF00, 0, 0 } },
        { "arrow button", bar.StyleArrowButton(), { 0, 0, 0 }, { 0, 0x00FFFF, 0x00FFFF } },
        { "scroller", bar.StyleScroller(), { 0, 0, 0 }, { 0x00FF00, 0x00FFFF, 0x00FFFF } },
        { "track", bar.StyleTrack(), { 0, 0, 0 }, { 0, 0, 0 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TAreaState states[] = { TAreaState::asCold, TAreaState::asHot, TAreaState::asDown };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row.style->Border().Color(states[i]), row.border[i]);
            EXPECT_EQ(row.style->Fill().Color(states[i]), row.fill[i]);
        }
    }
    EXPECT_EQ(bar.Tag(), 0);
}

TEST(VirtualKeys, QtKeysToWindowsNumbers)
{
    // The same Qt key can map to different numbers depending on the keypad flag (Plus and Minus
    // here), Return and keypad Enter share one number, and Key_unknown maps to 0.
    struct { int key; bool keypad; std::uint16_t expected; } const cases[] = {
        { Qt::Key_Space, false, 0x20 }, { Qt::Key_Plus, true, 0x6B }, { Qt::Key_Minus, true, 0x6D },
        { Qt::Key_Plus, false, 0xBB }, { Qt::Key_Minus, false, 0xBD }, { Qt::Key_Left, false, 0x25 },
        { Qt::Key_Up, false, 0x26 }, { Qt::Key_Right, true, 0x27 }, { Qt::Key_Down, false, 0x28 },
        { Qt::Key_PageUp, false, 0x21 }, { Qt::Key_PageDown, false, 0x22 }, { Qt::Key_End, false, 0x23 },
        { Qt::Key_Home, false, 0x24 }, { Qt::Key_A, false, 0x41 }, { Qt::Key_Z, false, 0x5A },
        { Qt::Key_0, false, 0x30 }, { Qt::Key_9, false, 0x39 }, { Qt::Key_5, true, 0x65 },
        { Qt::Key_Asterisk, true, 0x6A }, { Qt::Key_Slash, true, 0x6F }, { Qt::Key_F1, false, 0x70 },
        { Qt::Key_F12, false, 0x7B }, { Qt::Key_Return, false, 0x0D }, { Qt::Key_Enter, true, 0x0D },
        { Qt::Key_Escape, false, 0x1B }, { Qt::Key_Delete, false, 0x2E }, { Qt::Key_unknown, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << (c.keypad ? " keypad" : ""));
        EXPECT_EQ(QtKeyToVirtualKey(c.key, c.keypad), c.expected);
    }
}

} // namespace

// The self-drawn flat scroll bar: geometry, property write rules, mouse gestures,
// auto-repeat driven by its timer step, and what it paints.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include "component/SampleFlatScrollBar.h"
#include "controls/FatScrollBar.h"

namespace {

using Area = TScrollbarArea;

//! A bar shown at its size so that layout and painting run as on screen.
struct ShownBar {
    // The default size is a new bar's own size, 150 by 18, so cases that take it see two 18-pixel
    // arrows and a 114-pixel track from x 18 to 132.
    explicit ShownBar(QSize size = QSize(150, 18), Qt::Orientation kind = Qt::Horizontal)
    {
        // The window is larger than any bar used here, so the child is not clipped and its whole
        // area is laid out and painted.
        window.resize(400, 400);
        // Kind is set before the resize, so a vertical bar is laid out along y for its 18 by 150
        // size.
        bar.SetKind(kind);
        bar.resize(size);
        window.show();
        // Waits until the window is on screen, so layout and paint events have run before a case
        // reads geometry or pixels.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Declared before bar so it is built first and can be its parent. Members are destroyed in
    // reverse order, so bar leaves the window's child list before the window would delete its
    // children.
    QWidget window;
    TFatScrollBar bar { &window };
};

//! A mouse move with no button held, delivered to the widget itself (QTest would
//! move the platform cursor instead, which depends on the window's placement).
void Hover(QWidget* widget, QPoint pos)
{
    // The global position is derived from the widget, so the event stays consistent wherever the
    // window lands. Both button arguments are NoButton, so the bar sees a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

//! Runs the event loop until the condition holds, for at most about two seconds.
bool WaitFor(const std::function<bool()>& condition)
{
    // The condition is checked once more after the loop, so a success during the last wait still
    // counts.
    for (int i = 0; i < 400 && !condition(); ++i)
        QTest::qWait(5);
    return condition();
}

// The thumb is the saScroller area; this helper only shortens the many checks on it.
QRect Thumb(const TFatScrollBar& bar)
{
    return bar.AreaRect(Area::saScroller);
}

// Built without a parent and never shown, so these are the values the constructor alone sets.
TEST(FatScrollBar, NewBarDefaults)
{
    TFatScrollBar bar;
    EXPECT_EQ(bar.size(), QSize(150, 18));
    EXPECT_EQ(bar.ArrowWidth(), 18);
    EXPECT_EQ(bar.ArrowStretch(), 35);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.PageSize(), 10);
    EXPECT_EQ(bar.LargeChange(), 5);
    EXPECT_EQ(bar.SmallChange(), 1);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.ScrollInterval(), 50);
    EXPECT_EQ(bar.Kind(), Qt::Horizontal);
    EXPECT_EQ(bar.DownAt(), Area::saNone);
    EXPECT_FALSE(bar.ScrollTimerActive());
    // The off-screen picture already matches the widget's size before any paint.
    EXPECT_EQ(bar.Buffer().size(), bar.size());
}

// One row per thumb layout. start and length are measured along the bar: x for horizontal bars, y
// for vertical ones.
struct ThumbCase {
    const char* name;
    Qt::Orientation kind;
    int max, pageSize, position;
    int start, length; //!< along the bar
};

// Thumb length is the 114-pixel track times PageSize / Max, truncated (114 x 0.1 = 11.4 gives 11),
// never below 5 and never beyond the track. Its start is 18 plus the rounded share of the free
// travel 114 - 11 = 103, so position 100 puts it at 18 + 103 = 121.
TEST(FatScrollBar, ThumbGeometry)
{
    const ThumbCase cases[] = {
        { "defaults at 0", Qt::Horizontal, 100, 10, 0, 18, 11 },
        { "defaults at 50: 18 + R(51.5)", Qt::Horizontal, 100, 10, 50, 70, 11 },
        { "defaults at the end", Qt::Horizontal, 100, 10, 100, 121, 11 },
        { "half page", Qt::Horizontal, 100, 50, 0, 18, 57 },
        { "page fills the track", Qt::Horizontal, 10000, 10000, 0, 18, 114 },
        { "tiny page gets 5 pixels", Qt::Horizontal, 10000, 1, 0, 18, 5 },
        { "page beyond the range stays in the track", Qt::Horizontal, 100, 10000, 0, 18, 114 },
        { "vertical at 50", Qt::Vertical, 100, 10, 50, 70, 11 },
    };
    for (const ThumbCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh bar, with the arrows at either end of its long side.
        ShownBar shown(c.kind == Qt::Horizontal ? QSize(150, 18) : QSize(18, 150), c.kind);
        TFatScrollBar& bar = shown.bar;
        bar.SetMax(c.max);
        bar.SetPageSize(c.pageSize);
        bar.SetPosition(c.position);
        const QRect thumb = Thumb(bar);
        const QRect down = bar.AreaRect(Area::saTrackDown);
        const QRect up = bar.AreaRect(Area::saTrackUp);
        if (c.kind == Qt::Horizontal) {
            EXPECT_EQ(thumb, QRect(c.start, 0, c.length, 18));
            // The two track areas fill exactly what the thumb leaves: from the first arrow's end
            // at 18 up to the thumb, and from the thumb's end up to the second arrow at 132. At
            // position 0 the first area is zero wide.
            EXPECT_EQ(down, QRect(18, 0, c.start - 18, 18));
            EXPECT_EQ(up, QRect(c.start + c.length, 0, 132 - c.start - c.length, 18));
        } else {
            EXPECT_EQ(thumb, QRect(0, c.start, 18, c.length));
            EXPECT_EQ(down, QRect(0, 18, 18, c.start - 18));
            EXPECT_EQ(up, QRect(0, c.start + c.length, 18, 132 - c.start - c.length));
        }
        // ScrollerWidth reports the same computed length as the thumb rectangle.
        EXPECT_EQ(bar.ScrollerWidth(), c.length);
    }
}

// Triangles sit at percentages of the arrow width set by ArrowStretch: the tip at the stretch
// value and the base at 100 minus it. The far arrow is mirrored, giving 150 - 6 = 144 and 150 - 12
// = 138.
TEST(FatScrollBar, ArrowRectanglesAndTriangles)
{
    using Poly = std::array<QPoint, 3>;
    {
        SCOPED_TRACE("horizontal");
        ShownBar shown;
        EXPECT_EQ(shown.bar.AreaRect(Area::saArrowDown), QRect(0, 0, 18, 18));
        EXPECT_EQ(shown.bar.AreaRect(Area::saArrowUp), QRect(132, 0, 18, 18));
        // Tip P(18, 35) = R(6.3) = 6 at half height; base at P(18, 65) = R(11.7) = 12.
        EXPECT_EQ(shown.bar.ArrowPoly(0), (Poly { QPoint(6, 9), QPoint(12, 6), QPoint(12, 12) }));
        EXPECT_EQ(shown.bar.ArrowPoly(1), (Poly { QPoint(144, 9), QPoint(138, 6), QPoint(138, 12) }));
    }
    {
        SCOPED_TRACE("vertical");
        ShownBar shown(QSize(18, 150), Qt::Vertical);
        EXPECT_EQ(shown.bar.AreaRect(Area::saArrowDown), QRect(0, 0, 18, 18));
        EXPECT_EQ(shown.bar.AreaRect(Area::saArrowUp), QRect(0, 132, 18, 18));
        // Vertical arrows swap the axes: the tip sits at half width, 9, and the base spans 6 to 12
        // across.
        EXPECT_EQ(shown.bar.ArrowPoly(0), (Poly { QPoint(9, 6), QPoint(6, 12), QPoint(12, 12) }));
        EXPECT_EQ(shown.bar.ArrowPoly(1), (Poly { QPoint(9, 144), QPoint(6, 138), QPoint(12, 138) }));
    }
    {
        // With width 10 and stretch 25, the tip and base land exactly on 2.5 and 7.5, so this case
        // alone tells rounding to even apart from rounding halves up.
        SCOPED_TRACE("halves go to the even neighbour");
        ShownBar shown(QSize(150, 10));
        shown.bar.SetArrowWidth(10);
        shown.bar.SetArrowStretch(25);
        // P(10, 25) = R(2.5) = 2, P(10, 75) = R(7.5) = 8.
        EXPECT_EQ(shown.bar.ArrowPoly(0), (Poly { QPoint(2, 5), QPoint(8, 2), QPoint(8, 8) }));
    }
}

// One write rule: write applies the change to a fresh bar, read picks the property to check, and
// expected is its value afterwards.
struct WriteCase {
    const char* name;
    std::function<void(TFatScrollBar&)> write;
    std::function<int(const TFatScrollBar&)> read;
    int expected;
};

// As checked here, Position must lie within Min..Max. Max and Min must not be negative, and Min
// must not exceed Max. SmallChange must be positive and below LargeChange, while LargeChange may
// equal it. ArrowStretch is clamped to 1..100 and ScrollInterval must be within 1..9999.
// ArrowWidth is clamped to at least 2 and at most half the bar, 150 / 2 = 75. Rejected writes
// leave the old value.
TEST(FatScrollBar, PropertyWriteRules)
{
    const auto position = [](const TFatScrollBar& b) { return b.Position(); };
    const auto max = [](const TFatScrollBar& b) { return b.Max(); };
    const auto min = [](const TFatScrollBar& b) { return b.Min(); };
    const auto small = [](const TFatScrollBar& b) { return b.SmallChange(); };
    const auto large = [](const TFatScrollBar& b) { return b.LargeChange(); };
    const auto stretch = [](const TFatScrollBar& b) { return b.ArrowStretch(); };
    const auto interval = [](const TFatScrollBar& b) { return b.ScrollInterval(); };
    const auto arrow = [](const TFatScrollBar& b) { return b.ArrowWidth(); };
    // An explicit ScrollerWidth of 40 is replaced by the PageSize-derived 11 when read back.
    const auto scroller = [](const TFatScrollBar& b) { return b.ScrollerWidth(); };
    const std::vector<WriteCase> cases = {
        { "position inside the range", [](auto& b) { b.SetPosition(40); }, position, 40 },
        { "position above Max ignored", [](auto& b) { b.SetPosition(101); }, position, 0 },
        { "negative position ignored", [](auto& b) { b.SetPosition(-1); }, position, 0 },
        { "position below Min ignored", [](auto& b) { b.SetMin(10); b.SetPosition(5); }, position, 0 },
        { "Max may equal Min", [](auto& b) { b.SetMax(0); }, max, 0 },
        { "negative Max ignored", [](auto& b) { b.SetMax(-5); }, max, 100 },
        { "Max below Min ignored", [](auto& b) { b.SetMin(20); b.SetMax(10); }, max, 100 },
        { "lower Max leaves Position", [](auto& b) { b.SetPosition(80); b.SetMax(50); }, position, 80 },
        { "Min inside the range", [](auto& b) { b.SetMin(10); }, min, 10 },
        { "negative Min ignored", [](auto& b) { b.SetMin(-1); }, min, 0 },
        { "Min above Max ignored", [](auto& b) { b.SetMin(101); }, min, 0 },
        { "SmallChange equal to LargeChange ignored", [](auto& b) { b.SetSmallChange(5); }, small, 1 },
        { "SmallChange below LargeChange", [](auto& b) { b.SetSmallChange(4); }, small, 4 },
        { "SmallChange 0 ignored", [](auto& b) { b.SetSmallChange(0); }, small, 1 },
        { "LargeChange equal to SmallChange accepted", [](auto& b) { b.SetLargeChange(1); }, large, 1 },
        { "LargeChange below SmallChange ignored", [](auto& b) { b.SetSmallChange(3); b.SetLargeChange(2); }, large, 5 },
        { "LargeChange 0 ignored", [](auto& b) { b.SetLargeChange(0); }, large, 5 },
        { "ArrowStretch 0 becomes 1", [](auto& b) { b.SetArrowStretch(0); }, stretch, 1 },
        { "ArrowStretch 250 becomes 100", [](auto& b) { b.SetArrowStretch(250); }, stretch, 100 },
        { "ArrowStretch 50", [](auto& b) { b.SetArrowStretch(50); }, stretch, 50 },
        { "ScrollInterval 0 ignored", [](auto& b) { b.SetScrollInterval(0); }, interval, 50 },
        { "ScrollInterval 10000 ignored", [](auto& b) { b.SetScrollInterval(10000); }, interval, 50 },
        { "ScrollInterval 9999", [](auto& b) { b.SetScrollInterval(9999); }, interval, 9999 },
        { "ScrollInterval 1", [](auto& b) { b.SetScrollInterval(1); }, interval, 1 },
        { "ArrowWidth below 2 becomes 2", [](auto& b) { b.SetArrowWidth(1); }, arrow, 2 },
        { "ArrowWidth limited to half the bar", [](auto& b) { b.SetArrowWidth(100); }, arrow, 75 },
        { "ArrowWidth 20", [](auto& b) { b.SetArrowWidth(20); }, arrow, 20 },
        { "ScrollerWidth follows PageSize again", [](auto& b) { b.SetScrollerWidth(40); }, scroller, 11 },
        { "PageSize 0 gives the 5-pixel thumb", [](auto& b) { b.SetPageSize(0); }, scroller, 5 },
    };
    // Each case builds its own shown bar, so earlier writes cannot affect later rows.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShownBar shown;
        c.write(shown.bar);
        EXPECT_EQ(c.read(shown.bar), c.expected);
    }
}

// Widening the arrows shrinks the track to 150 - 40 = 110, moves the second arrow to x 130 and
// shifts the thumb's start to 20.
TEST(FatScrollBar, ArrowWidthMovesArrowsAndThumb)
{
    ShownBar shown;
    shown.bar.SetArrowWidth(20);
    EXPECT_EQ(shown.bar.AreaRect(Area::saArrowUp), QRect(130, 0, 20, 18));
    // Trunc(110 x 0.1) = 11, starting right after the first arrow.
    EXPECT_EQ(Thumb(shown.bar), QRect(20, 0, 11, 18));
}

// With Max 0 the thumb takes the whole 114-pixel track, leaving no free travel, so a drag across
// it must leave Position at 0.
TEST(FatScrollBar, ZeroMaxDoesNotBreakTheLayout)
{
    ShownBar shown;
    shown.bar.SetMax(0);
    EXPECT_EQ(Thumb(shown.bar), QRect(18, 0, 114, 18));
    // x 40 lies inside the full-track thumb, so this press starts a drag rather than paging.
    QTest::mousePress(&shown.bar, Qt::LeftButton, {}, QPoint(40, 9));
    QTest::mouseMove(&shown.bar, QPoint(90, 9));
    QTest::mouseRelease(&shown.bar, Qt::LeftButton, {}, QPoint(90, 9));
    EXPECT_EQ(shown.bar.Position(), 0);
}

// OnChange is passed the bar itself and fires only when Position actually takes a new value.
TEST(FatScrollBar, ChangeNotificationOnlyOnRealChange)
{
    ShownBar shown;
    int changes = 0;
    shown.bar.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &shown.bar);
        ++changes;
    };
    // 0 is already the position and 200 lies above Max, so neither call reports.
    shown.bar.SetPosition(0);
    shown.bar.SetPosition(200);
    EXPECT_EQ(changes, 0);
    shown.bar.SetPosition(30);
    // Writing 30 a second time does not report again.
    shown.bar.SetPosition(30);
    EXPECT_EQ(changes, 1);
    shown.bar.SetMax(20); // Position stays and nothing is reported
    EXPECT_EQ(changes, 1);
}

// One auto-repeat run: where the button goes down, the starting Position, and the Position after
// each manual timer step.
struct RepeatCase {
    const char* name;
    QPoint press;
    int start;
    std::vector<int> afterTicks; //!< position after each tick
};

// Arrows step by SmallChange, 1, and the track steps by LargeChange, 5. Each stops at Min or Max
// instead of overshooting, as the repeated 0 and 100 show. With the bar at 100 the thumb spans
// 121..131, so x 20 is track before it.
TEST(FatScrollBar, AutoRepeatSteps)
{
    const RepeatCase cases[] = {
        { "right arrow", QPoint(140, 9), 0, { 1, 2, 3 } },
        { "left arrow", QPoint(5, 9), 3, { 2, 1, 0, 0 } },
        { "right arrow at Max", QPoint(140, 9), 99, { 100, 100 } },
        { "track after the thumb", QPoint(125, 9), 0, { 5, 10, 15 } },
        { "track before the thumb", QPoint(20, 9), 100, { 95, 90 } },
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShownBar shown;
        TFatScrollBar& bar = shown.bar;
        bar.SetPosition(c.start);
        QTest::mousePress(&bar, Qt::LeftButton, {}, c.press);
        // A press alone does not move: the first step comes from the timer.
        EXPECT_EQ(bar.Position(), c.start);
        EXPECT_TRUE(bar.ScrollTimerActive());
        for (int expected : c.afterTicks) {
            // The timer step is called directly, so each move is counted exactly and does not
            // depend on ScrollInterval.
            bar.ScrollTimerTick();
            EXPECT_EQ(bar.Position(), expected);
        }
        // Releasing over the pressed area stops the timer and clears DownAt.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, c.press);
        EXPECT_FALSE(bar.ScrollTimerActive());
        EXPECT_EQ(bar.DownAt(), Area::saNone);
    }
}

// Press and release with no timer step in between. Position is unchanged, and the arrow is left
// hot because the mouse still rests on it.
TEST(FatScrollBar, QuickClickOnArrowDoesNotMove)
{
    ShownBar shown;
    QTest::mouseClick(&shown.bar, Qt::LeftButton, {}, QPoint(140, 9));
    EXPECT_EQ(shown.bar.Position(), 0);
    EXPECT_FALSE(shown.bar.ScrollTimerActive());
    EXPECT_EQ(shown.bar.AreaState(Area::saArrowUp), TAreaState::asHot);
}

// Paging toward the mouse at x 100 goes 5, 10 and so on until the thumb covers it. At 65 the thumb
// spans 85..95; at 70 it starts at 18 + R(103 x 0.7) = 90 and spans 90..100. The timer stops
// there, and the thumb, now under the mouse, turns hot.
TEST(FatScrollBar, PagingStopsWhenTheThumbReachesTheMouse)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    const QPoint mouse(100, 9);
    QTest::mousePress(&bar, Qt::LeftButton, {}, mouse);
    // Bounded at 100 steps, so a timer that never stops fails the test instead of hanging it.
    for (int tick = 0; tick < 100 && bar.ScrollTimerActive(); ++tick)
        bar.ScrollTimerTick();
    EXPECT_FALSE(bar.ScrollTimerActive());
    EXPECT_TRUE(Thumb(bar).contains(mouse)) << Thumb(bar).x();
    EXPECT_EQ(bar.Position(), 70);
    EXPECT_EQ(bar.AreaState(Area::saScroller), TAreaState::asHot);
}

// While the button is held on an arrow, leaving it makes the arrow cold, and the next step stops
// the timer without moving. Coming back rearms the timer and marks the arrow down again.
TEST(FatScrollBar, LeavingAndReturningToAHeldArrow)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(140, 9));
    bar.ScrollTimerTick();
    ASSERT_EQ(bar.Position(), 1);
    QTest::mouseMove(&bar, QPoint(80, 9)); // off the arrow, button held
    EXPECT_EQ(bar.AreaState(Area::saArrowUp), TAreaState::asCold);
    bar.ScrollTimerTick(); // stops instead of stepping
    EXPECT_EQ(bar.Position(), 1);
    EXPECT_FALSE(bar.ScrollTimerActive());
    QTest::mouseMove(&bar, QPoint(141, 9)); // back: the timer is armed again
    EXPECT_TRUE(bar.ScrollTimerActive());
    EXPECT_EQ(bar.AreaState(Area::saArrowUp), TAreaState::asDown);
    bar.ScrollTimerTick();
    EXPECT_EQ(bar.Position(), 2);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(141, 9));
}

// Dragging maps the thumb's start (mouse position minus the grab offset) over the 103 free pixels
// onto 0..100, with rounding. Moves that would put the thumb outside the track are dropped rather
// than clamped.
TEST(FatScrollBar, DraggingTheThumb)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    // Thumb 18..28; grabbed 2 pixels into it. Free travel is 150 - 36 - 11 = 103.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(20, 9));
    // Pressing on the thumb starts a drag, not auto-repeat.
    EXPECT_TRUE(bar.Scrolling());
    EXPECT_EQ(bar.AreaState(Area::saScroller), TAreaState::asDown);
    EXPECT_FALSE(bar.ScrollTimerActive());
    QTest::mouseMove(&bar, QPoint(112, 9)); // R(92 / 103 x 100) = 89
    EXPECT_EQ(bar.Position(), 89);
    QTest::mouseMove(&bar, QPoint(300, 9)); // past the end: ignored
    EXPECT_EQ(bar.Position(), 89);
    QTest::mouseMove(&bar, QPoint(-40, 9)); // before the start: ignored
    EXPECT_EQ(bar.Position(), 89);
    QTest::mouseMove(&bar, QPoint(71, 9)); // R(51 / 103 x 100) = R(49.51) = 50
    EXPECT_EQ(bar.Position(), 50);
    // Position 50 lays the thumb out at 18 + R(51.5) = 70, one pixel from where the mouse put it
    // at 71 - 2 = 69. Position is rounded first and the layout is derived from it.
    EXPECT_EQ(Thumb(bar).x(), 70);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(72, 9));
    EXPECT_FALSE(bar.Scrolling());
    EXPECT_EQ(bar.DownAt(), Area::saNone);
    // After release, a move over the track only changes hover states.
    Hover(&bar, QPoint(112, 9)); // no button: hover only
    EXPECT_EQ(bar.Position(), 50);
}

// The same drag with the axes swapped: the grab offset is 2 along y, and R(103 x 0.89) = 92 places
// the thumb back at 110.
TEST(FatScrollBar, DraggingAVerticalThumb)
{
    ShownBar shown(QSize(18, 150), Qt::Vertical);
    TFatScrollBar& bar = shown.bar;
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(9, 20));
    QTest::mouseMove(&bar, QPoint(60, 112)); // only Y counts
    EXPECT_EQ(bar.Position(), 89);
    EXPECT_EQ(Thumb(bar), QRect(0, 18 + 92, 18, 11));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(9, 112));
    EXPECT_FALSE(bar.Scrolling());
    // Starting from 89, one step on the bottom arrow gives 90, so arrows repeat along y too.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(9, 145)); // bottom arrow
    bar.ScrollTimerTick();
    EXPECT_EQ(bar.Position(), 90);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(9, 145));
}

// OnMouseIn and OnMouseOut fire once per enter and leave event. Between them only the area under
// the mouse is hot, and leaving turns it cold.
TEST(FatScrollBar, HoverEnterAndLeave)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    int in = 0, out = 0;
    bar.OnMouseIn = [&](QObject*) { ++in; };
    bar.OnMouseOut = [&](QObject*) { ++out; };
    // The enter event is sent straight to the bar, like Hover, so the test does not depend on the
    // real cursor.
    QEnterEvent enter(QPointF(5, 9), QPointF(5, 9), bar.mapToGlobal(QPointF(5, 9)));
    QApplication::sendEvent(&bar, &enter);
    EXPECT_EQ(in, 1);
    Hover(&bar, QPoint(5, 9));
    EXPECT_EQ(bar.AreaState(Area::saArrowDown), TAreaState::asHot);
    for (Area other : { Area::saArrowUp, Area::saTrackDown, Area::saTrackUp, Area::saScroller })
        EXPECT_EQ(bar.AreaState(other), TAreaState::asCold);
    // x 22 lies inside the 18..28 thumb at position 0.
    Hover(&bar, QPoint(22, 9));
    EXPECT_EQ(bar.AreaState(Area::saArrowDown), TAreaState::asCold);
    EXPECT_EQ(bar.AreaState(Area::saScroller), TAreaState::asHot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(bar.AreaState(Area::saScroller), TAreaState::asCold);
}

// A release away from the pressed arrow stops the timer but leaves DownAt on saArrowUp. The arrow
// is cold because the mouse is no longer over it.
TEST(FatScrollBar, ReleaseOutsideThePressedAreaKeepsDownAt)
{
    ShownBar shown;
    QTest::mousePress(&shown.bar, Qt::LeftButton, {}, QPoint(140, 9));
    QTest::mouseRelease(&shown.bar, Qt::LeftButton, {}, QPoint(60, 9));
    EXPECT_FALSE(shown.bar.ScrollTimerActive());
    EXPECT_EQ(shown.bar.DownAt(), Area::saArrowUp);
    EXPECT_EQ(shown.bar.AreaState(Area::saArrowUp), TAreaState::asCold);
}

//! Pixel of the off-screen picture as a 0x00BBGGRR colour.
TFatColor PixelAt(const TFatScrollBar& bar, QPoint p)
{
    // Reads the bar's own off-screen buffer, so checks see what the bar painted without grabbing
    // the screen.
    return QColorToFatColor(bar.Buffer().pixelColor(p));
}

// The sample bar is checked pixel by pixel while cold. Hovering the thumb, then an arrow button,
// then shows which parts change colour and which return to their cold colours.
TEST(FatScrollBar, PaintsTheComponentColours)
{
    QWidget window;
    TSampleFlatScrollBar bar(&window);
    // Shown explicitly here because ShownBar holds a TFatScrollBar, not this sample type.
    bar.show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Position 50 places the 11-pixel thumb at 70..80 on the default 150 by 18 layout, so x 70 is
    // its border and x 75 its fill.
    bar.SetPosition(50); // thumb 70..80
    struct { const char* name; QPoint at; TFatColor colour; } const cold[] = {
        { "thumb fill", QPoint(75, 9), 0x00FF00 },
        { "thumb border", QPoint(70, 9), 0 },
        { "track fill", QPoint(40, 9), 0 },
        { "arrow button fill", QPoint(2, 2), 0 },
        { "left arrow triangle", QPoint(9, 9), 0x00FF00 },
        { "right arrow triangle", QPoint(141, 9), 0x00FF00 },
    };
    for (const auto& c : cold) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PixelAt(bar, c.at), c.colour);
    }
    // The buffer is read right after the move with no waiting, so hovering must update it at once.
    Hover(&bar, QPoint(75, 9));
    EXPECT_EQ(PixelAt(bar, QPoint(75, 9)), 0x00FFFFu) << "hot thumb";
    // Moving to the arrow button turns the thumb cold again and the first arrow hot; its triangle
    // changes colour along with the button.
    Hover(&bar, QPoint(2, 2));
    EXPECT_EQ(PixelAt(bar, QPoint(75, 9)), 0x00FF00u) << "thumb cold again";
    EXPECT_EQ(PixelAt(bar, QPoint(3, 3)), 0x00FFFFu) << "hot arrow button";
    EXPECT_EQ(PixelAt(bar, QPoint(9, 9)), 0u) << "hot arrow triangle";
}

// A cold fill colour is painted at once. The wrapped OnChange then counts which style writes
// notify: the same colour does not, and by the count neither does the style in effect. Setting and
// clearing the pattern each do.
TEST(FatScrollBar, StyleChangesRepaint)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    int changes = 0;
    TStateStyleProperty& fill = bar.StyleTrack()->Fill();
    fill.SetColorCold(0x0000FF);
    EXPECT_EQ(PixelAt(bar, QPoint(60, 9)), 0x0000FFu);
    // Keeps the handler installed before and calls it from the counter, so the repaints checked
    // below still happen.
    const auto previous = fill.OnChange;
    fill.OnChange = [&] {
        ++changes;
        previous();
    };
    fill.SetColorCold(0x0000FF); // same colour: no notification
    fill.SetStyleCold(Qt::SolidPattern);
    EXPECT_EQ(changes, 0);
    // QColor(0, 0, 255) packs to 0xFF0000 in the 0x00BBGGRR layout. That differs from the 0x0000FF
    // fill colour, so the pixel check tells pattern from colour.
    QImage pattern(8, 8, QImage::Format_RGB32);
    pattern.fill(QColor(0, 0, 255));
    fill.SetPatternCold(pattern);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(PixelAt(bar, QPoint(60, 9)), 0xFF0000u) << "the pattern wins over the colour";
    pattern.fill(Qt::white); // the style keeps its own copy
    EXPECT_EQ(fill.PatternCold().pixelColor(0, 0), QColor(0, 0, 255));
    // An empty image clears the pattern, and the cold colour is painted again.
    fill.SetPatternCold(QImage());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(PixelAt(bar, QPoint(60, 9)), 0x0000FFu);
}

// An event filter collects every paint region reaching the bar, so the test sees which rectangles
// each change invalidates.
TEST(FatScrollBar, HoverRepaintsOnlyTheChangedArea)
{
    ShownBar shown;
    TFatScrollBar& bar = shown.bar;
    QRegion painted;
    struct Recorder : QObject {
        QRegion* target;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *target += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } recorder;
    recorder.target = &painted;
    // Flushes the paints still pending from showing the window before the filter goes in, so they
    // are not counted.
    QCoreApplication::processEvents();
    bar.installEventFilter(&recorder);
    // Hovering the second arrow, with nothing hot before, repaints only that 18 by 18 arrow.
    Hover(&bar, QPoint(140, 9));
    ASSERT_TRUE(WaitFor([&] { return !painted.isEmpty(); }));
    EXPECT_EQ(painted.boundingRect(), bar.AreaRect(Area::saArrowUp));
    // Cleared so the next check sees only the repaint caused by the position change.
    painted = QRegion();
    bar.SetPosition(40); // tracks and thumb only
    ASSERT_TRUE(WaitFor([&] { return !painted.isEmpty(); }));
    // The whole track between the arrows, with both arrows left out.
    EXPECT_EQ(painted.boundingRect(), QRect(18, 0, 114, 18));
    bar.removeEventFilter(&recorder);
}

// Resizing rebuilds the buffer and the layout. Arrows keep ArrowWidth 18 along the bar but take
// the new 20-pixel height, and the track becomes 300 - 36 = 264.
TEST(FatScrollBar, ResizeFollowsTheControl)
{
    ShownBar shown;
    shown.bar.resize(300, 20);
    EXPECT_EQ(shown.bar.Buffer().size(), QSize(300, 20));
    EXPECT_EQ(shown.bar.AreaRect(Area::saArrowUp), QRect(282, 0, 18, 20));
    // Trunc(264 x 0.1) = 26
    EXPECT_EQ(Thumb(shown.bar), QRect(18, 0, 26, 20));
}

} // namespace

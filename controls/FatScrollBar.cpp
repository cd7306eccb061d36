/*
 * A custom-painted scroll bar split into five areas: two arrows, two track parts and the thumb.
 * UpdateArrows and UpdateScroller derive the areas' rectangles from the size, orientation, range,
 * page and position. Each area is painted into an off-screen image with a style chosen by area and
 * state (cold, hot or down), and paintEvent only copies the damaged rectangles from that image. A
 * left press starts either a thumb drag or a repeating timer that steps the position by the small
 * or large change. Property setters recompute the geometry, then repaint; position changes also
 * notify OnChange.
 */
#include "controls/FatScrollBar.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QTimer>

#include "component/EventGuard.h"

namespace {

// Painting and hit-testing walk these five areas in this order; saNone is never among them.
constexpr TScrollbarArea VisibleAreas[] = { TScrollbarArea::saArrowDown, TScrollbarArea::saArrowUp,
                                            TScrollbarArea::saTrackDown, TScrollbarArea::saTrackUp,
                                            TScrollbarArea::saScroller };

//! Nearest integer, halves to the even neighbour (the default rounding mode).
int RoundEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

//! p percent of a, rounded.
int Percent(int a, int p)
{
    // Percent(20, 30) is 6.0, giving 6; Percent(15, 50) is 7.5, which rounds to the even 8.
    return RoundEven(a / 100.0 * p);
}

//! A rectangle from its edges; a negative extent becomes an empty rectangle.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

TFatShiftState ShiftOf(const QMouseEvent* e)
{
    return TFatShiftState { e->buttons(), e->modifiers() };
}

} // namespace

TFatScrollBar::TFatScrollBar(QWidget* parent)
    : QWidget(parent)
    , FStyleArrow(std::make_unique<TStyleProperty>(this))
    , FStyleArrowButton(std::make_unique<TStyleProperty>(this))
    , FStyleScroller(std::make_unique<TStyleProperty>(this))
    , FStyleTrack(std::make_unique<TStyleProperty>(this))
    , FScrollTimer(new QTimer(this))
{
    // Mouse tracking delivers moves with no button pressed, so areas turn hot as the pointer
    // crosses them. The opaque-paint attribute fits because paintEvent draws every damaged
    // rectangle from the buffer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Repeat period of 50 ms while an arrow or track part is held; the tick runs through
    // RunSilently so failures stay out of Qt's event loop.
    FScrollTimer->setInterval(50);
    connect(FScrollTimer, &QTimer::timeout, this, [this] { RunSilently([this] { ScrollTimerTick(); }); });
    SetDefaultStyles();
    // Any change of any style repaints the whole bar.
    for (TStyleProperty* style : { FStyleArrow.get(), FStyleArrowButton.get(), FStyleScroller.get(), FStyleTrack.get() })
        style->OnChange = [this] { RepaintAll(); };
    // Resize on a widget not yet shown does not deliver a resize event at once, so Resized is
    // called here to build the buffer and the areas before the first paint.
    resize(150, FArrowWidth);
    Resized();
}

TFatScrollBar::~TFatScrollBar() = default;

void TFatScrollBar::SetDefaultStyles()
{
    // The desktop's system colours as this platform's palette names them.
    const QPalette palette = this->palette();
    const TFatColor windowText = QColorToFatColor(palette.color(QPalette::Active, QPalette::WindowText));
    const TFatColor window = QColorToFatColor(palette.color(QPalette::Active, QPalette::Base));
    const TFatColor buttonShadow = QColorToFatColor(palette.color(QPalette::Active, QPalette::Dark));
    const TFatColor buttonFace = QColorToFatColor(palette.color(QPalette::Active, QPalette::Button));
    FStyleArrow->SetColors(windowText, window, window, windowText, window, window);
    FStyleArrowButton->SetColors(buttonShadow, buttonShadow, window, buttonFace, buttonShadow, windowText);
    FStyleTrack->SetColors(buttonShadow, buttonShadow, window, window, buttonShadow, windowText);
    FStyleScroller->SetColors(buttonShadow, buttonShadow, window, buttonFace, buttonShadow, windowText);
}

// ---- properties ---------------------------------------------------------

void TFatScrollBar::SetKind(Qt::Orientation value)
{
    if (value == FKind)
        return;
    FKind = value;
    UpdateArrows();
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::SetArrowWidth(int value)
{
    // Each arrow may take at most half the bar and never less than 2 pixels: on a bar 30 pixels
    // long, a request of 20 becomes 15.
    value = std::min(value, BarLength() / 2);
    value = std::max(value, 2);
    if (value == FArrowWidth)
        return;
    FArrowWidth = value;
    UpdateArrows();
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::SetArrowStretch(int value)
{
    // Stretch is the triangle's inset, in percent of the arrow box, clamped to 1–100: with a
    // 20-pixel box and a stretch of 25, the points lie between 5 and 15.
    if (value == FArrowStretch)
        return;
    value = std::clamp(value, 1, 100);
    FArrowStretch = value;
    UpdateArrows();
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::SetLargeChange(int value)
{
    // The large change must be positive and at least the small change; a rejected value is ignored
    // without notice.
    if (value != FLargeChange && value >= FSmallChange && value > 0)
        FLargeChange = value;
}

void TFatScrollBar::SetSmallChange(int value)
{
    // The small change must stay below the large change, so raising both needs LargeChange set
    // first.
    if (value != FSmallChange && value > 0 && value < FLargeChange)
        FSmallChange = value;
}

void TFatScrollBar::SetMax(int value)
{
    // Min and Max stay non-negative with Min ≤ Max. FPosition is not touched here; UpdateScroller
    // keeps the thumb inside the track.
    if (value == FMax || value < 0 || value < FMin)
        return;
    FMax = value;
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::SetMin(int value)
{
    if (value == FMin || value < 0 || value > FMax)
        return;
    FMin = value;
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::SetPosition(int value)
{
    // An out-of-range position is ignored rather than clamped, which is why the timer steps clamp
    // before calling. Only the thumb and the two track parts move, so only they are repainted
    // before OnChange fires.
    if (value == FPosition || value < FMin || value > FMax)
        return;
    FPosition = value;
    UpdateScroller();
    PaintArea(TScrollbarArea::saTrackDown);
    PaintArea(TScrollbarArea::saScroller);
    PaintArea(TScrollbarArea::saTrackUp);
    DoChange();
}

void TFatScrollBar::SetPageSize(int value)
{
    // The page size is taken as given; UpdateScroller limits the resulting thumb length to the
    // track.
    FPageSize = value;
    UpdateScroller();
    RepaintAll();
}

int TFatScrollBar::ScrollInterval() const
{
    return FScrollTimer->interval();
}

void TFatScrollBar::SetScrollInterval(int value)
{
    // Intervals outside 1–9999 ms are ignored.
    if (value >= 1 && value <= 9999)
        FScrollTimer->setInterval(value);
}

void TFatScrollBar::SetScrollerWidth(int value)
{
    // The thumb is limited so both arrows and one pixel still fit. UpdateScroller recomputes
    // FScrollerWidth from the page, range and track on every geometry update.
    value = std::min(value, BarLength() - 2 * FArrowWidth - 1);
    value = std::max(value, 2);
    if (value == FScrollerWidth)
        return;
    FScrollerWidth = value;
    UpdateScroller();
    RepaintAll();
}

bool TFatScrollBar::ScrollTimerActive() const
{
    return FScrollTimer->isActive();
}

void TFatScrollBar::DoChange()
{
    if (OnChange)
        OnChange(this);
}

// ---- geometry -------------------------------------------------------------

int TFatScrollBar::BarLength() const
{
    return FKind == Qt::Horizontal ? width() : height();
}

void TFatScrollBar::Resized()
{
    // The buffer is reallocated only when the size changes, and is at least 1×1 so it is never a
    // null image.
    if (FBuffer.size() != size())
        FBuffer = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // The arrows come first because UpdateScroller reads the arrow rectangles to find the track.
    UpdateArrows();
    UpdateScroller();
    RepaintAll();
}

void TFatScrollBar::UpdateArrows()
{
    const int l = FArrowWidth;
    const int s = FArrowStretch;
    const int w = width();
    const int h = height();
    auto& first = FArrowPoly[0];
    auto& second = FArrowPoly[1];
    if (FKind == Qt::Horizontal) {
        // Horizontal: the down arrow sits at the left edge pointing left, the up arrow at the
        // right edge. With l = 20, h = 16 and s = 25, the left triangle's tip is (5, 8) and its
        // base points are (15, 4) and (15, 12).
        FAreaRect[Index(TScrollbarArea::saArrowDown)] = QRect(0, 0, l, h);
        first = { QPoint(Percent(l, s), Percent(h, 50)), QPoint(Percent(l, 100 - s), Percent(h, s)),
                  QPoint(Percent(l, 100 - s), Percent(h, 100 - s)) };
        FAreaRect[Index(TScrollbarArea::saArrowUp)] = QRect(w - l, 0, l, h);
        second = { QPoint(Percent(l, 100 - s), Percent(h, 50)), QPoint(Percent(l, s), Percent(h, s)),
                   QPoint(Percent(l, s), Percent(h, 100 - s)) };
        // The second triangle is built in a box at the origin, then shifted to the far end.
        for (QPoint& point : second)
            point.rx() += w - l;
    } else {
        // Vertical: the down arrow sits at the top and the up arrow at the bottom, with the same
        // inset rule applied along the other axis.
        FAreaRect[Index(TScrollbarArea::saArrowDown)] = QRect(0, 0, w, l);
        first = { QPoint(Percent(w, 50), Percent(l, s)), QPoint(Percent(w, s), Percent(l, 100 - s)),
                  QPoint(Percent(w, 100 - s), Percent(l, 100 - s)) };
        FAreaRect[Index(TScrollbarArea::saArrowUp)] = QRect(0, h - l, w, l);
        second = { QPoint(Percent(w, 50), Percent(l, 100 - s)), QPoint(Percent(w, s), Percent(l, s)),
                   QPoint(Percent(w, 100 - s), Percent(l, s)) };
        for (QPoint& point : second)
            point.ry() += h - l;
    }
}

void TFatScrollBar::UpdateScroller()
{
    const bool horizontal = FKind == Qt::Horizontal;
    const QRect down = FAreaRect[Index(TScrollbarArea::saArrowDown)];
    const QRect up = FAreaRect[Index(TScrollbarArea::saArrowUp)];
    // The track is the space between the two arrow rectangles.
    const int trackStart = horizontal ? down.x() + down.width() : down.y() + down.height();
    const int trackEnd = horizontal ? up.x() : up.y();
    const int track = trackEnd - trackStart;

    // A range of 0 would divide by zero: the whole range is then visible.
    double thumb = FMax > 0 ? std::trunc(double(BarLength() - 2 * FArrowWidth) * FPageSize / FMax) : track;
    // The thumb is the page's share of the bar between the arrows: a 300-pixel bar with 20-pixel
    // arrows, page 10000 and max 40000 gives 260 × 10000 / 40000 = 65 pixels. It is never shorter
    // than 5.
    thumb = std::max(thumb, 5.0);
    // A page larger than the range must not push the thumb over the second arrow.
    if (track >= 0)
        thumb = std::min(thumb, double(track));
    // Every geometry update overwrites FScrollerWidth with this computed length.
    FScrollerWidth = static_cast<int>(thumb);

    // free is how far the thumb can travel; when the arrows overlap it turns negative, and Edges
    // then makes the rectangles empty.
    const int free = track - FScrollerWidth;
    // A position left above a lowered maximum still draws the thumb inside the track.
    const double ratio = FMax > 0 ? std::clamp(double(FPosition) / FMax, 0.0, 1.0) : 0.0;
    // Position 20000 of max 40000 with free = 195 puts the thumb 0.5 × 195 = 97.5 pixels into the
    // track, which rounds to 98.
    const int start = trackStart + RoundEven(ratio * 100 * free / 100);
    const int end = start + FScrollerWidth;

    if (horizontal) {
        // The track parts are what lies before and after the thumb; holding them pages down or up.
        FAreaRect[Index(TScrollbarArea::saScroller)] = Edges(start, 0, end, height());
        FAreaRect[Index(TScrollbarArea::saTrackDown)] = Edges(trackStart, 0, start, height());
        FAreaRect[Index(TScrollbarArea::saTrackUp)] = Edges(end, 0, trackEnd, height());
    } else {
        FAreaRect[Index(TScrollbarArea::saScroller)] = Edges(0, start, width(), end);
        FAreaRect[Index(TScrollbarArea::saTrackDown)] = Edges(0, trackStart, width(), start);
        FAreaRect[Index(TScrollbarArea::saTrackUp)] = Edges(0, end, width(), trackEnd);
    }
}

// ---- painting -------------------------------------------------------------

void TFatScrollBar::PaintArea(TScrollbarArea area)
{
    // Before the buffer exists, or for saNone, nothing is painted.
    if (area == TScrollbarArea::saNone || FBuffer.isNull())
        return;
    const QRect rect = FAreaRect[Index(area)];
    if (rect.isEmpty())
        return;
    const bool arrow = area == TScrollbarArea::saArrowDown || area == TScrollbarArea::saArrowUp;
    // Both arrows share the button style for their box, the triangle uses the separate arrow
    // style, and the two track parts share the track style.
    const TStyleProperty* style = arrow ? FStyleArrowButton.get()
        : area == TScrollbarArea::saScroller ? FStyleScroller.get()
                                             : FStyleTrack.get();
    const TAreaState state = FAreaState[Index(area)];

    QPainter painter(&FBuffer);
    painter.fillRect(rect, style->Fill().Brush(state));
    // One-pixel frame inside the rectangle, drawn with the border brush.
    const QBrush border = style->Border().Brush(state);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), border);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), border);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), border);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), border);
    if (arrow) {
        const auto& points = FArrowPoly[area == TScrollbarArea::saArrowDown ? 0 : 1];
        painter.setBrush(FStyleArrow->Fill().Brush(state));
        painter.setPen(FatColorToQColor(FStyleArrow->Border().Color(state)));
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    }
    painter.end();
    // Only this rectangle goes to the screen; paintEvent copies it from the buffer.
    update(rect);
}

void TFatScrollBar::RepaintAll()
{
    // The buffer is cleared to the window colour first, so parts left outside every area, such as
    // an empty track, show no stale pixels.
    if (!FBuffer.isNull())
        FBuffer.fill(palette().color(QPalette::Window));
    for (TScrollbarArea area : VisibleAreas)
        PaintArea(area);
    // One update of the whole widget; the per-area updates from PaintArea merge into it.
    update();
}

// The event handlers below end silently on any failure of their body (a host
// handler of OnChange or of the mouse notifications included): nothing may
// unwind into Qt's event loop.

void TFatScrollBar::paintEvent(QPaintEvent* e)
{
    RunSilently([&] {
        // Each damaged rectangle is copied from the same coordinates of the buffer, which Resized
        // keeps at the widget's size.
        QPainter painter(this);
        for (const QRect& rect : e->region())
            painter.drawImage(rect, FBuffer, rect);
    });
}

void TFatScrollBar::resizeEvent(QResizeEvent* e)
{
    RunSilently([this] { Resized(); });
    // The base handler runs even when Resized fails inside RunSilently.
    QWidget::resizeEvent(e);
}

void TFatScrollBar::SetAreaState(TScrollbarArea area, TAreaState state)
{
    // An unchanged state costs no repaint, which matters because every mouse move sets every
    // area's state.
    if (FAreaState[Index(area)] == state)
        return;
    FAreaState[Index(area)] = state;
    PaintArea(area);
}

// ---- mouse ------------------------------------------------------------------

void TFatScrollBar::mousePressEvent(QMouseEvent* e)
{
    RunSilently([&] {
        const QPoint p = e->position().toPoint();
        // The host's notification runs before the bar's own handling, so it sees the area states
        // from before this press.
        if (OnMouseDown)
            OnMouseDown(this, e->button(), ShiftOf(e), p.x(), p.y());
        MouseDownStep(e->button(), ShiftOf(e), p.x(), p.y());
    });
}

void TFatScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    RunSilently([&] {
        const QPoint p = e->position().toPoint();
        if (OnMouseMove)
            OnMouseMove(this, ShiftOf(e), p.x(), p.y());
        MouseMoveStep(ShiftOf(e), p.x(), p.y());
    });
}

void TFatScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    RunSilently([&] {
        const QPoint p = e->position().toPoint();
        if (OnMouseUp)
            OnMouseUp(this, e->button(), ShiftOf(e), p.x(), p.y());
        MouseUpStep(e->button(), ShiftOf(e), p.x(), p.y());
    });
}

void TFatScrollBar::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    RunSilently([this] {
        if (OnMouseIn)
            OnMouseIn(this);
    });
}

void TFatScrollBar::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    RunSilently([this] {
        // Leaving is handled as a move to (−1, −1) with no buttons: no area contains that point,
        // so every area turns cold.
        MouseMoveStep(TFatShiftState {}, -1, -1);
        if (OnMouseOut)
            OnMouseOut(this);
    });
}

void TFatScrollBar::MouseDownStep(Qt::MouseButton button, TFatShiftState shift, int x, int y)
{
    // The press is recorded first because StartScroll reads the pointer from FMouseState.
    FMouseState = TMouseState { QPoint(x, y), button, shift };
    for (TScrollbarArea area : VisibleAreas) {
        TAreaState state = TAreaState::asCold;
        if (FAreaRect[Index(area)].contains(x, y)) {
            state = TAreaState::asHot;
            // Only the left button starts scrolling; other buttons only mark the area hot.
            if (shift.Buttons & Qt::LeftButton) {
                FDownAt = area;
                StartScroll(area);
                state = TAreaState::asDown;
            }
        }
        SetAreaState(area, state);
    }
}

void TFatScrollBar::MouseMoveStep(TFatShiftState shift, int x, int y)
{
    FMouseState.Pos = QPoint(x, y);
    FMouseState.Shift = shift;
    // While the thumb is held, moves drag it even outside its rectangle, and the area states stay
    // as they are.
    if ((shift.Buttons & Qt::LeftButton) && FDownAt == TScrollbarArea::saScroller) {
        DragScroller(x, y);
        return;
    }
    for (TScrollbarArea area : VisibleAreas) {
        TAreaState state = TAreaState::asCold;
        if (FAreaRect[Index(area)].contains(x, y)) {
            state = TAreaState::asHot;
            // Coming back over the pressed area with the button still held restarts its repeat; no
            // other area starts scrolling on a move.
            if ((shift.Buttons & Qt::LeftButton) && area == FDownAt) {
                StartScroll(area);
                state = TAreaState::asDown;
            }
        }
        SetAreaState(area, state);
    }
}

void TFatScrollBar::MouseUpStep(Qt::MouseButton button, TFatShiftState shift, int x, int y)
{
    FMouseState = TMouseState { QPoint(x, y), button, shift };
    // Releasing the left button stops the repeat wherever the pointer is, but FDownAt is cleared
    // only when the release lands on the pressed area.
    if (button == Qt::LeftButton)
        FScrollTimer->stop();
    for (TScrollbarArea area : VisibleAreas) {
        TAreaState state = TAreaState::asCold;
        if (FAreaRect[Index(area)].contains(x, y)) {
            if (area == FDownAt) {
                StopScroll();
                FDownAt = TScrollbarArea::saNone;
            }
            state = TAreaState::asHot;
        }
        SetAreaState(area, state);
    }
}

void TFatScrollBar::StartScroll(TScrollbarArea area)
{
    // The grab point relative to the thumb's top-left corner is kept, so a drag moves the thumb
    // without jumping it under the pointer.
    if (area == TScrollbarArea::saScroller) {
        FScrolling = true;
        FScrollPos = FMouseState.Pos;
        FScrollOffset = FMouseState.Pos - FAreaRect[Index(area)].topLeft();
        return;
    }
    // The timer steps only while the pointer stays inside this area.
    FScrollArea = area;
    // Re-arming a running timer would push its next tick back on every move.
    if (!FScrollTimer->isActive())
        FScrollTimer->start();
}

void TFatScrollBar::StopScroll()
{
    FScrolling = false;
    FScrollTimer->stop();
}

void TFatScrollBar::DragScroller(int x, int y)
{
    const bool horizontal = FKind == Qt::Horizontal;
    // along is where the thumb's leading edge would be, taking the grab offset into account.
    const int along = horizontal ? x - FScrollOffset.x() : y - FScrollOffset.y();
    const int span = BarLength() - 2 * FArrowWidth - FScrollerWidth;
    // A thumb that fills the track cannot move.
    if (span <= 0)
        return;
    // With 20-pixel arrows, a 65-pixel thumb and a 300-pixel bar, span is 215; an edge at 127
    // gives 107 / 215 × 100 ≈ 49.77, and 49.77 × 40000 / 100 rounds to 19907.
    const double v = double(along - FArrowWidth) / span * 100;
    const double position = std::nearbyint(v * FMax / 100);
    // A drag past either end leaves the position where it was instead of pinning it to that end.
    if (position < FMin || position > FMax)
        return;
    SetPosition(static_cast<int>(position));
}

void TFatScrollBar::ScrollTimerTick()
{
    // The timer steps only while the repeating area is the pressed one and still holds the
    // pointer; otherwise it stops.
    if (FScrollArea != TScrollbarArea::saNone && FScrollArea == FDownAt
        && FAreaRect[Index(FScrollArea)].contains(FMouseState.Pos)) {
        switch (FScrollArea) {
        case TScrollbarArea::saArrowDown:
            // The sum is formed in long long, so FPosition plus or minus a change cannot overflow
            // int before the clamp to FMin or FMax.
            SetPosition(static_cast<int>(std::max<long long>(FMin, 0LL + FPosition - FSmallChange)));
            break;
        case TScrollbarArea::saArrowUp:
            SetPosition(static_cast<int>(std::min<long long>(FMax, 0LL + FPosition + FSmallChange)));
            break;
        case TScrollbarArea::saTrackDown:
            SetPosition(static_cast<int>(std::max<long long>(FMin, 0LL + FPosition - FLargeChange)));
            break;
        case TScrollbarArea::saTrackUp:
            SetPosition(static_cast<int>(std::min<long long>(FMax, 0LL + FPosition + FLargeChange)));
            break;
        default:
            break;
        }
        return;
    }
    FScrollTimer->stop();
    // Replays the last known pointer and buttons so the area states match now that the repeat has
    // stopped.
    MouseMoveStep(FMouseState.Shift, FMouseState.Pos.x(), FMouseState.Pos.y());
}

// TFatScrollBar: a self-drawn scroll bar with two arrow buttons, two track areas
// and a thumb, painted from colour styles through an off-screen image. The area
// under the mouse lights up, a held arrow or track repeats its step on a timer,
// and the thumb can be dragged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "controls/FatScrollBarStyle.h"

class QTimer;

//! The parts of the bar, in painting and hit-test order.
enum class TScrollbarArea : std::uint8_t {
    saArrowDown, //!< the left or top arrow
    saArrowUp, //!< the right or bottom arrow
    saTrackDown, //!< track between the first arrow and the thumb
    saTrackUp, //!< track between the thumb and the second arrow
    saScroller, //!< the thumb
    saNone
};

using TAreaRects = std::array<QRect, 6>; //!< indexed by TScrollbarArea
using TAreaStates = std::array<TAreaState, 6>; //!< indexed by TScrollbarArea

//! Buttons held and modifier keys of a mouse event.
struct TFatShiftState {
    Qt::MouseButtons Buttons = Qt::NoButton;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

//! The last mouse event the bar saw.
struct TMouseState {
    QPoint Pos;
    Qt::MouseButton Button = Qt::NoButton;
    TFatShiftState Shift;
};

class TFatScrollBar : public QWidget {
    Q_OBJECT

public:
    explicit TFatScrollBar(QWidget* parent = nullptr);
    ~TFatScrollBar() override;

    Qt::Orientation Kind() const { return FKind; }
    void SetKind(Qt::Orientation value);
    //! Length of each arrow button along the bar.
    int ArrowWidth() const { return FArrowWidth; }
    void SetArrowWidth(int value);
    //! Size of the arrow triangles in percent of the button (1 ... 100).
    int ArrowStretch() const { return FArrowStretch; }
    void SetArrowStretch(int value);
    int LargeChange() const { return FLargeChange; }
    void SetLargeChange(int value);
    int SmallChange() const { return FSmallChange; }
    void SetSmallChange(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Min() const { return FMin; }
    void SetMin(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    //! Visible part of the range; sets the thumb length.
    int PageSize() const { return FPageSize; }
    void SetPageSize(int value);
    //! Auto-repeat interval in milliseconds (1 ... 9999).
    int ScrollInterval() const;
    void SetScrollInterval(int value);
    //! Length of the thumb along the bar; recomputed from PageSize on every layout.
    int ScrollerWidth() const { return FScrollerWidth; }
    void SetScrollerWidth(int value);

    TStyleProperty* StyleArrow() const { return FStyleArrow.get(); }
    TStyleProperty* StyleArrowButton() const { return FStyleArrowButton.get(); }
    TStyleProperty* StyleScroller() const { return FStyleScroller.get(); }
    TStyleProperty* StyleTrack() const { return FStyleTrack.get(); }

    //! Rectangle and drawing state of an area.
    QRect AreaRect(TScrollbarArea area) const { return FAreaRect[Index(area)]; }
    TAreaState AreaState(TScrollbarArea area) const { return FAreaState[Index(area)]; }
    //! Triangle of the first (0) or second (1) arrow, in control coordinates.
    const std::array<QPoint, 3>& ArrowPoly(int arrow) const { return FArrowPoly[arrow == 0 ? 0 : 1]; }
    //! Area where the left button went down; saNone while idle.
    TScrollbarArea DownAt() const { return FDownAt; }
    //! The thumb is being dragged.
    bool Scrolling() const { return FScrolling; }
    //! The auto-repeat timer is running.
    bool ScrollTimerActive() const;
    //! The off-screen picture of the bar, always the size of the control.
    const QImage& Buffer() const { return FBuffer; }

    //! One auto-repeat step; the timer calls it every ScrollInterval.
    void ScrollTimerTick();

    std::function<void(QObject* sender)> OnChange; //!< the position changed
    std::function<void(QObject* sender)> OnMouseIn; //!< the mouse entered the bar
    std::function<void(QObject* sender)> OnMouseOut; //!< the mouse left the bar
    //! Raw mouse notifications, raised before the bar handles the event.
    std::function<void(QObject* sender, Qt::MouseButton button, TFatShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(QObject* sender, TFatShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(QObject* sender, Qt::MouseButton button, TFatShiftState shift, int x, int y)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

    //! The steps behind the mouse events, in control coordinates.
    void MouseDownStep(Qt::MouseButton button, TFatShiftState shift, int x, int y);
    void MouseMoveStep(TFatShiftState shift, int x, int y);
    void MouseUpStep(Qt::MouseButton button, TFatShiftState shift, int x, int y);
    //! Fires OnChange.
    virtual void DoChange();

private:
    static constexpr std::size_t Index(TScrollbarArea area) { return static_cast<std::size_t>(area); }
    int BarLength() const;
    void Resized();
    void UpdateArrows();
    void UpdateScroller();
    void PaintArea(TScrollbarArea area);
    void RepaintAll();
    void SetAreaState(TScrollbarArea area, TAreaState state);
    void StartScroll(TScrollbarArea area);
    void StopScroll();
    void DragScroller(int x, int y);
    void SetDefaultStyles();

    int FArrowWidth = 18;
    int FScrollerWidth = 18;
    int FMax = 100;
    int FMin = 0;
    int FArrowStretch = 35;
    int FLargeChange = 5;
    int FSmallChange = 1;
    int FPosition = 0;
    Qt::Orientation FKind = Qt::Horizontal;
    std::unique_ptr<TStyleProperty> FStyleArrow;
    std::unique_ptr<TStyleProperty> FStyleArrowButton;
    std::unique_ptr<TStyleProperty> FStyleScroller;
    std::unique_ptr<TStyleProperty> FStyleTrack;
    std::array<std::array<QPoint, 3>, 2> FArrowPoly {};
    TAreaRects FAreaRect {};
    TAreaStates FAreaState { TAreaState::asCold, TAreaState::asCold, TAreaState::asCold,
                             TAreaState::asCold, TAreaState::asCold, TAreaState::asCold };
    TScrollbarArea FDownAt = TScrollbarArea::saNone;
    bool FScrolling = false;
    QPoint FScrollPos;
    QPoint FScrollOffset;
    QTimer* FScrollTimer = nullptr;
    TScrollbarArea FScrollArea = TScrollbarArea::saNone;
    TMouseState FMouseState;
    QImage FBuffer;
    int FPageSize = 10;
};

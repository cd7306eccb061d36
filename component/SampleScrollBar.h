// The component's standard scroll bar: QScrollBar with the meaning the component
// gives Min, Max, PageSize, Position, SmallChange, LargeChange and Tag (the
// position runs from Min to Max - PageSize; Qt's maximum excludes the page).
#pragma once

#include <cstdint>
#include <functional>

#include <QScrollBar>

class QKeyEvent;
class QWheelEvent;

class TSampleScrollBar : public QScrollBar {
    Q_OBJECT

public:
    //! The parent is the component (a TSondrel3D) or any widget.
    explicit TSampleScrollBar(QWidget* parent);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int PageSize() const { return FPageSize; }
    int Position() const { return value(); }
    int SmallChange() const { return FSmallChange; }
    int LargeChange() const { return FLargeChange; }
    //! The component's marker that it is rewriting the bar itself.
    int Tag() const { return FTag; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPageSize(int value);
    //! Limited to Min ... Max - PageSize.
    void SetPosition(int value);
    void SetSmallChange(int value);
    void SetLargeChange(int value);
    void SetTag(int value) { FTag = value; }

    //! Raised only when the position really changes.
    std::function<void(QObject* sender)> OnChange;
    //! Raised after Max may have changed (SetMax, or SetMin pushing it up).
    std::function<void()> OnRangeChange;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void ApplyRange();
    void PageStep(int action);

    int FMin = 0;
    int FMax = 100;
    int FPageSize = 0;
    int FSmallChange = 1;
    int FLargeChange = 1;
    int FTag = 0;
};

//! Key handling shared by both of the component's bars: the component's own key
//! handler when the parent is a TSondrel3D (it may change the key), failures
//! swallowed. Answers the virtual-key code to use for the bar's default handling.
std::uint16_t ScrollBarComponentKey(QWidget* bar, QKeyEvent* e);
//! Wheel handling shared by both bars: the component's MouseWheelZoom for a
//! vertical turn when the parent is a TSondrel3D, failures swallowed.
void ScrollBarComponentWheel(QWidget* bar, QWheelEvent* e);
//! The position a bar's default key handling moves to, or no change (returns false)
//! for keys it does not handle. lastPosition is the highest position of the bar.
bool ScrollBarKeyTarget(std::uint16_t key, int position, int min, int lastPosition, int smallChange,
                        int largeChange, int& target);

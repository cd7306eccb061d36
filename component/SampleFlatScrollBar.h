// The component's flat scroll bar: TFatScrollBar in the component's colours, with
// the component's key and wheel handling and the Tag the component uses.
#pragma once

#include <functional>

#include "controls/FatScrollBar.h"

class QKeyEvent;
class QWheelEvent;

class TSampleFlatScrollBar : public TFatScrollBar {
    Q_OBJECT

public:
    //! The parent is the component (a TSondrel3D) or any widget.
    explicit TSampleFlatScrollBar(QWidget* parent);

    //! The component's marker that it is rewriting the bar itself.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    //! TFatScrollBar::SetMax, then OnRangeChange.
    void SetMax(int value);

    //! Raised after Max may have changed.
    std::function<void()> OnRangeChange;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int FTag = 0;
};

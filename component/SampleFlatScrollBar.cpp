#include "component/SampleFlatScrollBar.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/SampleScrollBar.h"

TSampleFlatScrollBar::TSampleFlatScrollBar(QWidget* parent)
    : TFatScrollBar(parent)
{
    // Keys reach the flat bar once it was clicked.
    setFocusPolicy(Qt::StrongFocus);
    StyleArrow()->SetColors(0x00FF00, 0, 0x00FFFF, 0x00FF00, 0, 0);
    StyleArrowButton()->SetColors(0, 0, 0, 0, 0x00FFFF, 0x00FFFF);
    StyleScroller()->SetColors(0, 0, 0, 0x00FF00, 0x00FFFF, 0x00FFFF);
    StyleTrack()->SetColors(0, 0, 0, 0, 0, 0);
}

void TSampleFlatScrollBar::SetMax(int value)
{
    TFatScrollBar::SetMax(value);
    if (OnRangeChange)
        OnRangeChange();
}

void TSampleFlatScrollBar::keyPressEvent(QKeyEvent* e)
{
    RunSilently([&] {
        const std::uint16_t key = ScrollBarComponentKey(this, e);
        int target = 0;
        if (ScrollBarKeyTarget(key, Position(), Min(), Max(), SmallChange(), LargeChange(), target))
            SetPosition(target);
    });
    // A focused bar keeps every key, also those it has no use for: they do not
    // travel on to the windows around it.
    e->accept();
}

void TSampleFlatScrollBar::wheelEvent(QWheelEvent* e)
{
    RunSilently([&] { ScrollBarComponentWheel(this, e); });
    e->accept();
}

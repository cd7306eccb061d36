#include "component/SampleScrollBar.h"

#include <algorithm>
#include <limits>

#include <QKeyEvent>
#include <QWheelEvent>

#include "component/EventGuard.h"
#include "component/KeyboardNavigation.h"
#include "component/MouseInput.h"
#include "component/Sondrel3D.h"
#include "component/VirtualKeys.h"

namespace {

int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

std::uint16_t ScrollBarComponentKey(QWidget* bar, QKeyEvent* e)
{
    std::uint16_t key = VirtualKeyOf(e);
    if (auto* component = qobject_cast<TSondrel3D*>(bar->parentWidget())) {
        try {
            component->ScrollBarKeyDown(bar, key);
            // The keyboard ways of the mouse's gestures keep their keys from the bar.
            if (component->Keyboard() && component->Keyboard()->KeyDown(key, e->modifiers()))
                key = 0;
        } catch (...) {
            // A failing host handler must not take the key handling down with it.
        }
    }
    return key;
}

void ScrollBarComponentWheel(QWidget* bar, QWheelEvent* e)
{
    auto* component = qobject_cast<TSondrel3D*>(bar->parentWidget());
    if (!component)
        return;
    // Only a vertical turn zooms: a sideways one carries no zoom direction.
    const std::optional<std::int16_t> vertical = VerticalWheelDelta(e);
    if (!vertical)
        return;
    std::int16_t delta = *vertical;
    try {
        component->MouseWheelZoom(delta);
    } catch (...) {
        // Failures of the wheel handling end silently.
    }
}

bool ScrollBarKeyTarget(std::uint16_t key, int position, int min, int lastPosition, int smallChange,
                        int largeChange, int& target)
{
    long long next = position;
    switch (key) {
    case VirtualKey::Left:
    case VirtualKey::Up:
        next -= smallChange;
        break;
    case VirtualKey::Right:
    case VirtualKey::Down:
        next += smallChange;
        break;
    case VirtualKey::Prior:
        next -= largeChange;
        break;
    case VirtualKey::Next:
        next += largeChange;
        break;
    case VirtualKey::Home:
        next = min;
        break;
    case VirtualKey::End:
        next = lastPosition;
        break;
    default:
        return false;
    }
    target = ClampToInt(std::clamp<long long>(next, min, std::max(min, lastPosition)));
    return true;
}

TSampleScrollBar::TSampleScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    ApplyRange();
    setSingleStep(FSmallChange);
    // Signals run inside Qt's event handling: their failures end here.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int) {
        RunSilently([this] {
            if (OnChange)
                OnChange(this);
        });
    });
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { RunSilently([&] { PageStep(action); }); });
}

void TSampleScrollBar::ApplyRange()
{
    const int last = static_cast<int>(std::max<long long>(FMin, 0LL + FMax - FPageSize));
    setPageStep(std::max(0, FPageSize));
    setRange(FMin, last);
}

void TSampleScrollBar::SetMin(int value)
{
    FMin = value;
    if (FMax < FMin)
        FMax = FMin;
    ApplyRange();
    if (OnRangeChange)
        OnRangeChange();
}

void TSampleScrollBar::SetMax(int value)
{
    FMax = value;
    if (FMin > FMax)
        FMin = FMax;
    ApplyRange();
    if (OnRangeChange)
        OnRangeChange();
}

void TSampleScrollBar::SetPageSize(int value)
{
    FPageSize = std::max(0, value);
    ApplyRange();
}

void TSampleScrollBar::SetPosition(int value)
{
    // setValue limits the value to Min ... Max - PageSize and signals only a change.
    setValue(value);
}

void TSampleScrollBar::SetSmallChange(int value)
{
    FSmallChange = value;
    setSingleStep(value);
}

void TSampleScrollBar::SetLargeChange(int value)
{
    FLargeChange = value;
}

void TSampleScrollBar::PageStep(int action)
{
    // Qt pages by the thumb size; a click on the track moves by LargeChange here.
    if (action != SliderPageStepAdd && action != SliderPageStepSub)
        return;
    const long long step = action == SliderPageStepAdd ? FLargeChange : -FLargeChange;
    setSliderPosition(ClampToInt(std::clamp<long long>(0LL + value() + step, minimum(), maximum())));
}

void TSampleScrollBar::keyPressEvent(QKeyEvent* e)
{
    RunSilently([&] {
        const std::uint16_t key = ScrollBarComponentKey(this, e);
        int target = 0;
        if (ScrollBarKeyTarget(key, value(), minimum(), maximum(), FSmallChange, FLargeChange, target))
            SetPosition(target);
    });
    // A focused bar keeps every key, also those it has no use for: they do not
    // travel on to the windows around it.
    e->accept();
}

void TSampleScrollBar::wheelEvent(QWheelEvent* e)
{
    RunSilently([&] { ScrollBarComponentWheel(this, e); });
    // Like the desktop's standard bar, the wheel does not move the thumb; the event
    // stops here so that the component does not handle the same notch again.
    e->accept();
}

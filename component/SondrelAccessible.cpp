/*
 * Gives the view, the controls bar labels and both scroll bars accessibility interfaces, and tells
 * assistive tools when their values change. A factory installed once maps each widget type to an
 * interface; each interface finds its TSondrel3D by walking up parent widgets or through the bar.
 * Texts come from the active item: visible range, selection, keyboard position and chosen marker,
 * each formatted by OnNeedAxisXText or the item's axis caption format. TAccessibleAnnouncer merges
 * change requests into one queued Check, which compares against the last announced values and
 * sends an event only on change.
 */
#include "component/SondrelAccessible.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QMetaObject>

#include "component/CaptionNumberText.h"
#include "component/ControlLabel.h"
#include "component/EventGuard.h"
#include "component/KeyboardNavigation.h"
#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"

namespace {

const QString kPauseSymbol = QString::fromUtf16(u"\u23F8");

// Starts at the widget itself and climbs the parent chain; null when no ancestor is a component.
TSondrel3D* ComponentOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* component = qobject_cast<TSondrel3D*>(const_cast<QWidget*>(w)))
            return component;
    return nullptr;
}

//! A data position in the texts of the horizontal captions.
QString PositionText(TSondrel3D& component, TSondrelItem& item, double value)
{
    // The host's text wins; otherwise the number is formatted like the item's axis captions in the
    // current locale.
    if (component.OnNeedAxisXText)
        return component.OnNeedAxisXText(&component, &item, value);
    const TSondrelItemAxisX& axis = item.Axis->AxisX;
    return CaptionNumberText(value, axis.FloatFormat, axis.Precision, axis.Digits, QLocale());
}

//! The view: a chart of the signal whose value says what is shown and selected.
class TViewAccessible : public QAccessibleWidget {
public:
    explicit TViewAccessible(QWidget* view)
        : QAccessibleWidget(view, QAccessible::Chart)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Without a component the plain widget texts are used.
        TSondrel3D* component = ComponentOf(widget());
        if (!component)
            return QAccessibleWidget::text(t);
        QString answer;
        RunSilently([&] {
            switch (t) {
            case QAccessible::Name:
                answer = AccessibleViewName(*component);
                break;
            case QAccessible::Value:
                answer = AccessibleViewValue(*component);
                break;
            case QAccessible::Description:
                answer = QStringLiteral("Shift+Left and Shift+Right move the position, [ and ] set the selection's "
                                        "start and end there, Enter plays from there, M chooses a marker, "
                                        "= and - zoom");
                break;
            default:
                answer = QAccessibleWidget::text(t);
                break;
            }
        });
        return answer;
    }
};

//! A control of the controls bar: a button, the scroll toggle (a check box) or a position text.
class TControlAccessible : public QAccessibleWidget {
public:
    explicit TControlAccessible(TControlLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    TControlLabel* Label() const { return static_cast<TControlLabel*>(widget()); }
    const TSondrel3DPanelControls* Bar() const { return qobject_cast<const TSondrel3DPanelControls*>(Label()->parentWidget()); }
    // The Scroll text is the checkbox, and the check mark beside it is hidden, so the toggle is
    // announced once.
    bool IsToggle() const { return Bar() && Label() == Bar()->LabelScroll; }
    bool IsCheckMark() const { return Bar() && Label() == Bar()->LabelScrollCheck; }
    // Labels with a click handler are buttons; position texts have none and stay static text.
    bool IsButton() const { return bool(Label()->OnClick) && !IsToggle() && !IsCheckMark(); }
    bool Follows() const
    {
        const TSondrel3D* component = Bar() ? Bar()->ParentSondrel3D : nullptr;
        return component && component->SampleScroll;
    }

    QAccessible::Role role() const override
    {
        if (IsToggle())
            return QAccessible::CheckBox;
        return IsButton() ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (IsToggle()) {
            s.checkable = true;
            s.checked = Follows();
        }
        // The mark only shows the toggle's state, which the toggle reports itself.
        if (IsCheckMark())
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // An explicit accessible name wins; the symbol labels get fixed names because their text
        // is only a symbol.
        if (!Label()->accessibleName().isEmpty())
            return Label()->accessibleName();
        const TSondrel3DPanelControls* bar = Bar();
        if (bar && Label() == bar->LabelSelectFromStart)
            return QStringLiteral("Select from start");
        if (bar && Label() == bar->LabelSelectToEnd)
            return QStringLiteral("Select to end");
        if (bar && Label() == bar->LabelPlayPause)
            return Label()->text() == kPauseSymbol ? QStringLiteral("Pause") : QStringLiteral("Play");
        if (IsCheckMark())
            return QStringLiteral("Scroll");
        return Label()->text().trimmed();
    }
    QStringList actionNames() const override
    {
        if (IsToggle())
            return { QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::setFocusAction() };
        if (IsButton())
            return { QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction() };
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override
    {
        // Only the action the role offers clicks the label; any other name, such as set focus,
        // goes to the base widget.
        if ((IsToggle() && actionName == QAccessibleActionInterface::toggleAction())
            || (IsButton() && actionName == QAccessibleActionInterface::pressAction())) {
            Label()->Click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

//! The highest position of each bar: the standard bar's runs to Max - PageSize, the flat bar's to Max.
int LastPosition(const TSampleScrollBar* bar)
{
    return bar->maximum();
}
int LastPosition(const TSampleFlatScrollBar* bar)
{
    return bar->Max();
}

//! Either scroll bar: its position as a number, the visible range as its text.
template <typename TBar>
class TScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TScrollBarAccessible(TBar* bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar)
    {
    }
    TBar* Bar() const { return static_cast<TBar*>(widget()); }
    // Exposes the value interface so tools can read and set the position as a number.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return Bar()->accessibleName().isEmpty() ? QStringLiteral("View position") : Bar()->accessibleName();
        // The text value is the visible range, while currentValue gives the number.
        if (t == QAccessible::Value) {
            QString answer;
            if (TSondrel3D* component = ComponentOf(Bar()))
                RunSilently([&] { answer = AccessibleVisibleRange(*component); });
            return answer;
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->Position(); }
    // Moves the bar through its own SetPosition.
    void setCurrentValue(const QVariant& value) override { Bar()->SetPosition(value.toInt()); }
    QVariant maximumValue() const override { return LastPosition(Bar()); }
    QVariant minimumValue() const override { return Bar()->Min(); }
    QVariant minimumStepSize() const override { return Bar()->SmallChange(); }
};

// The first matching type wins; null for anything else lets Qt use its usual interfaces.
QAccessibleInterface* SondrelAccessibleFactory(const QString& /*className*/, QObject* object)
{
    if (auto* view = qobject_cast<TPanelSample*>(object))
        return new TViewAccessible(view);
    if (auto* label = qobject_cast<TControlLabel*>(object))
        return new TControlAccessible(label);
    if (auto* bar = qobject_cast<TSampleScrollBar*>(object))
        return new TScrollBarAccessible<TSampleScrollBar>(bar);
    if (auto* bar = qobject_cast<TSampleFlatScrollBar*>(object))
        return new TScrollBarAccessible<TSampleFlatScrollBar>(bar);
    return nullptr;
}

} // namespace

void InstallSondrelAccessibility()
{
    // A static local is initialised only once, so each component that installs the factory leaves
    // a single registration.
    static const bool installed = [] {
        QAccessible::installFactory(SondrelAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// Picks the first of: the view's accessible name, the component's, "Empty view" with no active
// item, else the kind with the item's name, e.g. "Sonogram: A", or the kind alone when the name is
// empty.
QString AccessibleViewName(TSondrel3D& component)
{
    if (component.PanelSample && !component.PanelSample->accessibleName().isEmpty())
        return component.PanelSample->accessibleName();
    if (!component.accessibleName().isEmpty())
        return component.accessibleName();
    const TSondrelItem* item = component.Items()->Find(component.ActiveIndex());
    if (!item)
        return QStringLiteral("Empty view");
    const QString kind = item->DisplayType == TSondrelType::sdtSonogramMono ? QStringLiteral("Sonogram")
                                                                          : QStringLiteral("Waveform");
    return item->Name.isEmpty() ? kind : kind + QStringLiteral(": ") + item->Name;
}

QString AccessibleVisibleRange(TSondrel3D& component)
{
    TSondrelItem* item = component.Items()->Find(component.ActiveIndex());
    if (!item)
        return QString();
    // From the item's scroll position across the visible length, e.g. 2.0 and 3.5 read as the
    // texts of 2.0 to 5.5.
    const double start = item->FPosition;
    return PositionText(component, *item, start) + QStringLiteral(" to ")
        + PositionText(component, *item, start + component.VisibleLength());
}

QString AccessibleViewValue(TSondrel3D& component)
{
    TSondrelItem* item = component.Items()->Find(component.ActiveIndex());
    if (!item)
        return QString();
    double start = item->SelectionStart, end = item->SelectionEnd;
    const TKeyboardNavigation* keyboard = component.Keyboard();
    // In the single selection mode the lane the keyboard edits has the selection.
    if (item->SelectionMode != TSondrelItemSelectionMode::sdismGlobal && keyboard
        && keyboard->Lane() < item->GraphItems->Count()) {
        const TSondrelGraphItem* graph = item->GraphItems->Items(keyboard->Lane());
        start = graph->SelectionStart;
        end = graph->SelectionEnd;
    }
    QString value = QStringLiteral("Showing ") + AccessibleVisibleRange(component) + QStringLiteral(", selection ")
        + PositionText(component, *item, start) + QStringLiteral(" to ") + PositionText(component, *item, end);
    if (keyboard)
        value += QStringLiteral(", position ") + PositionText(component, *item, keyboard->Position());
    const std::int64_t marker = component.ActiveMarker();
    // A negative marker means none; the number read out is one-based, so marker 2 reads as "marker
    // 3".
    if (marker >= 0 && marker < item->Markers->Count())
        value += QStringLiteral(", marker %1 at ").arg(marker + 1)
            + PositionText(component, *item, item->Markers->Items(static_cast<std::int32_t>(marker))->Position);
    return value;
}

void MakeControlsKeyboardReachable(TSondrel3DPanelControls& controls)
{
    // Covers only labels existing at the call, so it must run after they are built.
    const auto labels = controls.findChildren<TControlLabel*>(QString(), Qt::FindDirectChildrenOnly);
    for (TControlLabel* label : labels)
        if (label->OnClick && label != controls.LabelScrollCheck)
            label->setFocusPolicy(Qt::TabFocus);
}

TAccessibleAnnouncer::TAccessibleAnnouncer(TSondrel3D& component)
    : FComponent(component)
{
    InstallSondrelAccessibility();
}

void TAccessibleAnnouncer::Schedule()
{
    // exchange reads and sets the flag in one step, so any number of calls before the queued call
    // runs give a single Check.
    if (FPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &FComponent,
        [this] {
            // Cleared before checking, so a change made during Check schedules another.
            FPending = false;
            RunSilently([this] { Check(); });
        },
        Qt::QueuedConnection);
}

void TAccessibleAnnouncer::Check()
{
    // With no assistive client nothing is compared or stored.
    if (!QAccessible::isActive())
        return;
    if (FComponent.PanelSample) {
        const QString value = AccessibleViewValue(FComponent);
        if (value != FViewValue) {
            FViewValue = value;
            QAccessibleValueChangeEvent event(FComponent.PanelSample, value);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The standard bar announces its own moves (QAbstractSlider); the flat one is ours.
    if (TSampleFlatScrollBar* flat = FComponent.FlatScrollBarSample) {
        const int position = flat->Position();
        if (position != FFlatPosition) {
            FFlatPosition = position;
            QAccessibleValueChangeEvent event(flat, position);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (TSondrel3DPanelControls* bar = FComponent.PanelControls; bar && bar->LabelScroll) {
        const int follow = FComponent.SampleScroll ? 1 : 0;
        // A negative FFollow skips the event; after this pass it holds 0 or 1, so later flips are
        // announced.
        if (FFollow >= 0 && follow != FFollow) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(bar->LabelScroll, changed);
            QAccessible::updateAccessibility(&event);
        }
        FFollow = follow;
    }
}

void TSondrel3D::AnnounceAccessibleChanges()
{
    // Without an announcer nothing is scheduled.
    if (FAnnouncer)
        FAnnouncer->Schedule();
}

// What a screen reader finds through Qt's accessibility: names, roles and
// values of the view, the controls and the scroll bars, and the events that
// announce their changes (caught by an update handler, as Qt's own tests do).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include "access/AccessFixture.h"
#include "component/SampleFlatScrollBar.h"

namespace {

// One caught accessibility event: its type, the object it concerns and, for value changes only,
// the new value as text; it stays empty for other events.
struct Announcement {
    QAccessible::Event type;
    QObject* object;
    QString value;
};

// The update handler is a plain function with no context, so the fixture points this at its own
// list in SetUp and sets it back to null in TearDown; while it is null, CatchUpdate drops every
// event.
std::vector<Announcement>* gAnnouncements = nullptr;

void CatchUpdate(QAccessibleEvent* event)
{
    if (!gAnnouncements)
        return;
    QString value;
    // Only value-change events carry a value; the static_cast relies on the type check just above
    // it.
    if (event->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
    gAnnouncements->push_back({ event->type(), event->object(), value });
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAnnouncements = &Announcements;
        // The previous handler is kept so that TearDown can reinstall it, leaving later tests with
        // the handler that was in place before.
        Previous = QAccessible::installUpdateHandler(CatchUpdate);
        // Events reach the handler only while the platform's accessibility is on (a screen reader
        // would switch it on).
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr) << "the platform has no accessibility";
        platform->setActive(true);
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(Previous);
        gAnnouncements = nullptr;
    }
    //! The announcements of Type for Object since the last call.
    std::vector<QString> Taken(QAccessible::Event type, QObject* object)
    {
        // Processes pending events first, so announcements queued by earlier actions reach the
        // handler. Every collected announcement is then discarded, matching or not, so each call
        // starts a fresh window. Tests also call it with the result ignored, just to drop what
        // setup produced.
        QApplication::processEvents();
        std::vector<QString> found;
        for (const Announcement& a : Announcements)
            if (a.type == type && a.object == object)
                found.push_back(a.value);
        Announcements.clear();
        return found;
    }
    // These helpers dereference the interface unchecked, so the object passed must have an
    // accessible interface.
    static QString Name(QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name); }
    static QString Value(QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Value); }
    static QAccessible::Role Role(QObject* object) { return QAccessible::queryAccessibleInterface(object)->role(); }

    std::vector<Announcement> Announcements;
    QAccessible::UpdateHandler Previous = nullptr;
};

//! Axis texts of a host: seconds of a 1000-unit item with 100 units a second.
void SecondsTexts(TSondrel3D& component)
{
    // Formats value / 100 with two decimals, so 250 reads as "2.50 s"; every expected seconds text
    // in these tests depends on it.
    component.OnNeedAxisXText = [](QObject*, TSondrelItem*, double value) {
        return QStringLiteral("%1 s").arg(value / 100, 0, 'f', 2);
    };
}

TEST_F(Accessibility, TheViewTellsWhatItShowsInTheCaptionsTexts)
{
    AccessFixture f;
    SecondsTexts(*f.component);
    f.item->Name = QStringLiteral("take 3");
    f.item->SelectionStart = 250;
    f.item->SelectionEnd = 500;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(f.View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::Chart);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Waveform: take 3"));
    // At zoom 1 the whole 1000-unit item is visible, so 0 to 1000 reads 0.00 s to 10.00 s and the
    // selection 250 to 500 reads 2.50 s to 5.00 s.
    EXPECT_EQ(view->text(QAccessible::Value),
              QStringLiteral("Showing 0.00 s to 10.00 s, selection 2.50 s to 5.00 s, position 0.00 s"));
    EXPECT_FALSE(view->text(QAccessible::Description).isEmpty());
    // Without a host text handler: the caption number format.
    f.component->OnNeedAxisXText = nullptr;
    EXPECT_TRUE(view->text(QAccessible::Value).startsWith(QStringLiteral("Showing 0 to 1")))
        << view->text(QAccessible::Value).toStdString();
    // The host's own name wins; a sonogram says so.
    f.item->DisplayType = TSondrelType::sdtSonogramMono;
    f.item->Name.clear();
    // With the item's name cleared, only the type word remains; the component's own accessible
    // name then replaces it entirely.
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Sonogram"));
    f.component->setAccessibleName(QStringLiteral("Recording"));
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Recording"));
}

TEST_F(Accessibility, ChangesOfTheViewAreAnnounced)
{
    AccessFixture f;
    SecondsTexts(*f.component);
    f.item->SelectionEnd = 1000;
    // Drops what setup and the SelectionEnd change produced, so the next check counts only the
    // click's announcements.
    Taken(QAccessible::ValueChanged, f.View());
    // A selection by the mouse.
    f.Click(Qt::LeftButton, f.ColumnOf(300));
    // The click must produce exactly one announcement, whose text equals what the view reports
    // afterwards.
    EXPECT_EQ(Taken(QAccessible::ValueChanged, f.View()),
              std::vector<QString> { Value(f.View()) });
    const QString start = QStringLiteral("%1 s").arg(f.ValueAt(f.ColumnOf(300)) / 100, 0, 'f', 2);
    EXPECT_TRUE(Value(f.View()).contains(QStringLiteral("selection ") + start + QStringLiteral(" to 10.00 s")))
        << Value(f.View()).toStdString();
    // A zoom by keys: the visible range changes.
    f.Key('=');
    const std::vector<QString> zoomed = Taken(QAccessible::ValueChanged, f.View());
    ASSERT_EQ(zoomed.size(), 1u);
    // Checks only that the range left the whole-length text, not which range the zoom chose.
    EXPECT_FALSE(zoomed[0].startsWith(QStringLiteral("Showing 0.00 s to 10.00 s"))) << zoomed[0].toStdString();
    // The keyboard position and a chosen marker are read out.
    f.item->Markers->Add()->Position = 600;
    f.Key('m');
    const std::vector<QString> marker = Taken(QAccessible::ValueChanged, f.View());
    ASSERT_EQ(marker.size(), 1u);
    // The marker at 600 units reads as 6.00 s; after 'm', the text must end with both the position
    // and marker 1 at that value.
    EXPECT_TRUE(marker[0].endsWith(QStringLiteral("position 6.00 s, marker 1 at 6.00 s"))) << marker[0].toStdString();
    // Nothing changed, nothing announced.
    f.component->RequestFrame();
    // A frame without a change of state must announce nothing, so announcements follow changes
    // rather than repaints.
    EXPECT_TRUE(Taken(QAccessible::ValueChanged, f.View()).empty());
}

TEST_F(Accessibility, ControlsHaveNamesRolesAndStates)
{
    AccessFixture f(true);
    TSondrel3DPanelControls& bar = *f.Bar();
    struct {
        QWidget* label;
        QAccessible::Role role;
        const char* name;
    } const controls[] = {
        { bar.LabelZoom, QAccessible::Button, "Zoom" },
        { bar.LabelShowAll, QAccessible::Button, "Show all" },
        { bar.LabelSelectAll, QAccessible::Button, "Select all" },
        { bar.LabelScroll, QAccessible::CheckBox, "Scroll" },
        { bar.LabelSelectFromStart, QAccessible::Button, "Select from start" },
        { bar.LabelSelectToEnd, QAccessible::Button, "Select to end" },
        { bar.LabelPlayPause, QAccessible::Button, "Play" },
        { bar.LabelsCustom.value(0), QAccessible::Button, "A" },
        { bar.LabelPosition, QAccessible::StaticText, "Position: 00:00:00.00" },
        { bar.LabelSelection, QAccessible::StaticText, "Selection: 00:00:00.00" },
        { bar.LabelStart, QAccessible::StaticText, "Start: 00:00:00.00" },
        { bar.LabelEnd, QAccessible::StaticText, "End: 00:00:00.00" },
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.label, nullptr);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(c.label);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name));
        // Every control except a static text must be focusable and expose at least one action, and
        // a static text must not be focusable.
        const bool clickable = c.role != QAccessible::StaticText;
        EXPECT_EQ(control->state().focusable, clickable);
        if (clickable) {
            ASSERT_NE(control->actionInterface(), nullptr);
            EXPECT_FALSE(control->actionInterface()->actionNames().isEmpty());
        }
    }
    // The check mark is the toggle's picture: screen readers skip it.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(bar.LabelScrollCheck)->state().invisible);
    // The bar lists its controls.
    QAccessibleInterface* barInterface = QAccessible::queryAccessibleInterface(&bar);
    const int labels = static_cast<int>(bar.findChildren<TControlLabel*>(QString(), Qt::FindDirectChildrenOnly).size());
    EXPECT_EQ(labels, 13);
    // The bar's accessible children must equal its direct TControlLabel children in number, which
    // this layout with one custom control puts at 13.
    EXPECT_EQ(barInterface->childCount(), labels);
}

TEST_F(Accessibility, ControlChangesAreAnnouncedAndActionsClick)
{
    AccessFixture f(true);
    TSondrel3DPanelControls& bar = *f.Bar();
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(bar.LabelScroll);
    EXPECT_FALSE(toggle->state().checked);
    // Clears earlier state changes, so the single announcement of the toggle is counted on its
    // own.
    Taken(QAccessible::StateChanged, bar.LabelScroll);
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(f.component->SampleScroll);
    EXPECT_TRUE(toggle->state().checked);
    EXPECT_EQ(Taken(QAccessible::StateChanged, bar.LabelScroll).size(), 1u);

    // The play symbol's name follows the host's status.
    TSondrelPlayStatus status = TSondrelPlayStatus::sdpsStoped;
    // The host's status callback decides the play control's name; OnPlay switches it to playing,
    // so the name must read Pause after the press action.
    f.component->OnNeedPlayStatus = [&](QObject*, TSondrelItem*) { return status; };
    f.component->OnPlay = [&](QObject*, TSondrelItem*, double) { status = TSondrelPlayStatus::sdpsPlaying; };
    QAccessibleInterface* play = QAccessible::queryAccessibleInterface(bar.LabelPlayPause);
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Pause"));
    EXPECT_FALSE(Taken(QAccessible::NameChanged, bar.LabelPlayPause).empty());

    // Pressing "Select all" through the screen reader selects all; the view announces it.
    f.item->SelectionStart = 100;
    f.item->SelectionEnd = 200;
    // The frame's announcements for the 100 to 200 selection are dropped next, so only the
    // select-all press is counted afterwards.
    f.component->RequestFrame();
    Taken(QAccessible::ValueChanged, f.View());
    QAccessible::queryAccessibleInterface(bar.LabelSelectAll)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    // Select all must extend the selection end to the item's full length.
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, f.item->Length());
    EXPECT_EQ(Taken(QAccessible::ValueChanged, f.View()).size(), 1u);

    // The position texts announce their new texts.
    f.component->OnCursorPositionTextNeeded = [](QObject*, TSondrelItem*, TSondrelGraphItem*, double position,
                                                 QString& text) { text = QStringLiteral("at %1").arg(position); };
    // Focus goes back to the standard bar, so Shift+Right moves the keyboard position, whose text
    // the host callback supplies.
    f.component->ScrollBarSample->setFocus();
    Taken(QAccessible::NameChanged, bar.LabelPosition);
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(Taken(QAccessible::NameChanged, bar.LabelPosition).empty());
    EXPECT_EQ(Name(bar.LabelPosition), QStringLiteral("at %1").arg(f.component->Keyboard()->Position()));
}

TEST_F(Accessibility, ScrollBarsTellTheVisibleRange)
{
    AccessFixture f;
    SecondsTexts(*f.component);
    // Zoom 4 shows a quarter of the 1000-unit item: 0 to 250 units (0.00 s to 2.50 s) at the
    // start, and 7.50 s to 10.00 s at the end.
    f.item->Zoom = 4;
    f.component->SetScrollBar();
    for (TSondrelScrollBarType type : { TSondrelScrollBarType::sdsbtWindows, TSondrelScrollBarType::sdsbtFlat }) {
        f.component->SetScrollBarType(type);
        f.component->SetScrollBar();
        // The flat type has its own widget; the cast only gives both branches of the conditional
        // the same pointer type.
        QWidget* bar = type == TSondrelScrollBarType::sdsbtFlat ? static_cast<QWidget*>(f.component->FlatScrollBarSample)
                                                                : f.component->ScrollBarSample;
        SCOPED_TRACE(bar->metaObject()->className());
        f.component->SetScrollBarPosition(0);
        QApplication::processEvents();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(bar);
        EXPECT_EQ(access->role(), QAccessible::ScrollBar);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("View position"));
        EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("0.00 s to 2.50 s"));
        QAccessibleValueInterface* value = access->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), 0);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_GT(value->maximumValue().toInt(), 0);
        Taken(QAccessible::ValueChanged, bar);
        // Moved by its keys: the value and an announcement follow.
        bar->setFocus();
        // End scrolls to the last window, so the value interface must report its maximum and the
        // text the final quarter.
        f.Key(Qt::Key_End);
        EXPECT_EQ(value->currentValue(), value->maximumValue());
        EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("7.50 s to 10.00 s"));
        EXPECT_EQ(Taken(QAccessible::ValueChanged, bar).size(), 1u);
        // A screen reader may set it.
        value->setCurrentValue(0);
        EXPECT_DOUBLE_EQ(f.item->FPosition, 0);
    }
}

} // namespace

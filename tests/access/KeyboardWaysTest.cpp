// Every gesture of the mouse has a keyboard way: the same action done by the
// mouse on one display and by keys on another leaves both in the same state.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "access/AccessFixture.h"
#include "component/SampleFlatScrollBar.h"

namespace {

//! Everything the gestures change, as one comparable text.
std::string State(AccessFixture& f)
{
    // State prints every value a gesture can change into one string, so one EXPECT_EQ compares two
    // fixtures in full and the failure message shows both texts side by side.
    std::ostringstream out;
    // Seventeen significant digits print each double closely enough that values differing only in
    // their last bits still give different text, so rounding cannot hide a mismatch between the
    // mouse and the keys.
    out.precision(17);
    TSondrelItem& item = *f.item;
    out << "selection " << item.SelectionStart << " .. " << item.SelectionEnd;
    // One selection pair per graph item, so the single-selection case, which changes only the
    // second lane, shows up in the text.
    for (int g = 0; g < item.GraphItems->Count(); ++g)
        out << "; lane " << g << " " << item.GraphItems->Items(g)->SelectionStart << " .. "
            << item.GraphItems->Items(g)->SelectionEnd;
    // Zoom and FPosition are converted to double before streaming, so both print as plain numbers
    // at the precision set above.
    out << "; zoom " << double(item.Zoom) << " at " << double(item.FPosition);
    out << "; markers";
    for (int m = 0; m < item.Markers->Count(); ++m)
        out << " " << double(item.Markers->Items(m)->Position);
    out << "; plays";
    // plays is the fixture's list of playback start positions in order; the quick play cases
    // compare the mouse's and the keys' lists through it.
    for (double p : f.plays)
        out << " " << p;
    // SampleScroll is the follow setting that the bar's scroll control toggles, so that case
    // changes this field.
    out << "; follow " << bool(f.component->SampleScroll);
    return out.str();
}

// setUp runs on both fixtures alike; mouse and keys are the two ways to one result, each run on
// its own fixture.
struct Case {
    const char* name;
    std::function<void(AccessFixture&)> setUp;
    std::function<void(AccessFixture&)> mouse;
    std::function<void(AccessFixture&)> keys;
};

// Two markers at the values under columns 120 and 300, added in that order, give the drag, delete
// and play cases their targets.
void AddMarkers(AccessFixture& f)
{
    for (int column : { 120, 300 }) {
        TSondrelMarker* marker = f.item->Markers->Add();
        marker->Position = f.ValueAt(column);
    }
}

// Hover at the start column, press there, move with the left button held at the middle row, then
// release at the end column: the full event sequence of a drag.
void Drag(AccessFixture& f, int from, int to)
{
    f.Move(from);
    f.Press(Qt::LeftButton, from);
    f.Move(to, ViewFixture::kMiddleRow, Qt::LeftButton);
    f.Release(Qt::LeftButton, to);
}

// Each case gets two fresh fixtures, so the mouse's run cannot leak state into the keys' run.
TEST(KeyboardWays, KeysLeaveTheStateTheMouseLeaves)
{
    const auto nothing = [](AccessFixture&) {};
    // A selection of 100 to 800 gives the start and end clicks an existing selection to change.
    const auto selection = [](AccessFixture& f) {
        f.item->SelectionStart = 100;
        f.item->SelectionEnd = 800;
    };
    // Both lanes get the same selection in single mode with two lanes, so only the lane the
    // gesture addresses can differ afterwards.
    const auto single = [](AccessFixture& f) {
        f.item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
        f.item->MultiCount = 2;
        for (int g = 0; g < 2; ++g) {
            f.item->GraphItems->Items(g)->SelectionStart = 100;
            f.item->GraphItems->Items(g)->SelectionEnd = 800;
        }
    };
    const Case cases[] = {
        { "selection start", selection, [](AccessFixture& f) { f.Click(Qt::LeftButton, 210); },
          [](AccessFixture& f) { f.KeysToColumn(210); f.Key('['); } },
        { "selection end", selection, [](AccessFixture& f) { f.Click(Qt::RightButton, 333); },
          [](AccessFixture& f) { f.KeysToColumn(333); f.Key(']'); } },
        { "start past the end collapses", selection, [](AccessFixture& f) { f.Click(Qt::LeftButton, 470); },
          [](AccessFixture& f) { f.KeysToColumn(470); f.Key('['); } },
        { "selection of the second lane", single,
          [](AccessFixture& f) { f.Click(Qt::LeftButton, 150, f.View()->height() * 3 / 4); },
          [](AccessFixture& f) { f.Key(Qt::Key_Down, Qt::ShiftModifier); f.KeysToColumn(150); f.Key('['); } },
        { "quick play", nothing, [](AccessFixture& f) { f.Click(Qt::MiddleButton, 260); },
          [](AccessFixture& f) { f.KeysToColumn(260); f.Key(Qt::Key_Return); } },
        { "zoom in", nothing, [](AccessFixture& f) { f.Move(140); f.Wheel(f.View(), 140, 120); },
          [](AccessFixture& f) { f.KeysToColumn(140); f.Key('='); } },
        { "zoom out", [](AccessFixture& f) { f.item->ZoomInMultiplier = 4; },
          [](AccessFixture& f) { f.Move(400); f.Wheel(f.View(), 400, 120); f.Wheel(f.View(), 400, -120); },
          [](AccessFixture& f) { f.KeysToColumn(400); f.Key('='); f.Key('-'); } },
        { "marker drag", AddMarkers, [](AccessFixture& f) { Drag(f, 300, 345); },
          [](AccessFixture& f) {
              // The keys must pick the marker at column 300, the second one added; the case
              // expects two presses of m to reach it and one Alt+Right per column of the 300 to
              // 345 drag, 45 in all.
              f.Key('m');
              f.Key('m');
              for (int i = 0; i < 45; ++i)
                  f.Key(Qt::Key_Right, Qt::AltModifier);
          } },
        { "marker drag to the left", AddMarkers, [](AccessFixture& f) { Drag(f, 120, 117); },
          [](AccessFixture& f) {
              // Starting at column 400, past both markers, two Shift+m presses are expected to
              // step back to the marker at 120; three Alt+Left presses then match the 120 to 117
              // drag.
              f.KeysToColumn(400);
              f.Key('m', Qt::ShiftModifier);
              f.Key('m', Qt::ShiftModifier);
              for (int i = 0; i < 3; ++i)
                  f.Key(Qt::Key_Left, Qt::AltModifier);
          } },
        { "marker delete", AddMarkers, [](AccessFixture& f) { f.Move(120); f.Click(Qt::RightButton, 120); },
          [](AccessFixture& f) { f.Key('m'); f.Key(Qt::Key_Delete); } },
        { "quick play from a marker", AddMarkers, [](AccessFixture& f) { f.Move(302); f.Click(Qt::MiddleButton, 302); },
          [](AccessFixture& f) { f.Key('m'); f.Key('m'); f.Key(Qt::Key_Return); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessFixture byMouse, byKeys;
        c.setUp(byMouse);
        c.setUp(byKeys);
        // Taken from byKeys after setUp; both fixtures were set up identically, so it is also the
        // mouse fixture's starting state.
        const std::string before = State(byKeys);
        c.mouse(byMouse);
        c.keys(byKeys);
        // Without this check, a case in which neither way did anything would pass the equality
        // below trivially.
        EXPECT_NE(State(byMouse), before) << "the mouse changed nothing: the case tests nothing";
        EXPECT_EQ(State(byKeys), State(byMouse));
    }
}

TEST(KeyboardWays, ControlsAreReachedByTabAndClickedByEnterOrSpace)
{
    // A pointer to member lets one table name the same label on the bars of two different
    // fixtures.
    struct Control {
        const char* name;
        TControlLabel* TSondrel3DPanelControls::*label;
    } const controls[] = {
        { "zoom", &TSondrel3DPanelControls::LabelZoom },
        { "show all", &TSondrel3DPanelControls::LabelShowAll },
        { "select all", &TSondrel3DPanelControls::LabelSelectAll },
        { "scroll", &TSondrel3DPanelControls::LabelScroll },
        { "select from start", &TSondrel3DPanelControls::LabelSelectFromStart },
        { "select to end", &TSondrel3DPanelControls::LabelSelectToEnd },
        { "play", &TSondrel3DPanelControls::LabelPlayPause },
    };
    // Every control is checked once with Return and once with Space as the activating key.
    for (Qt::Key activate : { Qt::Key_Return, Qt::Key_Space }) {
        for (const Control& control : controls) {
            SCOPED_TRACE(control.name);
            AccessFixture byMouse(true), byKeys(true);
            for (AccessFixture* f : { &byMouse, &byKeys }) {
                // A selection of 200 to 400, zoom 2 and the scroll bar at a quarter of its range
                // give each control something to change, so the EXPECT_NE below has a difference
                // to find.
                f->item->SelectionStart = 200;
                f->item->SelectionEnd = 400;
                f->item->Zoom = 2;
                f->component->SetScrollBar();
                f->component->SetScrollBarPosition(f->component->GetScrollBarMax() / 4);
            }
            // The label comes from the keys fixture's bar, since focus is checked against that
            // fixture's widgets.
            TControlLabel* target = byKeys.Bar()->*control.label;
            ASSERT_NE(target, nullptr);
            // Tab walks the bar from the scroll bar, control by control, in their row.
            int tabs = 0;
            // At most 20 Tab presses; the loop ends as soon as the target has focus, and the
            // assertion after it fails a control that 20 presses never reach.
            while (QApplication::focusWidget() != target && tabs < 20) {
                byKeys.Key(Qt::Key_Tab);
                ++tabs;
            }
            ASSERT_EQ(QApplication::focusWidget(), target) << "Tab does not reach it";
            const std::string before = State(byKeys);
            TControlLabel* clicked = byMouse.Bar()->*control.label;
            // The mouse clicks the centre of the same label on the other fixture.
            QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, QPoint(clicked->width() / 2, clicked->height() / 2));
            byKeys.Key(activate);
            EXPECT_NE(State(byMouse), before);
            EXPECT_EQ(State(byKeys), State(byMouse));
        }
    }
}

TEST(KeyboardWays, TabReachesEveryClickableControlOnceInTheirRow)
{
    AccessFixture f(true);
    TSondrel3DPanelControls& bar = *f.Bar();
    // row is the expected Tab order: the seven built-in labels, then the first custom label last.
    const std::vector<QWidget*> row { bar.LabelZoom, bar.LabelShowAll, bar.LabelSelectAll, bar.LabelScroll,
                                      bar.LabelSelectFromStart, bar.LabelSelectToEnd, bar.LabelPlayPause,
                                      bar.LabelsCustom.value(0) };
    std::vector<QWidget*> reached;
    // Tabbing stops once focus comes back to the scroll bar; only widgets whose parent is the bar
    // are recorded, so a label reached twice appears twice and fails the comparison, which is how
    // "once" is checked.
    for (int i = 0; i < 40; ++i) {
        f.Key(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == f.component->ScrollBarSample)
            break;
        if (focus && focus->parentWidget() == &bar)
            reached.push_back(focus);
    }
    EXPECT_EQ(reached, row);
    // The custom control's Enter tells the host.
    std::vector<int> customClicks;
    f.component->OnCustomControlClick = [&](QObject*, int index) { customClicks.push_back(index); };
    // Focus is set directly, so this part tests only the activation, not the Tab order.
    bar.LabelsCustom.value(0)->setFocus(Qt::TabFocusReason);
    // Key_Enter is the keypad's Enter, a different key from the Return used in the test above.
    f.Key(Qt::Key_Enter);
    EXPECT_EQ(customClicks, std::vector<int> { 0 });
}

TEST(KeyboardWays, OldKeysKeepTheirMeaning)
{
    AccessFixture f;
    // Zoom 4 makes the scroll bar's range larger than one step, so the arrow keys have room to
    // move it.
    f.item->Zoom = 4;
    f.component->SetScrollBar();
    TSampleScrollBar* bar = f.component->ScrollBarSample;
    const int start = bar->Position();
    f.Key(Qt::Key_Right);
    EXPECT_EQ(bar->Position(), start + bar->SmallChange()) << "the arrow alone scrolls";
    f.Move(100); // the keyboard position in the window
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    // The bar's position is unchanged from the plain arrow's result, so Shift+Right did not
    // scroll.
    EXPECT_EQ(bar->Position(), start + bar->SmallChange()) << "with Shift it moves the keyboard position instead";
    EXPECT_GT(f.component->Keyboard()->Position(), 0);
    f.Key(Qt::Key_End);
    EXPECT_EQ(bar->Position(), bar->maximum());
    // The amplitude key works only with AllowAmplitudeChangeWithKey set.
    f.component->AllowAmplitudeChangeWithKey = true;
    const float amplitude = f.item->SampleAmplitude;
    // Keypad plus must change only the amplitude, by 0.2, and leave the zoom at 4.
    f.Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FLOAT_EQ(f.item->SampleAmplitude, amplitude + 0.2f) << "keypad plus still scales the amplitude";
    EXPECT_DOUBLE_EQ(f.item->Zoom, 4) << "and does not zoom";
    f.Key(Qt::Key_Space);
    EXPECT_EQ(f.plays, std::vector<double> { f.item->SelectionStart }) << "space still plays from the selection";
    // A host that takes a key in OnKeyDown keeps it from the keyboard ways too.
    f.component->OnKeyDown = [](QObject*, std::uint16_t& key) { key = 0; };
    // The keyboard position is past 0 here, so a '[' that got through would move the selection
    // start away from 0.
    f.Key('[');
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 0);
}

TEST(KeyboardWays, KeyboardPositionStaysInTheItemAndTheWindowFollowsIt)
{
    AccessFixture f;
    // Shift+Left at position 0 stays at 0; the position is not allowed below the item's start.
    f.Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.component->Keyboard()->Position(), 0);
    f.item->Zoom = 4;
    f.component->SetScrollBar();
    // The visible length at zoom 4, measured before the position moves, is the window the asserts
    // below compare against.
    const double visible = f.component->VisibleLength();
    // Twelve Ctrl+Shift+Right presses carry the position past one visible length, so the window
    // has to scroll to keep showing it.
    for (int i = 0; i < 12; ++i)
        f.Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    const double position = f.component->Keyboard()->Position();
    EXPECT_GT(position, visible);
    EXPECT_LE(f.item->FPosition, position);
    EXPECT_GE(f.item->FPosition + visible, position) << "the window scrolled to show the position";
    // A hundred more presses run past the item's end; the position stops at Length and no further.
    for (int i = 0; i < 100; ++i)
        f.Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.component->Keyboard()->Position(), f.item->Length());
}

TEST(KeyboardWays, ThePointerPlacesTheKeyboardPosition)
{
    AccessFixture f;
    f.Move(250);
    // Moving the pointer placed the keyboard position, so ']' sets the selection end to the value
    // under column 250.
    f.Key(']');
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, f.ValueAt(250));
}

TEST(KeyboardWays, HoverGivesTheKeysToTheFlatBarWhenItIsInUse)
{
    AccessFixture f;
    f.component->SetScrollBarType(TSondrelScrollBarType::sdsbtFlat);
    // Pending events are processed so the switch to the flat bar has settled before the pointer
    // moves.
    QApplication::processEvents();
    f.Move(100);
    EXPECT_EQ(QApplication::focusWidget(), f.component->FlatScrollBarSample);
    f.item->Zoom = 4;
    f.component->SetScrollBar();
    const int start = f.component->FlatScrollBarSample->Position();
    // Right now scrolls the flat bar, since hovering gave it the focus.
    f.Key(Qt::Key_Right);
    EXPECT_GT(f.component->FlatScrollBarSample->Position(), start);
}

} // namespace

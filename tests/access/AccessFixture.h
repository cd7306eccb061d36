// The interaction tests' component on the X server, with the controls bar when
// asked, and the keys a user presses: sent to the widget that has the keyboard
// focus, as the window system delivers them.
#pragma once

#include <QApplication>
#include <QTest>

#include "component/ControlLabel.h"
#include "component/KeyboardNavigation.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3DPanelControls.h"
#include "interaction/ViewFixture.h"

struct AccessFixture : ViewFixture {
    explicit AccessFixture(bool controls = false)
    {
        if (controls) {
            component->ShowControls = true;
            component->ControlsCustom = QStringList { QStringLiteral("A") };
            component->ReInitialize();
            QApplication::processEvents();
        }
        host.activateWindow();
        (void)QTest::qWaitForWindowActive(&host);
        component->ScrollBarSample->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    //! The widget the keys go to: the focus widget (the standard bar unless something took the focus).
    QWidget* KeyTarget() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : component->ScrollBarSample;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(KeyTarget(), key, modifiers);
    }
    void Key(char key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(KeyTarget(), key, modifiers); }
    //! Moves the keyboard position from the window start to view column Column with the keys alone.
    void KeysToColumn(int column)
    {
        const int tenth = static_cast<int>(std::max(1.0, std::round((Width() - 2) / 10.0)));
        for (int i = 0; i < column / tenth; ++i)
            Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        for (int i = 0; i < column % tenth; ++i)
            Key(Qt::Key_Right, Qt::ShiftModifier);
    }
    TSondrel3DPanelControls* Bar() const { return component->PanelControls; }
};

// What screen readers find in the component: the view, each control of the
// controls bar and the scroll bars report a name, a role and a value to Qt's
// accessibility, and their changes are announced.
#pragma once

#include <atomic>
#include <climits>

#include <QString>

class TSondrel3D;
class TSondrel3DPanelControls;

//! Registers the component's accessible interfaces with Qt (once per process; main thread).
void InstallSondrelAccessibility();

//! The name a screen reader gives the view: the host's accessible name, else what the view shows.
QString AccessibleViewName(TSondrel3D& component);
//! The view's value: the visible range, the selection and the keyboard position in the texts of the
//! horizontal captions (the host's axis text handler, else the caption number format).
QString AccessibleViewValue(TSondrel3D& component);
//! The scroll bars' value text: the visible range in the same texts.
QString AccessibleVisibleRange(TSondrel3D& component);

//! Lets Tab reach the clickable controls of the bar (Enter and Space then click them).
void MakeControlsKeyboardReachable(TSondrel3DPanelControls& controls);

//! Announces the changes of what the view and the bars report, compared with what they reported
//! when last checked.
class TAccessibleAnnouncer {
public:
    explicit TAccessibleAnnouncer(TSondrel3D& component);
    //! Checks on the next turn of the event loop (any thread; several requests make one check).
    void Schedule();
    //! Compares and announces now (main thread).
    void Check();

private:
    TSondrel3D& FComponent;
    std::atomic<bool> FPending { false };
    QString FViewValue;
    int FFlatPosition = INT_MIN;
    int FFollow = -1; //!< the scroll toggle as last announced, -1 before the first check
};

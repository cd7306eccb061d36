// TSondrelSignals: Qt signals for the events of a TSondrel3D that hosts react to most (selection,
// visible range and zoom, markers, play and pause requests), emitted beside the display's handlers.
//
//     display->OnPlay = ...;                          // handlers first (optional)
//     auto* events = new TSondrelSignals(display);    // a child of the display
//     QObject::connect(events, &TSondrelSignals::SelectionChanged, ...);
//
// It takes the display's handlers over: each handler set when it is made (or when Attach is called
// again) still runs, first, with the same arguments; the signal follows with the values the handler
// got. A handler assigned to the display afterwards replaces the signal's: call Attach() again after
// changing handlers. Signals raised on another thread (the wheel's animated zoom) reach receivers on
// the display's thread queued, as Qt does.
#pragma once

#include <QObject>

#include "component/SondrelTypes.h"

class TSondrel3D;
class TSondrelGraphItem;
class TSondrelItem;
class TSondrelMarker;

class TSondrelSignals : public QObject {
    Q_OBJECT

public:
    explicit TSondrelSignals(TSondrel3D* display);
    //! Takes over the display's handlers as they are now (keeping each one running).
    void Attach();

signals:
    //! The selection of item (or of graphItem, null for the whole item) changed: its ends now.
    void SelectionChanged(TSondrelItem* item, TSondrelGraphItem* graphItem, double start, double end);
    //! The visible window of the active item moved or changed size (a scroll, a zoom step).
    void VisibleRangeChanged(double position, double length);
    //! The zoom of item changed: each step of an animated zoom, and its end.
    void ZoomChanged(TSondrelItem* item, double zoom);
    //! A marker of item was added, deleted, moved, hovered or left.
    void MarkerChanged(TSondrelItem* item, TSondrelMarker* marker, TSondrelMarkerChangeType change);
    //! The user asks to play item from position (a middle click, the space key, the play control).
    void PlayRequested(TSondrelItem* item, double position);
    //! The user asks to pause item's playback.
    void PauseRequested(TSondrelItem* item);

private:
    TSondrel3D* FDisplay;
};

// The main window the three demos share: the display set up as they show it,
// the commands that act on display item 0 (Zoom, Show All, Select All, Add
// Marker, Exact peaks), the marker names shown on hover and the frame rate in
// the title. A demo adds its own controls and handlers.
#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "component/SondrelTypes.h"

class QCheckBox;
class QFont;
class QLabel;
class QPushButton;
class QTimer;
class TAnchorPlacer;
class TSondrel3D;
class TSondrelItem;
class TSondrelMarker;

class TDemoWindow : public QWidget {
public:
    TSondrel3D* Sondrel3D1 = nullptr;
    //! Created by the demo where its design puts them; wired by ConnectCommands.
    QPushButton* ButtonZoom = nullptr;
    QPushButton* ButtonShowAll = nullptr;
    QPushButton* ButtonSelectAll = nullptr;
    QPushButton* ButtonAddMarker = nullptr;
    QCheckBox* CheckExactPeaks = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    //! designSize: the client size the places of the controls refer to; timerTitle: the
    //! title the frame rate follows; markerColour: the colour of the markers Add Marker adds.
    TDemoWindow(QSize designSize, QString timerTitle, TColor markerColour);

    //! The display as the demos show it, placed at place (anchored to all four edges).
    void CreateDisplay(const QFont& font, const QRect& place);
    //! Wires the commands and starts the timer that shows the frame rate every interval ms.
    void ConnectCommands(int interval);
    //! Shows the name of the marker under the mouse in label, and empties it when the mouse leaves.
    void ShowMarkerNames(QLabel* label);

    //! Display item 0, or null before anything is shown.
    TSondrelItem* Item0() const;
    //! Runs a control's handler: what it throws goes to an error box; then Handled(command).
    void Handle(const char* command, const std::function<void()>& body);

    //! After each handler run through Handle.
    virtual void Handled(const char* command);
    //! True while the window reads data: Add Marker asks nothing meanwhile.
    virtual bool Loading() const;
    //! Where Add Marker puts its marker on item: the item's selection start.
    virtual double MarkerPosition(const TSondrelItem& item) const;
    //! After Add Marker added marker.
    virtual void MarkerAdded(const TSondrelMarker& marker);
    //! Every timer tick: the title with the frame rate.
    virtual void TimerTick();

    TAnchorPlacer* FPlacer = nullptr;

private:
    //! Asks for a name and marks item 0 at MarkerPosition; nothing without an item.
    void AddMarker();

    QString FTimerTitle;
    TColor FMarkerColour;
};

// Application-wide wheel forwarding: a wheel turn over the display that Qt gave
// to another widget of the main window goes to the display's view panel, so the
// wheel zooms the view whatever control has the focus. Turns over other windows
// (dialogs, message boxes, menus) and turns while a modal window is up stay
// where Qt sent them.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class TSondrel3D;

class TWheelForwarding : public QObject {
public:
    //! Watches every event of the application for mainWindow, which holds display.
    TWheelForwarding(QWidget* mainWindow, TSondrel3D* display);
    ~TWheelForwarding() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FMainWindow;
    QPointer<TSondrel3D> FDisplay;
    bool FForwarding = false;
};

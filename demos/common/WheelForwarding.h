// Application-wide wheel forwarding: a wheel turn whose cursor lies over the
// display goes to the display's view panel, whichever widget Qt chose for it,
// so the wheel zooms the view whatever control has the focus.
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

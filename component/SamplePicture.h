// The logo picture shown instead of the view while no 3D device exists. It
// forwards its key and mouse input to the component as plain events.
#pragma once

#include <QImage>
#include <QWidget>

class TSondrel3D;

class TSamplePicture : public QWidget {
    Q_OBJECT

public:
    explicit TSamplePicture(TSondrel3D* component, QWidget* parent);

    QImage Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);
    bool Stretch = true; //!< the picture is stretched to the control

protected:
    void paintEvent(QPaintEvent* e) override;
    // Input is forwarded to the component as plain events.
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TSondrel3D* FComponent;
    QImage FPicture;
};

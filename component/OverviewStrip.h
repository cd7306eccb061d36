// TOverviewStrip: the strip of the whole recording above or below the view, with
// the visible window as a box (and the playback cursor). A click centres the view
// there, a drag moves it, the wheel zooms it. Drawn by Qt as the captions are, so
// it shows in the component's window and in every copy a host takes of it.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QWidget>

class TSondrel3D;
class TSondrelItem;

class TOverviewStrip : public QWidget {
public:
    explicit TOverviewStrip(TSondrel3D* component);

    //! The picture of the whole recording at the strip's size (rebuilt only when its data or size changed).
    const QImage& Picture();
    //! Pictures built so far (tests: the cache holds while only the window moves).
    std::uint64_t PicturesBuilt() const { return FPicturesBuilt; }
    //! Paints so far (tests: the strip repaints when the window or the cursor moves).
    std::uint64_t Paints() const { return FPaints; }
    //! The visible window's box in pixels at the last paint.
    double BoxLeft() const { return FBoxLeft; }
    double BoxRight() const { return FBoxRight; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    //! What the picture was made from: the graph items' identities, generations and colours, the size.
    std::vector<std::uint64_t> SourceKey(const TSondrelItem& item) const;
    void BuildPicture(TSondrelItem& item);
    double FractionAt(double x) const;

    TSondrel3D* FComponent;
    QImage FPicture;
    std::vector<std::uint64_t> FKey;
    std::uint64_t FPicturesBuilt = 0;
    std::uint64_t FPaints = 0;
    double FBoxLeft = 0;
    double FBoxRight = 0;
    bool FPressed = false;
    bool FDragged = false;
    double FPressX = 0;
    double FStartAtPress = 0;
};

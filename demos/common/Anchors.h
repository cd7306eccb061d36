// Anchored placement of child controls, as the demos' windows were designed:
// each control has a place in a window of the design size, and keeps its
// distance to every edge it is anchored to when the window is resized.
#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

//! Edges a control keeps its distance to.
enum TAnchor : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};
using TAnchors = unsigned;

//! The place of a control designed at designPlace in a parent of designSize,
//! once the parent has size. Anchored to both edges of a direction it
//! stretches; to one it keeps that distance; to neither it keeps its
//! centre at the same proportion of the parent. Sizes never go below 0.
QRect AnchoredRect(const QRect& designPlace, const QSize& designSize, const QSize& size, TAnchors anchors);

//! Places the children of one parent by their anchors whenever it is resized.
class TAnchorPlacer : public QObject {
public:
    //! parent: the widget whose client area the places refer to, designed at designSize.
    TAnchorPlacer(QWidget* parent, QSize designSize);

    //! Places control at place now and after every resize of the parent.
    void Place(QWidget* control, const QRect& place, TAnchors anchors);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPlaced {
        QPointer<QWidget> Control;
        QRect Place;
        TAnchors Anchors;
    };
    void Apply();

    QWidget* FParent;
    QSize FDesignSize;
    std::vector<TPlaced> FPlaced;
};

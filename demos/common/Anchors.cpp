/*
 * Computes where a control designed in a fixed-size parent belongs at the parent's current size,
 * handling each direction separately. The placer records each control with its design place,
 * places it at once, and an event filter on the parent reapplies every recorded place on each
 * Resize event.
 */
#include "demos/common/Anchors.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

namespace {
// One direction: start and length of a control in a parent that went from
// designExtent to extent.
void AnchorOneWay(int start, int length, int designExtent, int extent, bool nearEdge, bool farEdge, int& outStart, int& outLength)
{
    // Gap between the control's far side and the parent's far edge in the design.
    const int farDistance = designExtent - (start + length);
    if (nearEdge && farEdge) {
        outStart = start;
        // Design width 200, start 10, length 50 gives a far gap of 140. At width 300 the length
        // becomes 300-140-10 = 150.
        outLength = std::max(0, extent - farDistance - start);
    } else if (farEdge) {
        // Keeps the far gap. With the same numbers at width 300, the start becomes 300-140-50 =
        // 110.
        outStart = extent - farDistance - length;
        outLength = length;
    } else if (nearEdge) {
        outStart = start;
        outLength = length;
    } else {
        // Centre as a fraction of the design extent, or the middle when that extent is zero. Start
        // 10 and length 50 in 200 give 0.175, so at 300 the start is int(52.5-25) = 27.
        const double centre = designExtent > 0 ? (start + length / 2.0) / designExtent : 0.5;
        outStart = static_cast<int>(centre * extent - length / 2.0);
        outLength = length;
    }
}
} // namespace

QRect AnchoredRect(const QRect& designPlace, const QSize& designSize, const QSize& size, TAnchors anchors)
{
    int left = 0, width = 0, top = 0, height = 0;
    AnchorOneWay(designPlace.x(), designPlace.width(), designSize.width(), size.width(), anchors & akLeft, anchors & akRight, left, width);
    AnchorOneWay(designPlace.y(), designPlace.height(), designSize.height(), size.height(), anchors & akTop, anchors & akBottom, top, height);
    return QRect(left, top, width, height);
}

TAnchorPlacer::TAnchorPlacer(QWidget* parent, QSize designSize)
    : QObject(parent)
    , FParent(parent)
    , FDesignSize(designSize)
{
    // The placer is a child of the parent, so it is destroyed with it.
    parent->installEventFilter(this);
}

void TAnchorPlacer::Place(QWidget* control, const QRect& place, TAnchors anchors)
{
    // Entries are not merged. Placing a control twice keeps both, and the later one wins on each
    // resize.
    FPlaced.push_back({ control, place, anchors });
    control->setGeometry(AnchoredRect(place, FDesignSize, FParent->size(), anchors));
}

bool TAnchorPlacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FParent && event->type() == QEvent::Resize)
        Apply();
    // Returns false so the parent still handles its own resize.
    return false;
}

void TAnchorPlacer::Apply()
{
    for (const TPlaced& placed : FPlaced)
        if (placed.Control)
            placed.Control->setGeometry(AnchoredRect(placed.Place, FDesignSize, FParent->size(), placed.Anchors));
}

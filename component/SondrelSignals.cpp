/*
 * Turns the display's callback members into Qt signals. As the display's child, the constructor
 * replaces OnSelection, OnScroll, OnZoom, OnZoomAfter, OnMarkerChange, OnPlay and OnPause with
 * wrappers. Each wrapper calls the handler stored before it, then emits its signal. A handler
 * assigned to the display after construction replaces that wrapper.
 */
#include "SondrelSignals.h"

#include <utility>

#include "component/Sondrel3D.h"

TSondrelSignals::TSondrelSignals(TSondrel3D* display) : QObject(display), FDisplay(display)
{
    Attach();
}

void TSondrelSignals::Attach()
{
    // Without a display, no handler is wrapped and no signal is ever emitted.
    if (!FDisplay)
        return;
    TSondrel3D& display = *FDisplay;
    // Each wrapper keeps the handler it replaced and runs it first. The wrappers hold this object by
    // pointer: it is the display's child, so it lives as long as the handlers can be called.
    display.OnSelection = [this, before = std::move(display.OnSelection)](QObject* sender, TSondrelItem* item, TSondrelGraphItem* graph) {
        if (before)
            before(sender, item, graph);
        // A graph's own selection is reported when one is given, otherwise the item's. With
        // neither, nothing is emitted.
        if (graph)
            emit SelectionChanged(item, graph, graph->SelectionStart, graph->SelectionEnd);
        else if (item)
            emit SelectionChanged(item, nullptr, item->SelectionStart, item->SelectionEnd);
    };
    display.OnScroll = [this, before = std::move(display.OnScroll)](QObject* sender) {
        if (before)
            before(sender);
        // The range is read after the earlier handler has run, so it reflects any scrolling that
        // handler did.
        emit VisibleRangeChanged(FDisplay->VisiblePosition(), FDisplay->VisibleLength());
    };
    // One factory serves both zoom events. Each wrapper returns the earlier handler's answer, or
    // an empty string when there was none.
    const auto zoomed = [this](TSondrelZoomEvent before) {
        return [this, before = std::move(before)](QObject* sender, TSondrelItem* item, double zoom) {
            QString answer;
            if (before)
                answer = before(sender, item, zoom);
            emit ZoomChanged(item, zoom);
            return answer;
        };
    };
    display.OnZoom = zoomed(std::move(display.OnZoom));
    display.OnZoomAfter = zoomed(std::move(display.OnZoomAfter));
    display.OnMarkerChange = [this, before = std::move(display.OnMarkerChange)](
                                 QObject* sender, TSondrelItem* item, TSondrelMarker* marker, TSondrelMarkerChangeType change, bool& allow) {
        // The signal is emitted whatever the earlier handler set Allow to, and it does not carry
        // Allow.
        if (before)
            before(sender, item, marker, change, allow);
        emit MarkerChanged(item, marker, change);
    };
    display.OnPlay = [this, before = std::move(display.OnPlay)](QObject* sender, TSondrelItem* item, double position) {
        if (before)
            before(sender, item, position);
        emit PlayRequested(item, position);
    };
    display.OnPause = [this, before = std::move(display.OnPause)](QObject* sender, TSondrelItem* item) {
        if (before)
            before(sender, item);
        emit PauseRequested(item);
    };
}

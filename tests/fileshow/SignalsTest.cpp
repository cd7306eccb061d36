// TSondrelSignals on a real display: each signal carries the values the display's handler got, the
// handlers keep running, and a signal comes even without a handler.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "component/Sondrel3D.h"
#include "component/SondrelSignals.h"

namespace {

// Holds a display with one item of length 1000, made active so that SelectAll and PauseStream(0)
// below act on item 0.
struct TDisplay {
    TDisplay()
    {
        TSondrelItem* item = display.Items()->Add();
        item->SetLength(1000);
        display.SetActiveIndex(0);
    }
    TSondrel3D display;
};

} // namespace

// The host's handlers are assigned before the hub exists, so constructing the hub has to keep them
// running while adding its signals; each spy's arguments are compared with what those handlers
// recorded.
TEST(SondrelSignals, CarryTheValuesTheHandlersGet)
{
    TDisplay d;
    TSondrel3D& display = d.display;
    // The host's handlers, set first, record what they get.
    TSondrelItem* selectionItem = nullptr;
    double selectionEnd = -1;
    int pauses = 0;
    std::vector<std::pair<TSondrelMarker*, TSondrelMarkerChangeType>> markerChanges;
    display.OnSelection = [&](QObject*, TSondrelItem* item, TSondrelGraphItem*) {
        selectionItem = item;
        selectionEnd = item->SelectionEnd;
    };
    display.OnPause = [&](QObject*, TSondrelItem*) { ++pauses; };
    display.OnMarkerChange = [&](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType change, bool&) {
        markerChanges.emplace_back(marker, change);
    };
    // The hub is given the display as parent (checked next), so the display's destruction at the
    // end of the test also deletes it and no delete is needed here.
    auto* hub = new TSondrelSignals(&display);
    EXPECT_EQ(hub->parent(), &display);
    QSignalSpy selection(hub, &TSondrelSignals::SelectionChanged);
    QSignalSpy pause(hub, &TSondrelSignals::PauseRequested);
    QSignalSpy marker(hub, &TSondrelSignals::MarkerChanged);
    QSignalSpy play(hub, &TSondrelSignals::PlayRequested);

    // With a length of 1000, selecting all gives the range 0..1000; the signal's arguments are
    // item, graph item (null here), start and end, in that order.
    display.SelectAll();
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selectionItem, display.Items()->Find(0));
    EXPECT_EQ(selection.at(0).at(0).value<TSondrelItem*>(), selectionItem);
    EXPECT_EQ(selection.at(0).at(1).value<TSondrelGraphItem*>(), nullptr);
    EXPECT_DOUBLE_EQ(selection.at(0).at(2).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(selection.at(0).at(3).toDouble(), selectionEnd);
    EXPECT_DOUBLE_EQ(selectionEnd, 1000.0);

    EXPECT_TRUE(display.PauseStream(0));
    EXPECT_EQ(pauses, 1);
    ASSERT_EQ(pause.count(), 1);
    EXPECT_EQ(pause.at(0).at(0).value<TSondrelItem*>(), display.Items()->Find(0));

    // Adding a marker reports one sdmctAdd change; the signal's second argument is the marker and
    // the third the change type, while the first is not checked.
    TSondrelMarker* added = display.Items()->Find(0)->Markers->Add();
    ASSERT_EQ(markerChanges.size(), 1u);
    ASSERT_EQ(marker.count(), 1);
    EXPECT_EQ(marker.at(0).at(1).value<TSondrelMarker*>(), added);
    EXPECT_EQ(markerChanges[0].first, added);
    EXPECT_EQ(marker.at(0).at(2).value<TSondrelMarkerChangeType>(), markerChanges[0].second);
    EXPECT_EQ(markerChanges[0].second, TSondrelMarkerChangeType::sdmctAdd);

    // Without a handler of the host's the play request still makes its signal.
    ASSERT_TRUE(display.OnPlay);
    display.OnPlay(&display, display.Items()->Find(0), 250.0);
    ASSERT_EQ(play.count(), 1);
    EXPECT_DOUBLE_EQ(play.at(0).at(1).toDouble(), 250.0);
}

// A handler assigned after the hub exists overwrites the hub's hook, so the host's handler runs
// but no signal comes; after Attach both happen on the next selection.
TEST(SondrelSignals, AHandlerSetLaterIsTakenOverByAttach)
{
    TDisplay d;
    TSondrel3D& display = d.display;
    auto* hub = new TSondrelSignals(&display);
    QSignalSpy selection(hub, &TSondrelSignals::SelectionChanged);
    int calls = 0;
    display.OnSelection = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++calls; };
    display.SelectAll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(selection.count(), 0); // replaced, as the header says
    hub->Attach();
    display.SelectAll();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(selection.count(), 1);
}

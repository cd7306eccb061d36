// The logo picture stands in for the view: its input reaches the host as plain
// events and changes nothing.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "component/SamplePicture.h"
#include "component/VirtualKeys.h"
#include "interaction/ViewFixture.h"

namespace {

using Log = std::vector<std::string>;

// While the logo picture covers the view, clicks, a move, a double click, a wheel turn and a key
// all reach the host handlers. The selection, zoom and playback stay as they were.
TEST(PictureInput, ForwardsPlainEventsOnly)
{
    ViewFixture f;
    f.component->D3DFree(false); // the logo is shown
    QApplication::processEvents();
    QWidget* picture = f.component->Picture;
    ASSERT_TRUE(picture->isVisible());
    f.item->SelectionStart = 200;
    f.item->SelectionEnd = 600;
    std::vector<int> keys, wheels;
    std::vector<std::pair<TSondrelItem*, TSondrelMarker*>> doubleClicks;
    f.component->OnKeyDown = [&](QObject*, std::uint16_t& key) { keys.push_back(key); };
    f.component->OnMouseWheel = [&](QObject*, std::int16_t& delta) { wheels.push_back(delta); };
    f.component->OnMouseMove = [&](QObject*, int x, int y) { f.log.push_back(ViewFixture::Text("move", -1, x, y)); };
    f.component->OnDblClick = [&](QObject*, int, int, TSondrelItem* item, TSondrelMarker* marker) { doubleClicks.emplace_back(item, marker); };
    // Take empties the log, so the comparison below sees only the events sent from here on.
    f.Take();

    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseClick(picture, Qt::RightButton, {}, QPoint(31, 41));
    QTest::mouseClick(picture, Qt::MiddleButton, {}, QPoint(32, 42));
    QMouseEvent move(QEvent::MouseMove, QPointF(33, 43), picture->mapToGlobal(QPointF(33, 43)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    // Left, right and middle are logged as buttons 0, 1 and 2, and a move as -1. Each click is
    // heard as down, click, up, except the middle button, whose release gives no up.
    EXPECT_EQ(f.Take(), (Log { ViewFixture::Text("down", 0, 30, 40), "click", ViewFixture::Text("up", 0, 30, 40),
                               ViewFixture::Text("down", 1, 31, 41), "click", ViewFixture::Text("up", 1, 31, 41),
                               ViewFixture::Text("down", 2, 32, 42), "click", ViewFixture::Text("move", -1, 33, 43) }));

    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &doubleClick);
    ASSERT_EQ(doubleClicks.size(), 1u);
    // A double click on the picture names neither an item nor a marker.
    EXPECT_EQ(doubleClicks[0].first, nullptr);
    EXPECT_EQ(doubleClicks[0].second, nullptr);

    f.Wheel(picture, 10, -120);
    EXPECT_EQ(wheels, (std::vector<int> { -120 }));
    QTest::keyClick(picture, Qt::Key_Space);
    // The key reaches OnKeyDown as its virtual key code, not as the Qt key value.
    EXPECT_EQ(keys, (std::vector<int> { VirtualKey::Space }));

    // All of these stay as set, since input on the picture changes nothing in the item.
    EXPECT_DOUBLE_EQ(f.item->SelectionStart, 200);
    EXPECT_DOUBLE_EQ(f.item->SelectionEnd, 600);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
    EXPECT_TRUE(f.plays.empty());
    EXPECT_TRUE(f.zoomsAfter.empty());
}

} // namespace

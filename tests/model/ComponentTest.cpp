// The component object: initial state, child controls, properties and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SamplePicture.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SondrelPanel.h"

namespace {

// Checks the defaults of a newly constructed component before it is shown or initialised.
TEST(Component, FreshComponentState)
{
    TSondrel3D c;
    EXPECT_EQ(c.ActiveIndex(), -1);
    EXPECT_FALSE(c.AllowAmplitudeChangeWithKey);
    // The whole set must equal All(), and the loop then confirms that each of these four named
    // animations is a member of it.
    EXPECT_EQ(c.Animations.Load(), TSondrelAnimations::All());
    for (auto a : { TSondrelAnimation::sdaStartupRotation, TSondrelAnimation::sdaZoomSelection, TSondrelAnimation::sdaShowAll,
                    TSondrelAnimation::sdaMouseWheelZoom })
        EXPECT_TRUE(c.Animations.Load().Contains(a));
    EXPECT_EQ(c.MaximumVertexCount, 500000);
    EXPECT_EQ(c.AnimationDuration, 500);
    EXPECT_EQ(c.Antialiasing, 4u);
    EXPECT_EQ(c.SamplesManagement, TSondrelSamplesManagement::sdsmKeep);
    EXPECT_EQ(c.ScrollBarType(), TSondrelScrollBarType::sdsbtWindows);
    EXPECT_FALSE(c.IsRendering());
    EXPECT_EQ(c.Progress(), 0);
    EXPECT_EQ(c.FPS(), 0u);
    EXPECT_TRUE(c.Animate);
    EXPECT_TRUE(c.AutoReInit);
    EXPECT_TRUE(c.ShowMarkers);
    EXPECT_FALSE(c.SuppressErrors);
    EXPECT_FALSE(c.SampleInSeparateThread);
    EXPECT_FALSE(c.SampleScroll);
    EXPECT_TRUE(c.AllowSelect);
    EXPECT_TRUE(c.AllowQuickPlay);
    EXPECT_TRUE(c.AllowWheelZoom);
    EXPECT_FALSE(c.ShowCursor);
    EXPECT_TRUE(c.SolidCursor);
    EXPECT_TRUE(c.ShowSelection);
    EXPECT_TRUE(c.CaptureMouseOnHover);
    EXPECT_EQ(c.CameraDistanceOffset, 0.0f);
    // The default cursor colour has every one of its 32 bits set.
    EXPECT_EQ(c.CursorColor, 0xFFFFFFFFu);
    EXPECT_FALSE(c.ShowControls);
    EXPECT_TRUE(c.ShowControlsPositions);
    EXPECT_EQ(c.ControlsFont.Size, 8);
    EXPECT_EQ(c.ControlsFont.Color, 0x00FF00u);
    EXPECT_EQ(c.ControlsFontHotColor, 0x00FFFFu);
    EXPECT_EQ(c.ControlsSpacing, 18);
    EXPECT_TRUE(c.ControlsCustom.isEmpty());
    EXPECT_EQ(c.BackgroundColor(), 0u);
    EXPECT_EQ(c.Caption(), "Vennoak's TSondrel3D");
    EXPECT_EQ(c.ScrollBarHeight(), 14);
    EXPECT_FALSE(c.Panel3DPictureVisible());
    EXPECT_EQ(c.RendererObject(), nullptr);
    EXPECT_EQ(c.VisibleLength(), 0.0);
    EXPECT_EQ(c.VisiblePosition(), 0.0);
    // The flat-bar accessor returns the flat bar even though the default type is the standard bar.
    EXPECT_EQ(c.FlatScrollBar(), c.FlatScrollBarSample);
    // The caption timer is created idle, with a 50 ms interval ready for when it starts.
    EXPECT_FALSE(c.FCaptionTimer->isActive());
    EXPECT_EQ(c.FCaptionTimer->interval(), 50);
}

TEST(Component, BothScrollBarsStartWithTheSameRange)
{
    TSondrel3D c;
    // A generic lambda, so the standard and flat bars, which are different types, can be checked
    // against the same range of 0..10000, with a page as large as the whole range.
    auto check = [](auto* bar, const char* name) {
        EXPECT_EQ(bar->Min(), 0) << name;
        EXPECT_EQ(bar->Max(), 10000) << name;
        EXPECT_EQ(bar->PageSize(), 10000) << name;
        EXPECT_EQ(bar->Position(), 0) << name;
        EXPECT_EQ(bar->SmallChange(), 5000) << name;
        EXPECT_EQ(bar->LargeChange(), 10000) << name;
        EXPECT_EQ(bar->height(), 14) << name;
    };
    check(c.ScrollBarSample, "standard");
    check(c.FlatScrollBarSample, "flat");
}

TEST(Component, ChildControlTree)
{
    TSondrel3D c;
    // Parents.
    EXPECT_EQ(c.PanelControls->parentWidget(), &c);
    EXPECT_EQ(c.PanelGraph->parentWidget(), &c);
    for (QWidget* p : { c.PanelCaptionsTop, c.PanelCaptionsLeft, c.PanelCaptionsBottom, c.PanelCaptionsRight, c.FPanelContainer })
        EXPECT_EQ(p->parentWidget(), c.PanelGraph);
    EXPECT_EQ(c.PanelSample->parentWidget(), c.FPanelContainer);
    EXPECT_EQ(static_cast<QWidget*>(c.ScrollBarSample)->parentWidget(), &c);
    EXPECT_EQ(static_cast<QWidget*>(c.FlatScrollBarSample)->parentWidget(), &c);
    EXPECT_EQ(c.Picture->parentWidget(), &c);
    // Creation order of the component's direct children.
    QList<QWidget*> direct;
    // children() lists objects in creation order. qobject_cast keeps only widgets, so non-widget
    // children such as timers do not disturb the comparison.
    for (QObject* o : c.children())
        if (auto* w = qobject_cast<QWidget*>(o))
            direct.append(w);
    const QList<QWidget*> expected = { c.PanelControls, c.PanelGraph, c.ScrollBarSample, c.FlatScrollBarSample, c.Picture };
    EXPECT_EQ(direct, expected);
    // Back references and settings.
    EXPECT_EQ(c.PanelControls->ParentSondrel3D, &c);
    EXPECT_EQ(c.PanelSample->ContentParent, &c);
    // The controls panel starts with zero height, so it takes no room until controls are shown.
    EXPECT_EQ(c.PanelControls->height(), 0);
    EXPECT_EQ(c.FPanelContainer->Text(), "Vennoak's TSondrel3D");
    EXPECT_TRUE(c.FPanelContainer->ParentBackground());
    EXPECT_FALSE(c.PanelSample->ParentBackground());
    EXPECT_EQ(c.PanelSample->FontColor(), 0xFFFFFFu);
    // All three drag settings must be unset on the sample panel.
    EXPECT_FALSE(c.PanelSample->DragKind || c.PanelSample->DragMode || c.PanelSample->DragCursorSet);
    EXPECT_TRUE(c.Picture->Stretch);
    // Hidden until the first initialisation.
    for (QWidget* w : { static_cast<QWidget*>(c.PanelControls), static_cast<QWidget*>(c.PanelCaptionsTop),
                        static_cast<QWidget*>(c.PanelCaptionsLeft), static_cast<QWidget*>(c.PanelCaptionsBottom),
                        static_cast<QWidget*>(c.PanelCaptionsRight), static_cast<QWidget*>(c.FPanelContainer),
                        static_cast<QWidget*>(c.FlatScrollBarSample), static_cast<QWidget*>(c.Picture) })
        EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
    EXPECT_FALSE(c.ScrollBarSample->isHidden()); // the standard bar of the default type
    EXPECT_FALSE(c.PanelGraph->isHidden());
}

TEST(Component, AlignedChildrenShareTheClientArea)
{
    TSondrel3D c;
    // The widget is shown and events are processed so that the alignment layout actually runs. The
    // bar takes the bottom 14 pixels, 300 − 14 = 286, and the graph fills the remaining 0..286.
    c.resize(400, 300);
    c.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.ScrollBarSample->geometry(), QRect(0, 286, 400, 14));
    EXPECT_EQ(c.PanelGraph->geometry(), QRect(0, 0, 400, 286));
    // Switching to the flat bar puts it in the same bottom slot and hides the standard one.
    c.SetScrollBarType(TSondrelScrollBarType::sdsbtFlat);
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<QWidget*>(c.FlatScrollBarSample)->geometry(), QRect(0, 286, 400, 14));
    EXPECT_TRUE(c.ScrollBarSample->isHidden());
}

TEST(Component, ScrollBarTypeWhileTheLogoIsVisibleHidesBothBars)
{
    TSondrel3D c;
    // While the logo picture is visible, both bars stay hidden whichever type is chosen, yet the
    // chosen type is still stored and reported.
    c.SetPanel3DPictureVisible(true);
    for (auto type : { TSondrelScrollBarType::sdsbtWindows, TSondrelScrollBarType::sdsbtFlat }) {
        c.SetScrollBarType(type);
        EXPECT_EQ(c.ScrollBarType(), type);
        EXPECT_TRUE(c.ScrollBarSample->isHidden());
        EXPECT_TRUE(static_cast<QWidget*>(c.FlatScrollBarSample)->isHidden());
    }
    c.SetPanel3DPictureVisible(false);
    // Once the logo is hidden, choosing the flat type shows only the flat bar.
    c.SetScrollBarType(TSondrelScrollBarType::sdsbtFlat);
    EXPECT_TRUE(c.ScrollBarSample->isHidden());
    EXPECT_FALSE(static_cast<QWidget*>(c.FlatScrollBarSample)->isHidden());
}

TEST(Component, BackgroundColorAndCaption)
{
    TSondrel3D c;
    // The colour spreads to the component and to all six panels.
    c.SetBackgroundColor(0x123456);
    EXPECT_EQ(c.BackgroundColor(), 0x123456u);
    EXPECT_EQ(c.Color(), 0x123456u);
    for (TSondrelPanel* p : { static_cast<TSondrelPanel*>(c.PanelSample), c.FPanelContainer, c.PanelCaptionsTop, c.PanelCaptionsBottom,
                              c.PanelCaptionsLeft, c.PanelCaptionsRight })
        EXPECT_EQ(p->Color(), 0x123456u);
    // The low byte of 0x123456 is red, so the palette colour is (0x56, 0x34, 0x12).
    EXPECT_EQ(c.PanelSample->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
    // Setting the caption also sets the text of the sample panel.
    c.SetCaption("Loading");
    EXPECT_EQ(c.Caption(), "Loading");
    EXPECT_EQ(c.PanelSample->Text(), "Loading");
}

// Records on which thread the component receives its custom messages.
class MessageThreadProbe : public QObject {
public:
    // Seen is atomic because a filter may run on whichever thread dispatches the event. Thread
    // records the dispatching thread.
    std::atomic<int> Seen { 0 };
    QThread* Thread = nullptr;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == TSondrelMessageEvent::EventType()) {
            Thread = QThread::currentThread();
            ++Seen;
        }
        // Returning false lets the event continue to the component, so its handler still updates
        // the progress.
        return false;
    }
};

TEST(Component, MessagePostedFromAnotherThreadIsHandledOnTheMainThread)
{
    TSondrel3D c;
    MessageThreadProbe probe;
    c.installEventFilter(&probe);
    // The parameter packs 7 into the high 32 bits and 42 into the low ones. The join guarantees
    // the post is complete before the checks below.
    std::thread poster([&] { c.PostMessage(SM_PROGRESS, (std::int64_t { 7 } << 32) | 42); });
    poster.join();
    EXPECT_EQ(c.Progress(), 0); // nothing happens until the main thread dispatches
    // Delivery happens on the calling thread, which is the main one, so the probe records the
    // application thread.
    QCoreApplication::sendPostedEvents(&c);
    EXPECT_EQ(probe.Seen, 1);
    EXPECT_EQ(probe.Thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(c.Progress(), 42); // the low 32 bits
}

TEST(Component, FollowPlaybackMessageScrollsHalfAPageBeforeThePosition)
{
    TSondrel3D c;
    // One item at zoom 2 gives a scroll maximum of 20000, twice the fresh 10000.
    TSondrelItem* item = c.Items()->Add();
    item->Zoom = 2.0;
    c.SetScrollBar();
    ASSERT_EQ(c.GetScrollBarMax(), 20000);
    // A position of 0.5 of 20000 is 10000. Stepping back half a page of 10000 gives the expected
    // 5000.
    c.PostMessage(SM_SCROLLBARPOSITION, 0, std::make_unique<TScrollBarPositionPacket>(0.5));
    QCoreApplication::sendPostedEvents(&c);
    EXPECT_EQ(c.GetScrollBarPosition(), 5000);
}

// Counts packets alive, to see that an undelivered message still frees its packet.
struct CountedPacket : TMessagePacket {
    // The counter is static, so it is shared by every packet. It rises in the constructor and
    // falls in the destructor.
    static inline int Alive = 0;
    CountedPacket() { ++Alive; }
    ~CountedPacket() override { --Alive; }
};

TEST(Component, PacketsAreFreedWhenHandledAndWhenNeverDelivered)
{
    {
        TSondrel3D c;
        // The message takes ownership of the packet. Dispatching it must bring the count back to
        // zero even though this packet type is not a position packet.
        c.PostMessage(SM_SCROLLBARPOSITION, 0, std::make_unique<CountedPacket>());
        EXPECT_EQ(CountedPacket::Alive, 1);
        QCoreApplication::sendPostedEvents(&c);
        EXPECT_EQ(CountedPacket::Alive, 0);
        // This message is never dispatched, so destroying the component must still free its
        // packet.
        c.PostMessage(SM_SAMPLESREADY, 0, std::make_unique<CountedPacket>());
    } // destroyed with the message still queued
    EXPECT_EQ(CountedPacket::Alive, 0);
}

} // namespace

// The render thread draws while the main thread turns the wheel, drags
// selections and markers and runs the animated zoom commands. Passing means no
// deadlock, no crash and no frame whose window lies outside the zoomed range;
// the ThreadSanitizer run adds no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

void Send(QWidget* target, QEvent* event)
{
    QSpontaneKeyEvent::setSpontaneous(event);
    QApplication::sendEvent(target, event);
}

void Mouse(QWidget* view, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF at(x, view->height() / 2);
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    Send(view, &event);
}

void Wheel(QWidget* view, int x, int delta)
{
    const QPointF at(x, view->height() / 2);
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    Send(view, &event);
}

TEST(InteractionStress, GesturesAndCommandsWhileTheRenderThreadDraws)
{
    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Antialiasing = 1;
    component.Animate = true;
    component.Animations = TSondrelAnimations().With(TSondrelAnimation::sdaZoomSelection).With(TSondrelAnimation::sdaShowAll)
                               .With(TSondrelAnimation::sdaMouseWheelZoom);
    component.AnimationDuration = 120; // 4 zoom steps, 2 wheel steps: many commands in the run
    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.resize(300, 180);
    component.show();
    QApplication::processEvents();

    TSondrelItem* item = component.Items()->Add();
    for (int g = 0; g < 2; ++g) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->SetSamplesLength(4000);
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < 4000; ++i)
            samples[i] = static_cast<float>(std::sin(i * 0.01 + g));
    }
    item->SetLength(4000);
    for (double position : { 1000.0, 3000.0 })
        item->Markers->Add()->Position = position;
    component.Initialize(0);

    // Checked on the render thread, inside the frame's locks: the window start
    // lies within the range the zoom allows (a scroll unit of slack).
    std::atomic<int> frames { 0 }, outside { 0 };
    component.BeforeD3DRender = [&](QObject*, TSondrelItem* drawn) {
        ++frames;
        const double zoom = drawn->Zoom, length = drawn->FLength, start = drawn->FPosition;
        const double lastStart = zoom > 1 ? length - length / zoom : 0;
        if (start < -1e-9 || start > lastStart + length / 10000 + 1e-9)
            ++outside;
    };
    std::atomic<int> selections { 0 };
    component.OnSelection = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++selections; };
    component.StartRendering();

    TPanelSample* view = component.PanelSample;
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < 3000) {
        const int x = 10 + (step * 37) % (view->width() - 20);
        switch (step++ % 7) {
        case 0: // wheel notches in and out around the mouse
            Mouse(view, QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton);
            Wheel(view, x, step % 3 == 0 ? -120 : 120);
            break;
        case 1: // a left drag
            Mouse(view, QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
            for (int d = 1; d <= 4; ++d)
                Mouse(view, QEvent::MouseMove, x + 6 * d, Qt::NoButton, Qt::LeftButton);
            Mouse(view, QEvent::MouseButtonRelease, x + 24, Qt::LeftButton, Qt::NoButton);
            break;
        case 2: // a right drag
            Mouse(view, QEvent::MouseButtonPress, x, Qt::RightButton, Qt::RightButton);
            Mouse(view, QEvent::MouseMove, x + 30, Qt::NoButton, Qt::RightButton);
            Mouse(view, QEvent::MouseButtonRelease, x + 30, Qt::RightButton, Qt::NoButton);
            break;
        case 3:
            component.Zoom();
            break;
        case 4:
            if (step % 3 == 0)
                component.ShowAll();
            else
                component.SelectAll();
            break;
        case 5: // a marker dragged along
            item->Markers->Items(0)->Position = component.MousePosition2XValue(static_cast<std::uint32_t>(x));
            Mouse(view, QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton);
            Mouse(view, QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
            Mouse(view, QEvent::MouseMove, x + 15, Qt::NoButton, Qt::LeftButton);
            Mouse(view, QEvent::MouseButtonRelease, x + 15, Qt::LeftButton, Qt::NoButton);
            break;
        case 6:
            item->GraphItems->Items(step % 2)->SelectionStart = 500;
            item->GraphItems->Items(step % 2)->SelectionEnd = 900;
            item->GraphItems->Items(step % 2)->Zoom();
            break;
        }
        QApplication::processEvents();
    }
    component.StopRendering();
    EXPECT_GT(frames.load(), 0);
    EXPECT_GT(selections.load(), 0);
    EXPECT_EQ(outside.load(), 0);
    EXPECT_FALSE(view->FMouseButtonLeft || view->FMouseButtonRight || view->FMovingMarker || view->FMovingSelection);
}

//! Ends the process with a message if it is not dismissed in time: a deadlock
//! then fails the run instead of stopping it.
class HangGuard {
public:
    explicit HangGuard(const char* what)
        : FThread([this, what] {
            std::unique_lock lock(FMutex);
            if (!FDismissed.wait_for(lock, std::chrono::minutes(2), [this] { return FDone; })) {
                std::fprintf(stderr, "hung: %s\n", what);
                std::abort();
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FDismissed.notify_one();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FDismissed;
    bool FDone = false;
    std::thread FThread;
};

TEST(InteractionStress, HandlersThatTakeTheInitialisationLockDoNotWaitForAFrame)
{
    OffscreenComponent f(300, 180);
    TSondrel3D& component = f.Component;
    TSondrelItem* item = f.AddItem(2, 4000);
    ASSERT_TRUE(component.Initialize(0));
    component.SampleScroll = true;
    component.Animate = true;
    component.Animations = TSondrelAnimations().With(TSondrelAnimation::sdaZoomSelection).With(TSondrelAnimation::sdaMouseWheelZoom);
    component.AnimationDuration = 90;

    // A host handler on the main thread that reads the last frame: it waits
    // until the render thread is inside a frame, then takes the lock the frame
    // holds. A handler called under the item's lock would wait for that frame
    // while the frame waits for the item's lock.
    int reads = 0;
    int contended = 0; // reads that found a frame in progress
    const auto readFrameDuringAFrame = [&] {
        if (QThread::currentThread() != component.thread())
            return;
        std::recursive_mutex& frameLock = component.InitializationCriticalSection;
        bool framing = false;
        for (int i = 0; i < 2000 && !framing; ++i) {
            framing = !frameLock.try_lock();
            if (!framing) {
                frameLock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        (void)component.LastFrame();
        ++reads;
        contended += framing ? 1 : 0;
    };
    component.OnScroll = [&](QObject*) { readFrameDuringAFrame(); };
    component.OnNeedPlayStatus = [&](QObject*, TSondrelItem*) {
        readFrameDuringAFrame();
        return TSondrelPlayStatus::sdpsStoped;
    };

    component.StartRendering();
    {
        const HangGuard guard("a host handler and a frame wait for each other");
        item->SelectionStart = 1000;
        item->SelectionEnd = 1500;
        component.Zoom();
        std::int16_t delta = 120;
        component.MouseWheelZoom(delta);
        component.ShowAll();
    }
    component.StopRendering();
    EXPECT_GT(reads, 0);
    // Only a read that met a frame in progress could have waited for it.
    EXPECT_GT(contended, 0);
}

} // namespace

// Where samples come from when geometry is built: the host on request, or a sample thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "component/SampleThread.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

// Dispatches posted messages until Done says so (bounded, so a fault fails rather than hangs).
template <class Predicate>
bool ProcessUntil(Predicate done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(SampleProvisioning, NeedSamplesIsRaisedPerGraphItemRightBeforeItsGeometry)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(3);
    std::vector<int> asked;
    bool firstBuild = true;
    f.Component.OnNeedSamples = [&](QObject* sender, TSondrelItem* i, TSondrelGraphItem* g) {
        EXPECT_EQ(sender, &f.Component);
        EXPECT_EQ(i, item);
        // On the first build this graph item has no geometry yet, the one before it has.
        if (firstBuild) {
            EXPECT_EQ(g->VertexCountSamples, 0u);
            if (g->Index > 0) {
                EXPECT_GT(item->GraphItems->Items(g->Index - 1)->VertexCountSamples, 0u);
            }
        }
        asked.push_back(g->Index);
    };
    ASSERT_TRUE(f.Component.Initialize(0));
    ASSERT_NE(f.Component.RendererObject(), nullptr);
    EXPECT_EQ(asked, (std::vector<int> { 0, 1, 2 }));

    // A resize with AutoReInit rebuilds everything and asks again.
    asked.clear();
    firstBuild = false;
    f.Component.resize(300, 180);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<int> { 0, 1, 2 }));
    ASSERT_NE(f.Component.RendererObject(), nullptr);
    EXPECT_GT(item->GraphItems->Items(2)->VertexCountSamples, 0u);
}

TEST(SampleProvisioning, UnknownTopologyIsAskedForSamplesButBuildsNothing)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(1);
    item->GraphItems->Items(0)->D3DVertexType = 5;
    int asked = 0;
    f.Component.OnNeedSamples = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++asked; };
    f.Component.Initialize(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(item->GraphItems->Items(0)->VertexCountSamples, 0u);
}

TEST(SampleProvisioning, SampleThreadDeliversThroughMessages)
{
    struct Case {
        int samples; // what the handler writes
        int progress;
        double selectionEnd;
    };
    for (const Case c : { Case { 1000, 100, 1000.0 }, Case { 0, 0, 50.0 } }) {
        OffscreenComponent f;
        TSondrelItem* item = f.AddItem(1, 50);
        TSondrelGraphItem* graph = item->GraphItems->Items(0);
        f.Component.SampleInSeparateThread = true;
        std::atomic<bool> emptiedBeforeStart { false };
        std::atomic<std::thread::id> handlerThread;
        f.Component.OnNeedSamplesInThread = [&](QObject*, TSondrelGraphItem* g) {
            handlerThread = std::this_thread::get_id();
            emptiedBeforeStart = g->SampleCount == 0 && g->Samples == nullptr;
            if (c.samples > 0)
                OffscreenComponent::FillSine(g, c.samples, 0);
        };
        int finished = 0;
        f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem* g) {
            EXPECT_EQ(g, graph);
            ++finished;
        };
        f.Component.CreateVertexesFromSamples(0, 0);
        ASSERT_TRUE(ProcessUntil([&] { return finished == 1; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(emptiedBeforeStart);
        EXPECT_NE(handlerThread.load(), std::this_thread::get_id());
        EXPECT_EQ(f.Component.Progress(), c.progress);
        EXPECT_EQ(item->SelectionEnd, c.selectionEnd);
        EXPECT_EQ(finished, 1);
    }
}

TEST(SampleProvisioning, InitializeWithSampleThreadBuildsNothingItself)
{
    OffscreenComponent f;
    f.AddItem(1);
    f.Component.SampleInSeparateThread = true;
    EXPECT_TRUE(f.Component.Initialize(0));
    EXPECT_EQ(f.Component.RendererObject(), nullptr);
}

TEST(SampleProvisioning, CancelWaitsAndSuppressesTheSamplesReadyMessage)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(2, 10);
    f.Component.CancelSampleThread(); // no thread: returns at once
    f.Component.SampleInSeparateThread = true;

    // The handler runs on until the cancel has asked the thread to stop.
    std::atomic<TSampleThread*> started { nullptr };
    f.Component.OnNeedSamplesInThread = [&](QObject*, TSondrelGraphItem* g) {
        while (!started.load() || !started.load()->Terminated())
            std::this_thread::yield();
        OffscreenComponent::FillSine(g, 100, 0);
    };
    int finished = 0;
    f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem*) { ++finished; };
    f.Component.CreateVertexesFromSamples(0, 0);
    const std::shared_ptr<TSampleThread> thread = f.Component.SampleThread();
    started = thread.get();
    f.Component.CancelSampleThread(); // waits for the handler to finish
    EXPECT_FALSE(thread->Running());
    EXPECT_EQ(item->GraphItems->Items(0)->SampleCount, 100u); // the handler still filled them
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0); // cancelled: no samples-ready message
    EXPECT_EQ(f.Component.SampleThread(), nullptr); // message 3075 still came

    // A finished thread is not asked to terminate.
    f.Component.OnNeedSamplesInThread = [](QObject*, TSondrelGraphItem*) {};
    f.Component.CreateVertexesFromSamples(0, 1);
    const std::shared_ptr<TSampleThread> done = f.Component.SampleThread();
    while (done->Running())
        std::this_thread::yield();
    f.Component.CancelSampleThread();
    EXPECT_FALSE(done->Terminated());
    ASSERT_TRUE(ProcessUntil([&] { return finished == 1; }));
}

TEST(SampleProvisioning, EndedMessagesOfCancelledThreadsForgetOnlyTheirOwnThread)
{
    // Each build cancels the thread before it, and a freed thread object leaves
    // its memory to the next one: the ended messages of the cancelled threads
    // are still queued when the last thread runs, and must not be taken as its own.
    constexpr int kGraphs = 4;
    OffscreenComponent f;
    f.AddItem(kGraphs, 10);
    f.Component.SampleInSeparateThread = true;
    std::atomic<bool> release { false };
    std::atomic<TSampleThread*> threads[kGraphs] {};
    f.Component.OnNeedSamplesInThread = [&](QObject*, TSondrelGraphItem* g) {
        // Each thread samples until it is cancelled, the last one until the
        // test lets it go (bounded, so a main thread that joins it too early
        // fails instead of hanging).
        QElapsedTimer timer;
        timer.start();
        auto cancelled = [&] {
            TSampleThread* thread = threads[g->Index].load();
            return thread && thread->Terminated();
        };
        while (!cancelled() && !(g->Index == kGraphs - 1 && release) && timer.elapsed() < 5000)
            std::this_thread::yield();
        OffscreenComponent::FillSine(g, 10, 0);
    };
    std::vector<int> finished;
    f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem* g) { finished.push_back(g->Index); };

    std::vector<std::int64_t> identities;
    for (int g = 0; g < kGraphs; ++g) {
        f.Component.CreateVertexesFromSamples(0, g); // cancels the thread before
        threads[g] = f.Component.SampleThread().get(); // no reference kept: its memory may be reused
        identities.push_back(threads[g].load()->Identity());
    }
    const std::int64_t last = identities.back();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    ASSERT_NE(f.Component.SampleThread(), nullptr) << "the running thread was forgotten";
    EXPECT_EQ(f.Component.SampleThread()->Identity(), last);
    EXPECT_TRUE(f.Component.SampleThread()->Running());
    EXPECT_TRUE(finished.empty()) << "cancelled threads deliver nothing";

    release = true;
    ASSERT_TRUE(ProcessUntil([&] { return f.Component.SampleThread() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, (std::vector<int> { kGraphs - 1 }));
}

TEST(SampleProvisioning, GraphItemDestroyedWhileItsThreadRunsIsNotTouched)
{
    OffscreenComponent f;
    f.AddItem(1, 10);
    f.Component.SampleInSeparateThread = true;
    std::atomic<int> calls { 0 };
    f.Component.OnNeedSamplesInThread = [&](QObject*, TSondrelGraphItem* g) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OffscreenComponent::FillSine(g, 100, 0);
        ++calls;
    };
    int finished = 0;
    f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem*) { ++finished; };
    f.Component.CreateVertexesFromSamples(0, 0);
    f.Component.Items()->Clear(); // the graph item goes while the handler runs
    EXPECT_EQ(calls, 1); // its destruction waited for the handler
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);

    // A samples-ready message that arrives after its graph item died is dropped.
    TSondrelGraphItem* graph = f.AddItem(1, 10)->GraphItems->Items(0);
    f.Component.PostMessage(SM_SAMPLESREADY, 0, std::make_unique<TSamplesPacket>(graph, graph->Alive));
    f.Component.Items()->Clear();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(f.Component.Progress(), 0);
}

TEST(SampleProvisioning, FailingHandlersOfTheMessagesEndSilently)
{
    // The handlers of the samples-ready message fail with a standard or any
    // other exception: the message ends there, and the next one is handled.
    for (const bool standard : { true, false }) {
        SCOPED_TRACE(standard);
        OffscreenComponent f;
        TSondrelItem* item = f.AddItem(1, 10);
        TSondrelGraphItem* graph = item->GraphItems->Items(0);
        int finished = 0;
        f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem*) {
            if (++finished == 1) {
                if (standard)
                    throw std::runtime_error("host failed");
                throw 3;
            }
        };
        for (int i = 0; i < 2; ++i)
            f.Component.PostMessage(SM_SAMPLESREADY, 0, std::make_unique<TSamplesPacket>(graph, graph->Alive));
        f.Component.PostMessage(SM_PROGRESS, 42);
        ASSERT_TRUE(ProcessUntil([&] { return f.Component.Progress() == 42; }));
        EXPECT_EQ(finished, 2);
    }
}

TEST(SampleProvisioning, FailingThreadHandlerPostsNothing)
{
    OffscreenComponent f;
    f.AddItem(1, 10);
    f.Component.SampleInSeparateThread = true;
    f.Component.OnNeedSamplesInThread = [](QObject*, TSondrelGraphItem*) { throw ESondrelError("host failed"); };
    int finished = 0;
    f.Component.OnSampleThreadFinished = [&](QObject*, TSondrelGraphItem*) { ++finished; };
    f.Component.CreateVertexesFromSamples(0, 0);
    f.Component.CancelSampleThread();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(f.Component.Progress(), 0);
}

} // namespace

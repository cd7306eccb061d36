// Initialising items, starting and stopping rendering, re-initialisation and closing.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "component/PanelSample.h"
#include "component/SamplePicture.h"
#include "component/SondrelPanel.h"
#include "lifecycle/LifecycleFixture.h"

namespace {

// Initialize(0) must create the renderer, show the sample panel and its container, hide the
// picture, start the caption timer and leave the caption empty. The vertex counts, for graph 1 and
// for the coordinates, show that geometry was built beyond the first of the two graphs that
// AddItem(2) adds.
TEST(Lifecycle, InitializeCreatesTheDeviceAndShowsTheView)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(2);
    ASSERT_TRUE(f.Component.Initialize(0));
    ASSERT_NE(f.Component.RendererObject(), nullptr);
    EXPECT_FALSE(f.Component.PanelSample->isHidden());
    EXPECT_FALSE(f.Component.FPanelContainer->isHidden());
    EXPECT_TRUE(f.Component.Picture->isHidden());
    EXPECT_TRUE(f.Component.FCaptionTimer->isActive());
    EXPECT_EQ(f.Component.Caption(), QString());
    EXPECT_GT(item->GraphItems->Items(1)->VertexCountSamples, 0u);
    EXPECT_GT(item->VertexCountCoords, 0u);
}

// A view smaller than the fixture's default of 320 by 200 leaves little room, so panels placed
// badly before the first Initialize would shrink the sample panel below these bounds.
TEST(Lifecycle, SmallComponentGetsAViewOnItsFirstInitialize)
{
    // The hidden caption panels must not take the whole view before they are placed.
    OffscreenComponent f(200, 120);
    f.AddItem(1);
    ASSERT_TRUE(f.Component.Initialize(0));
    ASSERT_NE(f.Component.RendererObject(), nullptr);
    EXPECT_GT(f.Component.PanelSample->width(), 50);
    EXPECT_GT(f.Component.PanelSample->height(), 30);
}

TEST(Lifecycle, StartupRotationFollowsAnimationsOnInitializeButNotOnActiveIndex)
{
    OffscreenComponent f;
    f.Component.Animate = true;
    // Animate is on but the startup rotation is taken out of Animations. Initialize must then
    // leave StartupAnim off, while SetActiveIndex(0) starts it anyway with a start time of 0.0.
    f.Component.Animations = TSondrelAnimations::All().Without(TSondrelAnimation::sdaStartupRotation);
    TSondrelItem* item = f.AddItem(1);
    f.Component.Initialize(0);
    EXPECT_FALSE(item->StartupAnim);
    f.Component.SetActiveIndex(0);
    EXPECT_TRUE(item->StartupAnim);
    EXPECT_EQ(item->StartupAnimStartTime, 0.0);
    // Index 7 is far past the single item, so SetupStartupAnim reports failure instead of starting
    // anything.
    EXPECT_FALSE(f.Component.SetupStartupAnim(7));
}

TEST(Lifecycle, InitializeGeometriesRefusesUnknownItems)
{
    OffscreenComponent f;
    f.AddItem(1);
    // With only item 0 present, -1 and 1 test the valid range from both sides, and each must
    // return false rather than throw.
    EXPECT_FALSE(f.Component.InitializeGeometries(-1));
    EXPECT_FALSE(f.Component.InitializeGeometries(1));
}

TEST(Lifecycle, StartRenderingTwiceLeavesOneThreadAndStopEndsIt)
{
    OffscreenComponent f;
    f.AddItem(1);
    f.Component.Initialize(0);
    // Initialize alone starts no rendering.
    EXPECT_FALSE(f.Component.IsRendering());
    f.Component.StartRendering();
    // The second start must add no thread, so a single StopRendering is enough to end rendering.
    f.Component.StartRendering();
    EXPECT_TRUE(f.Component.IsRendering());
    f.Component.StopRendering();
    EXPECT_FALSE(f.Component.IsRendering());
    // Stopping an already stopped component must return without error or hang.
    f.Component.StopRendering(); // nothing left to stop
}

TEST(Lifecycle, PlayStatusAndPause)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(1);
    EXPECT_FALSE(f.Component.IsPlaying());
    // OnPause is still unset here, so pausing item 0 reports false.
    EXPECT_FALSE(f.Component.PauseStream(0));
    // Of the four play statuses, only sdpsPlaying makes IsPlaying true; paused and recording do
    // not count.
    for (auto [status, playing] : { std::pair { TSondrelPlayStatus::sdpsStoped, false }, std::pair { TSondrelPlayStatus::sdpsPlaying, true },
                                    std::pair { TSondrelPlayStatus::sdpsPaused, false }, std::pair { TSondrelPlayStatus::sdpsRecording, false } }) {
        f.Component.OnNeedPlayStatus = [status](QObject*, TSondrelItem*) { return status; };
        EXPECT_EQ(f.Component.IsPlaying(), playing);
    }
    TSondrelItem* paused = nullptr;
    f.Component.OnPause = [&](QObject*, TSondrelItem* i) { paused = i; };
    EXPECT_TRUE(f.Component.PauseStream(0));
    EXPECT_EQ(paused, item);
    // With one item, index 3 raises ESondrelListIndexError instead of returning false.
    EXPECT_THROW(f.Component.PauseStream(3), ESondrelListIndexError);
}

TEST(Lifecycle, ReInitializeRebuildsDeviceAndGeometry)
{
    OffscreenComponent f;
    TSondrelItem* item = f.AddItem(1);
    f.Component.Initialize(0);
    int asked = 0;
    int destroyed = 0;
    f.Component.OnNeedSamples = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++asked; };
    f.Component.OnD3DDestroy = [&](QObject*) { ++destroyed; };
    f.Component.ReInitialize();
    EXPECT_NE(f.Component.RendererObject(), nullptr);
    // With one graph, re-initialisation asks the host for samples exactly once and reports the old
    // device destroyed exactly once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_GT(item->GraphItems->Items(0)->VertexCountSamples, 0u);
}

TEST(Lifecycle, ResizeBeforeInitializeOnlyLaysOutThePanels)
{
    OffscreenComponent f;
    f.AddItem(1);
    int asked = 0;
    f.Component.OnNeedSamples = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++asked; };
    // A resize before Initialize must request no samples and create no renderer, yet still lays
    // out the panels, which shows as a horizontal margin above 4.
    f.Component.resize(400, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(f.Component.RendererObject(), nullptr);
    EXPECT_GT(f.Component.MarginHorizontal(), 4);
}

TEST(Lifecycle, FailingResizeIsReportedAndTheComponentGoesOn)
{
    // Each case breaks the re-initialisation that a resize runs, then mends it.
    struct Case {
        const char* name;
        std::function<void(OffscreenComponent&)> breakIt;
        std::function<void(OffscreenComponent&)> mend;
        QSize size; // of the resize that fails
        const char* report; // start of the report
    };
    // The helper builds a breakIt that installs an OnNeedSamples handler throwing the captured
    // value, so one helper covers both a std::runtime_error and a plain int.
    auto throwing = [](auto thrown) {
        return [thrown](OffscreenComponent& f) {
            f.Component.OnNeedSamples = [thrown](QObject*, TSondrelItem*, TSondrelGraphItem*) { throw thrown; };
        };
    };
    // Clearing OnNeedSamples is the mend for both throwing cases, so the recovery resize must
    // succeed without any host handler.
    auto noHandler = [](OffscreenComponent& f) { f.Component.OnNeedSamples = nullptr; };
    // The 70000-wide view needs no breakIt and no mend: going back to 320 by 200 is enough. An int
    // that is thrown has no message, so it must be reported as "Unknown error."
    const Case cases[] = {
        { "the only item closed",
          [](OffscreenComponent& f) { f.Component.StreamClose(0); },
          [](OffscreenComponent& f) { f.AddItem(1); },
          { 300, 180 }, "List index out of bounds" },
        { "antialiasing above the device's maximum",
          [](OffscreenComponent& f) { f.Component.Antialiasing = 1024; },
          [](OffscreenComponent& f) { f.Component.Antialiasing = 1; },
          { 300, 180 }, "Failed to initialize Direct3D 11!" },
        { "vertex budget 0",
          [](OffscreenComponent& f) { f.Component.MaximumVertexCount = 0; },
          [](OffscreenComponent& f) { f.Component.MaximumVertexCount = 500000; },
          { 300, 180 }, "Floating point division by zero" },
        { "a view larger than any renderbuffer",
          [](OffscreenComponent&) {},
          [](OffscreenComponent&) {},
          { 70000, 180 }, "Failed to initialize Direct3D 11!" },
        { "a host sample handler that throws", throwing(std::runtime_error("host failed")), noHandler,
          { 300, 180 }, "host failed" },
        { "a host sample handler that throws a non-standard exception", throwing(42), noHandler,
          { 300, 180 }, "Unknown error." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList reports;
        // Reports are collected per case, and the reporter is cleared only after the fixture's
        // block ends, before reports goes out of scope. Anything reported while the component is
        // destroyed still reaches a live list.
        SetErrorReporter([&](const QString& message) { reports << message; });
        {
            OffscreenComponent f;
            f.AddItem(1);
            ASSERT_TRUE(f.Component.Initialize(0));
            c.breakIt(f);
            f.Component.resize(c.size);
            QCoreApplication::processEvents();
            // A failed resize must be reported exactly once, neither repeated nor thrown out of
            // the event loop; the joined reports explain any mismatch.
            ASSERT_EQ(reports.size(), 1) << reports.join(QStringLiteral("; ")).toStdString();
            // Only the start of the message is compared, so detail appended after it is allowed.
            EXPECT_TRUE(reports[0].startsWith(QString::fromLatin1(c.report))) << reports[0].toStdString();

            // Mended, the next resize brings the device back and frames are drawn.
            c.mend(f);
            f.Component.resize(320, 200);
            QCoreApplication::processEvents();
            ASSERT_NE(f.Component.RendererObject(), nullptr);
            f.Component.Render();
            EXPECT_FALSE(f.Component.LastFrame().isNull()) << "frames are drawn again";
            // The recovery resize and the render must add no further report.
            EXPECT_EQ(reports.size(), 1);
        }
        SetErrorReporter(nullptr);
    }
}

TEST(Lifecycle, StreamCloseDeletesTheItemAndFreesTheDevice)
{
    OffscreenComponent f;
    f.AddItem(1);
    // A second, empty item ensures that deleting item 0 leaves exactly one.
    f.Component.Items()->Add();
    f.Component.Initialize(0);
    f.Component.StartRendering();
    f.Component.StreamClose(0);
    EXPECT_EQ(f.Component.Items()->Count(), 1);
    // The active index stays 0, which now names the item that was at index 1.
    EXPECT_EQ(f.Component.ActiveIndex(), 0); // not changed
    // Closing a stream frees the renderer even while rendering is running.
    EXPECT_EQ(f.Component.RendererObject(), nullptr);
    EXPECT_FALSE(f.Component.Picture->isHidden()); // the logo stands in
    // Index 5 does not exist; no exception escapes, and the remaining item stays.
    f.Component.StreamClose(5); // a failed deletion still frees the device
    EXPECT_EQ(f.Component.Items()->Count(), 1);
}

TEST(Lifecycle, DestructionStopsRenderingAndTheSampleThread)
{
    auto f = std::make_unique<OffscreenComponent>();
    f->AddItem(2);
    f->Component.Initialize(0);
    f->Component.StartRendering();
    f->Component.SampleInSeparateThread = true;
    f->Component.OnNeedSamplesInThread = [](QObject*, TSondrelGraphItem* g) { OffscreenComponent::FillSine(g, 100, 0); };
    // Graph 1 is refilled on the sample thread with 100 samples, so both that thread and the
    // render thread may still be busy when the component is destroyed.
    f->Component.CreateVertexesFromSamples(0, 1);
    f.reset(); // no crash, no hang; sanitizers watch for leaks and races
    // Three passes of the event loop deliver whatever the threads posted during destruction, while
    // the sanitizers watch.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The render thread draws while the main thread changes everything it reads.
// Passing means no deadlock and no crash; the sanitizer builds add no data race.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "lifecycle/LifecycleFixture.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"

namespace {

TEST(RenderStress, MainThreadEditsWhileTheRenderThreadDraws)
{
    OffscreenComponent f(260, 160);
    f.Component.ShowCursor = true;
    std::atomic<double> playback { 0 };
    f.Component.OnNeedPlaybackPosition = [&](QObject*, TSondrelItem*) { return playback.load(); };
    f.Component.OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return TSondrelPlayStatus::sdpsPlaying; };
    f.Component.SampleScroll = true;
    f.Component.OnNeedSamples = [](QObject*, TSondrelItem*, TSondrelGraphItem* g) { OffscreenComponent::FillSine(g, 2000, g->Index); };

    auto addData = [&] {
        TSondrelItem* item = f.AddItem(2, 2000);
        item->DisplayType = TSondrelType::sdtStereo;
        item->GraphItems->Items(1)->StereoID = TSondrelGraphItemStereoID::sdgisidRight;
        item->Markers->Add()->Position = 500;
        f.Component.Initialize(0);
        return item;
    };
    TSondrelItem* item = addData();
    f.Component.StartRendering();

    std::mt19937 random(7);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    // At least 3 s of drawing and every kind of step several times, however slow
    // the machine (a sanitizer build on a loaded machine takes about a second a step).
    while (clock.elapsed() < 3000 || step < 64) {
        switch (step++ % 8) {
        case 0: // zoom step
            item->Zoom = uniform(1.0, 8.0);
            f.Component.SetScrollBar();
            break;
        case 1: // scroll
            f.Component.SetScrollBarPosition(static_cast<int>(uniform(0, f.Component.GetScrollBarMax())));
            break;
        case 2: // selection
            item->SelectionStart = uniform(0, 1000);
            item->SelectionEnd = uniform(1000, 2000);
            f.Component.UpdateSelectionGeometry(true);
            break;
        case 3: // markers
            if (item->Markers->Count() < 5)
                item->Markers->Add()->Position = uniform(0, 2000);
            else
                item->Markers->Delete(0);
            playback = uniform(0, 2000);
            break;
        case 4:
            if (step % 5 == 0) {
                f.Component.ReInitialize();
            } else if (step % 11 == 0) { // a renderer made elsewhere replaces the device
                auto renderer = std::make_shared<TDXRenderer>(0, 240, 150, 1);
                SetFrameRasterizerState(*renderer);
                f.Component.AttachRenderer(std::move(renderer));
            }
            break;
        case 5:
            f.Component.resize(240 + step % 40, 150 + step % 30);
            break;
        case 6:
            if (step % 7 == 0) { // close the item and show a new one
                f.Component.StreamClose(0);
                item = addData();
            }
            break;
        case 7:
            f.Component.CreateVertexesFromSamples(0, step % 2);
            break;
        }
        QCoreApplication::processEvents();
    }
    f.Component.StopRendering();
    EXPECT_EQ(f.Component.Items()->Count(), 1);
}

} // namespace

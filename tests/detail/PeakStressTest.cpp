// The render thread draws in the peaks mode, reading the samples of every
// graph item, while the main thread resizes, refills and rebuilds them, zooms
// and scrolls. Passing means no crash and no deadlock; the sanitizer builds add
// no data race on the samples.
#include <gtest/gtest.h>

#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include "lifecycle/LifecycleFixture.h"

namespace {

TEST(PeakStress, SamplesChangeWhileTheRenderThreadDrawsTheirPeaks)
{
    OffscreenComponent f(300, 180);
    f.Component.DetailMode = TSondrelDetailMode::sddmPeaks;
    f.Component.MaximumVertexCount = 5'000; // the decimated step is above 1
    TSondrelItem* item = f.AddItem(2, 40'000);
    item->DisplayType = TSondrelType::sdtStereo;
    item->GraphItems->Items(1)->StereoID = TSondrelGraphItemStereoID::sdgisidRight;
    item->GraphItems->Items(1)->D3DVertexType = 4; // bars on the right
    f.Component.Initialize(0);
    f.Component.StartRendering();

    std::mt19937 random(9);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < 3000) {
        TSondrelGraphItem* graph = item->GraphItems->Items(step % 2);
        switch (step++ % 5) {
        case 0: // new samples of another length, not yet rebuilt: the frame falls back to the summary
            OffscreenComponent::FillSine(graph, pick(1'000, 60'000), step);
            break;
        case 1: // rebuilt from them
            f.Component.CreateVertexesFromSamples(0, step % 2);
            break;
        case 2:
            item->Zoom = pick(1, 4'000) / 4.0;
            f.Component.SetScrollBar();
            break;
        case 3:
            f.Component.SetScrollBarPosition(pick(0, f.Component.GetScrollBarMax()));
            break;
        case 4:
            if (step % 9 == 0)
                graph->SetSamplesLength(0); // freed under the frame's feet
            break;
        }
        QCoreApplication::processEvents();
    }
    f.Component.StopRendering();
    EXPECT_GT(step, 50);
    // Rebuilt once more, the frame still shows both graphs.
    item->Zoom = 1;
    f.Component.SetScrollBar();
    for (std::int32_t g = 0; g < 2; ++g) {
        OffscreenComponent::FillSine(item->GraphItems->Items(g), 20'000, g);
        f.Component.CreateVertexesFromSamples(0, g);
    }
    f.Component.Render();
    const QImage frame = f.Component.LastFrame();
    ASSERT_FALSE(frame.isNull());
    int drawn = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            drawn += qGreen(frame.pixel(x, y)) > 100;
    EXPECT_GT(drawn, frame.width());
}

} // namespace

// The main thread's waits while the render thread draws the Detailed demo's
// gradient data set (three graphs of 500,000 bars, 4 samples, 1109 x 556):
// a left press, a drag step, an unanimated wheel notch, one animated zoom step's
// lock, and the item's render lock taken alone. Each is timed at many moments
// spread over the frames; the longest and the median are printed, with the
// frame times and the part of each frame that holds the item's locks.
//
//   build/bin/LockWaitBench [rounds]      (default 60 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <QApplication>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Series {
    const char* Name;
    std::vector<double> Ms;
    void Print() const
    {
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-34s longest %8.1f ms   median %7.1f ms   (%zu samples)\n", Name, sorted.back(), sorted[sorted.size() / 2],
                    sorted.size());
    }
};

template <class Action>
double Time(Action&& action)
{
    const Clock::time_point start = Clock::now();
    action();
    return Ms(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Animate = false;
    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.resize(1109, 556 + 14);
    component.show();
    QApplication::processEvents();
    component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };

    std::vector<double> frameStarts;
    std::mutex frameLock;
    std::vector<double> drawPhases; // the part of each frame under the item's locks
    component.BeforeD3DRender = [&](QObject*, TSondrelItem*) {
        std::lock_guard lock(frameLock);
        frameStarts.push_back(Ms(Clock::now().time_since_epoch()));
    };
    component.AfterD3DRender = [&](QObject*, TSondrelItem*) {
        std::lock_guard lock(frameLock);
        drawPhases.push_back(Ms(Clock::now().time_since_epoch()) - frameStarts.back());
    };
    GenerateDetailedDataSet(component, TDetailedDataSet::Gradient, true);
    TSondrelItem* item = component.Items()->Items(0);
    std::printf("view %d x %d, %u samples per pixel, %d graphs of %u vertices\n", component.PanelSample->width(),
                component.PanelSample->height(), component.Antialiasing.Load(), item->GraphItems->Count(),
                item->GraphItems->Items(0)->VertexCountSamples.Load());
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the first frames

    Series press { "left press (selection start)", {} };
    Series drag { "drag step (selection start)", {} };
    Series wheel { "wheel notch, unanimated", {} };
    Series zoomStep { "zoom step lock (render lock)", {} };
    std::mt19937 random(11);
    const int width = component.PanelSample->width();
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
        const int x = std::uniform_int_distribution<int>(10, width - 10)(random);
        switch (round % 4) {
        case 0:
            press.Ms.push_back(Time([&] { component.PanelMouseDown(0, x, 100); }));
            break;
        case 1:
            component.PanelSample->FMouseButtonLeft = true;
            drag.Ms.push_back(Time([&] { component.PanelMouseMove(x, 100); }));
            component.PanelSample->FMouseButtonLeft = false;
            component.PanelSample->FMovingSelection = false;
            break;
        case 2: {
            std::int16_t delta = round % 8 == 2 ? 120 : -120;
            wheel.Ms.push_back(Time([&] { component.MouseWheelZoom(delta); }));
            break;
        }
        case 3:
            zoomStep.Ms.push_back(Time([&] { std::lock_guard lock(item->RenderCriticalSection); }));
            break;
        }
        QApplication::processEvents();
    }
    component.StopRendering();

    std::vector<double> frames;
    {
        std::lock_guard lock(frameLock);
        for (std::size_t i = 1; i < frameStarts.size(); ++i)
            frames.push_back(frameStarts[i] - frameStarts[i - 1]);
    }
    if (!frames.empty())
        Series { "frame to frame", frames }.Print();
    if (!drawPhases.empty())
        Series { "frame passes under the item locks", drawPhases }.Print();
    for (const Series* s : { &press, &drag, &wheel, &zoomStep })
        if (!s->Ms.empty())
            s->Print();
    return 0;
}

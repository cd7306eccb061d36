// The main thread's waits while the render thread draws the Detailed demo's
// gradient data set (three graphs of 500,000 bars, 4 samples, a 1109 x 556
// component whose view is what its captions leave):
// a left press, a drag step, an unanimated wheel notch, one animated zoom step's
// lock, and the item's render lock taken alone. Each is timed at many moments
// spread over the frames; the longest and the median are printed, with the
// frame times and the part of each frame that holds the item's locks (the
// recording of its passes, from BeforeD3DRender to AfterD3DRender). The load
// average is printed before and after: the machine may be shared.
//
// Random moments seldom fall into the short part of a frame that holds the
// locks, so a second phase acts exactly when a frame begins its passes (on
// BeforeD3DRender): a press, a drag step, a wheel notch and the render lock
// alone, one per frame, in turn. That is the longest a step can wait.
//
//   build/bin/LockWaitBench [rounds] [frames]   (default 60 rounds, 4 frames)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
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

void PrintLoad(const char* when)
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    std::printf("load average %s: %s %s %s\n", when, one.c_str(), five.c_str(), fifteen.c_str());
}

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
    const int startFrames = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
    PrintLoad("before");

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
    std::condition_variable frameBegun;
    component.BeforeD3DRender = [&](QObject*, TSondrelItem*) {
        {
            std::lock_guard lock(frameLock);
            frameStarts.push_back(Ms(Clock::now().time_since_epoch()));
        }
        frameBegun.notify_all();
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
    Series atStart { "any of them as a frame begins", {} };
    std::mt19937 random(11);
    const int width = component.PanelSample->width();
    // Action kind Round % 4 at column X, timed into its series (and into Also).
    auto act = [&](int round, int x, Series* also) {
        double ms = 0;
        Series* series = nullptr;
        switch (round % 4) {
        case 0:
            ms = Time([&] { component.PanelMouseDown(0, x, 100); });
            series = &press;
            break;
        case 1:
            component.PanelSample->FMouseButtonLeft = true;
            ms = Time([&] { component.PanelMouseMove(x, 100); });
            component.PanelSample->FMouseButtonLeft = false;
            component.PanelSample->FMovingSelection = false;
            series = &drag;
            break;
        case 2: {
            std::int16_t delta = round % 8 == 2 ? 120 : -120;
            ms = Time([&] { component.MouseWheelZoom(delta); });
            series = &wheel;
            break;
        }
        default:
            ms = Time([&] { std::lock_guard lock(item->RenderCriticalSection); });
            series = &zoomStep;
            break;
        }
        series->Ms.push_back(ms);
        if (also)
            also->Ms.push_back(ms);
        QApplication::processEvents();
    };
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
        act(round, std::uniform_int_distribution<int>(10, width - 10)(random), nullptr);
    }
    for (int frame = 0; frame < startFrames; ++frame) {
        {
            std::unique_lock lock(frameLock);
            const std::size_t begun = frameStarts.size();
            frameBegun.wait(lock, [&] { return frameStarts.size() > begun; });
        }
        act(frame, std::uniform_int_distribution<int>(10, width - 10)(random), &atStart);
    }
    component.StopRendering();
    PrintLoad("after");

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
    for (const Series* s : { &press, &drag, &wheel, &zoomStep, &atStart })
        if (!s->Ms.empty())
            s->Print();
    return 0;
}

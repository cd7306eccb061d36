// A component that draws offscreen into a view of a fixed size, with data of
// its own, for tests of the lifecycle and the threads.
#pragma once

#include <cmath>

#include <QCoreApplication>

#include "component/Sondrel3D.h"

struct OffscreenComponent {
    TSondrel3D Component;

    explicit OffscreenComponent(int width = 320, int height = 200)
    {
        Component.OffscreenRendering = true;
        Component.Antialiasing = 1;
        Component.Animate = false;
        Component.setAttribute(Qt::WA_DontShowOnScreen);
        Component.resize(width, height);
        Component.show();
        QCoreApplication::processEvents();
    }

    //! Item 0 with Graphs line graph items of Count samples each (a sine).
    TSondrelItem* AddItem(int graphs, int count = 1000)
    {
        TSondrelItem* item = Component.Items()->Add();
        for (int g = 0; g < graphs; ++g) {
            TSondrelGraphItem* graph = item->GraphItems->Add();
            FillSine(graph, count, g);
        }
        item->SetLength(count);
        return item;
    }

    static void FillSine(TSondrelGraphItem* graph, int count, int shift)
    {
        graph->SetSamplesLength(count);
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<float>(std::sin(i * 0.01 + shift));
    }
};

// A component in a host window with one active item of length 1000 and two
// graph items; zoom events, selection events and the pauses between animation
// steps are recorded (the pauses are not slept).
#pragma once

#include <cmath>
#include <vector>

#include <QWidget>

#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3D.h"

// Builds one component in a host widget and routes its zoom, zoom-after and selection callbacks
// into the vectors below; the tests read these vectors after each command.
struct CommandFixture {
    // By default this uses the Windows-style bar and a length of 1000. The lambdas below capture
    // this, so the fixture must not be copied or moved once it is built.
    explicit CommandFixture(TSondrelScrollBarType type = TSondrelScrollBarType::sdsbtWindows, double length = 1000)
    {
        component = new TSondrel3D(&host);
        // Animation stays off until Animated() turns it on, so a command runs without animation
        // steps.
        component->Animate = false;
        component->SetScrollBarType(type);
        item = component->Items()->Add();
        item->GraphItems->Add();
        item->GraphItems->Add();
        item->SetLength(length);
        component->SetActiveIndex(0);
        component->PanelSample->resize(402, 400);
        // Every pause an animation asks for is recorded instead of waited on.
        component->SleepMs = [this](std::int32_t ms) { pauses.push_back(ms); };
        component->OnZoom = [this](QObject*, TSondrelItem*, double zoom) {
            zooms.push_back(zoom);
            // Each step changes the zoom and the range together.
            const double expectedMax = zoom > 1 ? std::trunc(zoom * 10000) : 10000;
            // A step whose scroll range disagrees with its zoom is counted instead of failing
            // inside the handler, so the animation runs to its end.
            if (component->LogicalScrollMax() != expectedMax)
                ++mismatchedSteps;
            // The fixture never reads this returned text.
            return QStringLiteral("ignored");
        };
        component->OnZoomAfter = [this](QObject*, TSondrelItem*, double zoom) {
            zoomsAfter.push_back(zoom);
            return QString();
        };
        component->OnSelection = [this](QObject*, TSondrelItem* i, TSondrelGraphItem* g) { selections.push_back({ i, g }); };
    }
    // Turns animation on for exactly one kind of animation. The default duration is 500 ms.
    void Animated(TSondrelAnimation animation, std::int32_t duration = 500)
    {
        component->Animate = true;
        // This replaces the whole set of animations rather than adding to it.
        component->Animations = TSondrelAnimations().With(animation);
        component->AnimationDuration = duration;
    }
    // Sets the item's edges directly, without mouse events and without ordering them.
    void Select(double start, double end)
    {
        item->SelectionStart = start;
        item->SelectionEnd = end;
    }
    int RawPosition() const
    {
        // Reads the position of whichever bar the current type shows: the flat bar for sdsbtFlat,
        // otherwise the Windows-style bar.
        return component->ScrollBarType() == TSondrelScrollBarType::sdsbtFlat ? component->FlatScrollBarSample->Position()
                                                                              : component->ScrollBarSample->Position();
    }
    struct Selection {
        TSondrelItem* item;
        TSondrelGraphItem* graph;
        // The defaulted comparison checks both pointers, so a recorded list can be compared whole.
        bool operator==(const Selection&) const = default;
    };

    // The host owns the component as its Qt child, so the raw pointer below stays valid for as
    // long as the fixture does.
    QWidget host;
    TSondrel3D* component = nullptr;
    TSondrelItem* item = nullptr;
    std::vector<std::int32_t> pauses;
    std::vector<double> zooms;
    std::vector<double> zoomsAfter;
    std::vector<Selection> selections;
    // Number of OnZoom calls whose scroll maximum did not match the zoom.
    int mismatchedSteps = 0;
};

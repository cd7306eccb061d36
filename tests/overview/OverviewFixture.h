// A component in a host window on the X server with one mono item of length 1000
// (2000 samples: silence in the first half, a full-scale square wave of ±0.8 in
// the second) and the overview strip below the view. Input arrives as Qt input
// events at the strip and the view panel, as the interaction tests give it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "component/OverviewStrip.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

struct OverviewFixture {
    static constexpr TColor waveColour = 0x00FF00; // green
    static constexpr TColor background = 0x200000; // dark blue

    OverviewFixture()
    {
        host.resize(640, 400);
        component = new TSondrel3D(&host);
        component->resize(640, 400);
        component->Animate = false;
        // A failure would wait in a warning box for a click nobody gives.
        SetErrorReporter([this](const QString& message) { errors.push_back(message.toStdString()); });
        component->Antialiasing = 1;
        component->SleepMs = [this](std::int32_t ms) { pauses.push_back(ms); };
        item = component->Items()->Add();
        item->BackColor = background;
        graph = item->GraphItems->Add();
        graph->Color = waveColour;
        graph->SetSamplesLength(2000);
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < 2000; ++i)
            samples[i] = i < 1000 ? 0.0f : (i % 2 ? 0.8f : -0.8f);
        item->SetLength(1000);
        component->SetShowOverview(true);
        component->SetOverviewHeight(40);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        component->Initialize(0);
        QApplication::processEvents();
    }
    ~OverviewFixture()
    {
        component->D3DFree(true);
        EXPECT_TRUE(errors.empty()) << errors.front();
        SetErrorReporter(nullptr);
    }

    TOverviewStrip* Strip() const { return component->OverviewStrip(); }
    int StripWidth() const { return Strip()->width(); }
    //! The window's start and end in the item's length units, as the frame draws it.
    double Start() const { return item->FPosition; }
    double End() const { return item->FPosition + component->VisibleLength(); }
    double Centre() const { return (Start() + End()) / 2; }
    //! Length units of one pixel of the strip or of the view, whichever is coarser.
    double Pixel() const
    {
        return std::max(1000.0 / StripWidth(), component->VisibleLength() / (component->PanelSample->width() - 2));
    }
    void ZoomTo(double zoom)
    {
        item->Zoom = zoom;
        component->SetScrollBar();
    }
    //! The strip as it paints itself now.
    QImage Picture() const { return Strip()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void Press(QWidget* target, double x, double y)
    {
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(int(std::lround(x)), int(std::lround(y))));
    }
    void Release(QWidget* target, double x, double y)
    {
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(int(std::lround(x)), int(std::lround(y))));
    }
    void Move(QWidget* target, double x, double y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        const QPointF at(std::lround(x), std::lround(y));
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&move);
        QApplication::sendEvent(target, &move);
    }
    void Wheel(QWidget* target, double x, int delta)
    {
        const QPointF at(x, target->height() / 2);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
    }

    QWidget host;
    TSondrel3D* component = nullptr;
    TSondrelItem* item = nullptr;
    TSondrelGraphItem* graph = nullptr;
    std::vector<std::int32_t> pauses;
    std::vector<std::string> errors;
};

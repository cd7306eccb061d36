// A component in a host window on the X server, initialised with one item of
// length 1000 and two line graphs, so that its view panel has a renderer on its
// own X11 window. Mouse input arrives as Qt input events (QTest) at the view
// panel; what the host hears is written to a log.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

struct ViewFixture {
    explicit ViewFixture(double length = 1000)
    {
        host.resize(520, 340);
        component = new TSondrel3D(&host);
        component->resize(520, 340);
        component->Animate = false;
        component->Antialiasing = 1;
        component->SleepMs = [this](std::int32_t ms) { pauses.push_back(ms); };
        item = component->Items()->Add();
        for (int g = 0; g < 2; ++g) {
            TSondrelGraphItem* graph = item->GraphItems->Add();
            graph->SetSamplesLength(1000);
            auto* samples = static_cast<float*>(graph->Samples);
            for (int i = 0; i < 1000; ++i)
                samples[i] = 0.2f * static_cast<float>(std::sin(i * 0.05 + g));
        }
        item->SetLength(length);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        component->Initialize(0);
        QApplication::processEvents();
        Log();
    }
    ~ViewFixture() { component->D3DFree(true); }

    TPanelSample* View() const { return component->PanelSample; }
    int Width() const { return View()->width(); }
    //! Data value under pixel column X at zoom 1 (columns 0 ... W - 2 span the length).
    double ValueAt(int x) const { return std::min(item->Length(), item->Length() * (x / double(Width() - 2))); }
    //! Pixel column whose value is closest to Value at zoom 1.
    int ColumnOf(double value) const { return static_cast<int>(std::lround(value / item->Length() * (Width() - 2))); }
    int MiddleRow() const { return View()->height() / 2; }

    void Press(Qt::MouseButton button, int x, int y = kMiddleRow) { QTest::mousePress(View(), button, {}, QPoint(x, Row(y))); }
    void Release(Qt::MouseButton button, int x, int y = kMiddleRow) { QTest::mouseRelease(View(), button, {}, QPoint(x, Row(y))); }
    void Click(Qt::MouseButton button, int x, int y = kMiddleRow)
    {
        Press(button, x, y);
        Release(button, x, y);
    }
    void Move(int x, int y = kMiddleRow, Qt::MouseButtons buttons = Qt::NoButton)
    {
        // QTest's move carries no buttons; a drag step is a move event with them.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, Row(y)), View()->mapToGlobal(QPointF(x, Row(y))), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&move);
        QApplication::sendEvent(View(), &move);
    }
    void Wheel(QWidget* target, int x, int delta)
    {
        const QPointF at(x, target->height() / 2);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
    }
    void Leave()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(View(), &leave);
    }
    int Row(int y) const { return y == kMiddleRow ? MiddleRow() : y; }
    static constexpr int kMiddleRow = -1000000;

    //! Records every mouse-related event as one line of text.
    void Log()
    {
        component->OnMouseDown = [this](QObject*, int b, int x, int y) { log.push_back(Text("down", b, x, y)); };
        component->OnMouseUp = [this](QObject*, int b, int x, int y) { log.push_back(Text("up", b, x, y)); };
        component->OnClick = [this](QObject*) { log.push_back("click"); };
        component->OnSelection = [this](QObject*, TSondrelItem*, TSondrelGraphItem* g) {
            log.push_back(g ? "selection " + std::to_string(g->Index) : "selection");
        };
        component->OnPlay = [this](QObject*, TSondrelItem*, double position) { plays.push_back(position); log.push_back("play"); };
        component->OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* m, TSondrelMarkerChangeType type, bool& allow) {
            static const char* const names[] = { "add", "delete", "move", "hover", "leave" };
            log.push_back(std::string(names[int(type)]) + " " + std::to_string(m->Index));
            if (type == TSondrelMarkerChangeType::sdmctMove)
                allow = allowMove;
            if (type == TSondrelMarkerChangeType::sdmctDelete)
                allow = allowDelete;
        };
        component->OnZoom = [this](QObject*, TSondrelItem*, double zoom) {
            zooms.push_back(zoom);
            return QString();
        };
        component->OnZoomAfter = [this](QObject*, TSondrelItem*, double zoom) {
            zoomsAfter.push_back(zoom);
            return QString();
        };
    }
    static std::string Text(const char* name, int button, int x, int y)
    {
        return std::string(name) + " " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y);
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    QWidget host;
    TSondrel3D* component = nullptr;
    TSondrelItem* item = nullptr;
    std::vector<std::string> log;
    std::vector<double> plays;
    std::vector<double> zooms;
    std::vector<double> zoomsAfter;
    std::vector<std::int32_t> pauses;
    bool allowMove = true;
    bool allowDelete = true;
};

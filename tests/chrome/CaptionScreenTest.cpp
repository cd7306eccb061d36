// The component on an X server: the horizontal caption labels stand under the
// vertical grid lines that the view draws (found in a screenshot).
#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/SondrelPanel.h"

namespace {

// A pixel counts as grid-coloured when green is above 150 and both red and blue are below 100. The
// tolerance allows for blending against the background.
bool IsGrid(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 100 && qBlue(pixel) < 100;
}

TEST(CaptionScreen, HorizontalLabelsStandUnderTheirGridLines)
{
    TSondrel3D component;
    component.Animate = false;
    component.Antialiasing = 1;
    component.resize(800, 400);
    component.show();
    // The window must be exposed on the X server before anything is rendered or grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&component));
    TSondrelItem* item = component.Items()->Add();
    TSondrelGraphItem* graph = item->GraphItems->Add();
    const int count = 2000;
    graph->SetSamplesLength(count);
    auto* samples = static_cast<float*>(graph->Samples);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<float>(0.8 * std::sin(i * 0.02));
    graph->Color = 0xFF0000; // blue line
    item->SetLength(count);
    item->Axis->AxisX.GridColor = 0x00FF00; // green vertical grid lines
    item->Axis->AxisY.GridVisible = false;
    item->Axis->CenterLine = false;
    component.SetActiveIndex(0);
    ASSERT_TRUE(component.Initialize(0));
    // Two renders with event processing in between, then a 50 ms wait, give the window time to
    // show the finished picture before the grab.
    component.Render();
    QCoreApplication::processEvents();
    component.Render();
    QTest::qWait(50);

    const QImage shot = component.screen()->grabWindow(component.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // On a scaled screen the screenshot has more pixels than the widget has logical units. The
    // pixel lambda scales logical positions and truncates them.
    const qreal scale = shot.width() / qreal(component.width());
    auto pixel = [&](QPoint logical) { return shot.pixel(int(logical.x() * scale), int(logical.y() * scale)); };

    // Grid columns: view columns that are mostly grid-coloured.
    QWidget* view = component.PanelSample;
    std::vector<int> columns; // component x
    for (int x = 0; x < view->width(); ++x) {
        int grid = 0;
        for (int y = 0; y < view->height(); ++y)
            grid += IsGrid(pixel(view->mapTo(&component, QPoint(x, y))));
        // A view column is taken as a grid line when more than half its pixels are grid-coloured.
        // Both columns of a two-pixel line are recorded.
        if (grid > view->height() / 2)
            columns.push_back(view->mapTo(&component, QPoint(x, 0)).x());
    }
    ASSERT_GE(columns.size(), 9u) << "grid lines in the picture";

    int checked = 0;
    for (QLabel* label : component.CaptionLabelsX()) {
        if (label->parentWidget() != component.PanelCaptionsBottom)
            continue;
        const QPoint centre = label->mapTo(&component, QPoint(label->width() / 2, label->height() / 2));
        // 1 << 20 means no column found yet. Nearest keeps the signed offset from the label centre
        // to the closest grid column.
        int nearest = 1 << 20;
        for (const int x : columns)
            if (std::abs(x - centre.x()) < std::abs(nearest))
                nearest = x - centre.x();
        EXPECT_LE(std::abs(nearest), 3) << label->text().toStdString() << " centred at " << centre.x();
        // The label's text is drawn: light pixels inside it.
        int light = 0;
        for (int y = 0; y < label->height(); ++y)
            for (int x = 0; x < label->width(); ++x)
                light += qGray(pixel(label->mapTo(&component, QPoint(x, y)))) > 128;
        EXPECT_GT(light, 0) << label->text().toStdString();
        ++checked;
    }
    // Exactly 9 bottom labels must be checked, one per interior line of a 10-cell grid.
    EXPECT_EQ(checked, 9);
    component.D3DFree(false);
}

} // namespace

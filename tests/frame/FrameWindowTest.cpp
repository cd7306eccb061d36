// The frame on the view panel's own X11 window (runs under Xvfb).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "render/RenderThread.h"
#include "render/SD3DRenderer.h"

namespace {

TEST(FrameWindow, DrawsIntoTheViewPanelsWindow)
{
    TSondrel3D component;
    component.Animate = false;
    component.resize(500, 300);
    component.show();
    QCoreApplication::processEvents();
    TSondrelItem* item = component.Items()->Add();
    item->BackColor = 0x000040; // dark red
    item->Axis->AxisY.GridVisible = false;
    item->Axis->AxisX.GridVisible = false;
    item->Axis->CenterLine = false;
    ASSERT_TRUE(component.InitD3D(0));
    TDXRenderer* renderer = component.RendererObject();
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(component.PanelSample->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(renderer->Width(), component.PanelSample->width());
    EXPECT_EQ(renderer->Height(), component.PanelSample->height());
    // The toolkit paints the panel's window when it is exposed: let that happen before
    // the frame, which nothing here draws again.
    ASSERT_NE(component.PanelSample->windowHandle(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(component.PanelSample->windowHandle()));
    QCoreApplication::processEvents();
    // Frames from the render thread, then one here: the context moves between them.
    {
        TSondrel3DRenderThread thread(&component);
        thread.Terminate();
        thread.WaitFor();
    }
    component.Render();
    const QImage frame = component.LastFrame();
    ASSERT_FALSE(frame.isNull());
    const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
    EXPECT_EQ(qRed(centre), 0x40);
    EXPECT_EQ(qGreen(centre), 0);
    EXPECT_EQ(qBlue(centre), 0);
    // What the window shows is the presented frame.
    // The image travels on the renderer's X connection, the grab on Qt's: wait
    // until the server shows it (bounded, as a guard only).
    QImage shown;
    QRgb shownCentre = 0;
    const bool arrived = QTest::qWaitFor([&] {
        shown = component.PanelSample->screen()->grabWindow(component.PanelSample->winId()).toImage();
        if (shown.isNull())
            return false;
        shownCentre = shown.pixel(shown.width() / 2, shown.height() / 2);
        if (qRed(shownCentre) == 0x40)
            return true;
        // Another program's window over this one, when it goes, leaves an exposed
        // window that the toolkit repaints: draw the frame into it again.
        component.Render();
        return false;
    }, 10000);
    EXPECT_TRUE(arrived);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(qRed(shownCentre), 0x40);
    EXPECT_EQ(qGreen(shownCentre), 0);
    component.D3DFree(false);
    EXPECT_EQ(component.RendererObject(), nullptr);
}

} // namespace

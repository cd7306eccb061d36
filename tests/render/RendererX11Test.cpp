// The renderer on a real X11 window (Xvfb): created on a native child widget,
// cleared, presented into the window and freed; bad targets raise the message.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "render/SD3DRenderer.h"
#include "render/VertexColor.h"

namespace {

//! A view that only OpenGL draws into, as the component's view panel.
class TNativeView : public QWidget {
public:
    TNativeView()
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(160, 120);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }
};

} // namespace

TEST(RendererX11, PresentsIntoTheWindowStretchingTheBackBuffer)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TNativeView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    for (const std::uint32_t samples : { 1u, 4u }) {
        SCOPED_TRACE(samples);
        // Half the window's size: presentation stretches it over the window.
        auto renderer = std::make_unique<TDXRenderer>(view.winId(), 80, 60, samples);
        ASSERT_TRUE(renderer->Ready());
        ASSERT_EQ(renderer->Clear(ColorToVertexColor(0x0000FF)), S_OK);
        ASSERT_EQ(renderer->Present(), S_OK);
        renderer->DeviceContext()->Finish();
        // The image travels on the renderer's X connection, the grab on Qt's:
        // wait until the server shows it (bounded, as a guard only).
        QImage shown;
        const bool arrived = QTest::qWaitFor([&] {
            shown = view.screen()->grabWindow(view.winId()).toImage();
            return shown.pixelColor(80, 60) == QColor(255, 0, 0);
        }, 10000);
        EXPECT_TRUE(arrived);
        ASSERT_EQ(shown.size(), QSize(160, 120));
        for (const QPoint point : { QPoint(2, 2), QPoint(80, 60), QPoint(157, 117) })
            EXPECT_EQ(shown.pixelColor(point), QColor(255, 0, 0)) << point.x() << "," << point.y();
        renderer.reset();
    }
}

TEST(RendererX11, BadTargetsRaiseTheCreationMessage)
{
    TNativeView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Case {
        const char* name;
        std::uint64_t window;
        std::uint32_t samples;
    };
    const Case cases[] = {
        { "unsupported sample count", view.winId(), 64 },
        { "no such window", 0x7FFFFFF, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TDXRenderer renderer(c.window, 160, 120, c.samples);
            ADD_FAILURE() << "created";
        } catch (const ESondrelError& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Failed to initialize Direct3D 11!"));
        }
    }
    // The window is still usable afterwards.
    TDXRenderer renderer(view.winId(), 160, 120, 4);
    EXPECT_EQ(renderer.Clear(ColorToVertexColor(0)), S_OK);
    EXPECT_EQ(renderer.Present(), S_OK);
}

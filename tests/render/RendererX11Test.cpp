// The renderer on a real X11 window (Xvfb): created on a native child widget,
// cleared, presented into the window and freed; bad targets raise the message;
// a window another client destroys under it is let go.
#include <xcb/xcb.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "render/SD3DDevice.h"
#include "render/SD3DEglTarget.h"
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

TEST(RendererX11, AWindowDestroyedByItsOwnerIsLetGoAndFramesGoOn)
{
    // The window of another client, as a host's, destroyed while the renderer still draws into it.
    // (Under the leak check this also catches X errors about the dead window that nobody frees.)
    xcb_connection_t* owner = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(owner), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner)).data;
    const xcb_window_t window = xcb_generate_id(owner);
    xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 160, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(owner, window);
    const auto roundTrip = [owner] { std::free(xcb_get_input_focus_reply(owner, xcb_get_input_focus(owner), nullptr)); };
    roundTrip();

    auto renderer = std::make_unique<TDXRenderer>(window, 80, 60, 4);
    ASSERT_TRUE(renderer->Ready());
    TEglTarget& target = *renderer->Device()->SharedCore()->Target();
    ASSERT_EQ(renderer->Clear(ColorToVertexColor(0x00FF00)), S_OK);
    ASSERT_EQ(renderer->Present(), S_OK);
    EXPECT_TRUE(target.HasWindow());

    xcb_destroy_window(owner, window);
    roundTrip(); // the window is gone before the next frame
    for (const std::uint32_t colour : { 0x0000FFu, 0xFF0000u }) {
        EXPECT_EQ(renderer->Clear(ColorToVertexColor(colour)), S_OK);
        EXPECT_EQ(renderer->Present(), S_OK);
        EXPECT_FALSE(target.HasWindow());
        // Drawing goes on without the window: the frame can still be read.
        const QImage frame = renderer->ReadFrame();
        ASSERT_EQ(frame.size(), QSize(80, 60));
        EXPECT_EQ(frame.pixelColor(40, 30), colour == 0x0000FFu ? QColor(255, 0, 0) : QColor(0, 0, 255));
    }
    renderer.reset();
    xcb_disconnect(owner);
}

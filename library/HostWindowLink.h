// The display's tie to the host's X11 window: checks that the window exists, reads its size, and
// follows it (resizes, destruction) through the X events Qt receives on its own connection.
#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;
class QWindow;

//! Size of an X11 window, or nothing.
struct THostWindowSize {
    bool Exists { false }; //!< the window id names a window
    int Width { 0 };
    int Height { 0 };
};

//! Asks the X server (on Qt's connection) for the window's size; Exists is false for an unknown id.
THostWindowSize QueryHostWindow(std::uint64_t window);

//! Follows the host window and gives the display the keyboard focus when it is clicked: directly, unless
//! an XEmbed embedder (a GTK socket) has announced itself, which Qt then asks for the focus.
class THostWindowLink : public QObject, public QAbstractNativeEventFilter {
public:
    //! Selects structure events on window (adding to Qt's own selection) and watches display's clicks.
    THostWindowLink(std::uint64_t window, QWidget* display, std::function<void(int width, int height)> resized,
                    std::function<void()> destroyed);
    ~THostWindowLink() override;

    //! Places display into the host window as a native child (the order matters under a window manager).
    //! Returns the stand-in of the host window, which the caller deletes after the display.
    static QWindow* Embed(QWidget* display, std::uint64_t window, int width, int height);

    //! True once the host window was destroyed.
    bool WindowDestroyed() const { return FDestroyed; }
    //! The XEmbed embedder that announced itself to the display, 0 while none has.
    std::uint32_t Embedder() const { return FEmbedder; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::uint64_t FWindow;
    QWidget* FDisplay;
    std::function<void(int, int)> FResized;
    std::function<void()> FDestroyed_;
    bool FDestroyed = false;
    std::uint32_t FXEmbedAtom = 0; //!< the atom _XEMBED, 0 when it could not be had
    std::uint32_t FEmbedder = 0;
};

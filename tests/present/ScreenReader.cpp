/*
 * Reads what the screen shows and finds a rendered frame in it. ReadScreen picks its source by
 * platform: weston-screenshooter on Wayland, the whole X screen on xcb, and otherwise the
 * top-level window's own painting, all as RGB32. LocateFrame samples points of the frame once,
 * then either checks the one place worked out from the view's position, or on Wayland scans every
 * place. CountShownColour counts near-matching pixels in a clipped area.
 */
#include "ScreenReader.h"

#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

namespace {

// Any platform name that begins with "wayland" counts, so "wayland-egl" does too.
bool Wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

QImage ReadCompositorScreen()
{
    // weston-screenshooter writes wayland-screenshot-<date>_<time>.png into its working folder.
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // A run that fails to start, takes over 20 seconds, crashes or exits non-zero gives a null
    // image.
    if (!shooter.waitForFinished(20000) || shooter.exitStatus() != QProcess::NormalExit || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(folder.path()).entryList({ QStringLiteral("wayland-screenshot-*.png") }, QDir::Files);
    // The folder is new, so it should hold exactly one shot; none or several give a null image.
    if (shots.size() != 1)
        return {};
    return QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

namespace {

bool Near(QRgb a, QRgb b, int tolerance)
{
    // Alpha is ignored. With a tolerance of 8, red 100 against 108 matches, but 100 against 109
    // does not.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A spread of sample points over the frame, with the pixels that differ from
// their neighbours first: those tell one place from another.
QList<QPoint> SamplePoints(const QImage& frame)
{
    QList<QPoint> distinct, plain;
    // The steps give about 24 columns by 16 rows of samples. A 480x320 frame steps by 20 both
    // ways, and a frame under 24 pixels wide steps by 1.
    const int stepX = std::max(1, frame.width() / 24), stepY = std::max(1, frame.height() / 16);
    for (int y = 1; y < frame.height() - 1; y += stepY)
        for (int x = 1; x < frame.width() - 1; x += stepX) {
            // Move to the nearest pixel of the row that differs from its left neighbour.
            int found = -1;
            // The search stays inside this sample's cell, so two samples never land on the same
            // pixel.
            for (int dx = 0; dx < stepX && x + dx < frame.width(); ++dx)
                if (frame.pixel(x + dx, y) != frame.pixel(x + dx - 1, y)) {
                    found = x + dx;
                    break;
                }
            if (found >= 0)
                distinct.append(QPoint(found, y));
            else
                plain.append(QPoint(x, y));
        }
    // Distinct points come first, so a wrong place usually fails on an early, telling pixel.
    return distinct + plain;
}

bool MatchesAt(const QImage& screen, const QImage& frame, const QList<QPoint>& points, const QPoint& at, int tolerance)
{
    // A frame that reaches past any edge of the screen never matches.
    if (at.x() < 0 || at.y() < 0 || at.x() + frame.width() > screen.width() || at.y() + frame.height() > screen.height())
        return false;
    for (const QPoint& p : points)
        if (!Near(screen.pixel(at + p), frame.pixel(p), tolerance))
            return false;
    return true;
}

} // namespace

QImage ReadScreen(const QWidget* widget)
{
    if (Wayland())
        return ReadCompositorScreen();
    const QWidget* window = widget->window();
    QScreen* screen = window->screen();
    if (!screen)
        return {};
    // Here the picture is the whole X screen, so LocateFrame must use global coordinates for xcb.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); // the whole X screen
    // offscreen: the window painted as Qt paints it for its backing store, at the
    // device pixel ratio (its screen grab scales down to logical pixels).
    return const_cast<QWidget*>(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool LocateFrame(const QImage& screen, const QImage& frame, const QWidget* view, QPoint& at, int tolerance)
{
    if (screen.isNull() || frame.isNull())
        return false;
    const QImage plainFrame = frame.convertToFormat(QImage::Format_RGB32);
    const QList<QPoint> points = SamplePoints(plainFrame);
    if (!Wayland()) {
        const qreal ratio = view->devicePixelRatioF();
        const QPoint logical = QGuiApplication::platformName() == QLatin1String("xcb")
            ? view->mapToGlobal(QPoint(0, 0))
            : view->mapTo(view->window(), QPoint(0, 0));
        // xcb's screen is in device pixels from the screen's origin.
        at = QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
        return MatchesAt(screen, plainFrame, points, at, tolerance);
    }
    // The first sample point acts as a cheap filter before the full match. Rows are scanned from
    // the top, so the uppermost and then leftmost match wins.
    const QRgb first = plainFrame.pixel(points.first());
    for (int y = 0; y + plainFrame.height() <= screen.height(); ++y)
        for (int x = 0; x + plainFrame.width() <= screen.width(); ++x) {
            const QPoint candidate(x, y);
            if (!Near(screen.pixel(candidate + points.first()), first, tolerance))
                continue;
            if (MatchesAt(screen, plainFrame, points, candidate, tolerance)) {
                at = candidate;
                return true;
            }
        }
    return false;
}

int CountShownColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance)
{
    int count = 0;
    // The area is clipped to the picture, so an area that lies wholly outside counts 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (Near(picture.pixel(x, y), colour, tolerance))
                ++count;
    return count;
}

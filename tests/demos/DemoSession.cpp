/*
 * Runs a throwaway desktop for the demo tests: the constructor starts Xvfb on a free display and
 * openbox on it, Start launches the program under test there and waits for its ready trace line,
 * its mapped window and its FPS caption, and the other methods drive it with xdotool and inspect
 * it through screenshots. The program's standard output is gathered in FPartial and split into
 * FLines; WaitForLine, LineCount, Pause and XDo all refresh it, so trace lines are collected
 * whenever a test waits. FDisplay is set only once both servers are up. The destructor stops the
 * program, then the window manager, then the server.
 */
#include "DemoSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "XScreen.h"

namespace {
// Copies the test's own environment but points the child at display. Removing QT_QPA_PLATFORM and
// WAYLAND_DISPLAY keeps a setting inherited from the test runner from sending the child to another
// screen. Start sets QT_QPA_PLATFORM to xcb again for the program itself.
QProcessEnvironment DesktopEnvironment(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

// Waits ms milliseconds while still handling Qt events, sleeping 5 ms per turn. It is used only
// before FDisplay is set, when there is no program output to read.
void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}
} // namespace

TDemoSession::TDemoSession()
{
    // Our own server, so the window manager of this session is the only one.
    FServer = std::make_unique<QProcess>();
    FServer->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1, Xvfb picks a free display number and writes it to its standard output,
    // which the loop below collects. -nolisten tcp stops it from accepting TCP connections.
    FServer->start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!FServer->waitForStarted(10000))
        return;
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // The number is complete only with its trailing newline, and it may arrive in pieces, so bytes
    // are gathered for up to 20 s; output "99\n" gives display ":99".
    while (!number.contains('\n') && clock.elapsed() < 20000) {
        FServer->waitForReadyRead(200);
        number += FServer->readAllStandardOutput();
    }
    // Any return before the last line leaves FDisplay empty, so DesktopReady reports false and the
    // tests' SetUp fails with its message.
    if (!number.contains('\n'))
        return;
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    FWindowManager = std::make_unique<QProcess>();
    FWindowManager->setProcessEnvironment(DesktopEnvironment(display));
    FWindowManager->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!FWindowManager->waitForStarted(10000))
        return;
    // The manager announces itself on the root window once it manages.
    clock.restart();
    // Polls xprop every 100 ms for up to 20 s, since a started openbox process is not yet managing
    // the screen. If the property never appears, the display is still recorded.
    while (clock.elapsed() < 20000) {
        QProcess probe;
        probe.setProcessEnvironment(DesktopEnvironment(display));
        probe.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
        probe.waitForFinished(5000);
        if (probe.readAllStandardOutput().contains("window id"))
            break;
        Wait(100);
    }
    FDisplay = display;
}

TDemoSession::~TDemoSession()
{
    // Stops the clients before the X server they draw on. Each gets terminate and 5 s, then kill
    // and another 5 s; processes never created or already ended are skipped.
    for (auto* process : { FProgram.get(), FWindowManager.get(), FServer.get() }) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool TDemoSession::Start(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment)
{
    // Fails at once without a display, since the program would have nowhere to open its window.
    if (!DesktopReady())
        return false;
    FProgram = std::make_unique<QProcess>();
    QProcessEnvironment environment = DesktopEnvironment(FDisplay);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SONDREL_DEMO_TRACE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SONDREL_DEMO_NO_INFO"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SONDREL_AUDIO_OUTPUT"), QStringLiteral("internal"));
    // Each entry is NAME=value, split at the first '=' and inserted after the defaults so it can
    // override one: "SONDREL_DEMO_NO_INFO=0" replaces the 1 set above.
    for (const QString& setting : extraEnvironment) {
        const int equals = setting.indexOf(QLatin1Char('='));
        environment.insert(setting.left(equals), setting.mid(equals + 1));
    }
    FProgram->setProcessEnvironment(environment);
    // Standard error passes through to the test's own stderr; only standard output is parsed as
    // trace lines.
    FProgram->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Clearing the lines, the partial buffer and the window id keeps a second Start from matching
    // the previous program's ready line.
    FLines.clear();
    FPartial.clear();
    FWindow = 0;
    FProgram->start(program, arguments);
    if (!FProgram->waitForStarted(10000))
        return false;
    // Waits up to 60 s for a line such as "ready window=4194305"; TraceValue then yields 4194305
    // as the X id.
    const QString ready = WaitForLine(QRegularExpression(QStringLiteral("^ready window=(\\d+)")), 60000);
    if (ready.isEmpty())
        return false;
    FWindow = TraceValue(ready, QStringLiteral("window")).toULong();
    // Wait until the window is mapped and placed by the window manager.
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms, for at most 20 s, until the window has a non-empty screen rectangle. A
    // timeout here does not fail Start by itself.
    while (clock.elapsed() < 20000 && XWindowScreenRect(FDisplay, FWindow).isEmpty())
        Pause(50);
    // The window's timer has written its caption: the event loop runs and input is taken.
    clock.restart();
    QString title;
    // Stops early if the program exits. A caption that still lacks FPS after 60 s makes Start
    // return false.
    while (clock.elapsed() < 60000 && Running()
           && !(XDo({ QStringLiteral("getwindowname"), QString::number(FWindow) }, &title) && title.contains(QStringLiteral("FPS"))))
        Pause(100);
    Pause(300);
    return FWindow != 0 && title.contains(QStringLiteral("FPS"));
}

bool TDemoSession::Running() const
{
    return FProgram && FProgram->state() != QProcess::NotRunning;
}

// Appends whatever stdout holds to FPartial and moves each complete line into FLines, keeping an
// unterminated tail until its newline arrives. For example, reads of "ready win" and then
// "dow=5\nx" give the single line "ready window=5" and keep "x".
void TDemoSession::ReadOutput()
{
    if (!FProgram)
        return;
    FPartial += FProgram->readAllStandardOutput();
    int newline;
    while ((newline = FPartial.indexOf('\n')) >= 0) {
        FLines << QString::fromUtf8(FPartial.left(newline));
        FPartial.remove(0, newline + 1);
    }
}

// Reads pending output first so the count includes lines already written. Callers take it before
// an action and pass it to WaitForLine as from.
int TDemoSession::LineCount()
{
    ReadOutput();
    return FLines.size();
}

// Rescans every line from index from on each pass and returns the earliest match, so a matching
// line before from is ignored. Between passes it blocks up to 50 ms for output, and it stops on
// timeout or when the program has exited.
QString TDemoSession::WaitForLine(const QRegularExpression& pattern, int timeoutMs, int from)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        ReadOutput();
        for (int i = from; i < FLines.size(); ++i)
            if (pattern.match(FLines[i]).hasMatch())
                return FLines[i];
        if (clock.elapsed() > timeoutMs || !Running())
            break;
        if (FProgram)
            FProgram->waitForReadyRead(50);
    }
    // One last read and scan catches lines written just before the exit or the deadline.
    ReadOutput();
    for (int i = from; i < FLines.size(); ++i)
        if (pattern.match(FLines[i]).hasMatch())
            return FLines[i];
    return {};
}

// While the program runs, waitForReadyRead returns as soon as output arrives, so the pipe is
// drained through the whole pause. Otherwise the loop sleeps in 20 ms steps.
void TDemoSession::Pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (FProgram && FProgram->state() != QProcess::NotRunning)
            FProgram->waitForReadyRead(20);
        else
            QThread::msleep(20);
        ReadOutput();
    }
}

// Allows up to 20 s per command; on timeout it returns false and leaves output untouched.
bool TDemoSession::XDo(const QStringList& arguments, QString* output)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(DesktopEnvironment(FDisplay));
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(20000))
        return false;
    if (output)
        *output = QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    // Collects the trace lines the program wrote while xdotool ran.
    ReadOutput();
    // Success needs both a normal exit and exit code 0, so any nonzero code counts as failure.
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool TDemoSession::MoveTo(int x, int y)
{
    // x and y are relative to the window's screen rectangle, fetched anew on each call. With the
    // window at (100, 50), MoveTo(57, 619) moves the pointer to (157, 669).
    const QRect place = XWindowScreenRect(FDisplay, FWindow);
    return XDo({ QStringLiteral("mousemove"), QString::number(place.x() + x), QString::number(place.y() + y) });
}

bool TDemoSession::Click(int x, int y, int button)
{
    if (!MoveTo(x, y))
        return false;
    // The pauses give the program time to handle the motion before the press, and the click before
    // the caller's next step, while output keeps being read.
    Pause(60);
    const bool clicked = XDo({ QStringLiteral("click"), QString::number(button) });
    Pause(60);
    return clicked;
}

bool TDemoSession::Key(const QString& key)
{
    const bool pressed = XDo({ QStringLiteral("key"), key });
    Pause(60);
    return pressed;
}

bool TDemoSession::Type(const QString& text)
{
    // Waits 20 ms between keystrokes.
    const bool typed = XDo({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    Pause(60);
    return typed;
}

unsigned long TDemoSession::WaitForWindow(const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QString found;
        // search prints one id per line; when several windows match, the last one is taken.
        if (XDo({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name }, &found) && !found.isEmpty())
            return found.split(QLatin1Char('\n')).last().toULong();
        Pause(100);
    }
    return 0;
}

bool TDemoSession::WaitForWindowGone(const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QString found;
        // A failed search counts as gone, just like empty output.
        if (!XDo({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name }, &found) || found.isEmpty())
            return true;
        Pause(100);
    }
    return false;
}

QImage TDemoSession::WaitForColours(const QRect& area, const std::vector<QRgb>& colours, int minimum, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QImage shown;
    for (;;) {
        shown = Grab();
        // A null grab never passes, and every colour must exceed minimum: with minimum 50, 51 red
        // and 51 green pixels pass, but 50 of either fails.
        bool all = !shown.isNull();
        for (QRgb colour : colours)
            all = all && CountColour(shown, area, colour) > minimum;
        if (all)
            return shown;
        // On timeout the last grab is still returned, so the caller's own counts show what was
        // there. It is saved only if SONDREL_DEMO_TEST_SHOTS names a directory, as
        // shot-<milliseconds>.png.
        if (clock.elapsed() > timeoutMs) {
            // For a look at what was shown instead.
            const QString shots = qEnvironmentVariable("SONDREL_DEMO_TEST_SHOTS");
            if (!shots.isEmpty())
                shown.save(QStringLiteral("%1/shot-%2.png").arg(shots).arg(QDateTime::currentMSecsSinceEpoch()));
            return shown;
        }
        Pause(300);
    }
}

QImage TDemoSession::WaitForPixels(const QRect& area, const std::function<bool(QRgb)>& matches, int minimum, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QImage shown = Grab();
        // Unlike WaitForColours, it saves nothing on timeout and may return a null image, which
        // the counting functions treat as zero matching pixels.
        if ((!shown.isNull() && CountWhere(shown, area, matches) > minimum) || clock.elapsed() > timeoutMs)
            return shown;
        Pause(300);
    }
}

QImage TDemoSession::Grab() const
{
    // Uses FWindow, which stays 0 until Start reads the ready line.
    return GrabXWindow(FDisplay, FWindow);
}

QImage TDemoSession::Grab(unsigned long window) const
{
    return GrabXWindow(FDisplay, window);
}

int CountColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance)
{
    int count = 0;
    // Clipping area to the picture keeps pixel() in range, so a null picture or an area entirely
    // outside it counts 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // Each channel may differ by up to tolerance, and alpha is ignored: with 40, (100, 20,
            // 0) counts for 0x800000 because the differences 28, 20 and 0 all fit.
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++count;
        }
    return count;
}

int CountWhere(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& matches)
{
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (matches(picture.pixel(x, y)))
                ++count;
    return count;
}

bool IsGreen(QRgb pixel)
{
    // Green must exceed 100 and beat both red and blue by more than 60: (0, 128, 0) passes, while
    // yellow (255, 255, 0) fails.
    return qGreen(pixel) > 100 && qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 60;
}

QString TraceValue(const QString& line, const QString& key)
{
    // The key must start the line or follow whitespace, so key "count" does not match inside
    // "ygridcount=11". The value runs to the next whitespace. A present but empty value, as in
    // "label=", also gives an empty string.
    const QRegularExpression pattern(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(key) + QStringLiteral("=(\\S*)"));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

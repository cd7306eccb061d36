// A demo program as a person meets it: a private X server with the openbox
// window manager, the real program in it, real X input through xdotool, and
// screenshots and the program's trace lines to check what happened.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class TDemoSession {
public:
    TDemoSession();
    ~TDemoSession();
    TDemoSession(const TDemoSession&) = delete;
    TDemoSession& operator=(const TDemoSession&) = delete;

    //! True when the X server and the window manager run.
    bool DesktopReady() const { return !FDisplay.isEmpty(); }
    //! The X display name, ":N".
    QString Display() const { return FDisplay; }

    //! Starts program with arguments (tracing on, the information box skipped
    //! unless extraEnvironment says otherwise) and waits for its window.
    bool Start(const QString& program, const QStringList& arguments = {}, const QStringList& extraEnvironment = {});
    //! The main window's X id (from the program's "ready" line).
    unsigned long Window() const { return FWindow; }
    //! True while the program runs.
    bool Running() const;
    //! Exit code once it ended.
    int ExitCode() const { return FProgram ? FProgram->exitCode() : -1; }

    //! Waits for a trace line matching pattern that arrives after line index from;
    //! the line, or an empty string after timeoutMs.
    QString WaitForLine(const QRegularExpression& pattern, int timeoutMs = 30000, int from = 0);
    //! Lines read so far.
    const QStringList& Lines() const { return FLines; }
    //! Number of lines read so far (a starting point for WaitForLine).
    int LineCount();

    //! Runs xdotool with arguments on the session's display; true on success.
    bool XDo(const QStringList& arguments, QString* output = nullptr);
    //! Moves the pointer to x, y of the main window's client area and clicks button (1 left, 2 middle, 3 right, 4/5 wheel).
    bool Click(int x, int y, int button = 1);
    //! Moves the pointer to x, y of the main window's client area.
    bool MoveTo(int x, int y);
    //! Presses a key (xdotool key name) on the focused window.
    bool Key(const QString& key);
    //! Types text on the focused window.
    bool Type(const QString& text);
    //! The X id of a visible window whose title matches name (regular expression), 0 when none appears in timeoutMs.
    unsigned long WaitForWindow(const QString& name, int timeoutMs = 20000);
    //! Waits until no visible window with that title is left.
    bool WaitForWindowGone(const QString& name, int timeoutMs = 20000);
    //! The main window's client area as the screen shows it.
    QImage Grab() const;
    //! A window's client area as the screen shows it.
    QImage Grab(unsigned long window) const;
    //! Grabs the main window until every colour shows in area on more than minimum pixels; the last grab.
    QImage WaitForColours(const QRect& area, const std::vector<QRgb>& colours, int minimum = 50, int timeoutMs = 30000);
    //! Grabs the main window until more than minimum pixels of area match; the last grab.
    QImage WaitForPixels(const QRect& area, const std::function<bool(QRgb)>& matches, int minimum, int timeoutMs = 30000);
    //! Lets time pass while reading the program's output.
    void Pause(int ms);

private:
    void ReadOutput();

    std::unique_ptr<QProcess> FServer;
    std::unique_ptr<QProcess> FWindowManager;
    std::unique_ptr<QProcess> FProgram;
    QString FDisplay;
    QStringList FLines;
    QByteArray FPartial;
    unsigned long FWindow = 0;
};

//! Counts the pixels of picture inside area whose colour is within tolerance of colour.
int CountColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance = 40);
//! Counts the pixels of picture inside area that satisfy matches.
int CountWhere(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& matches);
//! True for a clearly green pixel (the audio demos' channel colours).
bool IsGreen(QRgb pixel);
//! The value of key=value in a trace line; empty when missing.
QString TraceValue(const QString& line, const QString& key);

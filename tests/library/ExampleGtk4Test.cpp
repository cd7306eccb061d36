// The GTK 4 example hosts (C and Python) under the headless weston this test runs in, or (built with
// SONDREL_EXAMPLE_ON_X11) on the test's X server with GTK drawing through GLX: the screen shows the
// waveform of the file each was given.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>

#include "AudioTestFiles.h"

#ifdef SONDREL_EXAMPLE_ON_X11
// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace {

//! Pixels of the waveform: the examples draw it in 0x3399FF (orange), lighter under the selection.
int WaveformPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 200 && qGreen(p) > 120 && qBlue(p) < 140 ? 1 : 0;
        }
    return n;
}

#ifdef SONDREL_EXAMPLE_ON_X11
//! The X server's root window as an image.
QImage GrabScreen()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    QImage image;
    if (shot != nullptr) {
        image = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y) & 0xFFFFFF));
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}
#endif

//! Pixels of the examples' progress bar: GTK's default theme fills it in its accent blue (#3584E4).
int ProgressBarPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qBlue(p) > 180 && qRed(p) < 100 && qGreen(p) > 100 && qGreen(p) < 170 ? 1 : 0;
        }
    return n;
}

//! Takes screenshots (into folder on the compositor) until one has at least least pixels counted by
//! count, or gives up after seconds; returns the most seen.
int WaitForPixels(const std::string& folder, int (*count)(const QImage&), int least, int seconds, int pauseMs = 700)
{
#ifdef SONDREL_EXAMPLE_ON_X11
    (void)folder;
    int most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && most < least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        most = std::max(most, count(GrabScreen()));
    }
    return most;
#else
    int most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && most < least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const std::string shoot = "cd '" + folder + "' && weston-screenshooter >/dev/null 2>&1";
        if (std::system(shoot.c_str()) != 0)
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            QImage image(QString::fromStdString(entry.path().string()));
            std::filesystem::remove(entry.path());
            if (!image.isNull())
                most = std::max(most, count(image.convertToFormat(QImage::Format_RGB32)));
        }
    }
    return most;
#endif
}

int WaitForWaveform(const std::string& folder, int least, int seconds)
{
    return WaitForPixels(folder, WaveformPixels, least, seconds);
}

//! Writes a mono FLAC file of minutes of a tone in pieces (the whole would take gigabytes as floats).
bool WriteLongFile(const std::string& path, int minutes)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> piece(44100);
    bool written = true;
    for (long second = 0; second < minutes * 60L && written; ++second) {
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = 0.7f * static_cast<float>(std::sin(0.0313 * static_cast<double>(i)));
        written = sf_writef_float(file, piece.data(), static_cast<sf_count_t>(piece.size())) == static_cast<sf_count_t>(piece.size());
    }
    return sf_close(file) == 0 && written;
}

struct Example {
    const char* name;
    std::vector<std::string> command; //!< the file is appended
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

class ExampleGtk4 : public testing::TestWithParam<Example> {};

TEST_P(ExampleGtk4, ShowsTheWaveformOfItsFile)
{
#ifdef SONDREL_EXAMPLE_ON_X11
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X server";
#else
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "runs under scripts/with-weston";
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
#endif
    const Example& example = GetParam();
    if (example.command.empty())
        GTEST_SKIP() << example.name << " is not built here";
    sondrel::audio::test::ScratchDirectory scratch;
    const std::string path = scratch.file("example.wav");
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
                                                     sondrel::audio::test::makeSignal(1, 44100, 44100, 220, 0.8)));
    const std::string shots = scratch.file("shots");
    std::filesystem::create_directory(shots);

    std::vector<std::string> arguments = example.command;
    arguments.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    const int seen = WaitForWaveform(shots, 3000, 45);
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(running) << example.name << " ended by itself";
    EXPECT_GE(seen, 3000) << example.name << ": the screenshots show no waveform";
}

//! Starts command with its standard output on a pipe; the pid, the pipe's reading end in *out.
pid_t SpawnReading(std::vector<std::string> arguments, int* out)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    *out = ends[0];
    return pid;
}

//! Reads from fd until its text so far holds needle, for at most seconds; the text read.
std::string ReadUntil(int fd, const std::string& needle, int seconds, std::string text = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// A long file: the window is up before the read, which runs from an idle callback with GTK's loop
// running inside the progress callback, so the progress bar is drawn while the file loads.
TEST_P(ExampleGtk4, ShowsTheProgressOfALongLoadAndThenTheWaveform)
{
    const Example& example = GetParam();
    if (example.command.empty())
        GTEST_SKIP() << example.name << " is not built here";
    sondrel::audio::test::ScratchDirectory scratch;
    const std::string path = scratch.file("long.flac");
    ASSERT_TRUE(WriteLongFile(path, 45));
    const std::string shots = scratch.file("shots");
    std::filesystem::create_directory(shots);

    std::vector<std::string> arguments = example.command;
    arguments.push_back(path);
    int out = -1;
    const pid_t pid = SpawnReading(arguments, &out);
    ASSERT_GT(pid, 0);
    const std::string text = ReadUntil(out, "loading ", 90);
    const int progress = text.find("loading ") != std::string::npos ? WaitForPixels(shots, ProgressBarPixels, 400, 20, 100) : 0;
    const int seen = WaitForWaveform(shots, 3000, 60);
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    close(out);
    EXPECT_TRUE(running) << example.name << " ended by itself";
    EXPECT_NE(text.find("loading "), std::string::npos) << example.name << " reported no progress: " << text;
    EXPECT_GE(progress, 400) << example.name << ": no screenshot shows the progress bar during the load";
    EXPECT_GE(seen, 3000) << example.name << ": the screenshots show no waveform after the load";
}

#ifdef SONDREL_EXAMPLE_ON_X11
//! The window property name of window as 32-bit items.
std::vector<unsigned long> WindowProperty(Display* display, Window window, const char* name, Atom kind)
{
    std::vector<unsigned long> items;
    const Atom property = XInternAtom(display, name, True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (property != None && XGetWindowProperty(display, window, property, 0, 1024, False, kind, &type, &format, &count,
                                               &after, &data) == Success && data != nullptr) {
        if (format == 32)
            items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return items;
}

//! The window manager's client window whose _NET_WM_PID is pid, or 0.
Window WindowOfProcess(Display* display, pid_t pid)
{
    for (unsigned long client : WindowProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const std::vector<unsigned long> owner = WindowProperty(display, client, "_NET_WM_PID", XA_CARDINAL);
        if (owner.size() == 1 && static_cast<pid_t>(owner[0]) == pid)
            return client;
    }
    return 0;
}

//! Starts openbox (GTK 4 follows a resize only through a window manager) and waits until it runs.
pid_t StartWindowManager(Display* display)
{
    char name[] = "/usr/bin/openbox";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, name, nullptr, nullptr, argv, environ) != 0)
        return -1;
    for (int i = 0; i < 100 && WindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return pid;
}

int waveformColumnsFrom = 0;

//! Waveform pixels right of column waveformColumnsFrom.
int WaveformPixelsRightOfColumn(const QImage& image)
{
    return WaveformPixels(image.copy(waveformColumnsFrom, 0, std::max(0, image.width() - waveformColumnsFrom), image.height()));
}

// The window is widened while the file loads: the display refuses the resize then, and takes it when the
// load ends, so the waveform reaches into the added width.
TEST_P(ExampleGtk4, AResizeDuringTheLoadReachesTheDisplayAfterIt)
{
    const Example& example = GetParam();
    if (example.command.empty())
        GTEST_SKIP() << example.name << " is not built here";
    sondrel::audio::test::ScratchDirectory scratch;
    const std::string path = scratch.file("long.flac");
    ASSERT_TRUE(WriteLongFile(path, 45));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const pid_t windowManager = StartWindowManager(display);
    ASSERT_GT(windowManager, 0);
    std::vector<std::string> arguments = example.command;
    arguments.push_back(path);
    int out = -1;
    const pid_t pid = SpawnReading(arguments, &out);
    ASSERT_GT(pid, 0);
    const std::string text = ReadUntil(out, "loading ", 90);
    const Window window = WindowOfProcess(display, pid);
    int x = 0, y = 0;
    Window child = 0;
    if (window != 0) {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        XResizeWindow(display, window, 1250 - x, 500);
        XSync(display, False);
    }
    // Right of the 900 pixels the window had when the load began.
    waveformColumnsFrom = x + 950;
    const int seen = window != 0 ? WaitForPixels("", WaveformPixelsRightOfColumn, 1000, 60) : 0;
    XCloseDisplay(display);
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    kill(windowManager, SIGTERM);
    waitpid(windowManager, &status, 0);
    close(out);
    EXPECT_NE(text.find("loading "), std::string::npos) << example.name << " reported no progress: " << text;
    EXPECT_NE(window, 0u) << "no window of the example";
    EXPECT_TRUE(running) << example.name << " ended by itself";
    EXPECT_GE(seen, 1000) << example.name << ": after the load the waveform does not reach into the added width";
}
#endif

std::vector<Example> Examples()
{
    std::vector<Example> examples;
#ifdef SONDREL_GTK4_EXAMPLE
    examples.push_back({"C", {SONDREL_GTK4_EXAMPLE}});
#else
    examples.push_back({"C", {}});
#endif
    // The system's Python has PyGObject (python3-gi); a Python of one's own may not.
    const bool gi = std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"4.0\")' 2>/dev/null") == 0;
    if (gi)
        examples.push_back({"Python", {"/usr/bin/python3", SONDREL_PYTHON_GTK4_EXAMPLE, "--library", SONDREL3D_LIBRARY_PATH}});
    else
        examples.push_back({"Python", {}});
    return examples;
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExampleGtk4, testing::ValuesIn(Examples()),
                         [](const testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

} // namespace

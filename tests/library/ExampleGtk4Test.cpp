// The GTK 4 example hosts (C and Python) under the headless weston this test runs in, or (built with
// SONDREL_EXAMPLE_ON_X11) on the test's X server with GTK drawing through GLX: the screen shows the
// waveform of the file each was given.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

//! Takes screenshots (into folder on the compositor) until one shows at least least waveform
//! pixels, or gives up after seconds; returns the most seen.
int WaitForWaveform(const std::string& folder, int least, int seconds)
{
#ifdef SONDREL_EXAMPLE_ON_X11
    (void)folder;
    int most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && most < least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        most = std::max(most, WaveformPixels(GrabScreen()));
    }
    return most;
#else
    int most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && most < least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const std::string shoot = "cd '" + folder + "' && weston-screenshooter >/dev/null 2>&1";
        if (std::system(shoot.c_str()) != 0)
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            QImage image(QString::fromStdString(entry.path().string()));
            std::filesystem::remove(entry.path());
            if (!image.isNull())
                most = std::max(most, WaveformPixels(image.convertToFormat(QImage::Format_RGB32)));
        }
    }
    return most;
#endif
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

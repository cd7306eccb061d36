// The Python example host (ctypes and tkinter) shows a generated file for a few seconds under the
// window manager and prints what the library told it.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "AudioTestFiles.h"
#include "CHost.h"

namespace {

// Runs the Python example on a one-second stereo float file under openbox. It reads everything the
// example prints, with stderr merged by 2>&1, and checks the exit status and three of the printed
// lines.
TEST(PythonExample, ShowsAFileAndPrintsTheSelection)
{
    CHostWindow host {};
    ASSERT_EQ(chost_open_window(&host, 100, 100), 0) << "no X display";
    // Openbox is started before the example, so the example's window appears under a window
    // manager.
    const int windowManager = chost_start_window_manager(&host);
    ASSERT_GE(windowManager, 0);

    sondrel::audio::test::ScratchDirectory scratch;
    const std::string path = scratch.file("example.wav");
    const long frames = 44100;
    ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                                     sondrel::audio::test::makeSignal(2, 44100, frames, 330, 0.7)));
    // The path is put in single quotes for the shell. --seconds 3 bounds how long the example
    // stays up, so the read loop below ends once the example exits.
    const std::string command = std::string(SONDREL_PYTHON) + " " + SONDREL_EXAMPLE + " '" + path + "' --library " +
        SONDREL3D_LIBRARY_PATH + " --seconds 3 --select-all 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose waits for the example to end, so the window manager is stopped only after it has
    // gone.
    const int status = pclose(pipe);
    chost_stop_window_manager(windowManager);
    chost_close(&host);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Two channels of 4-byte float samples give 44100 * 2 * 4 = 352800 bytes. After --select-all,
    // the selection line must show start 0, then this value as both end and length.
    const std::string bytes = std::to_string(frames * 2 * 4);
    EXPECT_NE(output.find("loaded 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("selection 0 " + bytes + " " + bytes + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("closed\n"), std::string::npos) << output;
}

} // namespace

// The demo programs on each display they may meet: an X server (Xvfb with
// openbox, the program on xcb) and a Wayland compositor alone (the headless
// weston this test runs under, no DISPLAY, the program left to find the
// platform itself). Each is checked on the screen as the display shows it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <functional>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ScreenReader.h"
#include "audio/AudioTestFiles.h"
#include "demos/DemoSession.h"

namespace {

using namespace sondrel::audio::test;

// A demo program on one display: started, its screen read, stopped.
class TDisplayRun {
public:
    virtual ~TDisplayRun() = default;
    virtual bool Start(const QString& program, const QStringList& arguments) = 0;
    virtual QImage Screen() = 0;
};

class TX11Run : public TDisplayRun {
public:
    bool Start(const QString& program, const QStringList& arguments) override
    {
        return Session.DesktopReady() && Session.Start(program, arguments);
    }
    QImage Screen() override { return Session.Grab().convertToFormat(QImage::Format_RGB32); }

private:
    TDemoSession Session;
};

class TWaylandRun : public TDisplayRun {
public:
    ~TWaylandRun() override
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(10000);
        }
    }
    bool Start(const QString& program, const QStringList& arguments) override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the program finds the compositor itself
        environment.insert(QStringLiteral("SONDREL_DEMO_TRACE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("SONDREL_DEMO_NO_INFO"), QStringLiteral("1"));
        environment.insert(QStringLiteral("SONDREL_AUDIO_OUTPUT"), QStringLiteral("internal"));
        Program.setProcessEnvironment(environment);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(program, arguments);
        if (!Program.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && Program.state() == QProcess::Running) {
            Program.waitForReadyRead(100);
            Output += Program.readAllStandardOutput();
            if (Output.contains("ready window="))
                return true;
        }
        return false;
    }
    QImage Screen() override { return ReadCompositorScreen(); }

private:
    QProcess Program;
    QByteArray Output;
};

struct TDisplayCase {
    const char* Name;
    std::function<std::unique_ptr<TDisplayRun>()> Make;
};

const TDisplayCase kDisplays[] = {
    { "x11", [] { return std::make_unique<TX11Run>(); } },
    { "wayland", [] { return std::make_unique<TWaylandRun>(); } },
};

int CountWhere(const QImage& picture, const std::function<bool(QRgb)>& matches)
{
    return ::CountWhere(picture, picture.rect(), matches);
}

//! Reads the screen until Done holds for it (bounded); the last picture.
QImage WaitForScreen(TDisplayRun& run, const std::function<bool(const QImage&)>& done)
{
    QImage screen;
    (void)QTest::qWaitFor([&] {
        screen = run.Screen();
        return !screen.isNull() && done(screen);
    }, 60000);
    return screen;
}

TEST(DemoPlatforms, TovrinShowsTheWaveformOfAFileGivenOnItsCommandLine)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("two.wav");
    ASSERT_TRUE(writeSoundFile(path.toStdString(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                               makeSignal(2, 44100, 6 * 44100, 220.0, 0.8)));
    for (const TDisplayCase& display : kDisplays) {
        const std::unique_ptr<TDisplayRun> run = display.Make();
        ASSERT_TRUE(run->Start(QStringLiteral(TOVRIN_PROGRAM), { path })) << display.Name;
        // Two lanes of dense green waveform.
        const QImage screen = WaitForScreen(*run, [](const QImage& picture) { return CountWhere(picture, IsGreen) > 20000; });
        EXPECT_GT(CountWhere(screen, IsGreen), 20000) << display.Name;
    }
}

TEST(DemoPlatforms, DetailedOpensWithItsEmptyViewAndControls)
{
    // Black below a tolerance, and the light grey of the controls around the view.
    const auto isBlack = [](QRgb pixel) { return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8; };
    const auto isControl = [](QRgb pixel) { return qGray(pixel) > 0xD0 && std::abs(qRed(pixel) - qBlue(pixel)) < 8; };
    for (const TDisplayCase& display : kDisplays) {
        const std::unique_ptr<TDisplayRun> run = display.Make();
        ASSERT_TRUE(run->Start(QStringLiteral(DETAILED_PROGRAM), {})) << display.Name;
        // The view before any data set: 934 x 586 black pixels.
        const QImage screen = WaitForScreen(*run, [&](const QImage& picture) { return CountWhere(picture, isBlack) > 500000; });
        EXPECT_GT(CountWhere(screen, isBlack), 500000) << display.Name;
        EXPECT_GT(CountWhere(screen, isControl), 50000) << display.Name;
    }
}

} // namespace

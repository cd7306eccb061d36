// The audio demos' load object on a real window and the linked audio back end:
// during a load the window takes no input and cannot be closed, the progress
// window shows the percentages; afterwards the window is as before and the
// decoding channel is freed unless the demo kept it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

#include "Sondrel3DAudio.h"
#include "audio/AudioTestFiles.h"
#include "demos/common/AudioDemoWindow.h"
#include "demos/common/AudioLoad.h"
#include "demos/common/FormProgress.h"

namespace {

using namespace sondrel::audio::test;

class TLoadingWindow : public TAudioDemoWindow {
public:
    TLoadingWindow()
        : TAudioDemoWindow(QSize(400, 300), QStringLiteral("Test - FPS: "), 0xFF0000)
    {
    }
    bool OpenFile(const QString&) override { return false; }
    using TAudioDemoWindow::Loading;

    //! Whether the window lets a close through now.
    bool Closes()
    {
        QCloseEvent close;
        QCoreApplication::sendEvent(this, &close);
        return close.isAccepted();
    }
};

//! True while the back end knows the channel.
bool Open(std::uint32_t channel)
{
    return BASS_ChannelGetLength(channel, BASS_POS_BYTE) != static_cast<QWORD>(-1);
}

class AudioLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = QString::fromStdString(scratch.file("tone.wav"));
        ASSERT_TRUE(writeSoundFile(file.toStdString(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, makeSignal(2, 44100, 4410, 440.0, 0.5)));
        window.show();
    }

    ScratchDirectory scratch;
    QString file;
    TLoadingWindow window;
};

TEST_F(AudioLoad, TheWindowTakesNoInputAndStaysOpenWhileALoadRunsAndIsAsBeforeAfterIt)
{
    std::uint32_t channel = 0;
    std::vector<std::int32_t> steps;
    {
        TAudioLoad load(window, file);
        channel = load.Channel();
        ASSERT_NE(channel, 0u);
        EXPECT_TRUE(window.Loading());
        EXPECT_FALSE(window.isEnabled());
        EXPECT_FALSE(window.Closes());
        EXPECT_TRUE(window.Form2->isVisible());
        const sondrel::library::TLoadProgress progress = load.Progress([&](std::int32_t percent) { steps.push_back(percent); });
        for (std::int32_t percent : { 10, 10, 55 })
            progress.Report(percent);
        EXPECT_EQ(window.Form2->ProgressBar1->value(), 55);
    }
    EXPECT_EQ(steps, (std::vector<std::int32_t> { 10, 55 })) << "a percentage repeated is not a step";
    EXPECT_FALSE(window.Loading());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.Closes());
    EXPECT_FALSE(window.Form2->isVisible());
    EXPECT_FALSE(Open(channel)) << "the decoding channel outlived its load";
}

TEST_F(AudioLoad, AKeptChannelStaysOpenAfterTheLoad)
{
    std::uint32_t kept = 0;
    {
        TAudioLoad load(window, file);
        kept = load.KeepChannel();
        EXPECT_EQ(kept, load.Channel());
    }
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(Open(kept));
    BASS_StreamFree(kept);
}

TEST_F(AudioLoad, AFileThatDoesNotOpenLeavesTheWindowAlone)
{
    const QString junk = QString::fromStdString(scratch.file("junk.wav"));
    ASSERT_TRUE(writeBytes(junk.toStdString(), std::vector<unsigned char>(300, 'x')));
    for (const QString& name : { junk, QString::fromStdString(scratch.file("missing.wav")) }) {
        TAudioLoad load(window, name);
        EXPECT_EQ(load.Channel(), 0u) << name.toStdString();
        EXPECT_FALSE(window.Loading());
        EXPECT_TRUE(window.isEnabled());
        EXPECT_FALSE(window.Form2->isVisible());
    }
}

} // namespace

// The music-like piece of scripts/run: written as a stereo WAV file of the
// asked length that libsndfile reads back, loud but not clipped, with the two
// channels different; bad arguments get the usage.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the tool named by DEMO_MUSIC_TOOL, waits up to two minutes, optionally captures its
// standard error, and returns its exit code.
int RunTool(const QStringList& arguments, QString* errors = nullptr)
{
    QProcess tool;
    tool.start(DEMO_MUSIC_TOOL, arguments);
    EXPECT_TRUE(tool.waitForFinished(120000));
    if (errors)
        *errors = QString::fromLocal8Bit(tool.readAllStandardError());
    return tool.exitCode();
}

TEST(DemoMusic, WritesAStereoPieceOfTheAskedLength)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("music.wav");
    ASSERT_EQ(RunTool({ "--seconds", "3", "--out", path }), 0);
    SF_INFO info {};
    // libsndfile fills info with the file's format; a null handle means the file is missing or
    // unreadable.
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // 3 seconds at 44100 Hz is 132300 frames.
    EXPECT_EQ(info.frames, 3 * 44100);
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    float peak = 0;
    double difference = 0;
    // Samples are interleaved left then right, so i steps one frame at a time.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        peak = std::max({ peak, std::abs(samples[i]), std::abs(samples[i + 1]) });
        difference += std::abs(samples[i] - samples[i + 1]);
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 1.0f);
    // The mean absolute left-right difference per frame must exceed 0.001, so the channels are not
    // copies of each other.
    EXPECT_GT(difference / info.frames, 0.001) << "left and right differ";
}

TEST(DemoMusic, BadArgumentsGetTheUsageAndStatusTwo)
{
    // No arguments, a zero length, a non-numeric length, a missing value and an unknown option;
    // each must exit with status 2.
    const QList<QStringList> cases = {
        {},
        { "--seconds", "0", "--out", "x.wav" },
        { "--seconds", "many", "--out", "x.wav" },
        { "--out" },
        { "--loud" },
    };
    for (const QStringList& arguments : cases) {
        QString errors;
        EXPECT_EQ(RunTool(arguments, &errors), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(errors.contains("usage: sondrel3d-demo-music")) << arguments.join(' ').toStdString();
    }
}

} // namespace

// The headless picture tool: its arguments and the picture it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ToolRun {
    int exitCode;
    QString errors;
};

ToolRun RunTool(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY"); // it must not need an X server
    process.setProcessEnvironment(environment);
    process.start(SNAPSHOT_TOOL, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()) };
}

TEST(SnapshotTool, BadArgumentsGetTheUsageAndStatusTwo)
{
    const QList<QStringList> cases = {
        { "--data", "nothing", "--out", "x.png" },
        { "--data", "mono" }, // no output file
        { "--data", "mono", "--out", "x.png", "--size", "800" },
        { "--data", "mono", "--out", "x.png", "--size", "0x0" },
        { "--data", "mono", "--out", "x.png", "--aa", "many" },
        { "--data", "mono", "--out", "x.png", "--aa", "0" },
        { "--frobnicate" },
        { "--data", "mono", "--out", "x.png", "extra" },
        { "--data", "mono", "--out", "x.png", "--detail", "exact" },
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains("usage: sondrel3d-snapshot")) << arguments.join(' ').toStdString();
    }
}

TEST(SnapshotTool, WritesTheSettledPictureOfEachDataSet)
{
    QTemporaryDir directory;
    const std::pair<const char*, const char*> cases[] = { { "mono", "seed" }, { "stereo", "seed" }, { "mono", "peaks" },
                                                          { "gradient", "peaks" } };
    for (const auto& [data, detail] : cases) {
        SCOPED_TRACE(detail);
        const QString out = directory.filePath(QString("%1-%2.png").arg(data, detail));
        const ToolRun run = RunTool({ "--data", data, "--out", out, "--size", "320x200", "--aa", "1", "--detail", detail });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture(out);
        ASSERT_FALSE(picture.isNull()) << data;
        EXPECT_EQ(picture.size(), QSize(320, 200));
        // Something besides the black background and grey grid is drawn: the curves.
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 100)
                    ++coloured;
            }
        EXPECT_GT(coloured, 100) << data;
    }
}

// A 16-bit PCM WAV: a sine on the left channel, silence with one full-scale click on the right.
void WriteStereoWav(const QString& path, int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto left = static_cast<std::int16_t>(20000 * std::sin(i * 0.05));
        const std::int16_t right = i == frames / 2 ? 32767 : 0;
        data.append(reinterpret_cast<const char*>(&left), 2);
        data.append(reinterpret_cast<const char*>(&right), 2);
    }
    auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray file = "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(2) + u32(44100)
        + u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(data.size()) + data;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

TEST(SnapshotTool, DrawsAnAudioFilesWaveformAndSonogram)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("click.wav");
    WriteStereoWav(wav, 200'000);
    struct Case {
        QStringList extra;
        const char* name;
    };
    const Case cases[] = { { {}, "waveform" },
                           { { "--detail", "peaks" }, "waveform, peaks" },
                           { { "--sonogram" }, "sonogram" },
                           { { "--sonogram", "--detail", "peaks" }, "sonogram, peaks" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = directory.filePath(QString(c.name).replace(", ", "-") + ".png");
        const ToolRun run = RunTool(QStringList { "--audio", wav, "--out", out, "--size", "400x260", "--aa", "1" } + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // Not a terminal: no progress bar.
        EXPECT_FALSE(run.errors.contains('%')) << run.errors.toStdString();
        const QImage picture(out);
        ASSERT_FALSE(picture.isNull());
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor p = picture.pixelColor(x, y);
                coloured += p.green() > 120 && p.green() > p.red() + 40;
            }
        EXPECT_GT(coloured, 200);
    }
}

// A waveform-data file written from a file draws as the file's own peaks do: the pairs of a 16-bit
// file are its samples' extremes, so only the caption (the file name) and the edges of the pixel
// columns (the file's 64-frame pairs against the audio summary's 32-frame blocks) may differ.
TEST(SnapshotTool, WaveformDataWrittenFromAFileDrawsAsTheFile)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("click.wav");
    WriteStereoWav(wav, 200'000);
    for (const char* name : { "click.dat", "click.json" }) {
        SCOPED_TRACE(name);
        const QString data = directory.filePath(name);
        ToolRun run = RunTool({ "--audio", wav, "--peaks-out", data, "--samples-per-pixel", "64" });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QString fromData = directory.filePath("from-data.png"), fromAudio = directory.filePath("from-audio.png");
        run = RunTool({ "--peaks-in", data, "--out", fromData, "--size", "400x260", "--aa", "1" });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        run = RunTool({ "--audio", wav, "--detail", "peaks", "--out", fromAudio, "--size", "400x260", "--aa", "1" });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage a(fromData), b(fromAudio);
        ASSERT_EQ(a.size(), b.size());
        int differing = 0, coloured = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                differing += a.pixel(x, y) != b.pixel(x, y);
                const QColor p = a.pixelColor(x, y);
                coloured += p.green() > 120 && p.green() > p.red() + 40;
            }
        EXPECT_GT(coloured, 200);
        EXPECT_LT(differing, a.width() * a.height() / 50);
    }
    // A file that is not waveform data is refused with the reason.
    const QString bad = directory.filePath("bad.dat");
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("\x03\0\0\0\0\0\0\0\x44\xac\0\0\0\x01\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 28));
    out.close();
    const ToolRun run = RunTool({ "--peaks-in", bad, "--out", directory.filePath("bad.png") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("unsupported waveform data version 3")) << run.errors.toStdString();
}

TEST(SnapshotTool, AudioErrorsAreReported)
{
    QTemporaryDir directory;
    const QString junk = directory.filePath("junk.wav");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio");
    file.close();
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        { { "--audio", junk, "--out", directory.filePath("a.png") }, 1, "cannot open" },
        { { "--audio", directory.filePath("missing.wav"), "--out", directory.filePath("b.png") }, 1, "cannot open" },
        { { "--sonogram", "--out", directory.filePath("c.png") }, 2, "--sonogram needs --audio" },
        { { "--audio", junk, "--data", "mono", "--out", directory.filePath("d.png") }, 2, "usage:" },
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
    }
}

TEST(SnapshotTool, UnwritablePathFailsWithAMessage)
{
    const ToolRun run = RunTool({ "--data", "mono", "--out", "/nonexistent-dir/x.png", "--size", "200x120", "--aa", "1" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot write /nonexistent-dir/x.png"));
}

} // namespace

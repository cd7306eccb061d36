// The headless picture tool: its arguments and the picture it writes.
#include <gtest/gtest.h>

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

TEST(SnapshotTool, UnwritablePathFailsWithAMessage)
{
    const ToolRun run = RunTool({ "--data", "mono", "--out", "/nonexistent-dir/x.png", "--size", "200x120", "--aa", "1" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot write /nonexistent-dir/x.png"));
}

} // namespace

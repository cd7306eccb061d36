// The headless picture tool: its arguments and the picture it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Result of one tool run: the exit status and the standard error and output streams, captured
// after the process has finished.
struct ToolRun {
    int exitCode;
    QString errors;
    QString output;
};

// Runs the program named by SNAPSHOT_TOOL with the given arguments and the current environment
// plus extraEnvironment, waits up to two minutes and returns what it produced; a run that doesn't
// finish in time fails the test but still returns the streams read so far.
ToolRun RunTool(const QStringList& arguments, const QStringList& extraEnvironment = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY"); // it must not need an X server
    for (const QString& setting : extraEnvironment)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    process.setProcessEnvironment(environment);
    process.start(SNAPSHOT_TOOL, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()),
             QString::fromUtf8(process.readAllStandardOutput()) };
}

// Every malformed command line must end with status 2 and the usage text on standard error.
TEST(SnapshotTool, BadArgumentsGetTheUsageAndStatusTwo)
{
    // The rows cover an unknown data set, a missing --out, a size without 'x', a zero size, a
    // non-numeric and a zero --aa, an unknown option, a stray extra argument and an unknown
    // --detail.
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

// Draws each data set at 320x200 with one antialiasing sample and checks that the picture exists
// at that size and holds drawn curves.
TEST(SnapshotTool, WritesTheSettledPictureOfEachDataSet)
{
    QTemporaryDir directory;
    const std::pair<const char*, const char*> cases[] = { { "mono", "decimated" }, { "stereo", "decimated" }, { "mono", "peaks" },
                                                          { "gradient", "peaks" } };
    for (const auto& [data, detail] : cases) {
        SCOPED_TRACE(detail);
        // Each case writes its own file, so a case that fails to write can't pass on an earlier
        // case's picture.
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
                // A pixel counts as coloured when its largest and smallest channels differ by more
                // than 100; black and grey have equal channels and never count, while (200, 60,
                // 60), with a spread of 140, does.
                if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 100)
                    ++coloured;
            }
        EXPECT_GT(coloured, 100) << data;
    }
}

// A 16-bit PCM WAV: a sine on the left channel, silence with one full-scale click on the right.
void WriteStereoWav(const QString& path, int frames)
{
    // Frames are interleaved left then right, two bytes each, so every frame adds four bytes;
    // 200000 frames make 800000 bytes of sample data.
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // A step of 0.05 radians per frame gives a period of 2π / 0.05 ≈ 125.7 frames, about 351
        // Hz at 44100 Hz, at 20000 of the 32767 full scale.
        const auto left = static_cast<std::int16_t>(20000 * std::sin(i * 0.05));
        // The click sits on the middle frame only, frame 100000 of 200000.
        const std::int16_t right = i == frames / 2 ? 32767 : 0;
        data.append(reinterpret_cast<const char*>(&left), 2);
        data.append(reinterpret_cast<const char*>(&right), 2);
    }
    auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // A 44-byte header: the RIFF size counts everything after its own field (36 header bytes plus
    // the data), then a 16-byte fmt chunk for PCM format 1, two channels, 44100 frames per second,
    // 44100 × 4 = 176400 bytes per second, 4-byte frames of 16-bit samples, and the data chunk's
    // size.
    QByteArray file = "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(2) + u32(44100)
        + u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(data.size()) + data;
    QFile out(path);
    // ASSERT_TRUE returns from this void helper on failure, so nothing is written when the file
    // didn't open.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

// Draws the same stereo file as a waveform and as a sonogram, each with and without peaks detail,
// and looks for the green drawing in each picture.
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
        // The case name becomes the file name with ', ' turned into '-', so 'sonogram, peaks'
        // gives sonogram-peaks.png.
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
                // Counts pixels whose green is over 120 and beats red by more than 40: (60, 200,
                // 60) counts, grey (150, 150, 150) doesn't.
                coloured += p.green() > 120 && p.green() > p.red() + 40;
            }
        EXPECT_GT(coloured, 200);
    }
}

// The caption texts the tool traces for its settled picture.
QStringList Captions(const QString& output, char axis)
{
    // Keeps the part after the prefix of each output line that starts with it, so 'caption axis=x
    // text=00:00:02.00' gives '00:00:02.00' for axis 'x'; other lines are skipped, and output
    // without any gives an empty list.
    QStringList texts;
    const QString prefix = QStringLiteral("caption axis=%1 text=").arg(QLatin1Char(axis));
    for (const QString& line : output.split('\n'))
        if (line.startsWith(prefix))
            texts << line.mid(prefix.size());
    return texts;
}

// Runs the tool with trace output on, then checks that the x captions read as times within the
// file's length and, for the sonogram, that the y captions read as whole hertz up to half the
// sample rate.
TEST(SnapshotTool, AudioAxesReadTimesAndTheSonogramsFrequenciesInHertz)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("click.wav");
    WriteStereoWav(wav, 200'000); // 4.54 s at 44100 Hz
    // Matches times of the form 00:00:0S.hh and captures the seconds digit, which may only be 0 to
    // 4 for a 4.54 s file.
    const QRegularExpression time("^00:00:0([0-4])\\.\\d\\d$");
    const QRegularExpression hertz("^(\\d+) Hz$");
    for (const bool sonogram : { false, true }) {
        SCOPED_TRACE(sonogram ? "sonogram" : "waveform");
        QStringList arguments { "--audio", wav, "--out", directory.filePath("axes.png"), "--size", "640x400", "--aa", "1" };
        if (sonogram)
            arguments << "--sonogram";
        const ToolRun run = RunTool(arguments, { "SONDREL_DEMO_TRACE=1" });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList x = Captions(run.output, 'x');
        ASSERT_FALSE(x.isEmpty()) << run.output.toStdString();
        int seconds = 0;
        for (const QString& text : x) {
            const QRegularExpressionMatch m = time.match(text);
            EXPECT_TRUE(m.hasMatch()) << text.toStdString();
            // A caption that fails to match leaves captured(1) empty, which toInt reads as 0, so
            // it can't raise the maximum; the failed EXPECT reports it instead.
            seconds = std::max(seconds, m.captured(1).toInt());
        }
        EXPECT_GE(seconds, 3); // the labels reach across the file's length
        if (!sonogram)
            continue;
        const QStringList y = Captions(run.output, 'y');
        ASSERT_FALSE(y.isEmpty()) << run.output.toStdString();
        int highest = 0;
        for (const QString& text : y) {
            const QRegularExpressionMatch m = hertz.match(text);
            EXPECT_TRUE(m.hasMatch()) << text.toStdString();
            highest = std::max(highest, m.captured(1).toInt());
        }
        EXPECT_GT(highest, 10000); // up towards half the sample rate
        // 22050 is 44100 / 2, so a label above it would name a frequency the file can't hold.
        EXPECT_LE(highest, 22050);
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
    // Both file names are tried, and each goes through the same write, draw and compare steps.
    for (const char* name : { "click.dat", "click.json" }) {
        SCOPED_TRACE(name);
        const QString data = directory.filePath(name);
        // Writes the audio's peaks at 64 frames per pair without drawing a picture.
        ToolRun run = RunTool({ "--audio", wav, "--peaks-out", data, "--samples-per-pixel", "64" });
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QString fromData = directory.filePath("from-data.png"), fromAudio = directory.filePath("from-audio.png");
        // The data file and the audio file itself are drawn at the same size, the audio with peaks
        // detail, and the two are compared pixel by pixel.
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
        // Fewer than one pixel in fifty may differ: 400 × 260 = 104000 pixels allow at most 2079.
        EXPECT_LT(differing, a.width() * a.height() / 50);
    }
    // A file that is not waveform data is refused with the reason.
    const QString bad = directory.filePath("bad.dat");
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A 28-byte header the reader must refuse: the run ends with status 1, and the error names the
    // version it found.
    out.write(QByteArray("\x03\0\0\0\0\0\0\0\x44\xac\0\0\0\x01\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 28));
    out.close();
    const ToolRun run = RunTool({ "--peaks-in", bad, "--out", directory.filePath("bad.png") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("unsupported waveform data version 3")) << run.errors.toStdString();
}

// Each unreadable audio input must end with status 1 and a message naming the file, the reason and
// an error number; command lines that misuse --audio end with status 2 instead.
TEST(SnapshotTool, AudioErrorsAreReported)
{
    QTemporaryDir directory;
    const QString junk = directory.filePath("junk.wav");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio");
    file.close();
    // A zero-byte file, which must be refused as empty even when only the sonogram is asked for.
    const QString empty = directory.filePath("empty.ogg");
    QFile emptyFile(empty);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();
    const QString missing = directory.filePath("missing.wav");
    // A directory with an audio file's name, which must be reported as a directory and not as a
    // file.
    const QString folder = directory.filePath("folder.wav");
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        { { "--audio", junk, "--out", directory.filePath("a.png") }, 1,
          "cannot open " + junk + " as audio: not in a recognised audio format, or damaged (error 3)" },
        { { "--audio", missing, "--out", directory.filePath("b.png") }, 1, "cannot open " + missing + " as audio: not found (error 2)" },
        { { "--audio", empty, "--sonogram", "--out", directory.filePath("e.png") }, 1,
          "cannot open " + empty + " as audio: the file is empty (error 3)" },
        { { "--audio", folder, "--out", directory.filePath("f.png") }, 1,
          "cannot open " + folder + " as audio: a directory, not a file (error 2)" },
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
    // The output lies in a directory that doesn't exist, so the picture can't be written; the run
    // must end with status 1 and a message naming the path.
    const ToolRun run = RunTool({ "--data", "mono", "--out", "/nonexistent-dir/x.png", "--size", "200x120", "--aa", "1" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot write /nonexistent-dir/x.png"));
}

} // namespace

// Draws a log-scaled grey sonogram and checks its frequency labels and that its middle is grey,
// then checks that bad or misused view options are refused with their messages.
TEST(SnapshotTool, SonogramViewOptionsFollowTheAxisAndColoursAndAreChecked)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("view.wav");
    // 100000 frames, about 2.27 s at 44100 Hz.
    WriteStereoWav(wav, 100'000);
    const QString png = directory.filePath("view.png");
    // Log axis from the second bin of the 512-frame window, 44100 / 512 = 86.13 Hz, to 22050 Hz (a ratio
    // of 256): the labels a quarter and a half up read 86.13 x 4 = 345 Hz and 86.13 x 16 = 1378 Hz; grey cells.
    const ToolRun run = RunTool({ "--audio", wav, "--sonogram", "--scale", "log", "--colours", "grey", "--floor", "-80", "--out", png,
                                  "--size", "640x400", "--aa", "1" },
                                { "SONDREL_DEMO_TRACE=1" });
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList y = Captions(run.output, 'y');
    EXPECT_TRUE(y.contains("345 Hz")) << y.join(", ").toStdString();
    EXPECT_TRUE(y.contains("1378 Hz")) << y.join(", ").toStdString();
    EXPECT_TRUE(y.contains("22050 Hz")) << y.join(", ").toStdString();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    int grey = 0, coloured = 0;
    // Samples every seventh pixel of the middle area, 35 columns by 23 rows; a pixel with three
    // equal channels counts as grey, so the grey map must leave no other kind.
    for (int x = 200; x < 440; x += 7)
        for (int yy = 120; yy < 280; yy += 7) {
            const QColor c = picture.pixelColor(x, yy);
            (c.red() == c.green() && c.green() == c.blue() ? grey : coloured)++;
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(grey, 0);

    // Unknown or unparsable values, and options given without --sonogram, end with status 2; an
    // --fmin that parses but lies above the file's highest frequency ends with status 1.
    const struct {
        QStringList extra;
        int exitCode;
        QString message;
    } cases[] = {
        { { "--sonogram", "--scale", "cubic" }, 2, "unknown frequency scale 'cubic'" },
        { { "--sonogram", "--colours", "jet" }, 2, "unknown colour map 'jet'" },
        { { "--sonogram", "--fmin", "lots" }, 2, "bad frequency 'lots'" },
        { { "--sonogram", "--floor", "3" }, 2, "dB floor must be below 0 dB" },
        { { "--scale", "log" }, 2, "--scale needs --sonogram" },
        { { "--sonogram", "--fmin", "30000" }, 1, "must lie below the highest" }, // above half of 44.1 kHz
    };
    for (const auto& c : cases) {
        // Every case reuses the same audio and output path, so only c.extra changes between runs.
        const ToolRun bad = RunTool(QStringList { "--audio", wav, "--out", directory.filePath("bad.png") } + c.extra);
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(bad.errors.contains(c.message)) << bad.errors.toStdString();
    }
}

// Reads the spectra again with a 4096-frame Blackman-Harris window stepping 1024 frames, checks
// that the view still labels and draws grey cells that aren't all dark, then drops window options
// one at a time to show that each one changes the picture.
TEST(SnapshotTool, SonogramWindowOptionsReadTheSpectraAgainAndAreChecked)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("window.wav");
    WriteStereoWav(wav, 100'000);
    const QString png = directory.filePath("window.png");
    const ToolRun run = RunTool({ "--audio", wav, "--sonogram", "--window", "4096", "--step", "1024", "--window-function",
                                  "blackman-harris", "--scale", "log", "--colours", "grey", "--floor", "-80", "--out", png,
                                  "--size", "640x400", "--aa", "1" },
                                { "SONDREL_DEMO_TRACE=1" });
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The captions follow the view whatever the window.
    const QStringList y = Captions(run.output, 'y');
    EXPECT_TRUE(y.contains("664 Hz")) << y.join(", ").toStdString();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    int grey = 0, coloured = 0, lit = 0;
    for (int x = 200; x < 440; x += 7)
        for (int yy = 60; yy < 340; yy += 7) {
            const QColor c = picture.pixelColor(x, yy);
            (c.red() == c.green() && c.green() == c.blue() ? grey : coloured)++;
            // A cell with red above 40 is not near black, so at least one of the 35 × 40 sampled
            // cells must be lit to show the spectra were drawn.
            lit += c.red() > 40;
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(lit, 0) << "the spectra were read";

    // Each option changes the picture: the same run without it draws other cells (and the same run
    // again draws the same picture, so a difference is the option's).
    const QStringList windowOptions { "--window", "4096", "--step", "1024", "--window-function", "blackman-harris" };
    const struct {
        const char* name;
        QStringList without; // option names left out
    } dropped[] = {
        { "every option again", {} },
        { "no window options", { "--window", "--step", "--window-function" } },
        { "no window size", { "--window" } },
        { "no step", { "--step" } },
        { "no window function", { "--window-function" } },
    };
    for (const auto& d : dropped) {
        SCOPED_TRACE(d.name);
        QStringList arguments { "--audio", wav, "--sonogram" };
        // Steps by two over the pairs and keeps each option not named in d.without, together with
        // its value.
        for (qsizetype i = 0; i < windowOptions.size(); i += 2)
            if (!d.without.contains(windowOptions[i]))
                arguments << windowOptions[i] << windowOptions[i + 1];
        // Every row overwrites the same file and reads it back before the next run.
        const QString otherPng = directory.filePath("other.png");
        arguments << "--scale" << "log" << "--colours" << "grey" << "--floor" << "-80" << "--out" << otherPng << "--size"
                  << "640x400" << "--aa" << "1";
        const ToolRun other = RunTool(arguments);
        ASSERT_EQ(other.exitCode, 0) << other.errors.toStdString();
        const QImage otherPicture(otherPng);
        ASSERT_EQ(otherPicture.size(), picture.size());
        int differing = 0, sampled = 0;
        // Every third pixel of the middle area is sampled, 80 × 94 = 7520 samples, so a dropped
        // option must change more than 75 of them.
        for (int x = 200; x < 440; x += 3)
            for (int yy = 60; yy < 340; yy += 3) {
                ++sampled;
                differing += picture.pixel(x, yy) != otherPicture.pixel(x, yy);
            }
        if (d.without.isEmpty())
            EXPECT_EQ(differing, 0) << "the same options drew another picture";
        else
            EXPECT_GT(differing, sampled / 100) << "the picture hardly changed";
    }

    // All of these are argument errors with status 2: a size that is not a power of two or lies
    // above 16384, a non-number, a step too small for a 4096 window, a zero step, an unknown
    // window function, and --window without --sonogram.
    const struct {
        QStringList extra;
        int exitCode;
        QString message;
    } cases[] = {
        { { "--sonogram", "--window", "1000" }, 2, "window size must be a power of two from 256 to 16384 frames, not 1000" },
        { { "--sonogram", "--window", "32768" }, 2, "window size must be a power of two" },
        { { "--sonogram", "--window", "many" }, 2, "bad window size 'many'" },
        { { "--sonogram", "--window", "4096", "--step", "100" }, 2, "step between columns must be from 512" },
        { { "--sonogram", "--step", "0" }, 2, "bad step '0'" },
        { { "--sonogram", "--window-function", "kaiser" }, 2, "unknown window function 'kaiser'" },
        { { "--window", "2048" }, 2, "--window needs --sonogram" },
    };
    for (const auto& c : cases) {
        const ToolRun bad = RunTool(QStringList { "--audio", wav, "--out", directory.filePath("bad.png") } + c.extra);
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(bad.errors.contains(c.message)) << bad.errors.toStdString();
    }
}

// Draws the same viridis sonogram four ways (plain, one lane per channel, with a colour scale, and
// mixed channels with the scale), then checks that misused channel and scale options are refused.
TEST(SnapshotTool, ChannelAndColourScaleOptionsChangeThePictureAndAreChecked)
{
    QTemporaryDir directory;
    const QString wav = directory.filePath("lanes.wav");
    WriteStereoWav(wav, 100'000);
    const QStringList common { "--audio", wav, "--sonogram", "--colours", "viridis", "--floor", "-80", "--size", "640x400", "--aa", "1" };
    const struct {
        QStringList extra;
    } runs[] = { { {} }, { { "--channels", "each" } }, { { "--colour-scale" } }, { { "--channels", "mix", "--colour-scale" } } };
    std::vector<QImage> pictures;
    for (const auto& r : runs) {
        // Files are numbered by how many pictures are already kept, run0.png to run3.png in the
        // order of runs.
        const QString png = directory.filePath(QString("run%1.png").arg(pictures.size()));
        const ToolRun run = RunTool(common + r.extra + QStringList { "--out", png });
        ASSERT_EQ(run.exitCode, 0) << r.extra.join(' ').toStdString() << run.errors.toStdString();
        // Each picture is read right after its run; the comparisons below use QImage's operator==,
        // which compares size, format and pixels.
        pictures.emplace_back(png);
        ASSERT_FALSE(pictures.back().isNull());
    }
    // Lanes and the bar each change the picture; --channels mix is the default.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[0], pictures[2]);
    EXPECT_EQ(pictures[2], pictures[3]);

    // All three are argument errors with status 2: an unknown channel choice, and --channels or
    // --colour-scale given without --sonogram.
    const struct {
        QStringList extra;
        QString message;
    } cases[] = {
        { { "--sonogram", "--channels", "both" }, "unknown channel choice 'both'" },
        { { "--channels", "each" }, "--channels needs --sonogram" },
        { { "--colour-scale" }, "--colour-scale needs --sonogram" },
    };
    for (const auto& c : cases) {
        const ToolRun bad = RunTool(QStringList { "--audio", wav, "--out", directory.filePath("bad.png") } + c.extra);
        EXPECT_EQ(bad.exitCode, 2) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(bad.errors.contains(c.message)) << bad.errors.toStdString();
    }
}

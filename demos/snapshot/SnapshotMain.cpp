// sondrel3d-snapshot: draws a data set of the Detailed demo, or an audio file's
// waveform or sonogram read through the display library's loading code, with
// the component's own frame code, offscreen, and writes the settled frame
// (after the start-up rotation) as a PNG. With --show it opens a window with
// the live view instead.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "demos/detailed/DetailedDataSets.h"
#include "demos/snapshot/SnapshotAudio.h"
#include "component/AudioLoading.h"
#include "analysis/LinkedAudioLibrary.h"
#include "analysis/PeakSummaryCache.h"
#include "analysis/TimeTexts.h"
#include "analysis/WaveformDataFile.h"
#include "component/WaveformDataDisplay.h"
#include "analysis/SonogramView.h"
#include "component/SonogramViewApply.h"

namespace {

// Returns 2 for a usage error. Failures after the options are accepted return 1.
int Usage(const QString& error)
{
    std::fprintf(stderr,
                 "sondrel3d-snapshot: %s\n"
                 "usage: sondrel3d-snapshot --data mono|positive|stereo|gradient --out FILE [--size WxH] [--aa N]\n"
                 "                          [--detail decimated|peaks]\n"
                 "       sondrel3d-snapshot --audio FILE [--sonogram] --out FILE [--size WxH] [--aa N] [--detail decimated|peaks]\n"
                 "                          [--scale linear|log|mel] [--fmin HZ] [--fmax HZ] [--colours hsl|viridis|magma|inferno|grey]\n"
                 "                          [--floor DB] [--gain DB] [--window N] [--step N]\n"
                 "                          [--window-function hann|hamming|blackman-harris|rectangular]\n"
                 "                          [--no-cache]\n"
                 "       sondrel3d-snapshot --audio FILE --peaks-out OUT.dat|OUT.json [--samples-per-pixel N] [--bits 8|16]\n"
                 "       sondrel3d-snapshot --peaks-in FILE.dat|FILE.json --out FILE [--size WxH] [--aa N]\n"
                 "       sondrel3d-snapshot --show [--data NAME] [--size WxH] [--aa N] [--detail decimated|peaks]\n",
                 qPrintable(error));
    return 2;
}

// Draws the settled view: the clock stands still and each item's start-up rotation is placed as
// ended before the first frame, so that frame is already the one after it.
QImage DrawSettledFrame(TSondrel3D& component)
{
    // The clock is fixed at 1000 ms. Each item's start is put AnimationDuration + 1 ms earlier, so
    // its elapsed time is already 1 ms past the end. For example, a duration of 500 gives a start
    // of 499.
    constexpr double now = 1000.0;
    component.PerformanceClockMs = [] { return now; };
    for (std::int32_t i = 0; i < component.Items()->Count(); ++i)
        component.Items()->Items(i)->StartupAnimStartTime = now - component.AnimationDuration - 1.0;
    component.Render();
    // The widget grab is taken first. When the component has a last frame, that frame is painted
    // over the grab at PanelSample's offset.
    QImage picture = component.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frame = component.LastFrame();
    if (!frame.isNull()) {
        QPainter painter(&picture);
        const QPoint origin = component.PanelSample->mapTo(&component, QPoint(0, 0));
        painter.drawImage(origin, frame);
    }
    return picture;
}

// The sonogram's row count, also used as its Y range maximum.
constexpr std::uint32_t kSonogramRows = 256;

// A bar on the terminal, only when standard error is one.
sondrel::library::TLoadProgress TerminalProgress()
{
    sondrel::library::TLoadProgress progress;
    // Off a terminal the progress has no Report, and callers test Report before writing a closing
    // newline.
    if (!isatty(STDERR_FILENO))
        return progress;
    // Copies of the callback share this value, so a repeated percent is drawn only once.
    auto last = std::make_shared<int>(-1);
    progress.Report = [last](std::int32_t percent) {
        percent = std::clamp(percent, 0, 100);
        if (percent == *last)
            return;
        *last = percent;
        // The bar is 40 characters wide. For example, 55% gives 22 hashes and 18 spaces, and '\r'
        // redraws the same line.
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", 40 - filled, "",
                     percent);
        std::fflush(stderr);
    };
    return progress;
}

// Item 0 of the component filled from an audio file the way the display
// library shows it: every channel a lane of the multi layout, or the sonogram,
// captioned with times and frequencies; opened keeps the file open.
// Returns an error text, empty on success.
QString LoadAudio(TSondrel3D& component, TSnapshotAudio& opened, const QString& fileName, bool sonogram,
                  const TSonogramViewSettings& view, const TSonogramWindowSettings& window)
{
    using namespace sondrel::library;
    // Only sonograms may load the file as a module. Waveforms always open it as a stream.
    if (QString error = opened.Open(fileName, sonogram); !error.isEmpty())
        return error;
    const DWORD channel = opened.Channel();
    BASS_CHANNELINFO info {};
    // A channel without info or with no channels cannot fill any lane.
    if (!BASS_ChannelGetInfo(channel, &info) || info.chans == 0)
        return fileName + " holds no audio channels";

    // The component is left with this one item, and it is item 0.
    component.Items()->Clear();
    TSondrelItem* item = component.Items()->Add();
    // The Y range is custom: 256 rows for a sonogram, 1.0 for a waveform.
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.GridCount = 4;
    item->Caption->Text = QFileInfo(fileName).fileName();
    if (sonogram) {
        item->DisplayType = TSondrelType::sdtSonogramMono;
        item->Axis->AxisY.CustomRangeMaximum = kSonogramRows;
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel 1");
        graph->Color = 0x227722;
        graph->D3DVertexType = 4;
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->SonogramRowCount = kSonogramRows;
        graph->SonogramWindow = window;
        graph->SonogramView = view; // cells read with another window are coloured with it as they are made
    } else {
        // The vertex budget is divided by the channel count. For example, 120,000 over 3 channels
        // gives 40,000.
        component.MaximumVertexCount = component.MaximumVertexCount / info.chans;
        item->DisplayType = TSondrelType::sdtMulti;
        // The lane count is capped at INT32_MAX, while every channel still gets a graph.
        item->MultiCount = static_cast<std::int32_t>(std::min<DWORD>(info.chans, INT32_MAX));
        item->Axis->AxisY.CustomRangeMaximum = 1.0;
        for (DWORD i = 0; i < info.chans; ++i) {
            TSondrelGraphItem* graph = item->GraphItems->Add();
            graph->Name = QStringLiteral("Channel ") + QString::number(i + 1);
            // Each channel is its own group, numbered from 0.
            graph->Group = static_cast<std::int32_t>(i);
        }
    }
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    const TLoadProgress progress = TerminalProgress();
    if (sonogram) {
        // The sonogram cells are read once here, and a non-empty Problem ends the load.
        if (const TSonogramReading reading = ReadSonogramCells(component, audio, channel, {}, progress); !reading.Problem.empty())
            return QString::fromStdString(reading.Problem);
        // With a non-classic window the view was applied while reading, so only its fit to the
        // file's rate and window size is checked. With the classic window a non-default view is
        // applied now.
        if (!window.Classic()) {
            // Read with another window, the cells already show the view, if the file's rate can show it.
            if (QString error = SonogramViewProblem(view, info.freq, window.WindowFrames); !error.isEmpty())
                return error;
        } else if (!(view == TSonogramViewSettings {}))
            if (QString error = ApplySonogramView(component, 0, 0, view); !error.isEmpty())
                return error;
    } else
        ReadWaveformSamples(component, audio, channel, {}, progress, { QFile::encodeName(fileName).toStdString() });
    // The bar's line is ended only when a bar was drawn.
    if (progress.Report)
        std::fprintf(stderr, "\n");
    const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    // BASS reports an unknown length as all ones, and that becomes a length of 0.
    item->SetLength(length == ~QWORD { 0 } ? 0.0 : static_cast<double>(length));
    // Caption handlers are set before Initialize(0), the last step.
    opened.LabelAxes(component, sonogram);
    component.Initialize(0);
    return {};
}

// Item 0 showing a waveform-data file as the library shows it. Returns an error text, empty on success.
QString ShowPeaksFile(TSondrel3D& component, const QString& fileName)
{
    using namespace sondrel::library;
    TWaveformData data;
    const std::string error = ReadWaveformData(QFile::encodeName(fileName).toStdString(), data);
    if (!error.empty())
        return QString::fromStdString(error);
    component.Items()->Clear();
    TSondrelItem* item = component.Items()->Add();
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.GridCount = 4;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    item->Caption->Text = QFileInfo(fileName).fileName();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(std::min<std::uint32_t>(data.Channels, INT32_MAX));
    for (std::uint32_t i = 0; i < data.Channels; ++i) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel ") + QString::number(i + 1);
        graph->Group = static_cast<std::int32_t>(i);
    }
    // The item's length is whatever ShowWaveformData reports after showing the data.
    item->SetLength(static_cast<double>(ShowWaveformData(component, data)));
    // Times along x, as for the audio the file summarises (its positions are bytes of float frames).
    const double bytesPerSecond = static_cast<double>(data.SampleRate) * data.Channels * sizeof(float);
    component.OnNeedAxisXText = [bytesPerSecond](QObject*, TSondrelItem*, double value) {
        return SecondsToTimeText(bytesPerSecond > 0 ? value / bytesPerSecond : 0.0);
    };
    component.Initialize(0);
    return {};
}

// The waveform data of a whole audio file, written to Out. Returns an error text, empty on success.
QString WritePeaks(const QString& fileName, const QString& out, std::uint32_t samplesPerPixel, std::uint32_t bits)
{
    using namespace sondrel::library;
    TSnapshotAudio audio;
    // Opens as a stream only. The channel is freed when audio goes out of scope on return.
    if (QString error = audio.Open(fileName, false); !error.isEmpty())
        return error;
    const TWaveformData data = ReadChannelWaveformData(LinkedAudioLibraryFunctions(), audio.Channel(), samplesPerPixel, bits);
    if (data.Channels == 0)
        return fileName + " holds no audio channels";
    // The writer's error text is returned as it is, empty on success.
    return QString::fromStdString(WriteWaveformData(data, QFile::encodeName(out).toStdString()));
}

//! The sonogram view the options ask for; an error text when one of them is bad.
QString SonogramViewFromOptions(const QCommandLineParser& parser, TSonogramViewSettings& view)
{
    // An option that is not set leaves the value untouched and counts as fine. A set option must
    // parse as a finite number.
    const auto number = [&](const QString& name, double& value) {
        if (!parser.isSet(name))
            return true;
        bool ok = false;
        value = parser.value(name).toDouble(&ok);
        return ok && std::isfinite(value);
    };
    // The default "linear" leaves view.Scale at its default.
    const QString scale = parser.value("scale");
    if (scale == "log")
        view.Scale = TSonogramFrequencyScale::Logarithmic;
    else if (scale == "mel")
        view.Scale = TSonogramFrequencyScale::Mel;
    else if (scale != "linear")
        return "unknown frequency scale '" + scale + "' (expected linear, log or mel)";
    const QString colours = parser.value("colours");
    const QStringList maps { "hsl", "viridis", "magma", "inferno", "grey" };
    if (!maps.contains(colours))
        return "unknown colour map '" + colours + "' (expected " + maps.join(", ") + ")";
    // The enum value is the name's index in maps, so the list must follow TSonogramColourMap's
    // order.
    view.ColourMap = static_cast<TSonogramColourMap>(maps.indexOf(colours));
    if (!number("fmin", view.MinimumHz) || !number("fmax", view.MaximumHz))
        return "bad frequency '" + parser.value(parser.isSet("fmin") ? "fmin" : "fmax") + "' (expected hertz)";
    if (!number("floor", view.FloorDb) || !number("gain", view.GainDb))
        return "bad level '" + parser.value(parser.isSet("floor") ? "floor" : "gain") + "' (expected dB)";
    // Setting either floor or gain switches the levels to decibels.
    if (parser.isSet("floor") || parser.isSet("gain"))
        view.Level = TSonogramLevel::Decibels;
    // Checked here with 0 as the rate. LoadAudio checks again against the file's rate for
    // non-classic windows.
    if (QString problem = sondrel::library::SonogramViewProblem(view, 0); !problem.isEmpty())
        return problem;
    return {};
}

//! The sonogram window the options ask for; an error text when one of them is bad.
QString SonogramWindowFromOptions(const QCommandLineParser& parser, TSonogramWindowSettings& window)
{
    // Same pattern as number, but for unsigned whole frame counts.
    const auto frames = [&](const QString& name, std::uint32_t& value) {
        if (!parser.isSet(name))
            return true;
        bool ok = false;
        value = parser.value(name).toUInt(&ok);
        return ok;
    };
    if (!frames("window", window.WindowFrames))
        return "bad window size '" + parser.value("window") + "' (expected frames, a power of two from 256 to 16384)";
    // A given step must be at least one frame.
    if (!frames("step", window.StepFrames) || (parser.isSet("step") && window.StepFrames == 0))
        return "bad step '" + parser.value("step") + "' (expected frames from one column to the next)";
    const QString function = parser.value("window-function");
    const QStringList functions { "hann", "hamming", "blackman-harris", "rectangular" };
    if (!functions.contains(function))
        return "unknown window function '" + function + "' (expected " + functions.join(", ") + ")";
    // As with the colour maps, the list's order must follow TSonogramWindowFunction's.
    window.Function = static_cast<TSonogramWindowFunction>(functions.indexOf(function));
    // The remaining checks of the whole window are left to SonogramWindowProblem, whose text is
    // empty when all is well.
    return SonogramWindowProblem(window);
}

} // namespace

int main(int argc, char** argv)
{
    // --show is found in the raw arguments because the platform has to be chosen before
    // QApplication exists.
    const bool show = [&] {
        for (int i = 1; i < argc; ++i)
            if (QByteArray(argv[i]) == "--show")
                return true;
        return false;
    }();
    // A QT_QPA_PLATFORM the caller set always wins.
    if (!show && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no X server needed

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Draws a data set of the Detailed demo into a PNG picture.");
    const QCommandLineOption dataOption("data", "Data set: mono, positive, stereo or gradient.", "NAME", "mono");
    const QCommandLineOption outOption("out", "PNG file to write.", "FILE");
    const QCommandLineOption sizeOption("size", "Picture size.", "WxH", "1109x556");
    const QCommandLineOption aaOption("aa", "Multisample count.", "N", "4");
    const QCommandLineOption showOption("show", "Show the live view in a window instead.");
    const QCommandLineOption audioOption("audio", "Audio file to draw instead of a data set.", "FILE");
    const QCommandLineOption sonogramOption("sonogram", "With --audio: draw the sonogram instead of the waveform.");
    const QCommandLineOption detailOption("detail",
                                          "Geometry: decimated (one kept sample per step of the vertex budget) or peaks "
                                          "(each pixel column's minimum and maximum of all samples).",
                                          "MODE", "decimated");
    const QCommandLineOption noCacheOption("no-cache", "With --audio in the peaks mode: neither take the file's summary from the "
                                                       "summary cache nor keep it there.");
    const QCommandLineOption peaksOutOption("peaks-out",
                                            "With --audio: write the file's waveform data (minimum and maximum per pixel, "
                                            "version 2) to FILE, as JSON when it ends in .json; --out is then optional.",
                                            "FILE");
    const QCommandLineOption peaksInOption("peaks-in", "Draw a waveform-data file (.dat or .json) instead of a data set.", "FILE");
    const QCommandLineOption perPixelOption("samples-per-pixel", "With --peaks-out: frames per pixel.", "N", "256");
    const QCommandLineOption bitsOption("bits", "With --peaks-out: 8 or 16 bits per value.", "BITS", "16");
    parser.addOptions({ dataOption, outOption, sizeOption, aaOption, showOption, detailOption, audioOption, sonogramOption,
                        noCacheOption, peaksOutOption, perPixelOption, bitsOption, peaksInOption });
    // The summary cache folder is shown in the help, and an empty path shows as "none".
    const QString cacheFolder = QString::fromStdString(sondrel::library::SummaryCacheFolder().string());
    parser.setApplicationDescription(parser.applicationDescription() +
                                     "\nSummary cache (peaks mode): " + (cacheFolder.isEmpty() ? QStringLiteral("none (no HOME)") : cacheFolder) +
                                     " ($XDG_CACHE_HOME/sondrel3d, else ~/.cache/sondrel3d).");
    // These names are checked below, so each of them requires --sonogram.
    const QStringList sonogramOptions { "scale", "fmin", "fmax", "colours", "floor", "gain", "window", "step", "window-function" };
    parser.addOptions({
        { "scale", "With --sonogram: frequency axis linear, log (from 20 Hz unless --fmin) or mel.", "SCALE", "linear" },
        { "fmin", "With --sonogram: lowest frequency shown.", "HZ" },
        { "fmax", "With --sonogram: highest frequency shown (default half the sample rate).", "HZ" },
        { "colours", "With --sonogram: colour map hsl, viridis, magma, inferno or grey.", "MAP", "hsl" },
        { "floor", "With --sonogram: the level in dB shown as the map's lowest colour (levels in dB from then on).", "DB" },
        { "gain", "With --sonogram: dB added to every level (levels in dB).", "DB" },
        { "window", "With --sonogram: frames per spectrum, a power of two from 256 to 16384.", "N", "512" },
        { "step", "With --sonogram: frames from one column to the next (default the window size).", "N" },
        { "window-function", "With --sonogram: hann (the back end's), hamming, blackman-harris or rectangular.", "NAME", "hann" },
    });
    parser.addHelpOption();
    if (!parser.parse(app.arguments()))
        return Usage(parser.errorText());
    if (parser.isSet("help")) {
        // showHelp prints the help and ends the program with code 0.
        parser.showHelp(0);
    }
    if (!parser.positionalArguments().isEmpty())
        return Usage("unexpected argument " + parser.positionalArguments().first());

    // The data name is checked even with --audio, since its default is mono.
    const auto dataSet = DetailedDataSetFromName(parser.value(dataOption));
    if (!dataSet)
        return Usage("unknown data set '" + parser.value(dataOption) + "'");
    const QRegularExpressionMatch size = QRegularExpression("^([0-9]{1,5})x([0-9]{1,5})$").match(parser.value(sizeOption));
    // Up to five digits a side, each at least 16. The default is "1109x556".
    if (!size.hasMatch() || size.captured(1).toInt() < 16 || size.captured(2).toInt() < 16)
        return Usage("bad size '" + parser.value(sizeOption) + "' (expected WxH, each at least 16)");
    bool aaOk = false;
    const int aa = parser.value(aaOption).toInt(&aaOk);
    if (!aaOk || aa < 1 || aa > 64)
        return Usage("bad multisample count '" + parser.value(aaOption) + "'");
    const bool peaksIn = parser.isSet(peaksInOption);
    // isSet is true only for options given on the command line, so the default data name does not
    // count here.
    if (peaksIn && (show || parser.isSet(dataOption) || parser.isSet(audioOption)))
        return Usage("--peaks-in goes without --show, --data and --audio");
    // A waveform-data file takes the audio path. It is loaded instead of generated, and the sample
    // callback stays unset.
    const bool fromAudio = parser.isSet(audioOption) || peaksIn;
    const bool peaksOut = parser.isSet(peaksOutOption);
    if (peaksOut && !parser.isSet(audioOption))
        return Usage("--peaks-out needs --audio FILE");
    bool perPixelOk = false;
    const uint perPixel = parser.value(perPixelOption).toUInt(&perPixelOk);
    // The samples-per-pixel value is checked even when --peaks-out is absent, since it has a
    // default.
    if (!perPixelOk || perPixel < 1 || perPixel > INT32_MAX)
        return Usage("bad samples per pixel '" + parser.value(perPixelOption) + "' (expected a whole number from 1)");
    if (parser.value(bitsOption) != "8" && parser.value(bitsOption) != "16")
        return Usage("bad bits '" + parser.value(bitsOption) + "' (expected 8 or 16)");
    // A picture file is needed unless a window is shown or the run only writes waveform data.
    if (!show && !parser.isSet(outOption) && !peaksOut)
        return Usage("--out FILE is required");
    if (fromAudio && (show || parser.isSet(dataOption)))
        return Usage("--audio goes without --show and --data");
    if (parser.isSet(sonogramOption) && !fromAudio)
        return Usage("--sonogram needs --audio FILE");
    for (const QString& name : sonogramOptions)
        if (parser.isSet(name) && !parser.isSet(sonogramOption))
            return Usage("--" + name + " needs --sonogram");
    // The view and window are parsed on every run. With no sonogram options given they keep their
    // defaults.
    TSonogramViewSettings sonogramView;
    if (QString error = SonogramViewFromOptions(parser, sonogramView); !error.isEmpty())
        return Usage(error);
    TSonogramWindowSettings sonogramWindow;
    if (QString error = SonogramWindowFromOptions(parser, sonogramWindow); !error.isEmpty())
        return Usage(error);
    const QString detail = parser.value(detailOption);
    if (detail != "decimated" && detail != "peaks")
        return Usage("unknown detail mode '" + detail + "' (expected decimated or peaks)");

    TSnapshotAudio opened; // outlives the component, whose captions ask it for times
    TSondrel3D component;
    component.Antialiasing = static_cast<std::uint32_t>(aa);
    // Offscreen rendering is on for every run except a --show window.
    component.OffscreenRendering = !show;
    component.DetailMode = detail == "peaks" ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
    component.SummaryCache = !parser.isSet(noCacheOption);
    // The waveform data is written before any drawing. Without --out the run ends here with
    // success.
    if (peaksOut) {
        const QString error = WritePeaks(parser.value(audioOption), parser.value(peaksOutOption), perPixel,
                                         parser.value(bitsOption).toUInt());
        if (!error.isEmpty()) {
            std::fprintf(stderr, "sondrel3d-snapshot: %s\n", qPrintable(error));
            return 1;
        }
        if (!parser.isSet(outOption))
            return 0;
    }
    if (!fromAudio) // an audio file's samples are read once, before the geometry is built
        component.OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    // The component's size is the picture's size.
    component.resize(size.captured(1).toInt(), size.captured(2).toInt());
    // The window is shown and its events run before the data set is generated. The event loop then
    // runs until the window closes.
    if (show) {
        component.setWindowTitle("Sondrel3D - " + parser.value(dataOption));
        component.show();
        QApplication::processEvents();
        GenerateDetailedDataSet(component, *dataSet, true);
        return app.exec();
    }

    // The widget is shown without appearing, so it takes its size and can render while offscreen.
    component.setAttribute(Qt::WA_DontShowOnScreen);
    component.show();
    QApplication::processEvents();
    // An exception from generating or loading ends the run with code 1, like a returned error
    // text.
    try {
        if (fromAudio) {
            const QString error = peaksIn ? ShowPeaksFile(component, parser.value(peaksInOption))
                                          : LoadAudio(component, opened, parser.value(audioOption), parser.isSet(sonogramOption),
                                                      sonogramView, sonogramWindow);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "sondrel3d-snapshot: %s\n", qPrintable(error));
                return 1;
            }
        } else {
            GenerateDetailedDataSet(component, *dataSet, false);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sondrel3d-snapshot: %s\n", e.what());
        return 1;
    }
    // Without a renderer there is no frame to draw, and a small picture is one cause of that.
    if (!component.RendererObject()) {
        std::fprintf(stderr, "sondrel3d-snapshot: no renderer could be created (is the picture large enough for the view?)\n");
        return 1;
    }
    const QImage picture = DrawSettledFrame(component);
    // Captions are traced after the frame is drawn, so they hold the settled view's texts.
    TraceCaptions(component);
    const QString out = parser.value(outOption);
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "sondrel3d-snapshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // On success only the written path goes to standard output.
    std::printf("%s\n", qPrintable(out));
    return 0;
}

// A peaks-mode load of a long WAV through TSondrelFileShow (start to Finished, the event loop running)
// against the flat library's load of the same file (Sondrel3D_LoadAudioFileWaveform's window object,
// drawn offscreen), rounds interleaved so that both meet the same machine load, the summary cache off.
// Prints the median wall time of each and their ratio.
//
//   QT_QPA_PLATFORM=offscreen FileShowBench [FILE [MINUTES [ROUNDS]]]
//
// Writes FILE first unless it exists: MINUTES (default 60) of 44.1 kHz stereo 16-bit WAV.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>

#include "Sondrel3DClass.h"
#include "component/Sondrel3D.h"
#include "component/SondrelFileShow.h"

namespace {

bool WriteFile(const std::string& path, int minutes)
{
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    std::vector<short> second(44100 * 2);
    for (int i = 0; i < 44100; ++i) {
        second[2 * i] = static_cast<short>(12000 * std::sin(i * double(i) * 1e-5));
        second[2 * i + 1] = static_cast<short>(((i * 7919) % 20001) - 10000);
    }
    bool ok = true;
    for (int s = 0; s < minutes * 60 && ok; ++s)
        ok = sf_writef_short(file, second.data(), 44100) == 44100;
    sf_close(file);
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::string path = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "sondrel-fileshow-bench.wav").string();
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 60;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (!std::filesystem::exists(path) && !WriteFile(path, minutes))
        return 1;

    TSondrel3D display;
    display.resize(800, 400);
    display.SummaryCache = false;
    // The flat library's budget of 500000 vertices divided among the two channels.
    display.MaximumVertexCount = 250000;
    display.show();
    auto* show = new TSondrelFileShow(&display);
    TSondrelFileShowSettings peaks;
    peaks.DetailMode = TSondrelDetailMode::sddmPeaks;

    TSondrel3DWindow window;
    TSondrel3DCreateParameters parameters {};
    parameters.MaximumVertexCount = 500000;
    window.CopyParameters(parameters, QString());
    window.CreateOffscreen(800, 400, 1.0);
    window.FSondrel3D->SummaryCache = false;
    window.SetDetailMode(SONDREL3D_DETAIL_PEAKS);

    std::vector<double> api, flat;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QObject::connect(show, &TSondrelFileShow::Finished, &loop, &QEventLoop::quit);
        if (!show->Start(QString::fromStdString(path), peaks))
            return 1;
        loop.exec();
        api.push_back(Seconds(start));
        if (show->Outcome() != TSondrelFileShow::TOutcome::Shown) {
            std::fprintf(stderr, "%s\n", qPrintable(show->Message()));
            return 1;
        }
        start = std::chrono::steady_clock::now();
        if (window.LoadAudioFileWaveform(QString::fromStdString(path)) != 0)
            return 1;
        flat.push_back(Seconds(start));
        std::printf("round %d: file show %.3f s, flat library %.3f s\n", round + 1, api.back(), flat.back());
    }
    window.Destroy();
    std::printf("%d rounds, %d minutes of stereo WAV, peaks mode, no summary cache\n", rounds, minutes);
    std::printf("median: file show %.3f s, flat library %.3f s, ratio %.3f\n", Median(api), Median(flat),
                Median(api) / Median(flat));
    return 0;
}

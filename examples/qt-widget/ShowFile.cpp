// show-file AUDIO-FILE: a Qt window with the Sondrel3D component showing a file's waveform, one lane
// per audio channel. The file is decoded by the audio back end (Sondrel3D::Audio) into the
// component's sample buffers; zoom with the wheel, select with the mouse.
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <Sondrel3D/component/Sondrel3D.h>
#include <Sondrel3DAudio.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s AUDIO-FILE\n", argv[0]);
        return 2;
    }

    // Decode the whole file into interleaved 32-bit floats.
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, argv[1], 0, 0,
                                                 BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_PRESCAN);
    BASS_CHANNELINFO info {};
    if (stream == 0 || !BASS_ChannelGetInfo(stream, &info) || info.chans == 0) {
        std::fprintf(stderr, "%s: cannot decode (error %d)\n", argv[1], BASS_ErrorGetCode());
        return 1;
    }
    std::vector<float> audio;
    std::vector<float> block(65536);
    for (DWORD bytes; (bytes = BASS_ChannelGetData(stream, block.data(), (block.size() * sizeof(float)) | BASS_DATA_FLOAT)) != DWORD(-1) && bytes > 0;)
        audio.insert(audio.end(), block.begin(), block.begin() + bytes / sizeof(float));
    BASS_StreamFree(stream);
    const std::uint32_t channels = info.chans;
    const std::uint64_t frames = audio.size() / channels;
    const double bytesPerSecond = 4.0 * channels * info.freq;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sondrel3D: %1").arg(QString::fromLocal8Bit(argv[1])));
    auto* display = new TSondrel3D(&window);
    window.setCentralWidget(display);
    window.resize(900, 420);

    // One item with a lane per audio channel; its length in bytes of the decoded audio.
    TSondrelItem* item = display->Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(channels);
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    for (std::uint32_t c = 0; c < channels; ++c) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Group = static_cast<std::int32_t>(c);
        graph->Color = 0x00FF00; // 0x00BBGGRR
        graph->GraphDataType = TGraphDataType::sdgdtSample;
        graph->SetSamplesLength(frames);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint64_t f = 0; f < frames; ++f)
            samples[f] = audio[f * channels + c];
    }
    item->SetLength(static_cast<double>(frames) * channels * sizeof(float));
    display->OnNeedAxisXText = [bytesPerSecond](QObject*, TSondrelItem*, double value) {
        return QStringLiteral("%1 s").arg(value / bytesPerSecond, 0, 'f', 2);
    };

    window.show();
    // The view draws into its native window: initialize once the window is on the screen.
    QTimer::singleShot(0, display, [display] {
        display->Initialize(0);
        display->StartRendering();
    });
    return application.exec();
}

// Tovrin records: the default capture device shown live as a waveform while its frames go to a WAV
// file beside the file opened last; Stop opens that file as any other.
#include "demos/tovrin/Unit1.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/DemoMessages.h"
#include "live/CaptureWavWriter.h"
#include "live/SondrelCapture.h"
#include "live/SondrelLive.h"

namespace {
// Recording always uses this fixed rate and channel count, for the WAV writer, the live view and
// the capture alike.
constexpr std::uint32_t kRecordingRate = 48000;
constexpr std::uint32_t kRecordingChannels = 2;
constexpr TColor kRecordingColor = 0x227722;
constexpr TColor kRecordingBottomColor = 0x00FF00;

//! A new file name in Folder: the date and time, numbered when that is taken.
QString RecordingPath(const QString& folder)
{
    // The stem holds the current date and time to the second; when that name already exists in
    // folder, the loop tries " (2)", " (3)" and so on until it finds a free name.
    const QString stem = QStringLiteral("Tovrin recording %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".wav"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).wav").arg(stem).arg(n));
    return path;
}
} // namespace

void TForm1::CreateRecordControls()
{
    ButtonRecord = new QPushButton(QStringLiteral("&Record"), this);
    ButtonRecord->setToolTip(QStringLiteral("Shows the default capture device live and writes it to a WAV file (Ctrl+R)"));
    FPlacer->Place(ButtonRecord, QRect(8, 678, 98, 32), akLeft | akBottom);
    // The button and Ctrl+R both go through Handle with the same label and the same toggle, so
    // either one starts or stops.
    connect(ButtonRecord, &QPushButton::clicked, this, [this] { Handle("record", [this] { ToggleRecording(); }); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(shortcut, &QShortcut::activated, this, [this] { Handle("record", [this] { ToggleRecording(); }); });
}

void TForm1::ToggleRecording()
{
    if (FRecording)
        StopRecording();
    else
        StartRecording();
}

void TForm1::StartRecording()
{
    // Refused while a file is loading or a recording is running, so a second start is ignored.
    if (Loading() || FRecording)
        return;
    // The folder is the one of the file opened last when it is writable, else the user's music
    // folder, else the home folder when that one is empty or not a folder.
    QString folder = FLastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path = RecordingPath(folder);
    auto file = std::make_unique<TCaptureWavWriter>();
    // The WAV file is opened before the display is touched, so a failure here leaves the shown
    // file as it was.
    if (const QString problem = file->Open(path, kRecordingRate, kRecordingChannels); !problem.isEmpty()) {
        TTovrinTrace::Recording(path, problem);
        ShowErrorBox(this, problem);
        return;
    }

    // What was shown goes, as for a new file.
    Sondrel3D1->StopRendering();
    // The playback channel is swapped to 0 before it is freed, and the decoding channel is closed,
    // as OpenFile does; the budget 500000 / 2 gives 250000.
    FreeAudioChannel(FChannel.exchange(0));
    CloseDecoding();
    FSync = 0;
    FSelectionGraph = -1;
    ClearForFile(500000 / kRecordingChannels);
    TSondrelItem* item = Sondrel3D1->Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(kRecordingChannels);
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    item->Axis->AxisY.GridCount = 4;
    item->Caption->Text = QFileInfo(path).fileName();
    for (std::uint32_t i = 0; i < kRecordingChannels; ++i) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel %1").arg(i + 1);
        graph->Color = kRecordingColor;
        graph->BottomColor = kRecordingBottomColor;
        graph->Group = static_cast<std::int32_t>(i);
    }
    // The detail mode is saved before the live display starts, and it is restored both on a failed
    // start and in StopRecording.
    FModeBeforeRecording = Sondrel3D1->DetailMode;
    auto live = std::make_unique<TSondrelLive>(*Sondrel3D1);
    QString problem = live->Start(0, kRecordingChannels, kRecordingRate, TSondrelLiveKind::sdlkWaveform);
    auto capture = std::make_unique<TSondrelCapture>(this);
    // The raw writer pointer stays valid while FRecordingFile owns the writer; StopRecording stops
    // the capture before resetting the file, so no write comes after the file is gone.
    TCaptureWavWriter* writer = file.get();
    if (problem.isEmpty())
        problem = capture->Start(-1, kRecordingRate, kRecordingChannels, live.get(),
                                 [writer](const float* frames, std::uint64_t count) { writer->Write(frames, count); },
                                 [this](const QString& message) {
                                     // Runs when the capture ends by itself; the FRecording check
                                     // ignores a report that arrives after Stop has already ended
                                     // the recording.
                                     Handle("recording ended", [&] {
                                         if (!FRecording)
                                             return;
                                         TTovrinTrace::Recorded(FRecordingPath, FCapture->FramesCaptured(), QStringLiteral("device"));
                                         ShowErrorBox(this, message);
                                         StopRecording();
                                     });
                                 });
    if (!problem.isEmpty()) {
        // Teardown goes capture first, then the live view it feeds, then the writer; after that
        // the partial file is deleted.
        capture.reset();
        live.reset();
        file.reset();
        QFile::remove(path);
        Sondrel3D1->DetailMode = FModeBeforeRecording;
        TTovrinTrace::Recording(path, problem);
        ShowErrorBox(this, QStringLiteral("Recording could not start: ") + problem);
        return;
    }
    Sondrel3D1->UpdateCaptions();
    FLive = std::move(live);
    FCapture = std::move(capture);
    FRecordingFile = std::move(file);
    FRecordingPath = path;
    FRecording = true;
    ButtonOpen->setEnabled(false); // a file opened now would take the live item's place
    ButtonRecord->setText(QStringLiteral("&Stop"));
    TTovrinTrace::Recording(path, {});
}

void TForm1::StopRecording()
{
    if (!FRecording)
        return;
    FCapture->Stop(); // no frame arrives after this
    // FRecording must be false before OpenFile below, because OpenFile refuses to open anything
    // while recording; the frame count is read after Stop, so it is final.
    FRecording = false;
    const std::uint64_t frames = FCapture->FramesCaptured();
    FLive->End();
    FRecordingFile->Close();
    FCapture.reset();
    FLive.reset();
    FRecordingFile.reset();
    Sondrel3D1->DetailMode = FModeBeforeRecording;
    ButtonRecord->setText(QStringLiteral("&Record"));
    ButtonOpen->setEnabled(true);
    TTovrinTrace::Recorded(FRecordingPath, frames, {});
    // What was recorded, as a file like any other.
    OpenFile(FRecordingPath);
}

// Used when the window closes: the same teardown as StopRecording, but it neither restores the
// view nor opens the file.
void TForm1::EndRecordingOnClose()
{
    if (FCapture)
        FCapture->Stop();
    FRecording = false;
    FCapture.reset();
    FLive.reset();
    FRecordingFile.reset(); // closes the file with its sizes
}

/*
 * Tovrin's main window shows an audio file's waveform in the display and plays it through the
 * audio back end. OpenFile frees the old playback channel and builds item 0 with one graph item
 * per audio channel. ReadSamples then fills that item from a separate decoding channel, which may
 * stay open for the window reader. A mouse selection sets a position sync that pauses playback at
 * the selection end. The display's play, pause, position and status callbacks all act on FChannel,
 * some of them on the render thread, and the timer and each selection refresh the information
 * labels, whose texts also go to the trace.
 */
#include "demos/tovrin/Unit1.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "component/AudioLoading.h"
#include "Sondrel3DAudio.h"
#include "TimeTexts.h"
#include "WaveformWindowReader.h"
#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "demos/common/KeyboardHelp.h"
#include "demos/common/Anchors.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/AudioLoad.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoLogo.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/ExactPeaksOption.h"
#include "analysis/PeakSummaryCache.h"
#include "live/CaptureWavWriter.h"
#include "live/SondrelCapture.h"
#include "live/SondrelLive.h"
#include "demos/tovrin/TovrinLabels.h"

namespace {
constexpr TColor kChannelColor = 0x227722;
constexpr TColor kChannelBottomColor = 0x00FF00;
constexpr TColor kMarkerColor = 0x00FFFF;
// Vertices per file passed to ClearForFile: divided by the channel count for lines, whole for
// triangles.
constexpr std::int64_t kVertexBudget = 500000;
const QStringList kHelpLines = {
    QStringLiteral("- Left mouse click: set selection start"),
    QStringLiteral("- Right mouse click: set selection end"),
    QStringLiteral("- Middle mouse click: quick play from click position"),
    QStringLiteral("- Mouse wheel: zoom in & out"),
    QStringLiteral("- Right mouse click on marker: delete"),
    QStringLiteral("- Left mouse click on marker: drag"),
    QStringLiteral("- Add Marker will add a marker at the selection start"),
    QStringLiteral("- Record (Ctrl+R): show the default capture device live and write it to a WAV file; Stop opens it"),
    QStringLiteral("- Labels: a region from the selection; import and export Audacity, CSV and JSON label files"),
    QStringLiteral("- Regions: drag an edge or the body, right click deletes"),
    QStringLiteral("- Strip below the view: click to centre the view there, drag to move it, wheel to zoom"),
    QStringLiteral("- The time and value under the pointer show beside it"),
};

// Pauses the channel when playback reaches the selection end (runs on the back end's sync thread).
void SelectionEndReached(HSYNC, DWORD channel, DWORD, void*)
{
    // Pauses rather than stops, so the display's Pause resumes from this point; the sync position
    // comes from SetSelectionEndSync.
    BASS_ChannelPause(channel);
    TTovrinTrace::SelectionEndReached(channel);
}
} // namespace

TForm1::TForm1()
    : TAudioDemoWindow(DesignSize, QStringLiteral("TSondrel3D Tovrin Tutorial - D3D FPS: "), kMarkerColor)
{
    CreateControls();
    ConnectHandlers();
    CreateRecordControls();
}

TForm1::~TForm1()
{
    // The order matters: recording ends first, rendering stops before any channel goes because the
    // render thread asks for positions, and the back end is freed last.
    EndRecordingOnClose();
    Sondrel3D1->StopRendering(); // the render thread asks the back end for positions
    CloseDecoding();
    BASS_Stop();
    BASS_Free();
}

void TForm1::CreateControls()
{
    CreateDisplay(DemoFont(8, true), QRect(8, 8, 1109, 556));
    QPalette yellowText = Sondrel3D1->palette();
    yellowText.setColor(QPalette::WindowText, Qt::yellow);
    Sondrel3D1->setPalette(yellowText);
    Sondrel3D1->MaximumVertexCount = 300000;
    // The strip of the whole file and the time and value under the pointer.
    Sondrel3D1->SetShowOverview(true);
    Sondrel3D1->SetShowReadout(true);
    Sondrel3D1->SetPanel3DPicture(DrawDemoLogo());
    Sondrel3D1->SetPanel3DPictureVisible(true);

    const TAnchors bottomLeft = akLeft | akBottom;
    ButtonOpen = new QPushButton(QStringLiteral("Open Audio..."), this);
    FPlacer->Place(ButtonOpen, QRect(8, 570, 98, 66), bottomLeft);
    QPushButton* labels = CreateLabelsButton(this, Sondrel3D1, [this]() -> std::pair<double, double> {
        // Positions count bytes of the decoded channel: its bytes per second and per frame.
        BASS_CHANNELINFO info {};
        // Positions count bytes of the playback channel, so bytes per frame come from converting a
        // large byte count to seconds. For a channel at 44100 Hz with 4 bytes per frame,
        // 1073741824 bytes are about 6087.1 seconds, 1073741824 / 6087.1 / 44100 rounds to 4, and
        // the pair is {176400, 4}. The large probe keeps the conversion's rounding error small,
        // and perFrame is at least 1.
        constexpr QWORD probe = 1u << 30;
        const double seconds = BASS_ChannelBytes2Seconds(FChannel, probe);
        // Without a channel, its information or a positive duration, the pair is {0, 1}; the zero
        // makes the Labels actions refuse to run.
        if (!BASS_ChannelGetInfo(FChannel, &info) || info.freq == 0 || !(seconds > 0))
            return { 0.0, 1.0 };
        const double perFrame = std::max(1.0, std::round(probe / seconds / info.freq));
        return { perFrame * info.freq, perFrame };
    });
    FPlacer->Place(labels, QRect(8, 641, 98, 32), bottomLeft);

    auto group = [&](const QString& title, const QRect& place, TAnchors anchors) {
        auto* g = new QGroupBox(title, this);
        FPlacer->Place(g, place, anchors);
        return g;
    };

    QGroupBox* options = group(QStringLiteral("  Options: "), QRect(112, 570, 337, 140), bottomLeft);
    RadioLines = new QRadioButton(QStringLiteral("Display as lines"), options);
    RadioLines->setGeometry(8, 18, 150, 20);
    RadioLines->setChecked(true);
    RadioTriangles = new QRadioButton(QStringLiteral("Display as triangles"), options);
    RadioTriangles->setGeometry(8, 40, 160, 20);
    CheckScroll = new QCheckBox(QStringLiteral("Scroll when playing"), options);
    CheckScroll->setGeometry(8, 62, 160, 20);
    ComboSelection = new QComboBox(options);
    ComboSelection->addItems({ QStringLiteral("Global Selection"), QStringLiteral("Item Selection") });
    // Item selection is the default; SelectionListChanged applies the list's choice to each new
    // item.
    ComboSelection->setCurrentIndex(1);
    ComboSelection->setGeometry(8, 86, 150, 22);
    CheckExactPeaks = CreateExactPeaksCheck(options);
    // The cache folder shown in the tooltip; an empty path is shown as no folder.
    const QString cacheFolder = QString::fromStdString(sondrel::library::SummaryCacheFolder().string());
    CheckExactPeaks->setToolTip(QStringLiteral("Each pixel column shows the least and greatest of all its samples. A file's summary is "
                                               "kept in %1 ($XDG_CACHE_HOME/sondrel3d, else ~/.cache/sondrel3d), so that reopening "
                                               "the unchanged file is instant.")
                                    .arg(cacheFolder.isEmpty() ? QStringLiteral("no folder (no HOME)") : cacheFolder));
    CheckExactPeaks->setGeometry(8, 112, 160, 20);
    auto note = [&](const QString& text, const QRect& place) {
        auto* label = new QLabel(text, options);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFont(DemoFont(8));
        label->setGeometry(place);
        return label;
    };
    note(QStringLiteral("Displaying the graph as triangles is around 3x faster than lines. When displaying much vertexes triangles is "
                        "recommended."),
         QRect(172, 18, 157, 76));
    note(QStringLiteral("For changes to take effect re-open a file."), QRect(172, 98, 157, 36));

    QGroupBox* information = group(QStringLiteral(" Information: "), QRect(455, 570, 193, 140), bottomLeft);
    const QStringList rows = { QStringLiteral("Length:"), QStringLiteral("Selection Start:"), QStringLiteral("Selection End:"),
                               QStringLiteral("Selection Size:"), QStringLiteral("Playback Position:") };
    QLabel** values[] = { &LabelLength, &LabelSelectionStart, &LabelSelectionEnd, &LabelSelectionSize, &LabelPlaybackPosition };
    // Each row's caption and value label share a top of 20 + i × 23, so the rows sit at 20, 43,
    // 66, 89 and 112; values points at the members, so the loop fills them.
    for (int i = 0; i < rows.size(); ++i) {
        auto* caption = new QLabel(rows[i], information);
        caption->setGeometry(8, 20 + i * 23, 105, 16);
        *values[i] = new QLabel(QStringLiteral("0"), information);
        (*values[i])->setFont(DemoFont(8));
        (*values[i])->setGeometry(114, 20 + i * 23, 76, 16);
    }

    QGroupBox* commands = group(QStringLiteral(" Commands: "), QRect(654, 570, 186, 93), bottomLeft);
    auto button = [&](const QString& text, const QRect& place) {
        auto* b = new QPushButton(text, commands);
        b->setGeometry(place);
        return b;
    };
    ButtonZoom = button(QStringLiteral("Zoom"), QRect(8, 22, 82, 28));
    ButtonShowAll = button(QStringLiteral("Show All"), QRect(96, 22, 82, 28));
    ButtonSelectAll = button(QStringLiteral("Select All"), QRect(8, 56, 82, 28));
    ButtonAddMarker = button(QStringLiteral("Add Marker"), QRect(96, 56, 82, 28));

    QGroupBox* marker = group(QStringLiteral(" Marker: "), QRect(654, 669, 186, 41), bottomLeft);
    LabelMarker = new QLabel(marker);
    LabelMarker->setGeometry(8, 18, 170, 16);

    QGroupBox* help = group(QStringLiteral(" Help: "), QRect(846, 570, 271, 140), akLeft | akRight | akBottom);
    auto* helpText = new QPlainTextEdit(help);
    helpText->setReadOnly(true);
    helpText->setFrameShape(QFrame::NoFrame);
    helpText->setFont(DemoFont(8));
    helpText->setPlainText((kHelpLines + KeyboardHelpLines()).join(QLatin1Char('\n')));
    // A placer of its own keeps the help text stretched to its group when the group widens with
    // the window.
    auto* helpPlacer = new TAnchorPlacer(help, QSize(271, 140));
    helpPlacer->Place(helpText, QRect(8, 18, 255, 116), akLeft | akTop | akRight | akBottom);
}

void TForm1::ConnectHandlers()
{
    Sondrel3D1->OnSelection = [this](QObject*, TSondrelItem* item, TSondrelGraphItem* graphItem) {
        // FSelectionGraph records which graph the selection was made on, or -1 for the item's own,
        // so ShownSelection and MarkerPosition later read the same one. The end sync is reset each
        // time, so playback pauses at the new end.
        RunSilently([&] {
            // The selection just made: a graph item's own in item selection mode, else the item's.
            FSelectionGraph = graphItem ? static_cast<int>(graphItem->Index) : -1;
            const double start = graphItem ? static_cast<double>(graphItem->SelectionStart) : static_cast<double>(item->SelectionStart);
            const double end = graphItem ? static_cast<double>(graphItem->SelectionEnd) : static_cast<double>(item->SelectionEnd);
            SetSelectionEndSync(end);
            FTrace.Selection(FSelectionGraph, start, end);
            RefreshInformation();
        });
    };
    ShowMarkerNames(LabelMarker);
    Sondrel3D1->OnPlay = [this](QObject*, TSondrelItem*, double position) {
        const std::uint32_t channel = FChannel;
        // Positions are bytes; the position is truncated and clamped at 0 before seeking, then
        // playback starts from there.
        BASS_ChannelSetPosition(channel, static_cast<QWORD>(std::max(0.0, std::trunc(position))), BASS_POS_BYTE);
        BASS_ChannelPlay(channel, FALSE);
        FTrace.Playback("play", channel);
    };
    Sondrel3D1->OnPause = [this](QObject*, TSondrelItem*) {
        const std::uint32_t channel = FChannel;
        // One callback both pauses and resumes: a paused channel is resumed, and a channel in any
        // other state is paused.
        if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PAUSED) {
            BASS_ChannelPlay(channel, FALSE);
            FTrace.Playback("resume", channel);
        } else {
            BASS_ChannelPause(channel);
            FTrace.Playback("pause", channel);
        }
    };
    // Asked on the render thread.
    Sondrel3D1->OnNeedPlaybackPosition = [this](QObject*, TSondrelItem*) -> double {
        const QWORD position = BASS_ChannelGetPosition(FChannel, BASS_POS_BYTE);
        // The back end reports an error as all bits set, and that is shown as position 0.
        return position == static_cast<QWORD>(-1) ? 0.0 : static_cast<double>(position);
    };
    Sondrel3D1->OnNeedPlayStatus = [this](QObject*, TSondrelItem*) {
        // While recording, the status is recording whatever the playback channel does; a stalled
        // channel counts as paused, and any other state as stopped.
        if (FRecording)
            return TSondrelPlayStatus::sdpsRecording;
        switch (BASS_ChannelIsActive(FChannel)) {
        case BASS_ACTIVE_PLAYING: return TSondrelPlayStatus::sdpsPlaying;
        case BASS_ACTIVE_STALLED:
        case BASS_ACTIVE_PAUSED: return TSondrelPlayStatus::sdpsPaused;
        default: return TSondrelPlayStatus::sdpsStoped;
        }
    };
    Sondrel3D1->OnNeedAxisXText = [this](QObject*, TSondrelItem*, double value) { return TimeText(value); };

    ConnectCommands(10);
    connect(CheckScroll, &QCheckBox::toggled, this, [this](bool checked) { Sondrel3D1->SampleScroll = checked; });
    connect(ComboSelection, &QComboBox::currentIndexChanged, this, [this] { Handle("selection list", [this] { SelectionListChanged(); }); });
}

void TForm1::TimerTick()
{
    TAudioDemoWindow::TimerTick();
    // Refreshed on every tick, so the playback position label moves; the zoom is traced only when
    // it changes.
    RefreshInformation();
    FTrace.Zoom(Item0());
}

bool TForm1::OpenFile(const QString& fileName)
{
    // Refused while loading or recording; StopRecording clears FRecording before it calls this.
    if (Loading() || FRecording)
        return false;
    FLastFolder = QFileInfo(fileName).absolutePath();
    Sondrel3D1->StopRendering();
    // FChannel is set to 0 before the old channel is freed, so callbacks on the render thread find
    // no channel. FSync goes back to 0 because freeing the channel removes its sync.
    const std::uint32_t old = FChannel.exchange(0);
    FreeAudioChannel(old); // its syncs go with it
    CloseDecoding();
    FSync = 0;
    FSelectionGraph = -1;

    const std::uint32_t channel = OpenAudioFile(fileName, kPlayingModuleFlags, kPlayingStreamFlags);
    if (channel == 0) {
        FTrace.OpenFailed(fileName);
        ShowErrorBox(this, QStringLiteral("Error opening audio file!"));
        return false;
    }
    FChannel = channel;
    BASS_CHANNELINFO info {};
    BASS_ChannelGetInfo(channel, &info);
    // A channel count of 0 is taken as 1, so the budget division and the graph loop always have at
    // least one channel.
    const std::uint32_t channels = std::max<DWORD>(1, info.chans);

    const bool lines = RadioLines->isChecked();
    // With lines the budget is split between the channels, so stereo gives 250000 each; with
    // triangles the whole 500000 is passed.
    ClearForFile(lines ? kVertexBudget / channels : kVertexBudget);
    TSondrelItem* item = Sondrel3D1->Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(channels);
    TSondrelItemAxisY& axisY = item->Axis->AxisY;
    axisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    axisY.CustomRangeMaximum = 1.0;
    axisY.GridCount = 4;
    // Five or more channels get the smaller axis font.
    axisY.Font.Size = channels >= 5 ? 6 : 8;
    item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
    // Single mode is set first, then the Selection list overrides it when it says Global.
    SelectionListChanged(); // the list decides

    for (std::uint32_t i = 0; i < channels; ++i) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel %1").arg(i + 1);
        graph->Color = kChannelColor;
        graph->BottomColor = kChannelBottomColor;
        graph->Group = static_cast<std::int32_t>(i);
        // Vertex type is 3 with lines and 4 with triangles, read from the radio buttons only here,
        // so a change of them takes effect on the next open.
        graph->D3DVertexType = lines ? 3 : 4;
        graph->GraphDataType = TGraphDataType::sdgdtSample;
    }

    ReadSamples(fileName);
    StartShowing();
    RefreshInformation();
    FTrace.Opened(fileName, info, *Sondrel3D1);
    return true;
}

void TForm1::ReadSamples(const QString& fileName)
{
    TAudioLoad load(*this, fileName);
    // Nothing is read when the decoding channel did not open.
    if (load.Channel() == 0)
        return;
    const sondrel::library::TWaveformReading reading = sondrel::library::ReadWaveformSamples(
        *Sondrel3D1, FAudio, load.Channel(), {}, load.Progress(TTovrinTrace::Progress), { QFile::encodeName(fileName).toStdString() });
    // The decoding channel is kept only when reading produced sources, for the window reader that
    // reads exact frames later; KeepChannel hands the channel to FDecoding.
    if (!reading.Sources.empty()) {
        // The decoding channel stays open for the exact frames.
        FWindowReader = std::make_unique<sondrel::library::TWaveformWindowReader>(FAudio, load.Channel(), 0, reading);
        FDecoding = load.KeepChannel();
    }
    if (TSondrelItem* item = Item0())
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(load.Channel(), BASS_POS_BYTE)));
}

void TForm1::CloseDecoding()
{
    // The reader reads from FDecoding, so it goes first; exchange leaves FDecoding at 0, so a
    // second call frees nothing.
    FWindowReader.reset(); // before its channel goes
    FreeAudioChannel(std::exchange(FDecoding, 0));
}

void TForm1::SelectionListChanged()
{
    TSondrelItem* item = Item0();
    const int index = ComboSelection->currentIndex();
    // Does nothing before a file is open, or when the list has no valid index, such as -1 when
    // nothing is chosen.
    if (!item || (index != 0 && index != 1))
        return;
    item->SelectionMode = index == 0 ? TSondrelItemSelectionMode::sdismGlobal : TSondrelItemSelectionMode::sdismSingle;
}

double TForm1::MarkerPosition(const TSondrelItem& item) const
{
    // The selection the information group shows, whichever channel it was made on.
    return ShownSelection(item).first;
}

void TForm1::SetSelectionEndSync(double selectionEnd)
{
    const std::uint32_t channel = FChannel;
    if (channel == 0)
        return;
    // Only one selection-end sync exists at a time: the previous one is removed before the new one
    // is set.
    if (FSync != 0)
        BASS_ChannelRemoveSync(channel, FSync);
    // The sync fires at the byte position of the selection end, truncated and clamped at 0, and it
    // calls SelectionEndReached on the back end's thread.
    FSync = BASS_ChannelSetSync(channel, BASS_SYNC_POS, static_cast<QWORD>(std::max(0.0, std::trunc(selectionEnd))),
                                SelectionEndReached, nullptr);
}

QString TForm1::TimeText(double value) const
{
    return sondrel::library::PositionTimeText(FAudio, FChannel, value);
}

std::pair<double, double> TForm1::ShownSelection(const TSondrelItem& item) const
{
    // The graph's own selection is used only in single mode with a graph index still in range; in
    // any other case, such as -1 or global mode, the item's selection is used.
    if (item.SelectionMode == TSondrelItemSelectionMode::sdismSingle && FSelectionGraph >= 0
        && FSelectionGraph < item.GraphItems->Count()) {
        const TSondrelGraphItem* graph = item.GraphItems->Items(FSelectionGraph);
        return { graph->SelectionStart.Load(), graph->SelectionEnd.Load() };
    }
    return { item.SelectionStart.Load(), item.SelectionEnd.Load() };
}

void TForm1::RefreshInformation()
{
    TSondrelItem* item = Item0();
    if (!item)
        return;
    const auto [start, end] = ShownSelection(*item);
    const QWORD position = BASS_ChannelGetPosition(FChannel, BASS_POS_BYTE);
    LabelLength->setText(TimeText(item->Length()));
    LabelSelectionStart->setText(TimeText(start));
    LabelSelectionEnd->setText(TimeText(end));
    LabelSelectionSize->setText(TimeText(end - start));
    // A failed position query, with all bits set, shows as 0; TimeText turns every byte position
    // into the shown time.
    LabelPlaybackPosition->setText(TimeText(position == static_cast<QWORD>(-1) ? 0.0 : static_cast<double>(position)));
    // The label texts themselves are traced, so a line is written only when what is shown changes.
    FTrace.Information(LabelLength->text(), LabelSelectionStart->text(), LabelSelectionEnd->text(), LabelSelectionSize->text());
}

#include "demos/tovrin/Unit1.h"

#include <cmath>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "Sondrel3DAudio.h"
#include "TimeTexts.h"
#include "WaveformWindowReader.h"
#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoLogo.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/ExactPeaksOption.h"
#include "library/PeakSummaryCache.h"
#include "demos/tovrin/FormProgress.h"

namespace {
constexpr TColor kChannelColor = 0x227722;
constexpr TColor kChannelBottomColor = 0x00FF00;
constexpr TColor kMarkerColor = 0x00FFFF;
constexpr std::int64_t kVertexBudget = 500000;
const QString kTitle = QStringLiteral("TSondrel3D Tutorial");
const QString kTimerTitle = QStringLiteral("TSondrel3D Tovrin Tutorial - D3D FPS: ");
const QStringList kHelpLines = {
    QStringLiteral("- Left mouse click: set selection start"),
    QStringLiteral("- Right mouse click: set selection end"),
    QStringLiteral("- Middle mouse click: quick play from click position"),
    QStringLiteral("- Mouse wheel: zoom in & out"),
    QStringLiteral("- Right mouse click on marker: delete"),
    QStringLiteral("- Left mouse click on marker: drag"),
    QStringLiteral("- Add Marker will add a marker at the selection start"),
};

// Pauses the channel when playback reaches the selection end (runs on the back end's sync thread).
void SelectionEndReached(HSYNC, DWORD channel, DWORD, void*)
{
    BASS_ChannelPause(channel);
    DemoTrace(QStringLiteral("selection end reached position=%1").arg(BASS_ChannelGetPosition(channel, BASS_POS_BYTE)));
}

QString PositionTraceText(std::uint32_t channel)
{
    return QString::number(BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
}
} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , FAudio(sondrel::library::LinkedAudioLibraryFunctions())
{
    setWindowTitle(kTitle);
    setFont(DemoFont(8, true));
    resize(DesignSize);
    FPlacer = new TAnchorPlacer(this, DesignSize);
    CreateControls();
    ConnectHandlers();
    Form2 = new TForm2(this); // created after the main window
}

TForm1::~TForm1()
{
    Sondrel3D1->StopRendering(); // the render thread asks the back end for positions
    CloseDecoding();
    BASS_Stop();
    BASS_Free();
}

void TForm1::CreateControls()
{
    Sondrel3D1 = new TSondrel3D(this);
    Sondrel3D1->setObjectName(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetCaption(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetBackgroundColor(0x000000);
    Sondrel3D1->setFont(DemoFont(8, true));
    QPalette yellowText = Sondrel3D1->palette();
    yellowText.setColor(QPalette::WindowText, Qt::yellow);
    Sondrel3D1->setPalette(yellowText);
    Sondrel3D1->MaximumVertexCount = 300000;
    Sondrel3D1->Animate = true;
    Sondrel3D1->SetActiveIndex(-1);
    Sondrel3D1->SetScrollBarHeight(14);
    Sondrel3D1->AllowQuickPlay = false;
    Sondrel3D1->AllowAmplitudeChangeWithKey = false;
    Sondrel3D1->SetScrollBarType(TSondrelScrollBarType::sdsbtWindows);
    Sondrel3D1->Animations = TSondrelAnimations::All();
    Sondrel3D1->ControlsFont = TSondrelFont { QStringLiteral("Tahoma"), 10, 0x00FF00 };
    Sondrel3D1->SetPanel3DPicture(DrawDemoLogo());
    Sondrel3D1->SetPanel3DPictureVisible(true);
    FPlacer->Place(Sondrel3D1, QRect(8, 8, 1109, 556), akLeft | akTop | akRight | akBottom);

    const TAnchors bottomLeft = akLeft | akBottom;
    ButtonOpen = new QPushButton(QStringLiteral("Open Audio..."), this);
    FPlacer->Place(ButtonOpen, QRect(8, 570, 98, 140), bottomLeft);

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
    ComboSelection->setCurrentIndex(1);
    ComboSelection->setGeometry(8, 86, 150, 22);
    CheckExactPeaks = CreateExactPeaksCheck(options);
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
    helpText->setPlainText(kHelpLines.join(QLatin1Char('\n')));
    auto* helpPlacer = new TAnchorPlacer(help, QSize(271, 140));
    helpPlacer->Place(helpText, QRect(8, 18, 255, 116), akLeft | akTop | akRight | akBottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer1->start();
}

void TForm1::ConnectHandlers()
{
    Sondrel3D1->OnSelection = [this](QObject*, TSondrelItem* item, TSondrelGraphItem* graphItem) {
        RunSilently([&] {
            // The selection just made: a graph item's own in item selection mode, else the item's.
            FSelectionGraph = graphItem ? static_cast<int>(graphItem->Index) : -1;
            const double start = graphItem ? static_cast<double>(graphItem->SelectionStart) : static_cast<double>(item->SelectionStart);
            const double end = graphItem ? static_cast<double>(graphItem->SelectionEnd) : static_cast<double>(item->SelectionEnd);
            SetSelectionEndSync(end);
            DemoTrace(QStringLiteral("selection graph=%1 start=%2 end=%3").arg(FSelectionGraph).arg(start, 0, 'f', 0).arg(end, 0, 'f', 0));
            RefreshInformation();
        });
    };
    Sondrel3D1->OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType change, bool&) {
        if (change == TSondrelMarkerChangeType::sdmctHover && marker)
            LabelMarker->setText(marker->Name);
        else if (change == TSondrelMarkerChangeType::sdmctLeave)
            LabelMarker->setText(QString());
        else
            return;
        DemoTrace(QStringLiteral("marker label=") + LabelMarker->text());
    };
    Sondrel3D1->OnPlay = [this](QObject*, TSondrelItem*, double position) {
        const std::uint32_t channel = FChannel;
        BASS_ChannelSetPosition(channel, static_cast<QWORD>(std::max(0.0, std::trunc(position))), BASS_POS_BYTE);
        BASS_ChannelPlay(channel, FALSE);
        DemoTrace(QStringLiteral("play position=%1").arg(PositionTraceText(channel)));
    };
    Sondrel3D1->OnPause = [this](QObject*, TSondrelItem*) {
        const std::uint32_t channel = FChannel;
        if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PAUSED) {
            BASS_ChannelPlay(channel, FALSE);
            DemoTrace(QStringLiteral("resume position=%1").arg(PositionTraceText(channel)));
        } else {
            BASS_ChannelPause(channel);
            DemoTrace(QStringLiteral("pause position=%1").arg(PositionTraceText(channel)));
        }
    };
    // Asked on the render thread.
    Sondrel3D1->OnNeedPlaybackPosition = [this](QObject*, TSondrelItem*) -> double {
        const QWORD position = BASS_ChannelGetPosition(FChannel, BASS_POS_BYTE);
        return position == static_cast<QWORD>(-1) ? 0.0 : static_cast<double>(position);
    };
    Sondrel3D1->OnNeedPlayStatus = [this](QObject*, TSondrelItem*) {
        switch (BASS_ChannelIsActive(FChannel)) {
        case BASS_ACTIVE_PLAYING: return TSondrelPlayStatus::sdpsPlaying;
        case BASS_ACTIVE_STALLED:
        case BASS_ACTIVE_PAUSED: return TSondrelPlayStatus::sdpsPaused;
        default: return TSondrelPlayStatus::sdpsStoped;
        }
    };
    Sondrel3D1->OnNeedAxisXText = [this](QObject*, TSondrelItem*, double value) { return TimeText(value); };

    connect(ButtonOpen, &QPushButton::clicked, this, [this] { Handle([this] { OpenClicked(); }); });
    connect(ButtonZoom, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->Zoom(); }); });
    connect(ButtonShowAll, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->ShowAll(); }); });
    connect(ButtonSelectAll, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->SelectAll(); }); });
    connect(ButtonAddMarker, &QPushButton::clicked, this, [this] { Handle([this] { AddMarker(); }); });
    connect(CheckScroll, &QCheckBox::toggled, this, [this](bool checked) { Sondrel3D1->SampleScroll = checked; });
    connect(CheckExactPeaks, &QCheckBox::toggled, this, [this](bool checked) { Handle([&] { ApplyExactPeaks(*Sondrel3D1, checked); }); });
    connect(ComboSelection, &QComboBox::currentIndexChanged, this, [this] { Handle([this] { SelectionListChanged(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] {
        RunSilently([this] {
            setWindowTitle(kTimerTitle + QString::number(Sondrel3D1->FPS()));
            RefreshInformation();
            TraceZoom();
        });
    });
}

TSondrelItem* TForm1::Item0() const
{
    return Sondrel3D1->Items()->Count() > 0 ? Sondrel3D1->Items()->Items(0) : nullptr;
}

template <class Body>
void TForm1::Handle(Body&& body)
{
    RunReporting(std::forward<Body>(body), [this](const QString& message) { ShowErrorBox(this, message); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FLoading) // the reading runs inside this handler's caller; it ends first
        event->ignore();
    else
        event->accept();
}

void TForm1::OpenClicked()
{
    if (FLoading)
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), kAudioFileFilter);
    if (!fileName.isEmpty())
        OpenFile(fileName);
}

bool TForm1::OpenFile(const QString& fileName)
{
    if (FLoading)
        return false;
    Sondrel3D1->StopRendering();
    const std::uint32_t old = FChannel.exchange(0);
    FreeAudioChannel(old); // its syncs go with it
    CloseDecoding();
    FSync = 0;
    FSelectionGraph = -1;

    const std::uint32_t channel = OpenAudioFile(fileName, kPlayingModuleFlags, kPlayingStreamFlags);
    if (channel == 0) {
        DemoTrace(QStringLiteral("open failed file=%1 error=%2").arg(fileName).arg(BASS_ErrorGetCode()));
        ShowErrorBox(this, QStringLiteral("Error opening audio file!"));
        return false;
    }
    FChannel = channel;
    BASS_CHANNELINFO info {};
    BASS_ChannelGetInfo(channel, &info);
    const std::uint32_t channels = std::max<DWORD>(1, info.chans);

    Sondrel3D1->Items()->Clear();
    Sondrel3D1->ShowCursor = true;
    Sondrel3D1->SolidCursor = true;
    Sondrel3D1->AllowQuickPlay = true;
    Sondrel3D1->CaptureMouseOnHover = false;
    const bool lines = RadioLines->isChecked();
    Sondrel3D1->MaximumVertexCount = lines ? kVertexBudget / channels : kVertexBudget;

    TSondrelItem* item = Sondrel3D1->Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(channels);
    TSondrelItemAxisY& axisY = item->Axis->AxisY;
    axisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    axisY.CustomRangeMaximum = 1.0;
    axisY.GridCount = 4;
    axisY.Font.Size = channels >= 5 ? 6 : 8;
    item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
    SelectionListChanged(); // the list decides

    for (std::uint32_t i = 0; i < channels; ++i) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel %1").arg(i + 1);
        graph->Color = kChannelColor;
        graph->BottomColor = kChannelBottomColor;
        graph->Group = static_cast<std::int32_t>(i);
        graph->D3DVertexType = lines ? 3 : 4;
        graph->GraphDataType = TGraphDataType::sdgdtSample;
    }

    ReadSamples(fileName);
    Sondrel3D1->Initialize(0);
    Sondrel3D1->StartRendering();
    // A view that already had a device keeps its captions: they must read in this file's units.
    Sondrel3D1->UpdateCaptions();
    RefreshInformation();
    DemoTrace(QStringLiteral("opened file=%1 channels=%2 module=%3 budget=%4 samples=%5 length=%6")
                  .arg(QFileInfo(fileName).fileName())
                  .arg(channels)
                  .arg(info.ctype == BASS_CTYPE_MODULE ? 1 : 0)
                  .arg(qint64(Sondrel3D1->MaximumVertexCount))
                  .arg(item->GraphItems->Count() > 0 ? qint64(item->GraphItems->Items(0)->SampleCount) : 0)
                  .arg(double(item->Length()), 0, 'f', 0));
    return true;
}

void TForm1::ReadSamples(const QString& fileName)
{
    const std::uint32_t decoding = OpenAudioFile(fileName, kDecodingModuleFlags, kDecodingStreamFlags);
    if (decoding == 0)
        return;
    // While reading, the progress window paints; the main window takes no input.
    FLoading = true;
    setEnabled(false);
    Form2->ShowOverOwner();
    struct TReadingEnd {
        TForm1* Form;
        std::uint32_t Channel;
        bool Keep = false; //!< the channel stays open for the exact frames
        ~TReadingEnd()
        {
            if (!Keep)
                FreeAudioChannel(Channel);
            Form->Form2->hide();
            Form->setEnabled(true);
            Form->FLoading = false;
        }
    } end { this, decoding };

    sondrel::library::TLoadProgress progress;
    progress.Report = [this](std::int32_t percent) {
        if (percent != Form2->ProgressBar1->value()) {
            Form2->ProgressBar1->setValue(percent);
            DemoTrace(QStringLiteral("progress percent=%1").arg(percent));
            QApplication::processEvents();
        }
    };
    const sondrel::library::TWaveformReading reading = sondrel::library::ReadWaveformSamples(*Sondrel3D1, FAudio, decoding, {}, progress,
                                                                                                   { QFile::encodeName(fileName).toStdString() });
    if (!reading.Sources.empty()) {
        FWindowReader = std::make_unique<sondrel::library::TWaveformWindowReader>(FAudio, decoding, 0, reading);
        FDecoding = decoding;
        end.Keep = true;
    }
    if (TSondrelItem* item = Item0())
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(decoding, BASS_POS_BYTE)));
}

void TForm1::CloseDecoding()
{
    FWindowReader.reset(); // before its channel goes
    FreeAudioChannel(std::exchange(FDecoding, 0));
}

void TForm1::SelectionListChanged()
{
    TSondrelItem* item = Item0();
    const int index = ComboSelection->currentIndex();
    if (!item || (index != 0 && index != 1))
        return;
    item->SelectionMode = index == 0 ? TSondrelItemSelectionMode::sdismGlobal : TSondrelItemSelectionMode::sdismSingle;
}

void TForm1::AddMarker()
{
    // Without a file there is no item to mark: nothing is asked.
    if (!Item0() || FLoading)
        return;
    const std::optional<QString> name = AskText(this, QStringLiteral("Add a marker"), QStringLiteral("Marker name:"), QStringLiteral("New marker"));
    TSondrelItem* item = Item0(); // the box ran the event loop
    if (!name || !item)
        return;
    // The selection the information group shows, whichever channel it was made on.
    const double position = ShownSelection(*item).first;
    if (TSondrelMarker* marker = item->Markers->Add()) {
        marker->Name = *name;
        marker->Position = position;
        marker->Color = kMarkerColor;
        DemoTrace(QStringLiteral("marker name=%1 position=%2").arg(*name).arg(position, 0, 'f', 0));
    }
}

void TForm1::SetSelectionEndSync(double selectionEnd)
{
    const std::uint32_t channel = FChannel;
    if (channel == 0)
        return;
    if (FSync != 0)
        BASS_ChannelRemoveSync(channel, FSync);
    FSync = BASS_ChannelSetSync(channel, BASS_SYNC_POS, static_cast<QWORD>(std::max(0.0, std::trunc(selectionEnd))),
                                SelectionEndReached, nullptr);
}

void TForm1::TraceZoom()
{
    if (!DemoTraceEnabled())
        return;
    TSondrelItem* item = Item0();
    const double zoom = item ? static_cast<double>(item->Zoom) : 1.0;
    if (zoom != FTracedZoom) {
        FTracedZoom = zoom;
        DemoTrace(QStringLiteral("zoom value=%1").arg(zoom));
    }
}

QString TForm1::TimeText(double value) const
{
    return sondrel::library::PositionTimeText(FAudio, FChannel, value);
}

std::pair<double, double> TForm1::ShownSelection(const TSondrelItem& item) const
{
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
    LabelPlaybackPosition->setText(TimeText(position == static_cast<QWORD>(-1) ? 0.0 : static_cast<double>(position)));
    const QString shown = QStringLiteral("length=%1 start=%2 end=%3 size=%4")
                              .arg(LabelLength->text(), LabelSelectionStart->text(), LabelSelectionEnd->text(), LabelSelectionSize->text());
    if (shown != FShownInformation) {
        FShownInformation = shown;
        DemoTrace(QStringLiteral("information ") + shown);
    }
}

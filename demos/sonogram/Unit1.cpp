#include "demos/sonogram/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "AudioLoading.h"
#include "LinkedAudioLibrary.h"
#include "Sondrel3DAudio.h"
#include "SonogramView.h"
#include "TimeTexts.h"
#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/ExactPeaksOption.h"
#include "demos/tovrin/FormProgress.h"

namespace {
constexpr TColor kSonogramColor = 0x227722;
constexpr TColor kMarkerColor = 0xFF0000;
constexpr std::int64_t kVertexBudget = 2000000;
constexpr std::uint32_t kRows = 256;
const QString kTitle = QStringLiteral("TSondrel3D Tutorial");
const QString kTimerTitle = QStringLiteral("TSondrel3D Sonogram Tutorial - D3D FPS: ");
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

void TForm1::CreateControls()
{
    Sondrel3D1 = new TSondrel3D(this);
    Sondrel3D1->setObjectName(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetCaption(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetBackgroundColor(0x000000);
    Sondrel3D1->setFont(DemoFont(8));
    Sondrel3D1->Animate = true;
    Sondrel3D1->SetActiveIndex(-1);
    Sondrel3D1->SetScrollBarHeight(14);
    Sondrel3D1->AllowQuickPlay = false;
    Sondrel3D1->AllowAmplitudeChangeWithKey = false;
    Sondrel3D1->SetScrollBarType(TSondrelScrollBarType::sdsbtWindows);
    Sondrel3D1->Animations = TSondrelAnimations::All();
    Sondrel3D1->ControlsFont = TSondrelFont { QStringLiteral("Tahoma"), 10, 0x00FF00 };
    FPlacer->Place(Sondrel3D1, QRect(8, 8, 976, 671), akLeft | akTop | akRight | akBottom);

    auto button = [&](const QString& text, const QRect& place) {
        auto* b = new QPushButton(text, this);
        FPlacer->Place(b, place, akLeft | akBottom);
        return b;
    };
    ButtonOpen = button(QStringLiteral("Open audio..."), QRect(8, 685, 98, 25));
    ButtonZoom = button(QStringLiteral("Zoom"), QRect(120, 685, 75, 25));
    ButtonShowAll = button(QStringLiteral("Show All"), QRect(201, 685, 75, 25));
    ButtonSelectAll = button(QStringLiteral("Select All"), QRect(288, 685, 75, 25));
    ButtonAddMarker = button(QStringLiteral("Add Marker"), QRect(369, 685, 75, 25));
    CheckExactPeaks = CreateExactPeaksCheck(this);
    FPlacer->Place(CheckExactPeaks, QRect(456, 687, 110, 21), akLeft | akBottom);

    // The view settings, applied to the loaded sonogram at once and kept for the next file.
    auto combo = [&](const char* name, const QStringList& items, const QString& tip, const QRect& place) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        c->setToolTip(tip);
        FPlacer->Place(c, place, akLeft | akBottom);
        return c;
    };
    ComboScale = combo("ComboScale", { QStringLiteral("Linear"), QStringLiteral("Log"), QStringLiteral("Mel") },
                       QStringLiteral("Frequency scale (log from 20 Hz unless a lowest frequency is set)"), QRect(572, 686, 66, 23));
    ComboColours = combo("ComboColours",
                         { QStringLiteral("HSL"), QStringLiteral("Viridis"), QStringLiteral("Magma"), QStringLiteral("Inferno"),
                           QStringLiteral("Grey") },
                         QStringLiteral("Colour map"), QRect(642, 686, 76, 23));
    ComboLevel = combo("ComboLevel",
                       { QStringLiteral("Root"), QStringLiteral("-60 dB"), QStringLiteral("-80 dB"), QStringLiteral("-100 dB"),
                         QStringLiteral("-120 dB") },
                       QStringLiteral("Level: the fourth root of the magnitude, or dB above a floor"), QRect(722, 686, 74, 23));
    auto spin = [&](const char* name, const QString& tip, const QString& zero, const QRect& place) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 384000);
        s->setSingleStep(100);
        s->setSuffix(QStringLiteral(" Hz"));
        s->setSpecialValueText(zero);
        s->setToolTip(tip);
        s->setKeyboardTracking(false); // applied when typing ends, not at every digit
        FPlacer->Place(s, place, akLeft | akBottom);
        return s;
    };
    SpinMinimumHz = spin("SpinMinimumHz", QStringLiteral("Lowest frequency shown"), QStringLiteral("Lowest"), QRect(800, 686, 90, 23));
    SpinMaximumHz = spin("SpinMaximumHz", QStringLiteral("Highest frequency shown"), QStringLiteral("Highest"), QRect(894, 686, 90, 23));
    // The window settings: changing them reads the file again.
    QStringList sizes;
    for (std::uint32_t frames = TSonogramWindowSettings::MinimumWindowFrames; frames <= TSonogramWindowSettings::MaximumWindowFrames; frames *= 2)
        sizes << QString::number(frames);
    ComboWindow = combo("ComboWindow", sizes, QStringLiteral("Frames per spectrum (the file is read again)"), QRect(572, 714, 66, 23));
    ComboWindow->setCurrentIndex(static_cast<int>(sizes.indexOf(QStringLiteral("512"))));
    ComboStep = combo("ComboStep",
                      { QStringLiteral("Step: window"), QStringLiteral("Step: 1/2"), QStringLiteral("Step: 1/4"), QStringLiteral("Step: 1/8") },
                      QStringLiteral("Frames from one column to the next, as a share of the window"), QRect(642, 714, 96, 23));
    ComboWindowFunction = combo("ComboWindowFunction",
                                { QStringLiteral("Hann"), QStringLiteral("Hamming"), QStringLiteral("Blackman-Harris"),
                                  QStringLiteral("Rectangular") },
                                QStringLiteral("Window function"), QRect(742, 714, 120, 23));

    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
    Timer1->start();
}

void TForm1::ConnectHandlers()
{
    Sondrel3D1->OnNeedAxisXText = [this](QObject*, TSondrelItem*, double value) {
        return sondrel::library::PositionTimeText(FAudio, FChannel, value);
    };
    Sondrel3D1->OnNeedAxisYText = [this](QObject*, TSondrelItem* item, double value) {
        const QString text = sondrel::library::SonogramItemFrequencyText(item, FSampleRate, value);
        if (DemoTraceEnabled()) {
            const QString line = QStringLiteral("axis y value=%1 text=%2").arg(value).arg(text);
            if (!FTracedTexts.contains(line)) {
                FTracedTexts.insert(line);
                DemoTrace(line);
            }
        }
        return text;
    };

    connect(ButtonOpen, &QPushButton::clicked, this, [this] { Handle([this] { OpenClicked(); }); });
    for (QComboBox* c : { ComboScale, ComboColours, ComboLevel })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Handle([this] { ApplyView(); }); });
    for (QComboBox* c : { ComboWindow, ComboStep, ComboWindowFunction })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Handle([this] { ApplyWindow(); }); });
    for (QSpinBox* s : { SpinMinimumHz, SpinMaximumHz })
        connect(s, &QSpinBox::valueChanged, this, [this] { Handle([this] { ApplyView(); }); });
    connect(ButtonZoom, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->Zoom(); }); });
    connect(ButtonShowAll, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->ShowAll(); }); });
    connect(ButtonSelectAll, &QPushButton::clicked, this, [this] { Handle([this] { if (Item0()) Sondrel3D1->SelectAll(); }); });
    connect(ButtonAddMarker, &QPushButton::clicked, this, [this] { Handle([this] { AddMarker(); }); });
    connect(CheckExactPeaks, &QCheckBox::toggled, this, [this](bool checked) { Handle([&] { ApplyExactPeaks(*Sondrel3D1, checked); }); });
    connect(Timer1, &QTimer::timeout, this,
            [this] { RunSilently([this] { setWindowTitle(kTimerTitle + QString::number(Sondrel3D1->FPS())); }); });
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
    FileName = fileName;
    Sondrel3D1->StopRendering();
    if (FChannel != 0) {
        const std::uint32_t old = FChannel;
        FreeAudioChannel(old);
        FChannel = 0;
        // What the back end says about the old handle now: 4 (unknown handle) once it is released.
        BASS_ChannelGetLength(old, BASS_POS_BYTE);
        DemoTrace(QStringLiteral("released channel=%1 check=%2").arg(old).arg(BASS_ErrorGetCode()));
    }

    FChannel = OpenAudioFile(fileName, kDecodingModuleFlags, kDecodingStreamFlags);
    if (FChannel == 0) {
        ShowErrorBox(this, QStringLiteral("Error opening audio file, error code: %1").arg(BASS_ErrorGetCode()));
        return false;
    }
    BASS_CHANNELINFO info {};
    BASS_ChannelGetInfo(FChannel, &info);
    FSampleRate = info.freq;
    FTracedTexts.clear();

    Sondrel3D1->Items()->Clear();
    Sondrel3D1->ShowCursor = true;
    Sondrel3D1->SolidCursor = true;
    Sondrel3D1->AllowQuickPlay = true;
    Sondrel3D1->CaptureMouseOnHover = false;
    Sondrel3D1->MaximumVertexCount = kVertexBudget;

    TSondrelItem* item = Sondrel3D1->Items()->Add();
    item->DisplayType = TSondrelType::sdtSonogramMono;
    TSondrelItemAxisY& axisY = item->Axis->AxisY;
    axisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    axisY.CustomRangeMaximum = 256.0;
    axisY.GridCount = 4;
    axisY.Font.Size = 8;
    axisY.MarginWidthChars = 8;
    item->Axis->AxisX.Font.Size = 8;

    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Name = QStringLiteral("Channel 1");
    graph->Color = kSonogramColor;
    graph->D3DVertexType = 4;
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramWindow = WindowFromControls();

    FillSonogram();
    ApplyView();
    Sondrel3D1->Initialize(0);
    Sondrel3D1->StartRendering();
    // A view that already had a device keeps its captions: they must read in this file's units.
    Sondrel3D1->UpdateCaptions();
    DemoTrace(QStringLiteral("opened file=%1 channel=%2 rate=%3 columns=%4 length=%5")
                  .arg(QFileInfo(fileName).fileName())
                  .arg(FChannel)
                  .arg(info.freq)
                  .arg(graph->SonogramRowCount > 0 ? qint64(graph->SampleCount / graph->SonogramRowCount) : 0)
                  .arg(double(item->Length()), 0, 'f', 0));
    return true;
}

void TForm1::FillSonogram()
{
    const std::uint32_t decoding = OpenAudioFile(FileName, kDecodingModuleFlags, kDecodingStreamFlags);
    if (decoding == 0)
        return;
    FLoading = true;
    setEnabled(false);
    Form2->ShowOverOwner();
    struct TReadingEnd {
        TForm1* Form;
        std::uint32_t Channel;
        ~TReadingEnd()
        {
            FreeAudioChannel(Channel);
            Form->Form2->hide();
            Form->setEnabled(true);
            Form->FLoading = false;
        }
    } end { this, decoding };

    if (TSondrelItem* item = Item0())
        item->GraphItems->Items(0)->SonogramRowCount = kRows;
    sondrel::library::TLoadProgress progress;
    progress.Report = [this](std::int32_t percent) {
        if (percent != Form2->ProgressBar1->value()) {
            Form2->ProgressBar1->setValue(percent);
            QApplication::processEvents();
        }
    };
    sondrel::library::ReadSonogramCells(*Sondrel3D1, FAudio, decoding, {}, progress);
    if (TSondrelItem* item = Item0())
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(decoding, BASS_POS_BYTE)));
}

void TForm1::ApplyView()
{
    if (!Item0() || FLoading)
        return;
    TSonogramViewSettings view;
    view.Scale = static_cast<TSonogramFrequencyScale>(ComboScale->currentIndex());
    view.ColourMap = static_cast<TSonogramColourMap>(ComboColours->currentIndex());
    if (const int level = ComboLevel->currentIndex(); level > 0) {
        view.Level = TSonogramLevel::Decibels;
        view.FloorDb = -40.0 - 20.0 * level;
    }
    view.MinimumHz = SpinMinimumHz->value();
    view.MaximumHz = SpinMaximumHz->value();
    if (view == Item0()->GraphItems->Items(0)->SonogramView)
        return;
    const QString problem = sondrel::library::ApplySonogramView(*Sondrel3D1, 0, 0, view);
    DemoTrace(QStringLiteral("view scale=%1 colours=%2 level=%3 min=%4 max=%5 %6")
                  .arg(ComboScale->currentText(), ComboColours->currentText(), ComboLevel->currentText())
                  .arg(view.MinimumHz)
                  .arg(view.MaximumHz)
                  .arg(problem.isEmpty() ? QStringLiteral("shown") : QStringLiteral("refused: ") + problem));
    if (!problem.isEmpty())
        ShowErrorBox(this, problem);
}

TSonogramWindowSettings TForm1::WindowFromControls() const
{
    TSonogramWindowSettings window;
    window.WindowFrames = TSonogramWindowSettings::MinimumWindowFrames << ComboWindow->currentIndex();
    window.StepFrames = ComboStep->currentIndex() > 0 ? window.WindowFrames >> ComboStep->currentIndex() : 0;
    window.Function = static_cast<TSonogramWindowFunction>(ComboWindowFunction->currentIndex());
    return window;
}

void TForm1::ApplyWindow()
{
    if (!Item0() || FLoading)
        return;
    const TSonogramWindowSettings window = WindowFromControls();
    if (window == Item0()->GraphItems->Items(0)->SonogramWindow)
        return;
    Sondrel3D1->StopRendering();
    Item0()->GraphItems->Items(0)->SonogramWindow = window;
    FillSonogram();
    TSondrelItem* item = Item0(); // the progress report ran the event loop
    if (!item)
        return;
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    // The new cells in the view shown (the classic window's are read in the classic view).
    sondrel::library::ApplySonogramView(*Sondrel3D1, 0, 0, graph->SonogramView);
    Sondrel3D1->Initialize(0);
    Sondrel3D1->StartRendering();
    Sondrel3D1->UpdateCaptions();
    DemoTrace(QStringLiteral("window frames=%1 step=%2 function=%3 columns=%4")
                  .arg(window.WindowFrames)
                  .arg(window.Step())
                  .arg(ComboWindowFunction->currentText())
                  .arg(graph->SonogramRowCount > 0 ? qint64(graph->SampleCount / graph->SonogramRowCount) : 0));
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
    if (TSondrelMarker* marker = item->Markers->Add()) {
        marker->Name = *name;
        marker->Position = static_cast<double>(item->SelectionStart);
        marker->Color = kMarkerColor;
        DemoTrace(QStringLiteral("marker name=%1 position=%2").arg(*name).arg(double(marker->Position), 0, 'f', 0));
    }
}

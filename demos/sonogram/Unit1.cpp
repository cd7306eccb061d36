/*
 * Builds the Sonogram demo window and keeps one display item whose first graph holds sonogram
 * cells read from the chosen file. OpenFile opens a decoding channel, builds the item and graph,
 * fills them through FillSonogram and then applies the view. Frequency scale, colour map, level
 * and frequency limits only restyle the loaded cells in ApplyView. Window size, step, function and
 * channel mode read the file again in ApplyWindow, which restores the previous settings if that
 * read fails. Each of these steps reports to FTrace.
 */
#include "demos/sonogram/Unit1.h"

#include <bit>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "component/AudioLoading.h"
#include "Sondrel3DAudio.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "TimeTexts.h"
#include "component/Sondrel3D.h"
#include "demos/common/KeyboardHelp.h"
#include "demos/common/Anchors.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/AudioLoad.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/ExactPeaksOption.h"

namespace {
constexpr TColor kSonogramColor = 0x227722;
constexpr TColor kMarkerColor = 0xFF0000;
// Passed to ClearForFile when a new file is opened.
constexpr std::int64_t kVertexBudget = 2000000;
// Set on the first graph before every read; the traced column count is SampleCount divided by it.
constexpr std::uint32_t kRows = 256;
} // namespace

TForm1::TForm1()
    : TAudioDemoWindow(DesignSize, QStringLiteral("TSondrel3D Sonogram Tutorial - D3D FPS: "), kMarkerColor)
{
    CreateControls();
    ConnectHandlers();
}

void TForm1::CreateControls()
{
    CreateDisplay(DemoFont(8), QRect(8, 8, 976, 671));
    // The strip of the whole file and the frequency, note and level under the pointer.
    Sondrel3D1->SetShowOverview(true);
    Sondrel3D1->SetShowReadout(true);

    // Buttons anchored left and bottom stay under the display when the window is resized.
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
    connect(button(QStringLiteral("Help..."), QRect(8, 714, 98, 25)), &QPushButton::clicked, this, [this] {
        ShowInformationBox(this, (QStringList { QStringLiteral("- Left mouse click: set selection start"),
                                                QStringLiteral("- Right mouse click: set selection end"),
                                                QStringLiteral("- Middle mouse click: quick play from click position"),
                                                QStringLiteral("- Mouse wheel: zoom in & out") }
                                  + KeyboardHelpLines())
                                     .join(QLatin1Char('\n')));
    });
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
        // 0 shows the special text ("Lowest" or "Highest") instead of "0 Hz".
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
    // Entry i is MinimumWindowFrames doubled i times, so WindowFromControls turns an index back
    // into frames with a shift, and ApplyWindow inverts that with countr_zero.
    for (std::uint32_t frames = TSonogramWindowSettings::MinimumWindowFrames; frames <= TSonogramWindowSettings::MaximumWindowFrames; frames *= 2)
        sizes << QString::number(frames);
    ComboWindow = combo("ComboWindow", sizes, QStringLiteral("Frames per spectrum (the file is read again)"), QRect(572, 714, 66, 23));
    // The window list starts at its 512 entry.
    ComboWindow->setCurrentIndex(static_cast<int>(sizes.indexOf(QStringLiteral("512"))));
    ComboStep = combo("ComboStep",
                      { QStringLiteral("Step: window"), QStringLiteral("Step: 1/2"), QStringLiteral("Step: 1/4"), QStringLiteral("Step: 1/8") },
                      QStringLiteral("Frames from one column to the next, as a share of the window"), QRect(642, 714, 96, 23));
    ComboWindowFunction = combo("ComboWindowFunction",
                                { QStringLiteral("Hann"), QStringLiteral("Hamming"), QStringLiteral("Blackman-Harris"),
                                  QStringLiteral("Rectangular") },
                                QStringLiteral("Window function"), QRect(742, 714, 120, 23));
    ComboChannels = combo("ComboChannels", { QStringLiteral("Channels mixed"), QStringLiteral("Each channel") },
                          QStringLiteral("The channels mixed, or one lane per channel (the file is read again)"),
                          QRect(866, 714, 118, 23));
    CheckColourScale = new QCheckBox(QStringLiteral("Colour scale"), this);
    CheckColourScale->setObjectName(QStringLiteral("CheckColourScale"));
    CheckColourScale->setToolTip(QStringLiteral("A bar beside the view showing the colours' levels in dB"));
    FPlacer->Place(CheckColourScale, QRect(456, 715, 110, 21), akLeft | akBottom);
}

void TForm1::ConnectHandlers()
{
    Sondrel3D1->OnNeedAxisXText = [this](QObject*, TSondrelItem*, double value) {
        return sondrel::library::PositionTimeText(FAudio, FChannel, value);
    };
    // Each Y axis text is also handed to the trace, which writes it only once per file.
    Sondrel3D1->OnNeedAxisYText = [this](QObject*, TSondrelItem* item, double value) {
        const QString text = sondrel::library::SonogramItemFrequencyText(item, FSampleRate, value);
        FTrace.AxisY(value, text);
        return text;
    };

    ConnectCommands(20);
    // These controls only restyle the cells already read.
    for (QComboBox* c : { ComboScale, ComboColours, ComboLevel })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Handle("view", [this] { ApplyView(); }); });
    // The colour bar goes straight to the display, with no check against a loaded item.
    connect(CheckColourScale, &QCheckBox::toggled, this, [this](bool on) { Sondrel3D1->SetSonogramColourScale(on); });
    // These controls change how the file is read, so they go through ApplyWindow and read it
    // again.
    for (QComboBox* c : { ComboWindow, ComboStep, ComboWindowFunction, ComboChannels })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Handle("window", [this] { ApplyWindow(); }); });
    for (QSpinBox* s : { SpinMinimumHz, SpinMaximumHz })
        connect(s, &QSpinBox::valueChanged, this, [this] { Handle("view", [this] { ApplyView(); }); });
}

bool TForm1::OpenFile(const QString& fileName)
{
    // No new file while a read is in progress.
    if (Loading())
        return false;
    FileName = fileName;
    // Rendering stops before the old channel is freed, and the trace runs after the free so that
    // it can report on the dead handle.
    Sondrel3D1->StopRendering();
    if (FChannel != 0) {
        FreeAudioChannel(FChannel);
        FTrace.Released(FChannel);
        FChannel = 0;
    }

    // A return of 0 means failure; FChannel stays 0 and the back end's error code is shown.
    FChannel = OpenAudioFile(fileName, kDecodingModuleFlags, kDecodingStreamFlags);
    if (FChannel == 0) {
        ShowErrorBox(this, QStringLiteral("Error opening audio file, error code: %1").arg(BASS_ErrorGetCode()));
        return false;
    }
    BASS_CHANNELINFO info {};
    BASS_ChannelGetInfo(FChannel, &info);
    FSampleRate = info.freq;
    FTrace.NewFile();

    // The old items go before a single item with one graph is added below.
    ClearForFile(kVertexBudget);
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
    // A new file is read with whatever window settings the controls show now.
    graph->SonogramWindow = WindowFromControls();

    // A failed read is shown, but the file still counts as opened and the current view is still
    // applied.
    if (const QString problem = FillSonogram(); !problem.isEmpty())
        ShowErrorBox(this, problem);
    ApplyView();
    StartShowing();
    FTrace.Opened(fileName, FChannel, info, *Sondrel3D1);
    return true;
}

QString TForm1::FillSonogram()
{
    // The read uses TAudioLoad's own channel of FileName, not FChannel. When the load has no
    // channel, an empty text is returned, the same as on success.
    TAudioLoad load(*this, FileName);
    if (load.Channel() == 0)
        return {};
    // Item0 is checked again after the read, because reporting progress runs the event loop.
    if (TSondrelItem* item = Item0())
        item->GraphItems->Items(0)->SonogramRowCount = kRows;
    // ReadSonogramCells gets the display, so it reads with the window settings already stored on
    // the graph.
    const auto reading = sondrel::library::ReadSonogramCells(*Sondrel3D1, FAudio, load.Channel(), {}, load.Progress());
    if (!reading.Problem.empty())
        return QString::fromStdString(reading.Problem);
    if (TSondrelItem* item = Item0())
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(load.Channel(), BASS_POS_BYTE)));
    return {};
}

void TForm1::ApplyView()
{
    // Does nothing before a file is loaded or while a read is running.
    if (!Item0() || Loading())
        return;
    TSonogramViewSettings view;
    view.Scale = static_cast<TSonogramFrequencyScale>(ComboScale->currentIndex());
    view.ColourMap = static_cast<TSonogramColourMap>(ComboColours->currentIndex());
    // Level index 0, "Root", keeps the default level. Index k gives a floor of -40 - 20k dB: index
    // 1 gives -60 and index 4 gives -120, matching the list.
    if (const int level = ComboLevel->currentIndex(); level > 0) {
        view.Level = TSonogramLevel::Decibels;
        view.FloorDb = -40.0 - 20.0 * level;
    }
    view.MinimumHz = SpinMinimumHz->value();
    view.MaximumHz = SpinMaximumHz->value();
    // A view equal to the stored one returns early, so it is neither applied again nor traced.
    if (view == Item0()->GraphItems->Items(0)->SonogramView)
        return;
    // The first lane decides the problem. The other lanes are set only when it succeeds, and their
    // results are ignored.
    const QString problem = sondrel::library::ApplySonogramView(*Sondrel3D1, 0, 0, view);
    // The lanes of each channel share the view.
    for (std::int32_t lane = 1; problem.isEmpty() && lane < Item0()->GraphItems->Count(); ++lane)
        sondrel::library::ApplySonogramView(*Sondrel3D1, 0, lane, view);
    FTrace.View(ComboScale->currentText(), ComboColours->currentText(), ComboLevel->currentText(), view, problem);
    if (!problem.isEmpty())
        ShowErrorBox(this, problem);
}

TSonogramWindowSettings TForm1::WindowFromControls() const
{
    TSonogramWindowSettings window;
    // Index k gives MinimumWindowFrames shifted left by k.
    window.WindowFrames = TSonogramWindowSettings::MinimumWindowFrames << ComboWindow->currentIndex();
    // Step index 0 ("Step: window") stores 0. Index k stores WindowFrames >> k, so a 512-frame
    // window at "Step: 1/4" (index 2) steps 128 frames.
    window.StepFrames = ComboStep->currentIndex() > 0 ? window.WindowFrames >> ComboStep->currentIndex() : 0;
    window.Function = static_cast<TSonogramWindowFunction>(ComboWindowFunction->currentIndex());
    window.Channels = static_cast<TSonogramChannels>(ComboChannels->currentIndex());
    return window;
}

void TForm1::ApplyWindow()
{
    // Same guards as ApplyView: a loaded item and no read running.
    if (!Item0() || Loading())
        return;
    const TSonogramWindowSettings window = WindowFromControls();
    // Settings equal to the graph's current ones cause no read.
    if (window == Item0()->GraphItems->Items(0)->SonogramWindow)
        return;
    Sondrel3D1->StopRendering();
    // The new settings go on the graph before FillSonogram, because the read takes them from
    // there. The previous ones are kept in case it fails.
    const TSonogramWindowSettings previous = Item0()->GraphItems->Items(0)->SonogramWindow;
    Item0()->GraphItems->Items(0)->SonogramWindow = window;
    const QString problem = FillSonogram();
    TSondrelItem* item = Item0(); // the progress report ran the event loop
    if (!item)
        return;
    if (!problem.isEmpty()) {
        // Nothing was read: the cells of the previous window stay, and so do its settings.
        item->GraphItems->Items(0)->SonogramWindow = previous;
        // Signals are blocked so that putting the controls back does not call ApplyWindow again.
        const QSignalBlocker blockWindow(ComboWindow), blockStep(ComboStep), blockFunction(ComboWindowFunction),
            blockChannels(ComboChannels);
        ComboChannels->setCurrentIndex(static_cast<int>(previous.Channels));
        // The index is the shift count: 2048 frames over a 512-frame minimum give 4, and
        // countr_zero(4) is 2. The step index follows the same rule: 512 / 128 = 4, which gives 2.
        ComboWindow->setCurrentIndex(std::countr_zero(previous.WindowFrames / TSonogramWindowSettings::MinimumWindowFrames));
        ComboStep->setCurrentIndex(previous.StepFrames == 0 ? 0 : std::countr_zero(previous.WindowFrames / previous.StepFrames));
        ComboWindowFunction->setCurrentIndex(static_cast<int>(previous.Function));
        // Rendering restarts here because it was stopped before the failed read.
        Sondrel3D1->StartRendering();
        ShowErrorBox(this, problem);
        return;
    }
    // The first graph's view is applied to every lane, including lanes the new channel mode may
    // have added.
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    // The new cells in the view shown (the classic window's are read in the classic view).
    for (std::int32_t lane = 0; lane < item->GraphItems->Count(); ++lane)
        sondrel::library::ApplySonogramView(*Sondrel3D1, 0, lane, graph->SonogramView);
    // Initialize runs after the views are set, before rendering starts again.
    Sondrel3D1->Initialize(0);
    Sondrel3D1->StartRendering();
    Sondrel3D1->UpdateCaptions();
    // The traced column count is SampleCount over SonogramRowCount, or 0 without rows. The lane
    // count is the number of graphs.
    FTrace.Window(window, ComboWindowFunction->currentText(),
                  graph->SonogramRowCount > 0 ? qint64(graph->SampleCount / graph->SonogramRowCount) : 0,
                  item->GraphItems->Count());
}

/*
 * Builds the Detailed window: the display, two vertical scroll bars to its right, and groups of
 * buttons, radios, spin boxes and checks below it. It then wires each control to a change of
 * display item 0. Every handler passes through the inherited Handle with a command name, and the
 * Handled override traces item 0 under that name. The setters below do nothing when Item0() gives
 * no item.
 */
#include "demos/detailed/Unit1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include "component/Sondrel3D.h"
#include "demos/common/KeyboardHelp.h"
#include "demos/common/Anchors.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/ExactPeaksOption.h"
#include "demos/detailed/DetailedDataSets.h"
#include "demos/detailed/DetailedTrace.h"

namespace {
constexpr TColor kMarkerColor = 0xFF0000;
const QStringList kHelpLines = {
    QStringLiteral("- Left mouse click: set selection start"),  QStringLiteral("- Right mouse click: set selection end"),
    QStringLiteral("- Mouse wheel: zoom in & out"),             QStringLiteral("- Right mouse click on marker: delete"),
    QStringLiteral("- Left mouse click on marker: drag"),       QStringLiteral("- Add Marker will add a marker at the selection start"),
};

// Makes a vertical bar with the given range and start value that moves one unit per arrow click.
QScrollBar* VerticalScrollBar(QWidget* parent, int min, int max, int position)
{
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setRange(min, max);
    bar->setSingleStep(1);
    bar->setPageStep(1); // no page: the thumb covers no range, a page click moves by one
    bar->setValue(position);
    return bar;
}
} // namespace

// Controls are made before the handlers are connected. Because of that, the setValue and
// setChecked calls during creation run no handler and write no trace.
TForm1::TForm1()
    : TDemoWindow(DesignSize, QStringLiteral("TSondrel3D Detailed Tutorial - D3D FPS: "), kMarkerColor)
{
    CreateControls();
    ConnectHandlers();
}

void TForm1::CreateControls()
{
    // The display takes the top-left area. The places given here and below refer to DesignSize.
    CreateDisplay(DemoFont(8), QRect(8, 8, 934, 586));

    // Runs 0 to 100 and starts at 0, which becomes a sample amplitude of 0.0 to 1.0.
    ScrollBar1 = VerticalScrollBar(this, 0, 100, 0);
    // Anchored to the top, right and bottom, so the bar keeps to the right edge and takes the
    // window's height.
    FPlacer->Place(ScrollBar1, QRect(948, 8, 17, 586), akTop | akRight | akBottom);
    // Runs 1 to 1,000,000 and starts at 1, which becomes a Y range maximum of 10 to 10,000,000.
    ScrollBar2 = VerticalScrollBar(this, 1, 1000000, 1);
    FPlacer->Place(ScrollBar2, QRect(971, 8, 17, 586), akTop | akRight | akBottom);

    const TAnchors bottomLeft = akLeft | akBottom;
    // Only buttons on the form itself go through the placer, with bottom-left anchors. Buttons
    // inside a group get a fixed geometry in the group's coordinates, and the group is placed
    // instead.
    auto button = [&](const QString& text, QWidget* parent, const QRect& place) {
        auto* b = new QPushButton(text, parent);
        if (parent == this)
            FPlacer->Place(b, place, bottomLeft);
        else
            b->setGeometry(place);
        return b;
    };
    ButtonGeneratePositive = button(QStringLiteral("Generate Positive"), this, QRect(8, 607, 98, 25));
    ButtonGenerateMono = button(QStringLiteral("Generate Mono"), this, QRect(8, 634, 98, 25));
    ButtonGenerateStereo = button(QStringLiteral("Generate Stereo"), this, QRect(8, 661, 98, 25));
    ButtonGenerateGradient = button(QStringLiteral("Gen. Gradient"), this, QRect(8, 688, 98, 25));

    auto group = [&](const QString& title, const QRect& place, TAnchors anchors) {
        auto* g = new QGroupBox(title, this);
        FPlacer->Place(g, place, anchors);
        return g;
    };
    // Radios sit in one column at x 8. The caller gives the row and whether the radio starts
    // selected.
    auto radio = [](const QString& text, QWidget* parent, int top, bool checked) {
        auto* r = new QRadioButton(text, parent);
        r->setGeometry(8, top, 64, 20);
        r->setChecked(checked);
        return r;
    };
    // Grid-count boxes take 1 to 100, start at 10, and sit at x 72, beside the radios.
    auto spin = [](QWidget* parent, int top) {
        auto* s = new QSpinBox(parent);
        s->setRange(1, 100);
        s->setValue(10);
        s->setGeometry(72, top, 62, 22);
        return s;
    };

    QGroupBox* grid = group(QStringLiteral(" Grid: "), QRect(112, 600, 144, 110), bottomLeft);
    RadioGridBoth = radio(QStringLiteral("Both"), grid, 18, true);
    RadioGridY = radio(QStringLiteral("Y"), grid, 40, false);
    RadioGridX = radio(QStringLiteral("X"), grid, 62, false);
    RadioGridNone = radio(QStringLiteral("None"), grid, 84, false);
    // The Y count box sits by the Y radio (top 39 and 40), and the X count box by the X radio.
    SpinEdit1 = spin(grid, 39);
    SpinEdit2 = spin(grid, 61);

    // Every "Show Axis" check sits on the group's bottom row and starts ticked.
    auto check = [](const QString& text, QWidget* parent) {
        auto* c = new QCheckBox(text, parent);
        c->setGeometry(8, 84, 90, 20);
        c->setChecked(true);
        return c;
    };
    QGroupBox* axisY = group(QStringLiteral(" Y Axis: "), QRect(262, 600, 106, 110), bottomLeft);
    RadioYBoth = radio(QStringLiteral("Both"), axisY, 18, true);
    RadioYLeft = radio(QStringLiteral("Left"), axisY, 40, false);
    RadioYRight = radio(QStringLiteral("Right"), axisY, 62, false);
    CheckShowAxisY = check(QStringLiteral("Show Axis"), axisY);

    QGroupBox* axisX = group(QStringLiteral(" X Axis: "), QRect(374, 600, 99, 110), bottomLeft);
    RadioXBoth = radio(QStringLiteral("Both"), axisX, 18, true);
    RadioXBottom = radio(QStringLiteral("Bottom"), axisX, 40, false);
    RadioXTop = radio(QStringLiteral("Top"), axisX, 62, false);
    CheckShowAxisX = check(QStringLiteral("Show Axis"), axisX);

    QGroupBox* commands = group(QStringLiteral(" Commands: "), QRect(479, 600, 186, 79), bottomLeft);
    ButtonZoom = button(QStringLiteral("Zoom"), commands, QRect(8, 18, 82, 25));
    ButtonShowAll = button(QStringLiteral("Show All"), commands, QRect(96, 18, 82, 25));
    ButtonSelectAll = button(QStringLiteral("Select All"), commands, QRect(8, 47, 82, 25));
    ButtonAddMarker = button(QStringLiteral("Add Marker"), commands, QRect(96, 47, 82, 25));

    QGroupBox* marker = group(QStringLiteral(" Marker: "), QRect(479, 679, 186, 31), bottomLeft);
    LabelMarker = new QLabel(marker);
    LabelMarker->setGeometry(8, 14, 170, 15);

    QGroupBox* options = group(QStringLiteral(" Options: "), QRect(671, 600, 100, 110), bottomLeft);
    CheckExactPeaks = CreateExactPeaksCheck(options);
    CheckExactPeaks->setGeometry(8, 18, 88, 20);

    // The help group is anchored left, right and bottom, so it widens with the window. Its own
    // placer then stretches the text inside it.
    QGroupBox* help = group(QStringLiteral(" Help: "), QRect(777, 600, 211, 110), akLeft | akRight | akBottom);
    auto* helpText = new QPlainTextEdit(help);
    helpText->setReadOnly(true);
    helpText->setFrameShape(QFrame::NoFrame);
    // The demo's mouse help comes first, followed by the shared keyboard lines.
    helpText->setPlainText((kHelpLines + KeyboardHelpLines()).join(QLatin1Char('\n')));
    helpText->setGeometry(8, 18, 195, 86);
    // The text follows the group's width.
    auto* helpPlacer = new TAnchorPlacer(help, QSize(211, 110));
    helpPlacer->Place(helpText, QRect(8, 18, 195, 86), akLeft | akTop | akRight | akBottom);
}

void TForm1::ConnectHandlers()
{
    // The display asks for each graph's samples through this handler, and FillDetailedSamples
    // fills them.
    Sondrel3D1->OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    ShowMarkerNames(LabelMarker);
    ConnectCommands(20);

    // The data set travels as an int, and Generate casts it back and names it.
    connect(ButtonGenerateMono, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Mono)); });
    connect(ButtonGeneratePositive, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Positive)); });
    connect(ButtonGenerateStereo, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Stereo)); });
    connect(ButtonGenerateGradient, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Gradient)); });

    // Radios act when they become selected; the controls take effect only when changed.
    auto onSelected = [this](QRadioButton* radio, auto action) {
        // toggled fires on the radio losing its check as well as on the one gaining it. Only the
        // gaining side runs the action, so one change of selection runs one action.
        connect(radio, &QRadioButton::toggled, this, [radio, action](bool checked) {
            if (checked)
                action();
            (void)radio;
        });
    };
    // Each radio passes the Y flag first and the X flag second. Both shows both grids, and None
    // hides both.
    onSelected(RadioGridBoth, [this] { Handle("grid both", [this] { SetGrid(true, true); }); });
    onSelected(RadioGridY, [this] { Handle("grid y", [this] { SetGrid(true, false); }); });
    onSelected(RadioGridX, [this] { Handle("grid x", [this] { SetGrid(false, true); }); });
    onSelected(RadioGridNone, [this] { Handle("grid none", [this] { SetGrid(false, false); }); });
    // valueChanged fires on every step of the box, so each step sets the count and refreshes the
    // captions.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int value) {
        Handle("grid count y", [this, value] {
            if (TSondrelItem* item = Item0()) {
                item->Axis->AxisY.GridCount = value;
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this](int value) {
        Handle("grid count x", [this, value] {
            if (TSondrelItem* item = Item0()) {
                item->Axis->AxisX.GridCount = value;
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
    // Both passes 3, Left 1 and Right 2. The X radios below use the same numbers for Both, Bottom
    // and Top.
    onSelected(RadioYBoth, [this] { Handle("y axis both", [this] { SetAxisYPosition(3); }); });
    onSelected(RadioYLeft, [this] { Handle("y axis left", [this] { SetAxisYPosition(1); }); });
    onSelected(RadioYRight, [this] { Handle("y axis right", [this] { SetAxisYPosition(2); }); });
    onSelected(RadioXBoth, [this] { Handle("x axis both", [this] { SetAxisXPosition(3); }); });
    onSelected(RadioXBottom, [this] { Handle("x axis bottom", [this] { SetAxisXPosition(1); }); });
    onSelected(RadioXTop, [this] { Handle("x axis top", [this] { SetAxisXPosition(2); }); });
    // Changes to axis visibility and position go through ReInitialize. Changes to grid, amplitude
    // and range go through UpdateCaptions.
    connect(CheckShowAxisY, &QCheckBox::toggled, this, [this](bool ticked) {
        Handle("show y axis", [this, ticked] {
            if (TSondrelItem* item = Item0()) {
                item->Axis->AxisY.Visible = ticked;
                Sondrel3D1->ReInitialize();
            }
        });
    });
    connect(CheckShowAxisX, &QCheckBox::toggled, this, [this](bool ticked) {
        Handle("show x axis", [this, ticked] {
            if (TSondrelItem* item = Item0()) {
                item->Axis->AxisX.Visible = ticked;
                Sondrel3D1->ReInitialize();
            }
        });
    });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int position) {
        Handle("scroll bar 1", [this, position] {
            if (TSondrelItem* item = Item0()) {
                // Divides by 100. For example, position 50 gives an amplitude of 0.5.
                item->SampleAmplitude = static_cast<float>(position / 100.0f);
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this](int position) {
        Handle("scroll bar 2", [this, position] {
            if (TSondrelItem* item = Item0()) {
                // Dividing by 0.1 multiplies by ten. For example, position 25 gives a maximum of
                // 250.
                item->Axis->AxisY.CustomRangeMaximum = position / 0.1;
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
}

// Traces the display's state under the name the handler was given.
void TForm1::Handled(const char* command)
{
    TraceDetailedState(QString::fromLatin1(command), *Sondrel3D1);
}

void TForm1::Generate(int dataSet)
{
    // names is indexed by dataSet, so its order must follow TDetailedDataSet's values.
    static const char* const names[] = { "generate mono", "generate positive", "generate stereo", "generate gradient" };
    Handle(names[dataSet], [this, dataSet] { GenerateDetailedDataSet(*Sondrel3D1, static_cast<TDetailedDataSet>(dataSet), true); });
}

// y switches the Y axis grid and x the X axis grid, on item 0 only.
void TForm1::SetGrid(bool y, bool x)
{
    if (TSondrelItem* item = Item0()) {
        item->Axis->AxisY.GridVisible = y;
        item->Axis->AxisX.GridVisible = x;
        Sondrel3D1->UpdateCaptions();
    }
}

// position is cast straight to the axis position enum. The radios pass 1, 2 or 3.
void TForm1::SetAxisYPosition(int position)
{
    if (TSondrelItem* item = Item0()) {
        item->Axis->AxisY.Position = static_cast<TSondrelItemAxisYPosition>(position);
        Sondrel3D1->ReInitialize();
    }
}

void TForm1::SetAxisXPosition(int position)
{
    if (TSondrelItem* item = Item0()) {
        item->Axis->AxisX.Position = static_cast<TSondrelItemAxisXPosition>(position);
        Sondrel3D1->ReInitialize();
    }
}

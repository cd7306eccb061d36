#include "demos/detailed/Unit1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/ExactPeaksOption.h"
#include "demos/detailed/DetailedDataSets.h"

namespace {
constexpr TColor kMarkerColor = 0xFF0000;
const QString kTitle = QStringLiteral("TSondrel3D Tutorial");
const QString kTimerTitle = QStringLiteral("TSondrel3D Detailed Tutorial - D3D FPS: ");
const QStringList kHelpLines = {
    QStringLiteral("- Left mouse click: set selection start"),  QStringLiteral("- Right mouse click: set selection end"),
    QStringLiteral("- Mouse wheel: zoom in & out"),             QStringLiteral("- Right mouse click on marker: delete"),
    QStringLiteral("- Left mouse click on marker: drag"),       QStringLiteral("- Add Marker will add a marker at the selection start"),
};

const char* DisplayTypeName(TSondrelType type)
{
    switch (type) {
    case TSondrelType::sdtAsParent: return "asparent";
    case TSondrelType::sdtPositive: return "positive";
    case TSondrelType::sdtMono: return "mono";
    case TSondrelType::sdtStereo: return "stereo";
    case TSondrelType::sdtMulti: return "multi";
    case TSondrelType::sdtSonogramMono: return "sonogram";
    }
    return "?";
}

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

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(kTitle);
    setFont(DemoFont(8, true));
    resize(DesignSize);
    FPlacer = new TAnchorPlacer(this, DesignSize);
    CreateControls();
    ConnectHandlers();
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
    Sondrel3D1->ControlsFont = TSondrelFont { DemoFont(10).family(), 10, 0x00FF00 };
    FPlacer->Place(Sondrel3D1, QRect(8, 8, 934, 586), akLeft | akTop | akRight | akBottom);

    ScrollBar1 = VerticalScrollBar(this, 0, 100, 0);
    FPlacer->Place(ScrollBar1, QRect(948, 8, 17, 586), akTop | akRight | akBottom);
    ScrollBar2 = VerticalScrollBar(this, 1, 1000000, 1);
    FPlacer->Place(ScrollBar2, QRect(971, 8, 17, 586), akTop | akRight | akBottom);

    const TAnchors bottomLeft = akLeft | akBottom;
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
    auto radio = [](const QString& text, QWidget* parent, int top, bool checked) {
        auto* r = new QRadioButton(text, parent);
        r->setGeometry(8, top, 64, 20);
        r->setChecked(checked);
        return r;
    };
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
    SpinEdit1 = spin(grid, 39);
    SpinEdit2 = spin(grid, 61);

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

    QGroupBox* help = group(QStringLiteral(" Help: "), QRect(777, 600, 211, 110), akLeft | akRight | akBottom);
    auto* helpText = new QPlainTextEdit(help);
    helpText->setReadOnly(true);
    helpText->setFrameShape(QFrame::NoFrame);
    helpText->setPlainText(kHelpLines.join(QLatin1Char('\n')));
    helpText->setGeometry(8, 18, 195, 86);
    // The text follows the group's width.
    auto* helpPlacer = new TAnchorPlacer(help, QSize(211, 110));
    helpPlacer->Place(helpText, QRect(8, 18, 195, 86), akLeft | akTop | akRight | akBottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
    Timer1->start();
}

void TForm1::ConnectHandlers()
{
    Sondrel3D1->OnNeedSamples = [](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) { FillDetailedSamples(item, graph); };
    Sondrel3D1->OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType change, bool&) {
        if (change == TSondrelMarkerChangeType::sdmctHover && marker)
            LabelMarker->setText(marker->Name);
        else if (change == TSondrelMarkerChangeType::sdmctLeave)
            LabelMarker->setText(QString());
        else
            return;
        DemoTrace(QStringLiteral("marker label=") + LabelMarker->text());
    };

    connect(ButtonGenerateMono, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Mono)); });
    connect(ButtonGeneratePositive, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Positive)); });
    connect(ButtonGenerateStereo, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Stereo)); });
    connect(ButtonGenerateGradient, &QPushButton::clicked, this, [this] { Generate(static_cast<int>(TDetailedDataSet::Gradient)); });

    // Radios act when they become selected; the controls take effect only when changed.
    auto onSelected = [this](QRadioButton* radio, auto action) {
        connect(radio, &QRadioButton::toggled, this, [radio, action](bool checked) {
            if (checked)
                action();
            (void)radio;
        });
    };
    onSelected(RadioGridBoth, [this] { Handle("grid both", [this] { SetGrid(true, true); }); });
    onSelected(RadioGridY, [this] { Handle("grid y", [this] { SetGrid(true, false); }); });
    onSelected(RadioGridX, [this] { Handle("grid x", [this] { SetGrid(false, true); }); });
    onSelected(RadioGridNone, [this] { Handle("grid none", [this] { SetGrid(false, false); }); });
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
    onSelected(RadioYBoth, [this] { Handle("y axis both", [this] { SetAxisYPosition(3); }); });
    onSelected(RadioYLeft, [this] { Handle("y axis left", [this] { SetAxisYPosition(1); }); });
    onSelected(RadioYRight, [this] { Handle("y axis right", [this] { SetAxisYPosition(2); }); });
    onSelected(RadioXBoth, [this] { Handle("x axis both", [this] { SetAxisXPosition(3); }); });
    onSelected(RadioXBottom, [this] { Handle("x axis bottom", [this] { SetAxisXPosition(1); }); });
    onSelected(RadioXTop, [this] { Handle("x axis top", [this] { SetAxisXPosition(2); }); });
    connect(CheckExactPeaks, &QCheckBox::toggled, this, [this](bool ticked) {
        Handle("exact peaks", [this, ticked] { ApplyExactPeaks(*Sondrel3D1, ticked); });
    });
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
                item->SampleAmplitude = static_cast<float>(position / 100.0f);
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this](int position) {
        Handle("scroll bar 2", [this, position] {
            if (TSondrelItem* item = Item0()) {
                item->Axis->AxisY.CustomRangeMaximum = position / 0.1;
                Sondrel3D1->UpdateCaptions();
            }
        });
    });
    connect(ButtonZoom, &QPushButton::clicked, this, [this] { Handle("zoom", [this] { if (Item0()) Sondrel3D1->Zoom(); }); });
    connect(ButtonShowAll, &QPushButton::clicked, this, [this] { Handle("show all", [this] { if (Item0()) Sondrel3D1->ShowAll(); }); });
    connect(ButtonSelectAll, &QPushButton::clicked, this, [this] { Handle("select all", [this] { if (Item0()) Sondrel3D1->SelectAll(); }); });
    connect(ButtonAddMarker, &QPushButton::clicked, this, [this] { Handle("add marker", [this] { AddMarker(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { RunSilently([this] { TimerTick(); }); });
}

TSondrelItem* TForm1::Item0() const
{
    return Sondrel3D1->Items()->Count() > 0 ? Sondrel3D1->Items()->Items(0) : nullptr;
}

template <class Body>
void TForm1::Handle(const char* name, Body&& body)
{
    RunReporting(std::forward<Body>(body), [this](const QString& message) { ShowErrorBox(this, message); });
    RunSilently([&] { TraceState(QString::fromLatin1(name)); });
}

void TForm1::Generate(int dataSet)
{
    static const char* const names[] = { "generate mono", "generate positive", "generate stereo", "generate gradient" };
    Handle(names[dataSet], [this, dataSet] { GenerateDetailedDataSet(*Sondrel3D1, static_cast<TDetailedDataSet>(dataSet), true); });
}

void TForm1::SetGrid(bool y, bool x)
{
    if (TSondrelItem* item = Item0()) {
        item->Axis->AxisY.GridVisible = y;
        item->Axis->AxisX.GridVisible = x;
        Sondrel3D1->UpdateCaptions();
    }
}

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

void TForm1::AddMarker()
{
    // Without a data set there is no item to mark: nothing is asked.
    TSondrelItem* item = Item0();
    if (!item)
        return;
    const std::optional<QString> name = AskText(this, QStringLiteral("Add a marker"), QStringLiteral("Marker name:"), QStringLiteral("New marker"));
    item = Item0(); // the box ran the event loop
    if (!name || !item)
        return;
    if (TSondrelMarker* marker = item->Markers->Add()) {
        marker->Name = *name;
        marker->Position = static_cast<double>(item->SelectionStart);
        marker->Color = kMarkerColor;
    }
}

void TForm1::TraceState(const QString& event) const
{
    if (!DemoTraceEnabled())
        return;
    TSondrelItem* item = Item0();
    if (!item) {
        DemoTrace(event + QStringLiteral(": items=0"));
        return;
    }
    const TSondrelItemAxisY& y = item->Axis->AxisY;
    const TSondrelItemAxisX& x = item->Axis->AxisX;
    QStringList markers;
    for (int i = 0; i < item->Markers->Count(); ++i) {
        const TSondrelMarker* m = item->Markers->Items(i);
        markers << QStringLiteral("%1@%2#%3").arg(m->Name).arg(double(m->Position)).arg(quint32(m->Color), 6, 16, QLatin1Char('0'));
    }
    DemoTrace(QStringLiteral("%1: items=%2 display=%3 graphs=%4 ygrid=%5 xgrid=%6 ygridcount=%7 xgridcount=%8 ypos=%9 xpos=%10 "
                             "yvisible=%11 xvisible=%12 amplitude=%13 ymax=%14 ymin=%15 zoom=%16 selection=%17-%18 markers=[%19]")
                  .arg(event)
                  .arg(Sondrel3D1->Items()->Count())
                  .arg(QLatin1String(DisplayTypeName(item->DisplayType)))
                  .arg(item->GraphItems->Count())
                  .arg(int(bool(y.GridVisible)))
                  .arg(int(bool(x.GridVisible)))
                  .arg(int(y.GridCount))
                  .arg(int(x.GridCount))
                  .arg(int(static_cast<TSondrelItemAxisYPosition>(y.Position)))
                  .arg(int(static_cast<TSondrelItemAxisXPosition>(x.Position)))
                  .arg(int(bool(y.Visible)))
                  .arg(int(bool(x.Visible)))
                  .arg(double(item->SampleAmplitude))
                  .arg(double(y.CustomRangeMaximum))
                  .arg(double(y.CustomRangeMinimum))
                  .arg(double(item->Zoom))
                  .arg(double(item->SelectionStart))
                  .arg(double(item->SelectionEnd))
                  .arg(markers.join(QLatin1Char(','))));
}

void TForm1::TimerTick()
{
    setWindowTitle(kTimerTitle + QString::number(Sondrel3D1->FPS()));
}

/*
 * Implements the shared demo window. The constructor sets the title, font and size and creates the
 * placer that CreateDisplay and the demos use to anchor controls. CreateDisplay makes and
 * configures the display. ConnectCommands wires the buttons and starts the frame-rate timer, so
 * the buttons, the check box and Sondrel3D1 must exist before it runs. Button handlers go through
 * Handle, which sends what they throw to an error box and then calls Handled. Subclasses change
 * behaviour through the virtual hooks Loading, MarkerPosition, MarkerAdded and TimerTick.
 */
#include "demos/common/DemoWindow.h"

#include <utility>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "component/EventGuard.h"
#include "component/Sondrel3D.h"
#include "demos/common/Anchors.h"
#include "demos/common/DemoFonts.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/ExactPeaksOption.h"

TDemoWindow::TDemoWindow(QSize designSize, QString timerTitle, TColor markerColour)
    : FTimerTitle(std::move(timerTitle))
    , FMarkerColour(markerColour)
{
    setWindowTitle(QStringLiteral("TSondrel3D Tutorial"));
    setFont(DemoFont(8, true));
    resize(designSize);
    FPlacer = new TAnchorPlacer(this, designSize);
}

void TDemoWindow::CreateDisplay(const QFont& font, const QRect& place)
{
    Sondrel3D1 = new TSondrel3D(this);
    Sondrel3D1->setObjectName(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetCaption(QStringLiteral("Sondrel3D1"));
    Sondrel3D1->SetBackgroundColor(0x000000);
    Sondrel3D1->setFont(font);
    Sondrel3D1->Animate = true;
    Sondrel3D1->SetActiveIndex(-1);
    Sondrel3D1->SetScrollBarHeight(14);
    Sondrel3D1->AllowQuickPlay = false;
    Sondrel3D1->AllowAmplitudeChangeWithKey = false;
    Sondrel3D1->SetScrollBarType(TSondrelScrollBarType::sdsbtWindows);
    Sondrel3D1->Animations = TSondrelAnimations::All();
    Sondrel3D1->ControlsFont = TSondrelFont { DemoFont(10).family(), 10, 0x00FF00 };
    FPlacer->Place(Sondrel3D1, place, akLeft | akTop | akRight | akBottom);
}

void TDemoWindow::ConnectCommands(int interval)
{
    // Zoom, Show All and Select All do nothing while the display holds no item.
    connect(ButtonZoom, &QPushButton::clicked, this, [this] { Handle("zoom", [this] { if (Item0()) Sondrel3D1->Zoom(); }); });
    connect(ButtonShowAll, &QPushButton::clicked, this, [this] { Handle("show all", [this] { if (Item0()) Sondrel3D1->ShowAll(); }); });
    connect(ButtonSelectAll, &QPushButton::clicked, this, [this] { Handle("select all", [this] { if (Item0()) Sondrel3D1->SelectAll(); }); });
    connect(ButtonAddMarker, &QPushButton::clicked, this, [this] { Handle("add marker", [this] { AddMarker(); }); });
    connect(CheckExactPeaks, &QCheckBox::toggled, this, [this](bool ticked) {
        Handle("exact peaks", [this, ticked] { ApplyExactPeaks(*Sondrel3D1, ticked); });
    });
    Timer1 = new QTimer(this);
    Timer1->setInterval(interval);
    // Ticks use RunSilently, not Handle, so they never call Handled.
    connect(Timer1, &QTimer::timeout, this, [this] { RunSilently([this] { TimerTick(); }); });
    Timer1->start();
}

void TDemoWindow::ShowMarkerNames(QLabel* label)
{
    Sondrel3D1->OnMarkerChange = [label](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType change, bool&) {
        // Only a hover with a marker and a leave change the label; every other change returns
        // before tracing.
        if (change == TSondrelMarkerChangeType::sdmctHover && marker)
            label->setText(marker->Name);
        else if (change == TSondrelMarkerChangeType::sdmctLeave)
            label->setText(QString());
        else
            return;
        DemoTrace(QStringLiteral("marker label=") + label->text());
    };
}

TSondrelItem* TDemoWindow::Item0() const
{
    return Sondrel3D1->Items()->Count() > 0 ? Sondrel3D1->Items()->Items(0) : nullptr;
}

void TDemoWindow::Handle(const char* command, const std::function<void()>& body)
{
    RunReporting(body, [this](const QString& message) { ShowErrorBox(this, message); });
    // Handled follows the body whether or not the body threw.
    RunSilently([&] { Handled(command); });
}

void TDemoWindow::Handled(const char*) {}

bool TDemoWindow::Loading() const
{
    return false;
}

double TDemoWindow::MarkerPosition(const TSondrelItem& item) const
{
    return static_cast<double>(item.SelectionStart);
}

void TDemoWindow::MarkerAdded(const TSondrelMarker&) {}

void TDemoWindow::TimerTick()
{
    setWindowTitle(FTimerTitle + QString::number(Sondrel3D1->FPS()));
}

void TDemoWindow::AddMarker()
{
    // Without an item there is nothing to mark: nothing is asked.
    if (!Item0() || Loading())
        return;
    const std::optional<QString> name = AskText(this, QStringLiteral("Add a marker"), QStringLiteral("Marker name:"), QStringLiteral("New marker"));
    // Item 0 is looked up again because the items may have been cleared or replaced while the box
    // was open.
    TSondrelItem* item = Item0(); // the box ran the event loop
    if (!name || !item)
        return;
    // The position is read after the box closes, so a selection changed meanwhile is the one used.
    const double position = MarkerPosition(*item);
    // Add may return null; then no name is set and MarkerAdded is not called.
    if (TSondrelMarker* marker = item->Markers->Add()) {
        marker->Name = *name;
        marker->Position = position;
        marker->Color = FMarkerColour;
        MarkerAdded(*marker);
    }
}

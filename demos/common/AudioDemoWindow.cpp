/*
 * Builds the window both audio demos share on top of TDemoWindow. It holds the linked back end's
 * function table and the progress window, adds the Open button to the base commands, and prepares
 * and starts the display around a file load. FLoading is set and cleared by TAudioLoad, and the
 * overrides read it: it blocks closing, a second open and, through Loading, adding markers.
 */
#include "demos/common/AudioDemoWindow.h"

#include <utility>

#include <QCloseEvent>
#include <QFileDialog>
#include <QPushButton>

#include "LinkedAudioLibrary.h"
#include "component/Sondrel3D.h"
#include "demos/common/AudioDemoStart.h"
#include "demos/common/DemoTrace.h"
#include "demos/common/FormProgress.h"

TAudioDemoWindow::TAudioDemoWindow(QSize designSize, QString timerTitle, TColor markerColour)
    : TDemoWindow(designSize, std::move(timerTitle), markerColour)
    , FAudio(sondrel::library::LinkedAudioLibraryFunctions())
{
    // Parented to this window, so Qt deletes it with the window; TAudioLoad shows and hides it.
    Form2 = new TForm2(this);
}

void TAudioDemoWindow::ConnectCommands(int interval)
{
    // Open goes through Handle like the base commands, so what OpenClicked throws ends in an error
    // box.
    connect(ButtonOpen, &QPushButton::clicked, this, [this] { Handle("open", [this] { OpenClicked(); }); });
    TDemoWindow::ConnectCommands(interval);
}

void TAudioDemoWindow::ClearForFile(std::int64_t vertexBudget)
{
    Sondrel3D1->Items()->Clear();
    Sondrel3D1->ShowCursor = true;
    Sondrel3D1->SolidCursor = true;
    Sondrel3D1->AllowQuickPlay = true;
    Sondrel3D1->CaptureMouseOnHover = false;
    Sondrel3D1->MaximumVertexCount = vertexBudget;
}

void TAudioDemoWindow::StartShowing()
{
    Sondrel3D1->Initialize(0);
    Sondrel3D1->StartRendering();
    // A view that already had a device keeps its captions: they must read in this file's units.
    Sondrel3D1->UpdateCaptions();
}

bool TAudioDemoWindow::Loading() const
{
    return FLoading;
}

void TAudioDemoWindow::MarkerAdded(const TSondrelMarker& marker)
{
    DemoTrace(QStringLiteral("marker name=%1 position=%2").arg(marker.Name).arg(double(marker.Position), 0, 'f', 0));
}

void TAudioDemoWindow::closeEvent(QCloseEvent* event)
{
    if (FLoading) // the reading runs inside this handler's caller; it ends first
        event->ignore();
    else
        event->accept();
}

void TAudioDemoWindow::OpenClicked()
{
    // A load reports progress through processEvents, so a click can still be delivered mid-read;
    // it is dropped here.
    if (FLoading)
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), kAudioFileFilter);
    // The dialog returns an empty name when cancelled, and then nothing is opened.
    if (!fileName.isEmpty())
        OpenFile(fileName);
}

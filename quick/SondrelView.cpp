/*
 * Hosts an off-screen TSondrel3D display in a Qt Quick item and turns its whole widget tree into a
 * scene-graph texture. Frames announced by the drawing thread are queued to FrameAnnounced, and
 * PictureChanged schedules polish and update; updatePolish renders the display into FPicture, and
 * updatePaintNode uploads it only when FPictureNew is set. Qt Quick input goes through
 * TSondrelQuickInput to the display's widgets, and AfterInput then refreshes the cursor, the
 * picture and the reported properties. The properties read the active item, and Sync emits a
 * signal only for values that differ from the last ones reported. Load replaces any running
 * TSondrelFileShow and ends in LoadFinished. Without a QApplication FDisplay stays null, nearly
 * every method returns early, and the error is reported at componentComplete.
 */
#include "SondrelView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QtQml/qqmlinfo.h>

#include "OffscreenBudget.h"
#include "QuickInput.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/SondrelFileShow.h"

namespace {

TColor ColorValue(const QColor& c)
{
    // Red goes in the low byte and alpha is dropped: red 255, green 128, blue 0 gives 0x0080FF.
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

} // namespace

TSondrelView::TSondrelView(QQuickItem* parent) : QQuickItem(parent)
{
    // Without ItemHasContents Qt Quick never calls updatePaintNode. The item takes focus itself
    // rather than passing it to children. It must accept buttons and hover, or no mouse or hover
    // events arrive.
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope, false);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
    // The display is a widget tree: without the widget application's event handling it cannot exist.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        FError = QStringLiteral("SondrelView needs a QApplication (Qt Widgets), not only a QGuiApplication: "
                                "create QApplication in main() before loading the QML.");
        return;
    }
    // The display has no parent and is deleted in the destructor. WA_DontShowOnScreen lets show()
    // make it visible for events and render() without putting a window on screen.
    FDisplay = new TSondrel3D(nullptr);
    FDisplay->setAttribute(Qt::WA_DontShowOnScreen);
    FDisplay->SetBackgroundColor(ColorValue(FBackground));
    FDisplay->PresentAsImages = true;
    FDisplay->ShowCursor = true;
    FDisplay->ShowControls = true;
    // The drawing thread announces frames; the item copies them on its own thread.
    FDisplay->OnFramePublished = [this] { QMetaObject::invokeMethod(this, "FrameAnnounced", Qt::QueuedConnection); };
    // Frames are then taken by the TakeFrame call in updatePolish.
    FDisplay->PanelSample->TakeFramesOnRequest(true);
    FInput = std::make_unique<TSondrelQuickInput>(FDisplay);
    // This is a placeholder size: FitDisplay does nothing before componentComplete, which sets the
    // real size.
    FDisplay->setGeometry(0, 0, 1, 1);
    FDisplay->show();
    AttachHandlers();
}

TSondrelView::~TSondrelView()
{
    if (!FDisplay)
        return;
    // The reading goes first because it belongs to the display, and rendering stops before the
    // display is deleted. The input object holds the display's pointer, so it is released before
    // the delete.
    FShow.reset();
    FDisplay->StopRendering();
    FInput.reset();
    delete FDisplay;
}

void TSondrelView::AttachHandlers()
{
    TSondrel3D& d = *FDisplay;
    // Every handler runs on the display's (the item's) thread.
    d.OnSelection = [this](QObject*, TSondrelItem*, TSondrelGraphItem*) { Sync(); };
    d.OnZoomAfter = [this](QObject*, TSondrelItem*, double) {
        Sync();
        return QString();
    };
    d.OnScroll = [this](QObject*) { Sync(); };
    d.OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType type, bool&) {
        // Hover and leave are not reported, so markerChanged carries only added, deleted and moved
        // markers. A null marker is skipped because its position is read.
        if (type == TSondrelMarkerChangeType::sdmctHover || type == TSondrelMarkerChangeType::sdmctLeave || !marker)
            return;
        emit markerChanged(static_cast<int>(type), marker->Position);
    };
    d.OnPlay = [this](QObject*, TSondrelItem*, double position) { emit playRequested(position); };
    d.OnPause = [this](QObject*, TSondrelItem*) { emit pauseRequested(); };
}

void TSondrelView::componentComplete()
{
    // Before this point FitDisplay and SetSource do nothing, so QML properties set in any order
    // lead to one sizing and one load here.
    QQuickItem::componentComplete();
    if (!FDisplay) {
        // FError still holds the message the constructor set.
        qmlWarning(this) << FError; // here the warning names the QML file and line
        return;
    }
    FitDisplay();
    if (!FSource.isEmpty())
        Load();
}

// ---- pictures -------------------------------------------------------------------------------

void TSondrelView::FrameAnnounced()
{
    // Sync runs first so the property signals match the frame that is about to be copied.
    Sync();
    PictureChanged();
}

void TSondrelView::PictureChanged()
{
    if (!FDisplay)
        return;
    // The copy is made on this thread before the scene graph's next synchronisation; several
    // announcements before it make one copy.
    polish();
    update();
}

double TSondrelView::Ratio() const
{
    // Falls back to 1 when there is no window yet or the ratio is zero, negative or not finite.
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}

void TSondrelView::FitDisplay()
{
    if (!FDisplay || !isComponentComplete())
        return;
    const double ratio = Ratio();
    // Rounded and at least 1: a width of 0.4 gives 1, and 800.6 gives 801.
    const QSize logical(std::max(1, static_cast<int>(std::lround(width()))), std::max(1, static_cast<int>(std::lround(height()))));
    // Device pixels round up: 801 at ratio 1.5 is ceil(1201.5) = 1202.
    const auto device = [&](int v) { return static_cast<std::int64_t>(std::ceil(v * ratio)); };
    if (sondrel::library::OffscreenBufferBytes(device(logical.width()), device(logical.height()), FDisplay->Antialiasing) >
        sondrel::library::offscreenBufferBudget) {
        // When the buffer is over budget the display keeps its old size and the error stays set.
        SetError(QStringLiteral("SondrelView: %1 x %2 device pixels are more than a display may draw; it keeps its size.")
                     .arg(device(logical.width()))
                     .arg(device(logical.height())));
        return;
    }
    // The ratio is compared before FrameRatio is overwritten.
    const bool newRatio = ratio != FDisplay->FrameRatio;
    FDisplay->FrameRatio = ratio;
    if (logical != FDisplay->size())
        FDisplay->resize(logical); // the resize event rebuilds the renderer at the new size
    else if (newRatio && FDisplay->ActiveIndex() >= 0)
        FDisplay->ReInitialize(); // same logical size, other device pixels
    FDisplay->AdjustPanels();
    PictureChanged();
}

void TSondrelView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes nothing, because the picture is drawn at the item's origin.
    if (newGeometry.size() != oldGeometry.size())
        FitDisplay();
}

void TSondrelView::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // A scene change can replace the 1.0 fallback with the window's real ratio.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        FitDisplay();
}

void TSondrelView::updatePolish()
{
    if (!FDisplay || width() <= 0 || height() <= 0)
        return;
    const double ratio = Ratio();
    // The size comes from the display widget, not the item: 801 x 600 at ratio 1.5 gives 1202 x
    // 900 device pixels.
    const QSize size(static_cast<int>(std::ceil(FDisplay->width() * ratio)), static_cast<int>(std::ceil(FDisplay->height() * ratio)));
    // The panel takes its newest frame before the tree is rendered.
    FDisplay->PanelSample->TakeFrame();
    // The same image each time: the scene graph's texture holds a copy of its own (or a reference,
    // and then this image detaches before it is painted).
    if (FPicture.size() != size || FPicture.devicePixelRatio() != ratio) {
        FPicture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // The image's ratio lets QPainter and render() work in logical coordinates.
        FPicture.setDevicePixelRatio(ratio);
    }
    // Not every part of the tree paints all of its pixels: nothing of the last copy may stay.
    FPicture.fill(FBackground);
    {
        QPainter painter(&FPicture);
        FDisplay->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Emptied, the view keeps the last frame of what it showed before: the background goes over it.
        if (FDisplay->Items()->Count() == 0) {
            const QWidget* panel = FDisplay->PanelSample;
            // mapTo places the panel's rectangle in the display's coordinates, the ones the
            // painter uses.
            painter.fillRect(QRect(panel->mapTo(FDisplay, QPoint(0, 0)), panel->size()), FBackground);
        }
    }
    // This tells updatePaintNode to upload the image.
    FPictureNew = true;
}

QSGNode* TSondrelView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Qt calls this on the render thread while the GUI thread is blocked, so FPicture and
    // FPictureNew are read here without a lock.
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    // Returning null after deleting the old node removes the item's content until a picture
    // exists.
    if (FPicture.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        // The node owns its textures. Nearest filtering suits an image that maps one to one onto
        // device pixels. A fresh node forces an upload even if the picture went to an earlier
        // node.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
        FPictureNew = true;
    }
    if (FPictureNew) {
        // Marked opaque because the picture is first filled with FBackground, whose alpha
        // SetBackgroundColor forces to 255.
        QSGTexture* texture = window()->createTextureFromImage(FPicture, QQuickWindow::TextureIsOpaque);
        node->setTexture(texture); // the node deletes the texture it replaces
        FPictureNew = false;
        ++FPicturesShown;
    }
    // The rectangle is in logical units: 1202 x 900 at ratio 1.5 is about 801.33 x 600.
    node->setRect(QRectF(QPointF(0, 0), FPicture.deviceIndependentSize()));
    return node;
}

void TSondrelView::releaseResources()
{
    // The window's scene graph goes (the item leaves it): the next one needs a fresh upload.
    FPictureNew = true;
}

// ---- input ----------------------------------------------------------------------------------

void TSondrelView::AfterInput()
{
    if (!FDisplay)
        return;
    // The cursor is the one the display's widgets ask for after this event.
    setCursor(QCursor(FInput->Cursor()));
    // The chrome (hover, pressed controls, scroll bars) changes without a new frame.
    PictureChanged();
    Sync();
}

void TSondrelView::mousePressEvent(QMouseEvent* event)
{
    if (!FDisplay)
        return QQuickItem::mousePressEvent(event);
    // Focus is taken on a press so that later keys reach the display.
    forceActiveFocus(Qt::MouseFocusReason);
    FInput->Mouse(*event);
    // Accepting the press gives this item the grab, so moves and the release come here too.
    event->accept();
    AfterInput();
}

void TSondrelView::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDisplay)
        return QQuickItem::mouseMoveEvent(event);
    FInput->Mouse(*event);
    AfterInput();
}

void TSondrelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FDisplay)
        return QQuickItem::mouseReleaseEvent(event);
    FInput->Mouse(*event);
    AfterInput();
}

void TSondrelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!FDisplay)
        return QQuickItem::mouseDoubleClickEvent(event);
    FInput->Mouse(*event);
    AfterInput();
}

void TSondrelView::mouseUngrabEvent()
{
    if (!FDisplay)
        return;
    // The input object lets the pressed buttons go up, so no control stays pressed.
    FInput->Ungrab();
    AfterInput();
}

void TSondrelView::hoverEnterEvent(QHoverEvent* event)
{
    if (!FDisplay)
        return QQuickItem::hoverEnterEvent(event);
    FInput->Hover(*event, false);
    AfterInput();
}

void TSondrelView::hoverMoveEvent(QHoverEvent* event)
{
    if (!FDisplay)
        return QQuickItem::hoverMoveEvent(event);
    FInput->Hover(*event, false);
    AfterInput();
}

void TSondrelView::hoverLeaveEvent(QHoverEvent* event)
{
    if (!FDisplay)
        return QQuickItem::hoverLeaveEvent(event);
    // The true flag marks a leave, so the display can end its hover chain.
    FInput->Hover(*event, true);
    AfterInput();
}

void TSondrelView::wheelEvent(QWheelEvent* event)
{
    if (!FDisplay)
        return QQuickItem::wheelEvent(event);
    FInput->Wheel(*event);
    // Always accepted, so the wheel never reaches items below or the parents.
    event->accept();
    AfterInput();
}

void TSondrelView::keyPressEvent(QKeyEvent* event)
{
    // A key the display does not take is ignored, and Qt Quick passes it on to the item's parents.
    if (!FDisplay || !FInput->Key(*event))
        return event->ignore();
    event->accept();
    AfterInput();
}

void TSondrelView::keyReleaseEvent(QKeyEvent* event)
{
    if (!FDisplay || !FInput->Key(*event))
        return event->ignore();
    event->accept();
    AfterInput();
}

void TSondrelView::focusInEvent(QFocusEvent* event)
{
    // The base class runs first, and the display learns of the focus change after it.
    QQuickItem::focusInEvent(event);
    if (FDisplay) {
        FInput->Focus(true);
        AfterInput();
    }
}

void TSondrelView::focusOutEvent(QFocusEvent* event)
{
    QQuickItem::focusOutEvent(event);
    if (FDisplay) {
        FInput->Focus(false);
        AfterInput();
    }
}

// ---- properties -----------------------------------------------------------------------------

TSondrelItem* TSondrelView::ActiveItem() const
{
    if (!FDisplay || FDisplay->Items()->Count() == 0)
        return nullptr;
    const int index = FDisplay->ActiveIndex();
    // An out-of-range active index falls back to item 0: index -1 with three items gives item 0.
    // With no items every getter below reports 0, except Zoom, which reports 1.
    return FDisplay->Items()->Items(index >= 0 && index < FDisplay->Items()->Count() ? index : 0);
}

double TSondrelView::SelectionStart() const
{
    const TSondrelItem* item = ActiveItem();
    // The selection may be stored reversed, so start 5 and end 2 report 2 and 5.
    return item ? std::min<double>(item->SelectionStart, item->SelectionEnd) : 0.0;
}

double TSondrelView::SelectionEnd() const
{
    const TSondrelItem* item = ActiveItem();
    return item ? std::max<double>(item->SelectionStart, item->SelectionEnd) : 0.0;
}

void TSondrelView::SetSelectionStart(double value)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !std::isfinite(value))
        return;
    // Clamped to the item's length: 12 on a length of 10 stores 10. Values that are not finite are
    // ignored.
    item->SelectionStart = std::clamp(value, 0.0, item->Length());
    FDisplay->RequestFrame();
    // Sync emits selectionChanged now instead of waiting for the requested frame.
    Sync();
}

void TSondrelView::SetSelectionEnd(double value)
{
    TSondrelItem* item = ActiveItem();
    if (!item || !std::isfinite(value))
        return;
    item->SelectionEnd = std::clamp(value, 0.0, item->Length());
    FDisplay->RequestFrame();
    Sync();
}

double TSondrelView::Length() const
{
    const TSondrelItem* item = ActiveItem();
    return item ? item->Length() : 0.0;
}

double TSondrelView::VisibleStart() const
{
    const TSondrelItem* item = ActiveItem();
    return item ? static_cast<double>(item->FPosition) : 0.0;
}

double TSondrelView::VisibleLength() const
{
    const TSondrelItem* item = ActiveItem();
    // Length divided by zoom: length 10 at zoom 4 shows 2.5. A zoom of zero or below gives 0.
    return item && item->Zoom > 0 ? item->Length() / item->Zoom : 0.0;
}

double TSondrelView::Zoom() const
{
    const TSondrelItem* item = ActiveItem();
    return item ? static_cast<double>(item->Zoom) : 1.0;
}

bool TSondrelView::ShowControls() const
{
    return FDisplay && FDisplay->ShowControls;
}

void TSondrelView::SetShowControls(bool show)
{
    // Setters return early when nothing changes, so the NOTIFY signals fire only on real changes.
    if (!FDisplay || FDisplay->ShowControls == show)
        return;
    FDisplay->ShowControls = show;
    // The panels are laid out again before the frame, because the controls take room.
    FDisplay->AdjustPanels();
    FDisplay->RequestFrame();
    PictureChanged();
    emit showControlsChanged();
}

bool TSondrelView::ShowOverview() const
{
    return FDisplay && FDisplay->ShowOverview();
}

void TSondrelView::SetShowOverview(bool show)
{
    if (!FDisplay || FDisplay->ShowOverview() == show)
        return;
    FDisplay->SetShowOverview(show); // the view gives the strip its room
    PictureChanged();
    emit showOverviewChanged();
}

bool TSondrelView::ShowReadout() const
{
    return FDisplay && FDisplay->ShowReadout();
}

void TSondrelView::SetShowReadout(bool show)
{
    if (!FDisplay || FDisplay->ShowReadout() == show)
        return;
    FDisplay->SetShowReadout(show);
    PictureChanged();
    emit showReadoutChanged();
}

void TSondrelView::SetBackgroundColor(const QColor& color)
{
    if (!color.isValid() || color == FBackground)
        return;
    FBackground = color.toRgb();
    // Alpha is forced to 255 so the fill in updatePolish covers the previous copy and the texture
    // can be uploaded as opaque.
    FBackground.setAlpha(255);
    if (FDisplay) {
        FDisplay->SetBackgroundColor(ColorValue(FBackground));
        FDisplay->RequestFrame();
        PictureChanged();
    }
    emit backgroundColorChanged();
}

void TSondrelView::SetDetailMode(DetailMode mode)
{
    if (mode == FDetailMode)
        return;
    FDetailMode = mode;
    // The signal is emitted even without a display, so QML always sees the value it set.
    emit detailModeChanged();
    if (!FDisplay)
        return;
    FDisplay->DetailMode = mode == Peaks ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
    // With a source the file is read again in the new mode. Items filled by a C++ host are rebuilt
    // in place, for the active index or 0, once a renderer exists.
    if (!FSource.isEmpty() && isComponentComplete())
        Load();
    else if (FDisplay->Items()->Count() > 0 && FDisplay->RendererObject())
        FDisplay->InitializeGeometries(FDisplay->ActiveIndex() >= 0 ? FDisplay->ActiveIndex() : 0);
}

void TSondrelView::SetSonogram(bool sonogram)
{
    if (sonogram == FSonogram)
        return;
    FSonogram = sonogram;
    emit sonogramChanged();
    if (!FSource.isEmpty() && isComponentComplete())
        Load();
}

void TSondrelView::SetSonogramWindowSize(int size)
{
    if (size == FSonogramWindowSize)
        return;
    FSonogramWindowSize = size;
    emit sonogramWindowChanged();
    // The window size matters only to a sonogram reading, so a waveform is not read again.
    if (FSonogram && !FSource.isEmpty() && isComponentComplete())
        Load();
}

void TSondrelView::SetSource(const QUrl& source)
{
    if (source == FSource)
        return;
    FSource = source;
    emit sourceChanged();
    // Before componentComplete the source is only stored, and componentComplete loads it.
    if (isComponentComplete())
        Load();
}

void TSondrelView::SetError(const QString& error)
{
    if (error == FError)
        return;
    FError = error;
    emit errorChanged();
}

void TSondrelView::SetLoading(bool loading)
{
    if (loading == FLoading)
        return;
    FLoading = loading;
    emit loadingChanged();
}

void TSondrelView::SetProgress(double progress)
{
    if (progress == FProgress)
        return;
    FProgress = progress;
    emit progressChanged();
}

void TSondrelView::showAll()
{
    if (FDisplay && ActiveItem())
        FDisplay->ShowAll();
}

void TSondrelView::zoomToSelection()
{
    if (FDisplay && ActiveItem())
        FDisplay->Zoom();
}

void TSondrelView::selectAll()
{
    if (FDisplay && ActiveItem()) {
        FDisplay->SelectAll();
        Sync();
    }
}

void TSondrelView::DisplayChanged()
{
    if (!FDisplay)
        return;
    // This is meant for C++ hosts after they change the items: a new frame, fresh property signals
    // and a new picture.
    FDisplay->RequestFrame();
    Sync();
    PictureChanged();
}

void TSondrelView::Sync()
{
    const double length = Length(), start = SelectionStart(), end = SelectionEnd(), visibleStart = VisibleStart(),
                 visibleLength = VisibleLength();
    // The last values start at -1, so the first Sync always emits: an empty display reports length
    // 0, which is not -1.
    if (length != FLastLength) {
        FLastLength = length;
        emit lengthChanged();
    }
    if (start != FLastSelectionStart || end != FLastSelectionEnd) {
        FLastSelectionStart = start;
        FLastSelectionEnd = end;
        emit selectionChanged();
    }
    if (visibleStart != FLastVisibleStart || visibleLength != FLastVisibleLength) {
        FLastVisibleStart = visibleStart;
        FLastVisibleLength = visibleLength;
        emit visibleRangeChanged();
    }
}

void TSondrelView::Empty()
{
    FDisplay->StopRendering();
    FDisplay->Items()->Clear();
    Sync();
    // With no items, updatePolish paints the background over the panel's last frame.
    PictureChanged();
}

void TSondrelView::Load()
{
    if (!FDisplay)
        return;
    // Empty and the property resets follow, so what stays on screen and in the properties never
    // belongs to the old reading.
    FShow.reset(); // cancels a reading under way and waits for it
    Empty();
    SetError(QString());
    FViewRefused = false;
    FReadRefused = false;
    SetProgress(0);
    if (FSource.isEmpty()) {
        SetLoading(false);
        return;
    }
    // A URL names a local file; text without a scheme is a path.
    const QString path = FSource.isLocalFile() ? FSource.toLocalFile() : FSource.scheme().isEmpty() ? FSource.toString() : QString();
    if (path.isEmpty()) {
        SetLoading(false);
        SetError(QStringLiteral("%1: only local files can be shown").arg(FSource.toString()));
        return;
    }
    TSondrelFileShowSettings settings;
    settings.Kind = FSonogram ? TSondrelFileShowSettings::TKind::Sonogram : TSondrelFileShowSettings::TKind::Waveform;
    settings.DetailMode = FDetailMode == Peaks ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
    if (FSonogramWindowSize > 0)
        settings.SonogramWindow.WindowFrames = static_cast<std::uint32_t>(FSonogramWindowSize);
    settings.SonogramView = FSonogramView;
    // LoadFinished compares the current view with this one to find a view set while the file was
    // read.
    FReadView = FSonogramView;
    FShow = std::make_unique<TSondrelFileShow>(FDisplay);
    // Percent becomes a fraction: 42 gives 0.42.
    connect(FShow.get(), &TSondrelFileShow::Progress, this, [this](int percent) { SetProgress(percent / 100.0); });
    connect(FShow.get(), &TSondrelFileShow::Finished, this,
            [this](TSondrelFileShow::TOutcome outcome, const QString& message) {
                FReadRefused = outcome == TSondrelFileShow::TOutcome::Refused;
                // Only Shown counts as success. Any other outcome passes its message on as the
                // problem.
                LoadFinished(outcome == TSondrelFileShow::TOutcome::Shown ? QString() : message);
            });
    SetLoading(true);
    // Both signals are connected before Start, so anything Start emits reaches the handlers.
    FShow->Start(path, settings);
}

void TSondrelView::LoadFinished(const QString& problem)
{
    SetLoading(false);
    if (!problem.isEmpty()) {
        SetError(problem);
        // On failure the display stays empty. Sync and the picture then report that state
        // alongside the error.
        Sync();
        PictureChanged();
        return;
    }
    // Progress is set to 1 only on success. A failed reading keeps the last value it reported.
    SetProgress(1);
    // A view set while the file was read.
    if (FSonogram && FSonogramView != FReadView)
        ApplySonogramView();
    DisplayChanged();
}

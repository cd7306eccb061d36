/*
 * Connects a TSondrel3D display to a host, either inside a host window or as a hidden widget whose
 * frames the host copies into its own pixels, and passes the display's events on to the host's C
 * callbacks. IntegrateWindow embeds the display and keeps it the host window's size through
 * THostWindowLink. CreateOffscreen, ResizeOffscreen and ReadFrame serve the offscreen case. Load
 * opens a file or takes a host's audio channel, builds one item with a waveform or sonogram graph,
 * reads the samples and starts rendering, and CloseFile undoes that. Each call out to the host
 * passes the FHostCalls gate in CallHost, and after Retire, DeleteWhenIdle deletes the window once
 * no load or display-thread callback is still running.
 */
#include "Sondrel3DClass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QWindow>

#include "component/AudioLoading.h"
#include "HostWindowLink.h"
#include "OffscreenInput.h"
#include "LoadingArithmetic.h"
#include "OffscreenBudget.h"
#include "LibraryCallbackScope.h"
#include "SonogramView.h"
#include "TimeTexts.h"
#include "WaveformDataFile.h"
#include "component/ByteSizeText.h"
#include "component/EventGuard.h"
#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/Sondrel3D.h"
#include "component/SonogramViewApply.h"
#include "component/WaveformDataDisplay.h"

using namespace sondrel::library;

namespace {

// Channel flags of the loads: UTF-16 names, float samples, decoding, exact lengths.
constexpr DWORD decodingStreamFlags = 0x80220100u;
constexpr DWORD decodingModuleFlags = 0x802A0100u;

// Milliseconds on the monotonic clock, which wall-clock changes do not move; the constructor makes
// this the progress clock.
std::int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

//! The scroll bar's height in pixels at most; the host's larger values are held there.
constexpr std::int32_t maximumScrollBarHeight = 1024;

//! Scale in dots per inch; 0 or less counts as unscaled, more than ten times the unscaled 96 as ten
//! times (larger sizes overflow the layout's pixel arithmetic).
std::int32_t EffectiveScale(std::int32_t scale) { return scale > 0 ? std::min(scale, 960) : 96; }

//! The controls' font size in points at most, before scaling.
constexpr std::int32_t maximumControlsFontSize = 200;

//! value x scale / 96, rounded to the nearest whole number with halves away from zero.
int Scaled(int value, std::int32_t scale)
{
    // Example: value 8 at scale 144 gives 8 x 144 / 96 = 12; value 10 at scale 120 gives 12.5,
    // rounded to 13. The clamp keeps the double inside int's range before the cast, because
    // converting an out-of-range double to int is undefined.
    const double product = std::round(static_cast<double>(value) * EffectiveScale(scale) / 96.0);
    // EffectiveScale caps the scale at 960, so only very large values reach these bounds.
    return static_cast<int>(std::clamp(product, -2147483648.0, 2147483647.0));
}

//! An axis position value limited to 0 (none) .. 3 (both).
std::uint8_t AxisPosition(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 3)); }

//! The lines of a text, as a list of texts reads them: a final line break adds no empty line.
QStringList TextLines(const QString& text)
{
    // An empty text gives no lines at all, not one empty line.
    if (text.isEmpty())
        return {};
    // Example: "a\r\nb\n" gives "a", "b" and a trailing empty string, which is removed below;
    // "a\n\nb" keeps its inner empty line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// True only when a QCoreApplication exists and the caller runs on its thread. Without an
// application, every caller counts as another thread.
bool OnDisplayThreadNow()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

} // namespace

// A function-local static, so it is built once, at the first call, with thread-safe
// initialisation; every window shares the same binding.
sondrel::library::AudioLibraryBinding& LibraryAudioBinding()
{
    static AudioLibraryBinding binding;
    return binding;
}

// Progress reports read the time through ProgressClockMs, which starts as the steady clock.
TSondrel3DWindow::TSondrel3DWindow() : ProgressClockMs(SteadyMilliseconds) {}

TSondrel3DWindow::~TSondrel3DWindow()
{
    // Destroy returns at once when no display exists, so a window that was never given one, or was
    // already destroyed, is handled.
    Destroy();
}

void TSondrel3DWindow::CopyParameters(const TSondrel3DCreateParameters& parameters, const QString& customControls)
{
    FParameters = parameters;
    FParameters.CustomControls = nullptr; // the host's text is not kept; FCustomControlsString is the copy
    FCustomControlsString = customControls;
}

bool TSondrel3DWindow::HostWindowDestroyed() const
{
    // False when there is no link, as for an offscreen display or one never integrated.
    return FHostLink && FHostLink->WindowDestroyed();
}

std::int32_t TSondrel3DWindow::IntegrateWindow()
{
    // Returns -1 before anything is created when the host window cannot be queried. The link's two
    // handlers keep the display the host's size and stop drawing when the host's window goes away.
    const THostWindowSize size = QueryHostWindow(FParentWindow);
    if (!size.Exists)
        return -1;
    FSondrel3D = new TSondrel3D(nullptr);
    FSondrel3D->SetBackgroundColor(FParameters.BackgroundColor);
    FHostStandIn = THostWindowLink::Embed(FSondrel3D, FParentWindow, size.Width, size.Height);
    FHostLink = std::make_unique<THostWindowLink>(
        FParentWindow, FSondrel3D,
        [this](int, int) { ReAlignIntegratedWindow(); },
        [this] {
            // The host destroyed its window, and ours with it: drawing into it must stop at once.
            if (FSondrel3D)
                FSondrel3D->StopRendering();
        });
    return ReAlignIntegratedWindow();
}

std::int32_t TSondrel3DWindow::ReAlignIntegratedWindow()
{
    // An offscreen display has no host window: its stored device size is applied again, and that
    // also rechecks the budget and announces a frame.
    if (Offscreen())
        return ResizeOffscreen(FOffscreenWidth, FOffscreenHeight, FOffscreenRatio);
    if (!FSondrel3D || HostWindowDestroyed())
        return 0;
    const THostWindowSize size = QueryHostWindow(FParentWindow);
    if (!size.Exists)
        return 0;
    // The host reports device pixels, so dividing by the ratio gives Qt's logical size; for
    // example, 1920 x 1080 at ratio 1.5 gives 1280 x 720. A ratio of 0 or less counts as 1 so the
    // division is defined.
    const qreal ratio = FSondrel3D->devicePixelRatioF() > 0 ? FSondrel3D->devicePixelRatioF() : 1.0;
    FSondrel3D->setGeometry(0, 0, static_cast<int>(size.Width / ratio), static_cast<int>(size.Height / ratio));
    FSondrel3D->AdjustPanels();
    FSondrel3D->repaint();
    return 0;
}

// Needs FSondrel3D, whose antialiasing setting changes the byte count. A refusal is reported
// through the component's ReportError before false is returned.
bool TSondrel3DWindow::WithinBufferBudget(int width, int height)
{
    const std::uint64_t bytes = OffscreenBufferBytes(width, height, FSondrel3D->Antialiasing);
    if (bytes <= offscreenBufferBudget)
        return true;
    FSondrel3D->ReportError(QStringLiteral("A display of %1 x %2 pixels would take %3 for its frames, more than the %4 a display may take.")
                                .arg(width)
                                .arg(height)
                                .arg(ByteSizeText(static_cast<std::int64_t>(bytes)), ByteSizeText(static_cast<std::int64_t>(offscreenBufferBudget))));
    return false;
}

std::int32_t TSondrel3DWindow::CreateOffscreen(int width, int height, double ratio)
{
    // The component is created before the budget check because WithinBufferBudget reads its
    // Antialiasing and reports through it.
    FSondrel3D = new TSondrel3D(nullptr);
    if (!WithinBufferBudget(width, height))
        return SONDREL3D_REFUSED;
    FSondrel3D->SetBackgroundColor(FParameters.BackgroundColor);
    // A top-level widget that Qt treats as shown (layout, paint, input, hover) but never gives to
    // the window system; its frames come as images whatever the platform.
    FSondrel3D->setAttribute(Qt::WA_DontShowOnScreen);
    FSondrel3D->PresentAsImages = true;
    FSondrel3D->FrameRatio = ratio;
    // Every published frame reaches the host through FrameChanged, and from there the host's
    // frame-ready callback.
    FSondrel3D->OnFramePublished = [this] { FrameChanged(); };
    // Only the host's copies take frames: the announcement waits for them.
    FSondrel3D->PanelSample->TakeFramesOnRequest(true);
    FInput = std::make_unique<TOffscreenInput>(FSondrel3D);
    FOffscreenWidth = width;
    FOffscreenHeight = height;
    FOffscreenRatio = ratio;
    // Device pixels divided by the ratio and rounded, never below 1: 1000 x 600 at ratio 2 gives
    // 500 x 300, and a width of 1 at ratio 2 gives lround(0.5) = 1.
    FSondrel3D->setGeometry(0, 0, std::max(1, static_cast<int>(std::lround(width / ratio))),
                            std::max(1, static_cast<int>(std::lround(height / ratio))));
    FSondrel3D->show();
    FSondrel3D->AdjustPanels();
    return 0;
}

std::int32_t TSondrel3DWindow::ResizeOffscreen(int width, int height, double ratio)
{
    if (!FSondrel3D || !Offscreen() || !WithinBufferBudget(width, height))
        return SONDREL3D_REFUSED;
    // Compared before FOffscreenRatio is overwritten, because the else-branch below needs to know
    // whether only the ratio changed.
    const bool newRatio = ratio != FOffscreenRatio;
    FOffscreenWidth = width;
    FOffscreenHeight = height;
    FOffscreenRatio = ratio;
    FSondrel3D->FrameRatio = ratio;
    const QSize logical(std::max(1, static_cast<int>(std::lround(width / ratio))),
                        std::max(1, static_cast<int>(std::lround(height / ratio))));
    if (logical != FSondrel3D->size())
        FSondrel3D->resize(logical); // the resize event rebuilds the renderer at the new size
    else if (newRatio && FSondrel3D->ActiveIndex() >= 0)
        FSondrel3D->ReInitialize(); // same logical size, other device pixels: a renderer of the new size
    FSondrel3D->AdjustPanels();
    // The host is told of a new frame after every accepted resize, even one that changed nothing.
    FrameChanged();
    return 0;
}

std::int32_t TSondrel3DWindow::ReadFrame(void* pixels, int width, int height, std::int64_t stride, std::int32_t format)
{
    if (!FSondrel3D || !Offscreen())
        return SONDREL3D_REFUSED;
    // Cairo's and GDK's premultiplied BGRA is Qt's premultiplied ARGB32 in the byte order of these
    // machines; the display is opaque, so either format's alpha is 255 everywhere.
    const QImage::Format qtFormat = format == SONDREL3D_FRAME_BGRA_PREMULTIPLIED ? QImage::Format_ARGB32_Premultiplied
                                                                                 : QImage::Format_RGBA8888_Premultiplied;
    // The image draws straight into the host's buffer; width, height and stride are the host's,
    // and a null image means Qt refused them.
    QImage image(static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride), qtFormat);
    if (image.isNull())
        return SONDREL3D_REFUSED;
    // With the ratio set, the widget's logical size covers all of the host's device pixels when it
    // is rendered.
    image.setDevicePixelRatio(FOffscreenRatio);
    const TColor background = FParameters.BackgroundColor;
    // TColor holds red in its low byte, then green, then blue, as these shifts read it. The
    // background fills the whole buffer first, so anything the widget does not paint still shows
    // it.
    image.fill(QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
    // With TakeFramesOnRequest set, the sample panel takes its frame here, just before it is
    // rendered into the image.
    FSondrel3D->PanelSample->TakeFrame();
    QPainter painter(&image);
    FSondrel3D->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return 0;
}

void TSondrel3DWindow::FrameChanged()
{
    // Returns early when there is no callback, so CallHost is never entered.
    if (!HasFrameReadyCallback())
        return;
    CallHost([&] {
        TFrameReadyCallback callback;
        void* userData;
        {
            // The callback and its data are read together under the lock, so they always come from
            // the same SetFrameReadyCallback call.
            std::lock_guard lock(FFrameReadyMutex);
            callback = FFrameReady;
            userData = FFrameReadyData;
        }
        // Called outside the lock, so the host may call SetFrameReadyCallback from inside its
        // callback without locking the same mutex twice.
        if (callback)
            callback(Handle(), userData);
    });
}

void TSondrel3DWindow::SetFrameReadyCallback(TFrameReadyCallback callback, void* userData)
{
    {
        std::lock_guard lock(FFrameReadyMutex);
        FFrameReady = callback;
        FFrameReadyData = userData;
    }
    // Only after this wait may the host free the data it gave with the old callback.
    WaitForCallbacksElsewhere();
}

void TSondrel3DWindow::WaitForCallbacksElsewhere()
{
    // A call that read the old callback entered the gate before the swap above: once those have
    // returned, the host may free what the old callback used. A call on this thread's own stack
    // (the setter called from inside the callback) is not waited for.
    FHostCalls.WaitForStarted();
}

bool TSondrel3DWindow::HasFrameReadyCallback() const
{
    std::lock_guard lock(FFrameReadyMutex);
    return FFrameReady != nullptr;
}

void TSondrel3DWindow::SetParameters()
{
    // Called at each load, before the item is built; these values replace whatever the component
    // held. The cursor is always shown and solid, whatever the parameters say.
    TSondrel3D& c = *FSondrel3D;
    const TSondrel3DCreateParameters& p = FParameters;
    c.ShowCursor = true;
    c.SolidCursor = true;
    c.AllowSelect = p.AllowSelection != 0;
    c.AllowQuickPlay = p.AllowQuickPlay != 0;
    c.AllowWheelZoom = p.AllowWheelZoom != 0;
    c.Animate = p.Animate != 0;
    // A bar taller than any screen would only cost a huge pixmap at every paint.
    c.SetScrollBarHeight(std::clamp(p.ScrollBarHeight, 0, maximumScrollBarHeight));
    c.SampleScroll = p.SampleScroll != 0;
    c.ShowSelection = p.ShowSelection != 0;
    c.AnimationDuration = p.AnimationDuration;
    c.SetBackgroundColor(p.BackgroundColor);
    c.ShowControls = p.ShowControls != 0;
    c.ControlsFont.Color = p.ControlsColor;
    c.ControlsFontHotColor = p.ControlsHotColor;
    // Capped at 200 points here; SetParametersForItem later scales the result.
    c.ControlsFont.Size = std::min(p.ControlsFontSize, maximumControlsFontSize);
    AttachForwarding();
    c.ControlsCustom = TextLines(FCustomControlsString);
    if (p.FlatScrollBar != 0) {
        c.SetScrollBarType(TSondrelScrollBarType::sdsbtFlat);
        TFatScrollBar* bar = c.FlatScrollBar();
        const TColor C = p.FlatScrollBarColor, B = p.FlatScrollBarColorBackground, H = p.FlatScrollBarColorHot;
        // Gives each part of the flat bar its cold, hot and pressed colours from the three host
        // colours C, B and H.
        const auto set = [](TStateStyleProperty& state, TColor cold, TColor hot, TColor down) {
            state.SetColorCold(cold);
            state.SetColorHot(hot);
            state.SetColorDown(down);
        };
        set(bar->StyleArrow()->Border(), C, B, H);
        set(bar->StyleArrow()->Fill(), C, B, B);
        set(bar->StyleArrowButton()->Border(), B, B, B);
        set(bar->StyleArrowButton()->Fill(), B, H, H);
        set(bar->StyleScroller()->Border(), B, B, B);
        set(bar->StyleScroller()->Fill(), C, H, H);
        set(bar->StyleTrack()->Border(), B, B, B);
        set(bar->StyleTrack()->Fill(), B, B, B);
    } else {
        c.SetScrollBarType(TSondrelScrollBarType::sdsbtWindows);
    }
}

void TSondrel3DWindow::SetParametersForItem()
{
    // Scales ControlsFont.Size in place, so it needs SetParameters to have reset that size first;
    // a second call without SetParameters would scale it twice.
    TSondrel3D& c = *FSondrel3D;
    const TSondrel3DCreateParameters& p = FParameters;
    c.ControlsFont.Size = Scaled(c.ControlsFont.Size, p.Scale);
    // Example: 16 at scale 144 gives 24 pixels.
    c.ControlsSpacing = Scaled(16, p.Scale);
    TSondrelItem* item = c.Items()->Find(0);
    if (!item)
        return;
    TSondrelItemAxisX& x = item->Axis->AxisX;
    TSondrelItemAxisY& y = item->Axis->AxisY;
    x.Visible = p.AxisXVisible != 0;
    // One host value sets both fields: 0 hides the axis and counts as position 0, 1 to 3 pick the
    // position, and anything larger shows the axis at position 3.
    x.Position = static_cast<TSondrelItemAxisXPosition>(AxisPosition(p.AxisXVisible));
    y.Visible = p.AxisYVisible != 0;
    y.Position = static_cast<TSondrelItemAxisYPosition>(AxisPosition(p.AxisYVisible));
    // GridVisible reads as bits: 1 gives the X grid only, 2 the Y grid only, 3 both, and any other
    // value neither.
    x.GridVisible = p.GridVisible == 1 || p.GridVisible == 3;
    y.GridVisible = p.GridVisible == 2 || p.GridVisible == 3;
    x.GridColor = p.GridColor;
    y.GridColor = p.GridColor;
    item->BackColor = p.BackgroundColor;
}

// On the display thread the call runs at once; otherwise it is queued to the component's thread
// and run through RunSilently. With no component, the call is dropped.
void TSondrel3DWindow::OnDisplayThread(std::function<void()> call)
{
    if (OnDisplayThreadNow())
        call();
    else if (FSondrel3D)
        QMetaObject::invokeMethod(FSondrel3D, [call = std::move(call)] { RunSilently(call); }, Qt::QueuedConnection);
}

// Returns fallback without calling when the gate refuses entry, as it does after Retire closes it.
// Each path leaves the gate through a local object's destructor, so the gate is left on every way
// out of the call.
template <class Result, class Call>
Result TSondrel3DWindow::CallHost(Result fallback, Call&& call)
{
    // Other threads enter with a ticket, which is what WaitForStarted waits on.
    if (!OnDisplayThreadNow()) {
        std::uint64_t ticket = 0;
        if (!FHostCalls.EnterOnOtherThread(ticket))
            return fallback;
        struct TLeave {
            TLibraryCallbackGate& Gate;
            std::uint64_t Ticket;
            ~TLeave() { Gate.LeaveOnOtherThread(Ticket); }
        } leave {FHostCalls, ticket};
        return call();
    }
    // On the display thread the gate counts nesting instead, and once the call returns,
    // DeleteWhenIdle gets another chance. A Retire made from inside a host callback therefore
    // leads to deletion after the outermost callback returns.
    if (!FHostCalls.EnterOnDisplayThread())
        return fallback;
    struct TLeave {
        TSondrel3DWindow& Window;
        ~TLeave()
        {
            Window.FHostCalls.LeaveOnDisplayThread();
            Window.DeleteWhenIdle();
        }
    } leave {*this};
    return call();
}

template <class Call>
void TSondrel3DWindow::CallHost(Call&& call)
{
    // The void form reuses the valued one with a fallback of 0 and ignores its result.
    CallHost(0, [&] {
        call();
        return 0;
    });
}

void TSondrel3DWindow::Retire()
{
    // Set before the gate closes, so every later DeleteWhenIdle sees the window as retired.
    FRetired = true;
    // No callback starts from here on, and none still runs on the drawing thread when this returns.
    FHostCalls.Close();
    // The drawing thread ends after its current frame; nobody waits for it here, since the code
    // that called the host may hold the locks a frame takes.
    if (FSondrel3D)
        FSondrel3D->EndRenderingSoon();
    // Deletes now only if no load or display-thread callback is running; otherwise the scope or
    // call that is running retries when it ends.
    DeleteWhenIdle();
}

void TSondrel3DWindow::DeleteWhenIdle()
{
    // Each of these checks delays deletion: a load in progress, a display-thread callback still on
    // the stack, or a deletion already posted. FDeletionQueued makes sure only one delete is ever
    // posted, even though many places call this.
    if (!FRetired || FDeletionQueued || FLoading || FHostCalls.Nested() > 0)
        return;
    FDeletionQueued = true;
    // Posted: the code that called the last callback (or ran the load) returns to the event loop
    // before it runs, since nothing of the display pumps events.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] {
        RunSilently([this] { delete this; });
    }, Qt::QueuedConnection);
}

void TSondrel3DWindow::AttachForwarding()
{
    TSondrel3D& c = *FSondrel3D;
    // Handlers that need the audio library read it through this reference, captured below.
    const auto& audio = LibraryAudioBinding().functions();
    // Frames call some of these handlers (under this lock): they are replaced between frames only.
    std::lock_guard frames(c.InitializationCriticalSection);
    // Axis times come from the loaded channel, so they follow the current file or host channel.
    c.OnNeedAxisXText = [this, &audio](QObject*, TSondrelItem*, double value) {
        return PositionTimeText(audio, FLoadedChannel, value);
    };
    c.OnSelection = [this](QObject*, TSondrelItem* item, TSondrelGraphItem*) {
        // The early check avoids queuing anything when no selection callback is set.
        if (!item || !FSelectionCallback.load())
            return;
        // The selection is copied now, since the queued call may run after the item has changed or
        // been cleared.
        const double start = item->SelectionStart, end = item->SelectionEnd, length = item->Length();
        OnDisplayThread([this, start, end, length] {
            CallHost([&] {
                // Read again when the call runs, so a callback cleared in the meantime is not
                // called.
                if (TSelectionCallback callback = FSelectionCallback.load())
                    callback(Handle(), start, end, length);
            });
        });
    };
    // Synchronous: the answer goes straight back to the component, on whatever thread asked. It is
    // 0.0 when the gate is closed or no callback is set.
    c.OnNeedPlaybackPosition = [this](QObject*, TSondrelItem*) {
        return CallHost(0.0, [&] {
            TNeedPlaybackPositionCallback callback = FNeedPlaybackPositionCallback.load();
            return callback ? callback(Handle()) : 0.0;
        });
    };
    c.OnPlay = [this](QObject*, TSondrelItem*, double position) {
        OnDisplayThread([this, position] {
            CallHost([&] {
                if (TPlayCallback callback = FPlayCallback.load())
                    callback(Handle(), position);
            });
        });
    };
    c.OnNeedPlayStatus = [this](QObject*, TSondrelItem*) {
        const std::int32_t answer = CallHost(std::int32_t {SONDREL3D_STOPPED}, [&] {
            TNeedPlayStatusCallback callback = FNeedPlayStatusCallback.load();
            return callback ? callback(Handle()) : std::int32_t {SONDREL3D_STOPPED};
        });
        // Only the low byte counts: 0 to 3 map to a play status, and anything else means stopped.
        // For example, 0x102 gives 2, and 7 gives stopped.
        const std::uint8_t status = static_cast<std::uint8_t>(answer & 0xFF);
        return status <= 3 ? static_cast<TSondrelPlayStatus>(status) : TSondrelPlayStatus::sdpsStoped;
    };
    c.OnPause = [this](QObject*, TSondrelItem*) {
        OnDisplayThread([this] {
            CallHost([&] {
                if (TPauseCallback callback = FPauseCallback.load())
                    callback(Handle());
            });
        });
    };
    c.OnMarkerChange = [this](QObject*, TSondrelItem*, TSondrelMarker* marker, TSondrelMarkerChangeType changeType, bool& allow) {
        if (!marker || !FMarkerChangeCallback.load())
            return;
        // Zero-initialised, so the fields not set here reach the host as zeros.
        TSondrel3DMarker record {};
        record.Index = marker->Index;
        // Points into the marker name's own UTF-16 buffer; it stays valid only while the callback
        // runs.
        record.Name = reinterpret_cast<const TSondrel3DChar*>(marker->Name.utf16());
        record.Position = marker->Position;
        record.User = marker->User;
        // The host sees -1 for allowed and 0 for refused, and any nonzero answer counts as
        // allowed.
        TSondrel3DBool flag = allow ? -1 : 0;
        // Synchronous, since allow must carry the host's answer before this handler returns.
        CallHost([&] {
            if (TMarkerChangeCallback callback = FMarkerChangeCallback.load())
                callback(Handle(), static_cast<std::int32_t>(changeType), &record, &flag);
        });
        allow = flag != 0;
    };
    c.OnSelectionTextNeeded = [this, &audio](QObject*, TSondrelItem* item, TSondrelGraphItem*, QString& start, QString& end,
                                             QString& length) {
        if (!item)
            return;
        const double s = item->SelectionStart, e = item->SelectionEnd;
        // Each text is a fixed label plus the loaded channel's time text; the length is end minus
        // start.
        start = QStringLiteral("Start: ") + PositionTimeText(audio, FLoadedChannel, s);
        end = QStringLiteral("End: ") + PositionTimeText(audio, FLoadedChannel, e);
        length = QStringLiteral("Selection: ") + PositionTimeText(audio, FLoadedChannel, e - s);
    };
    c.OnCursorPositionTextNeeded = [this, &audio](QObject*, TSondrelItem*, TSondrelGraphItem*, double position, QString& text) {
        text = QStringLiteral("Position: ") + PositionTimeText(audio, FLoadedChannel, position);
    };
    c.OnCustomControlClick = [this](QObject*, int index) {
        OnDisplayThread([this, index] {
            CallHost([&] {
                // Read when the queued call runs, as with the other queued handlers.
                if (TCustomControlClickCallback callback = CustomControlClickCallback.load())
                    callback(Handle(), index);
            });
        });
    };
    // Whether a mouse-move handler exists at all is decided here, when forwarding is attached.
    if (FMouseMoveCallback.load()) {
        c.OnMouseMove = [this](QObject*, int x, int y) {
            TMouseMoveCallback callback = FMouseMoveCallback.load();
            if (!callback || !FSondrel3D)
                return;
            // Converted now, on the event's thread; negative coordinates become 0 before the
            // unsigned cast.
            const double value = FSondrel3D->MousePosition2XValue(static_cast<std::uint32_t>(std::max(0, x)));
            const std::int32_t row = FSondrel3D->MousePosition2Index(static_cast<std::uint32_t>(std::max(0, y)));
            // The callback read at event time is the one the queued call uses.
            OnDisplayThread([this, callback, x, y, value, row] {
                CallHost([&] { callback(Handle(), x, y, value, row); });
            });
        };
    } else {
        c.OnMouseMove = nullptr;
    }
}

void TSondrel3DWindow::DetachForwarding()
{
    TSondrel3D& c = *FSondrel3D;
    // Cleared under the same lock as AttachForwarding, so no frame runs a handler while the
    // handlers change.
    std::lock_guard frames(c.InitializationCriticalSection);
    c.OnNeedAxisXText = nullptr;
    c.OnNeedAxisYText = nullptr;
    c.OnSelection = nullptr;
    c.OnNeedPlaybackPosition = nullptr;
    c.OnPlay = nullptr;
    c.OnNeedPlayStatus = nullptr;
    c.OnPause = nullptr;
    c.OnMarkerChange = nullptr;
    c.OnMouseMove = nullptr;
}

void TSondrel3DWindow::ReleaseChannel()
{
    AudioLibraryBinding& binding = LibraryAudioBinding();
    const std::uint32_t channel = FLoadedChannel;
    // Nothing is freed for a host's channel, for channel 0 or when the library is not bound.
    // FLoadedChannel itself is left for the caller to reset.
    if (!binding.bound() || FDontFreeBASSChannel || channel == 0)
        return;
    // One of the two fails: the channel is either a module or a stream.
    binding.functions().BASS_MusicFree(channel);
    binding.functions().BASS_StreamFree(channel);
}

std::int32_t TSondrel3DWindow::SetDetailMode(std::int32_t mode)
{
    // Only the two known modes are accepted; anything else is refused.
    if (!FSondrel3D || (mode != SONDREL3D_DETAIL_DECIMATED && mode != SONDREL3D_DETAIL_PEAKS))
        return SONDREL3D_REFUSED;
    const TSondrelDetailMode detail = mode == SONDREL3D_DETAIL_PEAKS ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
    // The same mode returns OK without rebuilding anything.
    if (FSondrel3D->DetailMode == detail)
        return SONDREL3D_OK;
    FSondrel3D->DetailMode = detail;
    // The samples are still held: the geometry is rebuilt from them in the new mode.
    if (FSondrel3D->Items()->Count() > 0 && FSondrel3D->RendererObject())
        FSondrel3D->InitializeGeometries(0);
    return SONDREL3D_OK;
}

std::int32_t TSondrel3DWindow::SetSonogramView(const TSonogramViewSettings& view)
{
    if (!FSondrel3D)
        return SONDREL3D_REFUSED;
    TSondrelItem* item = FSondrel3D->Items()->Find(0);
    const bool sonogram = item != nullptr && item->DisplayType == TSondrelType::sdtSonogramMono && item->GraphItems->Count() > 0;
    // With no sonogram shown, the view is only validated and kept; Load applies it later.
    if (!sonogram) {
        if (!SonogramViewProblem(view, 0).isEmpty())
            return SONDREL3D_REFUSED;
        FSonogramView = view;
        return SONDREL3D_OK;
    }
    // A view that cannot be applied is refused, and the previous FSonogramView is kept.
    if (!ApplySonogramView(*FSondrel3D, 0, 0, view).isEmpty())
        return SONDREL3D_REFUSED;
    FSonogramView = view;
    return SONDREL3D_OK;
}

std::int32_t TSondrel3DWindow::SetSonogramWindow(const TSonogramWindowSettings& window)
{
    if (!FSondrel3D || !SonogramWindowProblem(window).isEmpty())
        return SONDREL3D_REFUSED;
    // A step given as the window size reads as the default step does: nothing to read again.
    const bool sameReading = window.WindowFrames == FSonogramWindow.WindowFrames && window.Step() == FSonogramWindow.Step()
        && window.Function == FSonogramWindow.Function;
    // Stored even when nothing has to be read again, so the next sonogram load uses it.
    FSonogramWindow = window;
    if (sameReading)
        return SONDREL3D_OK;
    TSondrelItem* item = FSondrel3D->Items()->Find(0);
    const bool sonogram = item != nullptr && item->DisplayType == TSondrelType::sdtSonogramMono && item->GraphItems->Count() > 0;
    // A host's channel has no file name, so only the stored settings change.
    if (!sonogram || FLoadedFileName.isEmpty())
        return SONDREL3D_OK;
    // The file is read again, reporting progress as its first load did.
    const QString fileName = FLoadedFileName;
    return LoadAudioFileSonogram(fileName);
}

void TSondrel3DWindow::CloseFile()
{
    if (!FSondrel3D)
        return;
    // Clears the items, stops rendering and drops the window reader before the channel it reads is
    // released.
    FSondrel3D->Items()->Clear();
    FSondrel3D->StopRendering();
    FWindowReader.reset();
    ReleaseChannel();
    DetachForwarding();
    // Reset only after ReleaseChannel has read it, so the next load starts out owning its channel.
    FDontFreeBASSChannel = false;
    FLoadedFileName.clear();
}

void TSondrel3DWindow::Destroy()
{
    if (!FSondrel3D)
        return;
    CloseFile();
    // The link goes before the component, so its handlers do not run against a deleted display.
    FHostLink.reset();
    FInput.reset();
    delete FSondrel3D;
    FSondrel3D = nullptr;
    // The component's window was the stand-in's only child; the host's own window is left alone.
    delete FHostStandIn;
    FHostStandIn = nullptr;
}

std::int32_t TSondrel3DWindow::LoadAudioFileWaveform(const QString& FileName)
{
    // File loads pass no channel and no sample range; Load opens the file itself.
    return Load(TLoadKind::Waveform, true, FileName, 0, 0, 0);
}

std::int32_t TSondrel3DWindow::LoadAudioFileSonogram(const QString& FileName)
{
    return Load(TLoadKind::Sonogram, true, FileName, 0, 0, 0);
}

std::int32_t TSondrel3DWindow::LoadBASSChannelWaveform(std::uint32_t Channel, std::int64_t StartSample, std::int64_t Samples)
{
    // Channel loads pass an empty name; the host keeps ownership of the channel.
    return Load(TLoadKind::Waveform, false, QString(), Channel, StartSample, Samples);
}

std::int32_t TSondrel3DWindow::LoadBASSChannelSonogram(std::uint32_t Channel, std::int64_t StartSample, std::int64_t Samples)
{
    return Load(TLoadKind::Sonogram, false, QString(), Channel, StartSample, Samples);
}

namespace {
//! a x b x c, held at the largest value instead of wrapping.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    // Uses the GCC/Clang overflow builtins. Example: 1,000,000 samples x 2 channels x 4 bytes
    // gives 8,000,000 bytes.
    std::uint64_t ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc))
        return std::numeric_limits<std::uint64_t>::max();
    return abc;
}
} // namespace

// Marks a load as running for as long as it lives, so DeleteWhenIdle waits. Its destructor clears
// the mark and retries deletion, so a Retire made from a progress callback deletes the window
// after the load returns. Copying is deleted so the mark is cleared only once.
class TSondrel3DWindow::TLoadingScope {
public:
    explicit TLoadingScope(TSondrel3DWindow& window) : Window(window) { Window.FLoading = true; }
    ~TLoadingScope()
    {
        Window.FLoading = false;
        Window.DeleteWhenIdle();
    }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    TSondrel3DWindow& Window;
};

std::int32_t TSondrel3DWindow::Load(TLoadKind kind, bool fromFile, const QString& fileName, std::uint32_t channel,
                                    std::int64_t startSample, std::int64_t samples)
{
    AudioLibraryBinding& binding = LibraryAudioBinding();
    // The library is bound on the first load; if binding fails, the result is 5 and nothing is
    // closed.
    if (!binding.bound() && binding.bind() != AudioBindResult::Bound)
        return 5;
    const AudioLibraryFunctions& audio = binding.functions();
    // Made before CloseFile, so the window counts as loading for every step and every return
    // below.
    const TLoadingScope loading(*this);
    CloseFile();

    if (fromFile) {
        channel = 0;
        if (!fileName.isEmpty()) {
            const void* name = fileName.utf16();
            // Sonograms try the module loader first and fall back to a stream; waveforms open only
            // streams. An empty name leaves channel 0, which gives 2.
            if (kind == TLoadKind::Sonogram)
                channel = audio.BASS_MusicLoad(FALSE, name, 0, 0, decodingModuleFlags, 0);
            if (channel == 0)
                channel = audio.BASS_StreamCreateFile(FALSE, name, 0, 0, decodingStreamFlags);
        }
    }
    FLoadedChannel = channel;
    if (channel == 0)
        return 2;
    // Ownership: a file's channel is freed by ReleaseChannel, while a host's channel is marked
    // never to be freed.
    if (fromFile)
        FLoadedFileName = fileName;
    else
        FDontFreeBASSChannel = true;

    FChannelInfo = {};
    if (!audio.BASS_ChannelGetInfo(channel, &FChannelInfo) || FChannelInfo.chans == 0) {
        // Nothing to show: the channel goes (a file's) and the display stays closed.
        CloseFile();
        FLoadedChannel = 0;
        return 2;
    }
    const std::uint32_t channels = FChannelInfo.chans;

    FSondrel3D->Items()->Clear();
    SetParameters();
    if (kind == TLoadKind::Waveform)
        FSondrel3D->MaximumVertexCount = static_cast<std::int64_t>(FParameters.MaximumVertexCount / channels);
    else
        FSondrel3D->CaptureMouseOnHover = false;

    if (kind == TLoadKind::Waveform)
        BuildWaveformItem(fromFile);
    else
        BuildSonogramItem();
    if (kind == TLoadKind::Sonogram && !FSonogramWindow.Classic()) {
        // Read with another window, the cells are coloured with the view as they are made.
        TSondrelGraphItem* graph = FSondrel3D->Items()->Find(0)->GraphItems->Items(0);
        graph->SonogramWindow = FSonogramWindow;
        graph->SonogramView = FSonogramView;
    }

    TAudioStretch stretch;
    if (!fromFile) {
        // The byte position is start sample x channels x 4. For example, sample 44100 of a
        // 2-channel host channel starts at byte 352,800. The stretch limits the read to the
        // requested samples in the same units.
        audio.BASS_ChannelSetPosition(channel, SaturatingProduct(static_cast<std::uint64_t>(startSample), channels, 4), BASS_POS_BYTE);
        stretch = {true, SaturatingProduct(static_cast<std::uint64_t>(samples), channels, 4)};
    }
    TLoadProgress progress;
    // Progress is wired only when a callback is set at the start of the load. The gate's Due
    // throttles reports by the progress clock, and the shared pointer keeps the gate alive in
    // every copy of the function.
    if (FProgressCallback.load()) {
        auto gate = std::make_shared<TProgressGate>(ProgressClockMs());
        progress.Due = [this, gate] { return gate->Due(ProgressClockMs()); };
        progress.Report = [this](std::int32_t percent) {
            CallHost([&] {
                if (TProgressCallback callback = FProgressCallback.load())
                    callback(Handle(), percent);
            });
        };
    }
    if (kind == TLoadKind::Waveform) {
        // The summary cache is keyed by the file's local 8-bit name; a host's channel gives an
        // empty key.
        const TSummaryCaching caching { fromFile ? QFile::encodeName(fileName).toStdString() : std::string() };
        const TWaveformReading reading = ReadWaveformSamples(*FSondrel3D, audio, channel, stretch, progress, caching);
        // A file's own channel stays open for the peaks view's exact frames; a host's channel is the
        // host's to play and seek, so its views keep the summary.
        if (fromFile && !reading.Sources.empty())
            FWindowReader = std::make_unique<TWaveformWindowReader>(audio, channel, 0, reading);
    } else {
        if (!ReadSonogramCells(*FSondrel3D, audio, channel, stretch, progress).Problem.empty()) {
            // Settings whose cells would pass the memory budget: nothing was read, nothing is shown.
            CloseFile();
            FLoadedChannel = 0;
            return SONDREL3D_TOO_LARGE;
        }
        // A view the file's sample rate cannot show leaves the classic one.
        if (!(FSonogramView == TSonogramViewSettings {}) && FSonogramWindow.Classic())
            ApplySonogramView(*FSondrel3D, 0, 0, FSonogramView);
    }

    TSondrelItem* item = FSondrel3D->Items()->Find(0);
    // Freed from a progress callback: nothing is shown or drawn any more.
    if (!item || FRetired)
        return 2;
    // A file's length comes from the library in bytes; a host's channel uses the byte total of its
    // stretch.
    const QWORD length = fromFile ? audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE) : stretch.TotalBytes;
    // The library's error value, all bits set, becomes a length of 0.
    item->SetLength(length == ~QWORD {0} ? 0.0 : static_cast<double>(length));
    FSondrel3D->Initialize(0);
    // Rendering does not start into a host window that is already destroyed.
    if (!HostWindowDestroyed())
        FSondrel3D->StartRendering();
    return 0;
}

std::int32_t TSondrel3DWindow::LoadWaveformDataFile(const QString& fileName)
{
    // Needs no audio library and no channel: FLoadedChannel stays 0, so ReleaseChannel has nothing
    // to free.
    const TLoadingScope loading(*this);
    CloseFile();
    FLoadedChannel = 0;
    TWaveformData data;
    // Returns 2 for an empty name, a file that reads with a problem, or data with no channels.
    if (fileName.isEmpty() || !ReadWaveformData(QFile::encodeName(fileName).toStdString(), data).empty() || data.Channels == 0)
        return 2;
    FLoadedFileName = fileName;
    FChannelInfo = {};
    // The channel info is filled from the data file's header, so item building and time texts read
    // it as they would a channel's.
    FChannelInfo.chans = data.Channels;
    FChannelInfo.freq = data.SampleRate;
    FSondrel3D->Items()->Clear();
    SetParameters();
    BuildWaveformItem(true);
    TSondrelItem* item = FSondrel3D->Items()->Find(0);
    if (!item)
        return 2;
    // The item length is the value ShowWaveformData returns for the data it shows.
    item->SetLength(static_cast<double>(ShowWaveformData(*FSondrel3D, data)));
    if (FRetired)
        return 2;
    FSondrel3D->Initialize(0);
    if (!HostWindowDestroyed())
        FSondrel3D->StartRendering();
    return 0;
}

void TSondrel3DWindow::BuildWaveformItem(bool fromFile)
{
    // Builds one multi-graph item with one graph per channel, each in its own group, all in the
    // sample colour.
    const std::uint32_t channels = FChannelInfo.chans;
    TSondrelItem* item = FSondrel3D->Items()->Add();
    item->DisplayType = TSondrelType::sdtMulti;
    // Held at INT32_MAX, so a huge channel count cannot wrap negative.
    item->MultiCount = static_cast<std::int32_t>(std::min<std::uint32_t>(channels, INT32_MAX));
    TSondrelItemAxisY& y = item->Axis->AxisY;
    y.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    y.CustomRangeMaximum = 1.0;
    y.GridCount = 4;
    // Example: 5 or more channels use 6 points and fewer use 8, before scaling; 6 channels at
    // scale 144 give 9 points.
    y.Font.Size = channels >= 5 ? 6 : 8;
    y.Font.Size = Scaled(y.Font.Size, FParameters.Scale);
    item->Axis->AxisX.Font.Size = Scaled(item->Axis->AxisX.Font.Size, FParameters.Scale);
    // Only a file's item gets a caption, its file name without the folder.
    if (fromFile)
        item->Caption->Text = QFileInfo(FLoadedFileName).fileName();
    // Needs the item added above, which is the one Find(0) returns there.
    SetParametersForItem();
    for (std::uint32_t i = 0; i < channels; ++i) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel ") + QString::number(i + 1);
        graph->Color = FParameters.SampleColor;
        graph->BottomColor = FParameters.SampleColor;
        graph->Group = static_cast<std::int32_t>(i);
    }
}

void TSondrel3DWindow::BuildSonogramItem()
{
    TSondrelItem* item = FSondrel3D->Items()->Add();
    item->DisplayType = TSondrelType::sdtSonogramMono;
    TSondrelItemAxisY& y = item->Axis->AxisY;
    y.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    // The Y axis runs from 0 to 256 as a custom range.
    y.CustomRangeMaximum = 256.0;
    y.GridCount = 4;
    y.MarginWidthChars = 8;
    y.Font.Size = Scaled(8, FParameters.Scale);
    item->Axis->AxisX.Font.Size = Scaled(8, FParameters.Scale);
    SetParametersForItem();
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Name = QStringLiteral("Channel 1");
    graph->Color = 0x227722;
    graph->D3DVertexType = 4;
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    // SonogramRows sets the row count the graph is read into.
    graph->SonogramRowCount = SonogramRows;
    // Installed with each sonogram load, since DetachForwarding clears OnNeedAxisYText when a file
    // closes. The text comes from the channel's sample rate, which is read when the handler runs.
    FSondrel3D->OnNeedAxisYText = [this](QObject*, TSondrelItem* shown, double value) {
        return SonogramItemFrequencyText(shown, FChannelInfo.freq, value);
    };
}

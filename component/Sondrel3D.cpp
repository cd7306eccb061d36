// Construction, properties and the custom messages of the component.
#include "component/KeyboardNavigation.h"
#include "component/SondrelAccessible.h"
#include "component/Sondrel3D.h"

#include <cmath>

#include <QCoreApplication>
#include <QPalette>
#include <QTimer>
#include <QWheelEvent>

#include "component/AlignLayout.h"
#include "component/EventGuard.h"
#include "component/MouseInput.h"
#include "component/PanelSample.h"
#include "component/SampleFlatScrollBar.h"
#include "component/SamplePicture.h"
#include "component/SampleScrollBar.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/SondrelPanel.h"
#include "render/FrameRequests.h"

namespace {
const QString kLogoText = QStringLiteral("Vennoak's TSondrel3D");
constexpr int kScrollBarHeight = 14;

double SteadyClockMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t SteadyTickCountMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

template <class Bar>
void SetUpScrollBar(Bar* bar)
{
    bar->setFixedHeight(kScrollBarHeight);
    bar->SetMin(0);
    bar->SetMax(10000);
    bar->SetPageSize(10000);
    bar->SetLargeChange(10000);
    bar->SetSmallChange(5000);
    bar->SetPosition(0);
    bar->hide();
}
} // namespace

QEvent::Type TSondrelMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TSondrel3D::TSondrel3D(QWidget* parent)
    : QWidget(parent)
    , PerformanceClockMs(SteadyClockMs)
    , TickCountMs(SteadyTickCountMs)
    , FFrameRequests(std::make_shared<TFrameRequests>())
{
    FItems = std::make_unique<TSondrelItems>(this);
    setAutoFillBackground(true);

    auto* layout = new TAlignLayout(this);

    PanelControls = new TSondrel3DPanelControls(this);
    PanelControls->ParentSondrel3D = this;
    PanelControls->setFixedHeight(0);
    PanelControls->SetColor(0);
    PanelControls->hide();
    layout->AddWidget(PanelControls, TAlign::alTop);

    PanelGraph = new TSondrelPanel(this);
    PanelGraph->SetColor(0);
    layout->AddWidget(PanelGraph, TAlign::alClient);
    auto* graphLayout = new TAlignLayout(PanelGraph);

    for (TSondrelPanel** panel : { &PanelCaptionsTop, &PanelCaptionsLeft, &PanelCaptionsBottom, &PanelCaptionsRight }) {
        *panel = new TSondrelPanel(PanelGraph);
        (*panel)->SetColor(0);
        (*panel)->hide();
        // Empty until the layout places them: a hidden panel still takes its
        // size from the view, and a default-sized one would leave no view at all.
        (*panel)->setGeometry(0, 0, 0, 0);
    }

    FPanelContainer = new TSondrelPanel(PanelGraph);
    FPanelContainer->SetParentBackground(true);
    FPanelContainer->SetText(kLogoText);
    FPanelContainer->SetColor(0);
    FPanelContainer->hide();
    graphLayout->AddWidget(FPanelContainer, TAlign::alClient);

    PanelSample = new TPanelSample(FPanelContainer);
    PanelSample->ContentParent = this;
    PanelSample->SetParentBackground(false);
    PanelSample->SetText(kLogoText);
    PanelSample->SetFontColor(0xFFFFFF);
    PanelSample->SetColor(FColor);

    ScrollBarSample = new TSampleScrollBar(this);
    SetUpScrollBar(ScrollBarSample);
    // A change reaches us from Qt's signals (mouse, keys) as well: failures end there.
    ScrollBarSample->OnChange = [this](QObject* sender) { RunSilently([&] { OnScrollBarChange(sender); }); };
    // A range the host gives the bar in use ends its scaled image.
    ScrollBarSample->OnRangeChange = [this] { LeaveScrollImageOnForeignRange(); };
    layout->AddWidget(ScrollBarSample, TAlign::alBottom);

    FlatScrollBarSample = new TSampleFlatScrollBar(this);
    SetUpScrollBar(FlatScrollBarSample);
    FlatScrollBarSample->OnChange = [this](QObject* sender) { RunSilently([&] { OnScrollBarChange(sender); }); };
    FlatScrollBarSample->OnRangeChange = [this] { LeaveScrollImageOnForeignRange(); };
    layout->AddWidget(FlatScrollBarSample, TAlign::alBottom);

    Picture = new TSamplePicture(this, this);
    Picture->Stretch = true;
    Picture->hide();
    layout->AddWidget(Picture, TAlign::alClient);

    FColor = 0;
    SetBackgroundColor(FColor);
    PanelSample->SetColor(FColor);
    FFontColor = 0xFFFFFF;

    SetScrollBarType(TSondrelScrollBarType::sdsbtWindows);

    // Refreshes the axis captions; enabled while a device exists.
    FCaptionTimer = new QTimer(this);
    FCaptionTimer->setInterval(50);
    connect(FCaptionTimer, &QTimer::timeout, this, [this] { RunSilently([this] { CaptionTimerTick(); }); });

    FKeyboard = std::make_unique<TKeyboardNavigation>(*this);
    FAnnouncer = std::make_unique<TAccessibleAnnouncer>(*this);
}

TSondrel3D::~TSondrel3D()
{
    StopRendering();
    CancelSampleThread(); // its handler must not write into items that are going
    D3DFree(true);
    FreeRetiredItems();
    ControlsCustom.clear();
    delete PanelSample;
    PanelSample = nullptr;
    delete FPanelContainer;
    FPanelContainer = nullptr;
    FItems.reset();
    delete ScrollBarSample;
    ScrollBarSample = nullptr;
    for (TSondrelPanel** panel : { &PanelCaptionsTop, &PanelCaptionsLeft, &PanelCaptionsBottom, &PanelCaptionsRight }) {
        delete *panel;
        *panel = nullptr;
    }
    delete Picture;
    Picture = nullptr;
    delete PanelGraph;
    PanelGraph = nullptr;
    delete PanelControls;
    PanelControls = nullptr;
    // The flat scroll bar and the caption timer go with the inherited destruction.
}

std::int32_t TSondrel3D::FindItem(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    try {
        for (std::int32_t i = 0; i < FItems->Count(); ++i)
            if (FItems->Items(i)->Name == name)
                return i;
    } catch (...) {
        // A failure part-way answers "not found".
    }
    return -1;
}

void TSondrel3D::SetScrollBarType(TSondrelScrollBarType value)
{
    FScrollBarType = value;
    // The image lives on the bar that was in use.
    LeaveScrollImage();
    if (Picture && Picture->isVisibleTo(this)) {
        ScrollBarSample->hide();
        FlatScrollBarSample->hide();
        return;
    }
    ScrollBarSample->setVisible(value == TSondrelScrollBarType::sdsbtWindows);
    FlatScrollBarSample->setVisible(value == TSondrelScrollBarType::sdsbtFlat);
}

TColor TSondrel3D::BackgroundColor() const
{
    return PanelSample->Color();
}

void TSondrel3D::SetBackgroundColor(TColor value)
{
    FColor = value;
    RequestFrame();
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(value));
    setPalette(p);
    for (TSondrelPanel* panel : { static_cast<TSondrelPanel*>(PanelSample), FPanelContainer, PanelCaptionsTop, PanelCaptionsBottom,
                                  PanelCaptionsLeft, PanelCaptionsRight })
        panel->SetColor(value);
}

QString TSondrel3D::Caption() const
{
    return PanelSample->Text();
}

void TSondrel3D::SetCaption(const QString& value)
{
    PanelSample->SetText(value);
}

QImage TSondrel3D::Panel3DPicture() const
{
    return Picture->Picture();
}

void TSondrel3D::SetPanel3DPicture(const QImage& picture)
{
    Picture->SetPicture(picture);
}

bool TSondrel3D::Panel3DPictureVisible() const
{
    return Picture->isVisibleTo(this);
}

void TSondrel3D::SetPanel3DPictureVisible(bool value)
{
    Picture->setVisible(value);
    if (value)
        Picture->raise();
}

void TSondrel3D::PostMessage(std::uint32_t number, std::int64_t wParam, std::unique_ptr<TMessagePacket> packet)
{
    auto* message = new TSondrelMessageEvent(number, wParam, std::move(packet));
    FPostedMessages.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, message);
}

bool TSondrel3D::event(QEvent* e)
{
    FPostedMessages.load(std::memory_order_acquire); // pairs with PostMessage
    // Shown and hidden with the component or with any window around it.
    if (e->type() == QEvent::Show) {
        FFrameVisible = true;
        TakeRefreshRate();
        RequestFrame();
    } else if (e->type() == QEvent::Hide) {
        FFrameVisible = false;
    } else if (e->type() == QEvent::ScreenChangeInternal) {
        TakeRefreshRate();
    }
    if (e->type() == TSondrelMessageEvent::EventType()) {
        auto* message = static_cast<TSondrelMessageEvent*>(e);
        HandleMessage(message);
        message->Result = 0;
        // Every message (playback position, samples ready, progress, thread end) may change the picture.
        RequestFrame();
        return true;
    }
    // Every handler of ours catches its own failures; this is the last line
    // before Qt's event loop, which cannot unwind.
    bool handled = true;
    RunReporting([&] { handled = QWidget::event(e); }, [this](const QString& text) { ReportError(text); });
    return handled;
}

void TSondrel3D::HandleMessage(TSondrelMessageEvent* message)
{
    // The packet is destroyed with the event, also when a handler fails; a
    // failing handler ends silently.
    RunSilently([&] {
        switch (message->Number) {
        case SM_SCROLLBARPOSITION:
            if (auto* packet = dynamic_cast<TScrollBarPositionPacket*>(message->Packet.get()))
                HandleScrollBarPosition(*packet);
            break;
        case SM_PROGRESS:
            FProgress = static_cast<std::int32_t>(static_cast<std::uint32_t>(message->WParam & 0xFFFFFFFF));
            break;
        case SM_SAMPLESREADY:
            if (auto* packet = dynamic_cast<TSamplesPacket*>(message->Packet.get()))
                HandleSamplesReady(*packet);
            break;
        case SM_SAMPLETHREADENDED:
            HandleSampleThreadEnded(message->WParam);
            break;
        default:
            break;
        }
    });
}

void TSondrel3D::HandleScrollBarPosition(const TScrollBarPositionPacket& packet)
{
    // Half a page (5000 of the 10000 page units) before the playback position.
    MoveWindowTo(LogicalScrollMax() * packet.Position - 5000);
}

void TSondrel3D::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RequestFrame();
    // A failed re-initialisation (bad settings, a closed item, a failing host
    // handler) is reported; the component stays without a device until the next one.
    RunReporting([this] { Resized(); }, [this](const QString& text) { ReportError(text); });
}

void TSondrel3D::wheelEvent(QWheelEvent* e)
{
    // Only a vertical turn zooms; a sideways one is not a zoom-in.
    if (const std::optional<std::int16_t> vertical = VerticalWheelDelta(e)) {
        std::int16_t delta = *vertical;
        RunSilently([&] { MouseWheelZoom(delta); });
    }
    e->accept();
}

// TSondrel3D: the display control. A panel widget that owns the display model,
// the child controls around the 3D view, the renderer while a device exists,
// the render thread and at most one sample thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "component/OverviewSettings.h"
#include "component/SondrelEvents.h"
#include "component/SondrelItems.h"
#include "component/SondrelMessages.h"
#include "component/SondrelTypes.h"
#include "component/SonogramViewSettings.h"

class QLabel;
class QTimer;
class TAccessibleAnnouncer;
class TDXCommandList;
class TDXRenderer;
class TFrameRequests;
class TKeyboardNavigation;
class TNewestFrame;
class TOverviewStrip;
class TPanelSample;
class TSamplePicture;
class TSampleScrollBar;
class TSampleFlatScrollBar;
class TSampleThread;
class TSondrel3DPanelControls;
class TSondrel3DRenderThread;
class TSondrelPanel;
class TSonogramColourScale;

//! What a frame left behind: nothing drawn (no device, re-initialising: tried
//! again later), a still picture, or one that moves (draw again next period).
enum class TFrameOutcome { Skipped, Still, Moving };

class TSondrel3D : public QWidget {
    Q_OBJECT

public:
    explicit TSondrel3D(QWidget* parent = nullptr);
    ~TSondrel3D() override;

    // ---- display model -------------------------------------------------
    TSondrelItems* Items() const { return FItems.get(); }
    //! Index of the first item named Name exactly; -1 when none.
    std::int32_t FindItem(const QString& name) const;

    // ---- properties with behaviour ------------------------------------
    std::int32_t ActiveIndex() const { return FActiveIndex; }
    void SetActiveIndex(std::int32_t value);
    std::int32_t ScrollBarHeight() const;
    void SetScrollBarHeight(std::int32_t value);
    std::int32_t Progress() const { return FProgress; }
    TSondrelScrollBarType ScrollBarType() const { return FScrollBarType; }
    void SetScrollBarType(TSondrelScrollBarType value);
    TColor BackgroundColor() const;
    void SetBackgroundColor(TColor value);
    QString Caption() const;
    void SetCaption(const QString& value);
    QImage Panel3DPicture() const;
    void SetPanel3DPicture(const QImage& picture);
    bool Panel3DPictureVisible() const;
    void SetPanel3DPictureVisible(bool value);
    std::uint32_t FPS() const { return FFPS; }
    //! Visible window of the active item (0 without one).
    double VisiblePosition() const;
    double VisibleLength() const;
    TSampleFlatScrollBar* FlatScrollBar() const { return FlatScrollBarSample; }
    TColor Color() const { return FColor; } //!< the component's own colour
    TColor FontColor() const { return FFontColor; }

    // ---- sonogram views, per sonogram graph item (SonogramViews.cpp) ----
    //! The view of graph item graphIndex of item index (the classic view for one that is not there).
    TSonogramViewSettings SonogramView(std::int32_t index, std::int32_t graphIndex) const;
    //! Gives the graph item a view: kept, and a sonogram whose spectra its loader kept is re-coloured
    //! from them at once (SonogramViewApplier, no audio read). Returns why the view cannot be shown
    //! (nothing changed), or an empty text.
    QString SetSonogramView(std::int32_t index, std::int32_t graphIndex, const TSonogramViewSettings& view);
    //! The window settings of graph item graphIndex of item index.
    TSonogramWindowSettings SonogramWindow(std::int32_t index, std::int32_t graphIndex) const;
    //! Gives the graph item window settings, kept for its next reading; when they change,
    //! OnSonogramWindowChange asks the host to read its audio again. Returns why they cannot be read
    //! (nothing changed), or an empty text.
    QString SetSonogramWindow(std::int32_t index, std::int32_t graphIndex, const TSonogramWindowSettings& window);
    //! Re-colours a graph item's cells from its kept spectra under a view; installed by the code that
    //! reads sonograms and keeps their spectra (the loading library), which the component does not link.
    std::function<QString(TSondrel3D& component, std::int32_t index, std::int32_t graphIndex, const TSonogramViewSettings& view)>
        SonogramViewApplier;

    // ---- properties that are plain fields -----------------------------
    RelaxedAtomic<std::int64_t> MaximumVertexCount { 500000 }; //!< vertex budget per graph
    //! Geometry of sample graphs and sonograms; takes effect when the geometry is next built.
    RelaxedAtomic<TSondrelDetailMode> DetailMode { TSondrelDetailMode::sddmDecimated };
    //! Whether a file loaded in the peaks mode keeps its summary in the user's cache folder (and a
    //! reopening of the unchanged file takes it from there).
    RelaxedAtomic<bool> SummaryCache { true };
    RelaxedAtomic<bool> Animate { true }; //!< master switch of the animations
    RelaxedAtomic<TSondrelAnimations> Animations { TSondrelAnimations::All() };
    RelaxedAtomic<bool> Cancel { false }; //!< flag for the host's own sampling code
    RelaxedAtomic<bool> SampleScroll { false }; //!< follow the playback position while playing
    RelaxedAtomic<bool> AutoReInit { true }; //!< rebuild device and geometry on resize
    RelaxedAtomic<bool> ShowMarkers { true };
    RelaxedAtomic<bool> SuppressErrors { false }; //!< silence builder and frame error reports
    RelaxedAtomic<bool> SampleInSeparateThread { false };
    RelaxedAtomic<bool> AllowSelect { true };
    RelaxedAtomic<bool> AllowQuickPlay { true };
    RelaxedAtomic<bool> AllowWheelZoom { true };
    RelaxedAtomic<bool> ShowCursor { false };
    RelaxedAtomic<bool> AllowAmplitudeChangeWithKey { false };
    RelaxedAtomic<bool> SolidCursor { true };
    RelaxedAtomic<std::uint32_t> Antialiasing { 4 }; //!< multisample count of the back buffer
    RelaxedAtomic<bool> ShowSelection { true };
    RelaxedAtomic<TSondrelSamplesManagement> SamplesManagement { TSondrelSamplesManagement::sdsmKeep };
    RelaxedAtomic<bool> CaptureMouseOnHover { true };
    RelaxedAtomic<std::int32_t> AnimationDuration { 500 }; //!< ms
    RelaxedAtomic<float> CameraDistanceOffset { 0 };
    RelaxedAtomic<std::uint32_t> CursorColor { 0xFFFFFFFF }; //!< 0xAARRGGBB
    RelaxedAtomic<bool> ShowControls { false };
    RelaxedAtomic<bool> ShowControlsPositions { true };
    TSondrelFont ControlsFont { QString(), 8, 0x00FF00 }; //!< empty name: the toolkit's default font
    RelaxedAtomic<std::uint32_t> ControlsFontHotColor { 0x00FFFF };
    RelaxedAtomic<std::int32_t> ControlsSpacing { 18 };
    QStringList ControlsCustom; //!< texts of the host's own controls

    // ---- events --------------------------------------------------------
    TSondrelSelectionEvent OnSelection;
    TSondrelMarkerChangeEvent OnMarkerChange;
    TSondrelNeedSamplesEvent OnNeedSamples;
    TSondrelItemEvent BeforeD3DRender;
    TSondrelItemEvent AfterD3DRender;
    TSondrelItemEvent BeforeD3DSamplesRender;
    TSondrelItemEvent AfterD3DSamplesRender;
    TSondrelNotifyEvent OnD3DDestroy;
    TSondrelMouseEvent OnMouseDown;
    TSondrelMouseEvent OnMouseUp;
    TSondrelMouseMoveEvent OnMouseMove;
    TSondrelMouseWheelEvent OnMouseWheel;
    TSondrelPlayEvent OnPlay;
    TSondrelKeyDownEvent OnKeyDown;
    TSondrelDblClickEvent OnDblClick;
    TSondrelItemEvent OnPause;
    TSondrelNeedPlaybackPositionEvent OnNeedPlaybackPosition;
    TSondrelGraphItemEvent OnSampleThreadFinished;
    TSondrelGraphItemEvent OnNeedSamplesInThread;
    TSondrelNeedAxisTextEvent OnNeedAxisXText;
    TSondrelNeedAxisTextEvent OnNeedAxisYText;
    TSondrelNeedPlayStatusEvent OnNeedPlayStatus;
    TSondrelNotifyEvent OnScroll;
    TSondrelZoomEvent OnZoom;
    TSondrelZoomEvent OnZoomAfter;
    TSondrelSelectionTextNeededEvent OnSelectionTextNeeded;
    TSondrelCursorPositionTextNeededEvent OnCursorPositionTextNeeded;
    TSondrelCustomControlClickEvent OnCustomControlClick;
    TSondrelNotifyEvent OnClick; //!< raised by the view and the picture on every press
    //! A sonogram graph item's window settings changed: its audio is to be read again.
    TSondrelSelectionEvent OnSonogramWindowChange;

    // ---- messages ------------------------------------------------------
    //! Posts a custom message to the component; safe from any thread.
    void PostMessage(std::uint32_t number, std::int64_t wParam, std::unique_ptr<TMessagePacket> packet = nullptr);

    // ---- sample provisioning and the sample thread ---------------------
    void CreateVertexesFromSamples(std::int32_t index, std::int32_t graphIndex);
    void CancelSampleThread();
    //! The sample thread the component remembers (until its message 3075), or null.
    std::shared_ptr<TSampleThread> SampleThread() const { return FSampleThread; }
    //! A load writing samples of the items, possibly from other threads, brackets its writing with
    //! these (main thread; TSamplesLoadScope). Meanwhile CreateVertexesFromSamples (and so a resize,
    //! ReInitialize or Initialize) builds nothing and remembers what was asked; the load's end
    //! builds what is still asked for on the next turn of the event loop.
    void BeginSamplesLoad();
    void EndSamplesLoad() noexcept;
    bool SamplesLoading() const { return FSamplesLoads > 0; }

    // ---- lifecycle -------------------------------------------------------
    bool Initialize(std::int32_t index);
    bool InitializeGeometries(std::int32_t index);
    bool SetupStartupAnim(std::int32_t index);
    void ReInitialize();
    void StartRendering();
    void StopRendering();
    //! Lets the render thread end after its current frame without waiting for it (safe while the
    //! caller holds a frame's locks); StopRendering still joins it later.
    void EndRenderingSoon();
    void StreamClose(std::int32_t index);
    bool PauseStream(std::int32_t index);
    bool IsPlaying();
    void Clear();
    bool IsRendering() const { return RenderThread != nullptr; }

    // ---- sample geometry ----------------------------------------------
    bool InitSamplesGeometryLines(std::int32_t index, std::int32_t graphIndex);
    std::int32_t InitSamplesGeometryTriangles(std::int32_t index, std::int32_t graphIndex);
    std::int32_t InitSamplesGeometrySonogramTriangles(std::int32_t index, std::int32_t graphIndex);

    // ---- overlay geometry ----------------------------------------------
    std::int32_t InitCoordGeometry(std::int32_t index);
    std::int32_t InitGridVertical(std::int32_t index);
    bool InitSelectionGeometry(std::int32_t index, float xStart, float xEnd);
    bool InitSelectionGeometryForItem(std::int32_t index, TSondrelGraphItem* graphItem, float xStart, float xEnd);
    std::uint32_t InitMarkersGeometry(std::int32_t index, std::int32_t activeMarker);
    std::int32_t InitCursorGeometry(std::int32_t index, float x);
    void UpdateSelectionGeometry(bool notify);
    void UpdateGraphItemSelectionGeometry(bool notify, TSondrelGraphItem* graphItem);
    void UpdateCursorGeometry(std::int32_t index);

    // ---- drawing on change ------------------------------------------------
    //! The picture changed: the render thread draws a frame (it sleeps while nothing
    //! changes). The component's setters, commands, input, resizes and geometry builds
    //! call it themselves. Any thread.
    void RequestFrame();
    //! For hosts: data the component cannot see changing did change (samples written
    //! into a graph item's buffer in place, what the host draws in the render events,
    //! the answers of its text or playback handlers): draws a frame. Any thread.
    void DataChanged() { RequestFrame(); }
    //! Bumps of the change generation so far.
    std::uint64_t FrameGeneration() const;
    //! Frames drawn so far (presented by Render or RenderItemFrame).
    std::uint64_t FramesDrawn() const { return FFramesDrawn; }
    //! Times the renderer gave back its view-sized buffers while idle (0 without a renderer).
    std::uint64_t IdleBufferReleases() const;

    // ---- frame and render loop -----------------------------------------
    bool InitD3D(std::int32_t index);
    void D3DFree(bool force);
    //! Draws one frame of the active item; says whether something still moves
    //! (the render loop then keeps drawing) or whether no frame could be drawn.
    TFrameOutcome Render();
    bool RenderItemFrame(std::int32_t index);
    void SetupSamplesMatrices(std::int32_t index, std::int32_t graphIndex, bool spanLanes = false);
    void SetupSelectionMatrices(std::int32_t index, std::int32_t graphIndex);
    void SetupOverlayMatrices(std::int32_t index, TSondrelGraphItemStereoID stereoID, std::int32_t row);
    //! The last presented frame (null image before the first one).
    QImage LastFrame() const;
    //! Draw without a window: InitD3D creates a surfaceless renderer of the view
    //! panel's size (headless pictures, tests). Set before Initialize.
    RelaxedAtomic<bool> OffscreenRendering { false };
    //! Frames go to the view panel as images whatever the platform: a display kept
    //! off the screen whose host copies it (QWidget::render). Set before Initialize.
    bool PresentAsImages = false;
    //! Device pixels per logical pixel of such frames; 0 takes the panel's own.
    double FrameRatio = 0.0;
    //! Called on the drawing thread when a frame was published and every earlier
    //! one had been taken. Set before rendering starts; not changed afterwards.
    std::function<void()> OnFramePublished;
    TDXRenderer* RendererObject() const { return Renderer.get(); }
    //! A renderer for the view panel at its size in device pixels, presenting as
    //! the platform allows (see ViewPresentation.h). Main thread.
    std::shared_ptr<TDXRenderer> CreateViewRenderer();
    //! Uses a renderer created elsewhere (an offscreen target for pictures and tests).
    void AttachRenderer(std::shared_ptr<TDXRenderer> renderer);

    // ---- visible window, scroll bars and mapping ------------------------
    void SetScrollBar();
    void OnScrollBarChange(QObject* sender);
    std::int32_t GetScrollBarMax() const;
    void SetScrollBarMax(std::int32_t value);
    std::int32_t GetScrollBarPosition() const;
    void SetScrollBarPosition(std::int32_t value);
    std::int32_t GetScrollBarTag() const;
    std::int32_t GetScrollBarPageSize() const;
    //! The visible window in scroll units, exact at every zoom: the bar's own
    //! Max, position and page while they hold it; while the bar shows a scaled
    //! image (its range past 32 bits), the item's window in doubles.
    double LogicalScrollMax() const;
    double LogicalScrollPosition() const;
    double LogicalScrollPageSize() const;
    //! Moves the window start to Units (scroll units, fractions kept); the bar
    //! follows. NaN and infinities leave the window where it is.
    void MoveWindowTo(double units);
    //! The item's render lock for a change of the window (WindowChange.h).
    class TWindowChange;
    //! Raises the OnScroll events that waited for the item's lock to go.
    void RaisePendingScrolls();
    //! True while the bar's range is a scaled image of the window's range.
    bool ScrollBarScaled() const { return FScrollImaged; }
    double MousePosition2XValue(std::uint32_t x);
    double XPercentValue2ViewPercent(double x) const;
    std::int32_t MousePosition2Index(std::uint32_t y) const;

    //! Wheel handling of the view and the scroll bars; the host may change the delta.
    void MouseWheelZoom(std::int16_t& wheelDelta);
    //! Press logic of the view (button 0 left, 1 right, 2 middle; view pixels).
    void PanelMouseDown(int button, std::int32_t x, std::int32_t y);
    //! Move logic of the view: selection edges and marker drags.
    void PanelMouseMove(std::int32_t x, std::int32_t y);
    //! The controls bar's mouse position text for view column X (asked from
    //! OnCursorPositionTextNeeded); nothing without an active item.
    void UpdateCursorPositionText(std::int32_t x);
    //! Index of the marker under the mouse in the active item, -1 for none.
    std::int64_t ActiveMarker() const { return FActiveMarker; }
    //! Key handling of both scroll bars (Windows virtual-key codes); Sender is the bar.
    void ScrollBarKeyDown(QObject* sender, std::uint16_t& key);

    // ---- zoom and selection commands -----------------------------------
    void Zoom();
    void ShowAll();
    void SelectAll();
    void SelectFromBeginning();
    void SelectToEnd();

    // ---- panel layout and captions --------------------------------------
    void AdjustPanels();
    //! Re-creates every label of the active item (nothing without one).
    void UpdateCaptions();
    //! Labels of Item: X and Y choose the axes, ReCreate new labels or new texts only.
    void UpdateCaptions(TSondrelItem* item, bool reCreate, bool x, bool y);
    //! Creates (or rewrites) one label of a caption panel; an empty text does nothing.
    void DrawCaptionXTop(const QString& text, const QRect& drawRect, TColor color);
    void DrawCaptionXBottom(const QString& text, const QRect& drawRect, TColor color);
    void DrawCaptionYLeft(const QString& text, const QRect& drawRect, TColor color);
    void DrawCaptionYRight(const QString& text, const QRect& drawRect, TColor color);
    //! Sizes CalcRect (from its top left) to Text in the current caption font.
    void DrawCaptionCalcTextRect(const QString& text, QRect& calcRect) const;
    //! Rewrites the stale label texts; run by the caption timer every 50 ms while
    //! some are stale, which stops once none is.
    void CaptionTimerTick();
    //! Marks the horizontal and/or vertical label texts stale and starts the
    //! caption timer while the device exists.
    void MarkCaptionsStale(bool horizontal, bool vertical);
    void ShowLogo();
    void DeleteAllCaptionLabelsX();
    void DeleteAllCaptionLabelsY();
    std::int32_t MarginHorizontal() const { return FMarginHorizontal; }
    std::int32_t MarginVertical() const { return FMarginVertical; }
    //! The caption labels of each axis, in creation order.
    const QList<QLabel*>& CaptionLabelsX() const { return FCaptionLabelsX; }
    const QList<QLabel*>& CaptionLabelsY() const { return FCaptionLabelsY; }

    // ---- injected platform services -------------------------------------
    //! Milliseconds of a high-resolution clock (start-up rotation); tests replace it.
    std::function<double()> PerformanceClockMs;
    //! Milliseconds as a wrapping 32-bit tick count (frame rate); tests replace it.
    std::function<std::uint32_t()> TickCountMs;
    //! Pause after each animated zoom step (main thread); tests replace it.
    std::function<void(std::int32_t milliseconds)> SleepMs {
        [](std::int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    };

    //! Reports a failure in a modal warning box unless SuppressErrors; the box is
    //! shown on the main thread. Tests capture reports with SetErrorReporter.
    void ReportError(const QString& message);

    // ---- child controls ---------------------------------------------------
    TSondrel3DPanelControls* PanelControls = nullptr;
    TSondrelPanel* PanelGraph = nullptr;
    TSondrelPanel* PanelCaptionsTop = nullptr;
    TSondrelPanel* PanelCaptionsLeft = nullptr;
    TSondrelPanel* PanelCaptionsBottom = nullptr;
    TSondrelPanel* PanelCaptionsRight = nullptr;
    TSondrelPanel* FPanelContainer = nullptr;
    TPanelSample* PanelSample = nullptr;
    TSampleScrollBar* ScrollBarSample = nullptr;
    TSampleFlatScrollBar* FlatScrollBarSample = nullptr;
    TSamplePicture* Picture = nullptr;
    QTimer* FCaptionTimer = nullptr;

    //! Guards device creation, device release and each frame.
    std::recursive_mutex InitializationCriticalSection;

    // Keyboard ways and accessibility: keys for every mouse gesture, names and values for screen readers
    //! The keyboard position, lane and marker choice of the view and the keys that use them.
    TKeyboardNavigation* Keyboard() const { return FKeyboard.get(); }
    //! The wheel's zoom step of the active item around view column MouseX, without OnMouseWheel
    //! (the wheel and the zoom keys); honours Animate as the wheel does.
    void ZoomAroundColumn(std::int16_t wheelDelta, std::int32_t mouseX);
    //! Compares what the screen reader reads of the view and the bars with what it read last and
    //! announces changes, on the next turn of the event loop (any thread; coalesced).
    void AnnounceAccessibleChanges();
    // Sonogram colour scale: a bar beside a sonogram showing its colours' levels (SonogramColourScale.cpp)
    bool SonogramColourScale() const { return FSonogramColourScaleOn; }
    //! Shows or hides the bar beside sonogram items (the view narrows by its width).
    void SetSonogramColourScale(bool value);
    //! The cells of every level code under a view, as a sonogram's cells are made; set by the code that
    //! keeps the spectra (the loading library), as SonogramViewApplier. The bar shows only with it.
    std::function<std::vector<std::uint32_t>(const TSonogramViewSettings& view)> SonogramCodeCells;
    //! The bar (null until first shown).
    TSonogramColourScale* SonogramColourScaleBar() const { return FSonogramColourScale; }
    //! Width the bar takes beside the active item now (0: not shown).
    int SonogramColourScaleWidth() const;
    //! Places the bar right of a view at left, top, width x height and has it follow the active item's view.
    void PlaceSonogramColourScale(int viewLeft, int viewTop, int viewWidth, int viewHeight);
    //! The active sonogram's view changed: the bar shows it (repainted only when it changed).
    void UpdateSonogramColourScale();
    // Drawing on change: the render thread's waits for the take of a frame
    //! Times the render thread woke while it waited for a published frame to be taken (tests).
    std::uint64_t FrameTakeWakeups() const { return FTakeWakeups; }
    //! Waits for a take that ended at their time limit with the frame still untaken (tests).
    std::uint64_t FrameTakeTimeouts() const { return FTakeTimeouts; }
    // Regions: named ranges over the view (SondrelRegions.h, RegionPointer.cpp, LabelTransfer.h)
    TSondrelRegionChangeEvent OnRegionChange;
    RelaxedAtomic<bool> ShowRegions { true };
    //! Makes a region of the active item's selection (the selected lane's in the single selection
    //! mode); null without an active item or when the host refused it.
    TSondrelRegion* RegionFromSelection(const QString& name);
    //! Key of the region under the pointer in the active item, 0 for none.
    std::uint64_t HoveredRegion() const { return FRegionPointer.Hovered; }
    //! Key of the region the left button is dragging, 0 for none.
    std::uint64_t DraggedRegion() const { return FRegionPointer.Dragged; }
    //! Asks the host (OnRegionChange) and tells Qt (RegionChanged); false when the host refused.
    bool NotifyRegionChange(TSondrelItem* item, TSondrelRegion* region, TSondrelRegionChangeType changeType);
    //! A region left its list: the pointer lets go of it.
    void RegionRemoved(TSondrelItem* item, std::uint64_t key);
    //! The view's pointer over the regions: true when the regions took the press or the move.
    bool RegionMouseDown(int button, double value);
    bool RegionMouseMove(double value);
    void RegionMouseUp();
    void RegionMouseLeave();
    //! Builds the bands of the regions in view of item Index (drawing thread, each frame).
    std::uint32_t InitRegionsGeometry(std::int32_t index);
    //! The names drawn over the bands, kept from frame to frame (drawing thread).
    std::shared_ptr<class TRegionNameCache>& RegionNameCache() { return FRegionNames; }
    //! A region of item ItemIndex was added, deleted, moved, hovered or left (TSondrelRegionChangeType).
    Q_SIGNAL void RegionChanged(int itemIndex, quint64 regionKey, int changeType);
    // Overview: a strip of the whole recording above or below the view (SondrelOverview.cpp)
    bool ShowOverview() const { return FOverviewShown; }
    void SetShowOverview(bool value);
    TOverviewPosition OverviewPosition() const { return FOverviewPosition; }
    void SetOverviewPosition(TOverviewPosition value);
    std::int32_t OverviewHeight() const { return FOverviewHeight; }
    //! Pixels, held within 8 .. 1000.
    void SetOverviewHeight(std::int32_t value);
    //! The strip (null until the overview is first shown).
    TOverviewStrip* OverviewStrip() const { return FOverviewStrip; }
    //! Moves the active item's visible window to start at Start (length units), kept within the item.
    void MoveVisibleWindowStart(double start);
    //! Zooms the view around its centre as a wheel turn over the view zooms it.
    void OverviewWheelZoom(std::int16_t delta);
    //! The playback position the last frame's cursor stood at, while a cursor is shown.
    std::optional<double> OverviewCursor() const;

    // Readout: what is under the pointer, next to it (PointerReadout.cpp)
    bool ShowReadout() const { return FReadoutShown; }
    void SetShowReadout(bool value);
    //! The readout of view pixel X, Y of the active item (computed whether shown or not).
    TPointerReadout ReadoutAt(std::int32_t x, std::int32_t y);
    //! The readout shown last (Valid false once the pointer left the view).
    const TPointerReadout& Readout() const { return FReadout; }
    //! Raised when the readout changes while it is shown (main thread).
    std::function<void(QObject* sender, const TPointerReadout& readout)> OnReadout;
    //! The frequency and level in dB of a sonogram graph item's kept spectra at a fraction of its
    //! length and a row value (0 the bottom of row 0, 256 the top of row 255); installed by the code
    //! that keeps spectra (the loading library). False when the graph item has none.
    std::function<bool(const TSondrelGraphItem& graph, double timeFraction, double rowValue, double& hertz,
                       double& decibels)>
        SonogramReadoutReader;
    //! The view's pointer moved to X, Y (view pixels) or left it.
    void UpdatePointerReadout(std::int32_t x, std::int32_t y);
    void HidePointerReadout();
    //! The label the readout is drawn in (null until first shown).
    QLabel* ReadoutLabel() const { return FReadoutLabel; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void HandleMessage(TSondrelMessageEvent* message);
    //! Render thread, while idle: whether playback started, the playback position moved
    //! or a number the frame draws from was written since the last frame (hosts may
    //! write the model's fields directly).
    bool PictureMovedWhileIdle();
    //! A digest of what a frame of Item draws from (model numbers, colours, switches,
    //! geometry identities). Under the initialisation lock and the item's render lock.
    std::uint64_t FrameInputsSignature(const TSondrelItem& item) const;
    //! The start-up rotation of Item is still to run or running.
    bool StartupRotationPending(const TSondrelItem& item) const;
    //! The time between two frames while something moves: the screen's refresh period.
    std::chrono::steady_clock::duration FramePeriod() const;
    //! Reads the refresh rate of the component's screen (main thread).
    void TakeRefreshRate();
    //! Render thread, after a moving frame: while the frame it published as an image has not been
    //! taken (painted, or read by the host), waits for that (at most 100 ms): frames no faster
    //! than they are shown.
    void WaitForFrameTaken(const std::function<bool()>& stop);
    //! Render thread, idle for a while: gives back the view-sized render buffers and the spare frame
    //! image unless the host has yet to read the newest frame. True when they were given back.
    bool ReleaseIdleBuffers();
    //! Records the passes of one frame into Passes under the item's locks:
    //! everything they read of the item is read here, nothing is drawn yet.
    bool RecordItemFrame(std::int32_t index, TDXCommandList& passes);
    //! Draws recorded passes and presents them; needs only the device's own lock.
    bool DrawRecordedFrame(TDXRenderer& renderer, const TDXCommandList& passes);
    //! True on the main thread while the render thread runs (it rebuilds the selections itself).
    bool RenderThreadRebuildsSelections() const;
    //! Finds the marker under the mouse (hit window value +- tolerance), fires
    //! the hover and leave events and sets the view's cursor.
    void MarkerHoverTest(TSondrelItem& item, double value, double tolerance);
    //! Shows the window start of Item on the bar while the bar is a scaled image.
    void WriteScrollImage(TSondrelItem& item);
    void EnterScrollImage(double range);
    void LeaveScrollImage();
    void LeaveScrollImageOnForeignRange();
    //! The selection updates of Render, for the item Render holds.
    void UpdateSelectionGeometryOf(std::int32_t index, bool notify);
    void UpdateGraphItemSelectionGeometryOf(std::int32_t index, bool notify, TSondrelGraphItem* graphItem);
    //! The visible length of one item: Length / Zoom (all of it at Zoom <= 0).
    static double VisibleLengthOf(const TSondrelItem& item);
    void HandleScrollBarPosition(const TScrollBarPositionPacket& packet);
    void HandleSamplesReady(TSamplesPacket& packet);
    void HandleSampleThreadEnded(std::int64_t threadIdentity);
    void GraphItemDestroyed(TSondrelGraphItem* graph);
    void BuildDeferredGeometry();
    void Resized();
    void CalculateCaptionMargins();
    //! Steps of AdjustPanels after the margins: the caption panels, the view panel, the picture, the scroll bars.
    void PlacePanels();
    //! Widens the side margins (and re-places the panels) when a vertical label is wider than its panel.
    bool WidenCaptionMarginForLabelsY();
    void DrawCaptionX(const QString& text, const QRect& drawRect, TSondrelPanel* panel, int top);
    void DrawCaptionY(const QString& text, const QRect& drawRect, TSondrelPanel* panel, int left);

    friend class TSondrelItems;
    friend class TSondrelMarkers;
    friend class TSondrelGraphItem;
    friend class TSondrel3DRenderThread;
    friend class TSampleThread;
    friend class TPanelSample;

    //! The change generation the render thread waits on; shared with it (it may outlive the component).
    std::shared_ptr<TFrameRequests> FFrameRequests;
    std::unique_ptr<TSondrelItems> FItems;
    RelaxedAtomic<std::uint32_t> FFPS { 0 };
    RelaxedAtomic<std::int32_t> FActiveIndex { -1 };
    RelaxedAtomic<std::int64_t> FActiveMarker { -1 }; //!< marker under the mouse, -1 for none
    RelaxedAtomic<std::int32_t> FProgress { 0 };
    bool FActive = false; //!< a device was initialized once; never cleared
    std::shared_ptr<TSampleThread> FSampleThread;
    std::int32_t FSamplesLoads = 0; //!< loads writing samples now (main thread)
    //! (item, graph item) geometry asked for during a load (main thread)
    std::vector<std::pair<std::int32_t, std::int32_t>> FDeferredGeometry;
    std::uint32_t dwAppTime = 0, dwElapsedAppTime = 0, m_dwTime = 0, m_dwElapsedTime = 0, dwLastTime = 0, dwFrames = 0;
    RelaxedAtomic<TSondrelScrollBarType> FScrollBarType { TSondrelScrollBarType::sdsbtWindows };
    bool FScrollImaged = false; //!< the bar in use shows a scaled image of FScrollImageRange
    double FScrollImageRange = 10000; //!< scroll units of the whole length while FScrollImaged
    bool FWritingScrollImage = false; //!< the bar moves because the window moved, not the user
    //! Steps the bar had before its image scaled them (restored when it ends).
    struct TUnscaledSteps {
        QWidget* Bar = nullptr;
        std::int32_t SmallChange = 0;
        std::int32_t LargeChange = 0;
    } FUnscaledSteps;
    std::int32_t FWindowChangeDepth = 0; //!< nesting of TWindowChange (main thread)
    std::int32_t FPendingScrolls = 0; //!< OnScroll events waiting for the lock to go
    RelaxedAtomic<bool> FFrameVisible { false }; //!< isVisible(), kept from show and hide events for the render thread
    RelaxedAtomic<std::int32_t> FMouseX { 0 };
    RelaxedAtomic<std::int32_t> FMouseY { 0 };
    RelaxedAtomic<bool> FNoRender { false }; //!< frames are skipped while true
    std::shared_ptr<TSondrel3DRenderThread> RenderThread;
    RelaxedAtomic<std::uint64_t> FFramesDrawn { 0 };
    RelaxedAtomic<std::uint64_t> FDrawnSignature { 0 }; //!< FrameInputsSignature at the last frame
    RelaxedAtomic<double> FDrawnPlaybackPosition { 0 }; //!< the cursor's position at the last frame
    RelaxedAtomic<double> FRefreshRate { 60 }; //!< frames per second of the component's screen
    //! The slot frames published as images go to (null on the X11 window); under InitializationCriticalSection.
    std::shared_ptr<TNewestFrame> FFrameSlot;
    std::int32_t FMarginHorizontal = 0;
    std::int32_t FMarginVertical = 0;
    bool FReCreatingCaptions = false;
    std::int32_t FCaptionIndexX = 0;
    std::int32_t FCaptionIndexY = 0;
    QList<QLabel*> FCaptionLabelsX;
    QList<QLabel*> FCaptionLabelsY;
    std::vector<bool> FCaptionShownX; //!< which of the computed horizontal labels have a label
    std::vector<bool> FCaptionShownY; //!< the same for the vertical labels
    bool FCaptionsXNeedUpdating = false;
    bool FCaptionsYNeedUpdating = false;
    bool FCaptionTimerEnabled = false; //!< between the 3D initialisation and the device's release
    QFont FCaptionFont; //!< the font DrawCaptionCalcTextRect measures with
    std::shared_ptr<TDXRenderer> Renderer; //!< present while a device exists
    TColor FColor = 0; //!< the component's colour
    TColor FFontColor = 0xFFFFFF; //!< the component's font colour
    //! Release/acquire pair around posted messages, so that ThreadSanitizer sees
    //! the hand-off that Qt's own (uninstrumented) queue lock performs.
    std::atomic<std::uint64_t> FPostedMessages { 0 };

    // Keyboard ways and accessibility
    friend class TKeyboardNavigation;
    std::unique_ptr<TKeyboardNavigation> FKeyboard;
    std::unique_ptr<TAccessibleAnnouncer> FAnnouncer;
    // Sonogram colour scale
    bool FSonogramColourScaleOn = false;
    TSonogramColourScale* FSonogramColourScale = nullptr; //!< a child of PanelGraph
    // Drawing on change: the host is asked with no lock of ours held
    //! The host's playback answers for one frame or idle look, and the item they were asked for
    //! (kept alive while the host runs, with no lock held).
    struct TPlaybackAnswers {
        std::shared_ptr<TSondrelItem> Item;
        bool Playing = false;
        bool HasPosition = false;
        double Position = 0;
    };
    //! Asks the play status of the active item (when the picture depends on it) and the playback
    //! position (with CursorPosition, or while playing with SampleScroll), taking no lock of ours
    //! while the host answers. Render thread.
    TPlaybackAnswers AskPlayback(std::int32_t active, bool cursorPosition);
    //! Drops the item AskPlayback kept; one the main thread removed meanwhile is freed there.
    //! Under InitializationCriticalSection.
    void LetGoOfAskedItem(std::shared_ptr<TSondrelItem>& item);
    //! Places the cursor at Position (the host's answer).
    void UpdateCursorGeometryAt(std::int32_t index, double position);
    //! Frees the items LetGoOfAskedItem kept (main thread; also before the component's members go).
    void FreeRetiredItems();
    //! Items removed while the host was asked about them; under InitializationCriticalSection.
    std::vector<std::shared_ptr<TSondrelItem>> FRetiredItems;
    RelaxedAtomic<std::uint64_t> FTakeWakeups { 0 };
    RelaxedAtomic<std::uint64_t> FTakeTimeouts { 0 };
    // Regions: the pointer over them, and the names drawn over the bands (RegionNames.h)
    TRegionPointerState FRegionPointer;
    std::shared_ptr<class TRegionNameCache> FRegionNames;
    // Overview: a strip of the whole recording above or below the view
    //! Render thread, after a frame's inputs are read: repaints the strip when its box or cursor moved.
    void OverviewFrameDrawn(const TSondrelItem& item);
    void PlaceOverview();
    TOverviewStrip* FOverviewStrip = nullptr;
    RelaxedAtomic<bool> FOverviewShown { false }; //!< read by the render thread too
    TOverviewPosition FOverviewPosition { TOverviewPosition::Bottom };
    std::int32_t FOverviewHeight = 48;
    RelaxedAtomic<std::uint64_t> FOverviewDrawnDigest { 0 }; //!< window and cursor the strip was asked to show

    // Readout: what is under the pointer, next to it
    bool FReadoutShown = false;
    TPointerReadout FReadout;
    QLabel* FReadoutLabel = nullptr;
};

//! Process-wide sink of ReportError; the default shows a modal warning box.
void SetErrorReporter(std::function<void(const QString& message)> reporter);

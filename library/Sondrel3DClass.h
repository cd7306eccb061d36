// TSondrel3DWindow: one display of the flat library. It owns a TSondrel3D placed into a host's X11
// window, applies the host's parameters, loads audio into it and forwards its events to the host's
// plain callbacks. Its address is the handle the host passes to every exported function.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QPointer>
#include <QString>

#include "BindAudioLibrary.h"
#include "LibraryCallbackScope.h"
#include "WaveformWindowReader.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/SonogramViewSettings.h"

class TSondrel3D;
class TSondrelItem;
class THostWindowLink;
class TOffscreenInput;
class TComposedFrame;
class QWindow;

//! A host callback field: written by the display thread, read by the drawing thread as well.
template <class Callback>
using TCallbackField = std::atomic<Callback>;

class TSondrel3DWindow {
public:
    TSondrel3DWindow();
    ~TSondrel3DWindow();
    TSondrel3DWindow(const TSondrel3DWindow&) = delete;
    TSondrel3DWindow& operator=(const TSondrel3DWindow&) = delete;

    //! Creates the component inside FParentWindow and fits it to the window. 0; -1 when the window
    //! does not exist (nothing is created then).
    std::int32_t IntegrateWindow();
    //! Fits the component to the host window's client area and repaints it. 0.
    std::int32_t ReAlignIntegratedWindow();
    //! Creates the component as a display without any window: kept off the screen, drawn into the
    //! host's memory by ReadFrame, its input given by the host. Width x height in device pixels at
    //! ratio device pixels per logical pixel. 0.
    std::int32_t CreateOffscreen(int width, int height, double ratio);
    //! New size and ratio of a display made by CreateOffscreen. 0.
    std::int32_t ResizeOffscreen(int width, int height, double ratio);
    //! Paints the whole display (the newest frame and everything around it) into the host's
    //! pixels; a buffer of another size gets it at its top left, clipped or edged with the
    //! background colour. 0.
    std::int32_t ReadFrame(void* pixels, int width, int height, std::int64_t stride, std::int32_t format);
    //! Whole pictures painted for ReadFrame so far (a read of an unchanged display copies the last).
    std::uint64_t Compositions() const;
    //! True for a display made by CreateOffscreen.
    bool Offscreen() const { return FInput != nullptr; }
    //! The offscreen display's input (null for a display in a host window).
    TOffscreenInput* Input() { return FInput.get(); }
    //! Tells the host (frame-ready callback) that the display looks different now. Any thread.
    void FrameChanged();
    //! Sets the frame-ready callback and the user data passed to it; returns once no call of the
    //! one it replaces runs on another thread.
    void SetFrameReadyCallback(TFrameReadyCallback callback, void* userData);
    //! Returns once no host callback that started before runs on another thread (the drawing
    //! thread's): after it the host may free what replaced callbacks used.
    void WaitForCallbacksElsewhere();
    //! True while a frame-ready callback is set.
    bool HasFrameReadyCallback() const;
    int OffscreenWidth() const { return FOffscreenWidth; }
    int OffscreenHeight() const { return FOffscreenHeight; }
    //! Applies the component-wide parameters and attaches the forwarding handlers.
    void SetParameters();
    //! Applies the scaled sizes and the item parameters to display item 0 (when there is one).
    void SetParametersForItem();
    //! Clears the display, stops rendering, releases a channel the library opened, detaches handlers.
    void CloseFile();
    //! Live items: builds item 0 as a load of Channels at SampleRate would (LiveExports.cpp).
    void BuildLiveItem(bool sonogram, std::uint32_t channels, std::uint32_t sampleRate);
    //! Sets the component's detail mode (SONDREL3D_DETAIL_DECIMATED or _PEAKS) and rebuilds the loaded
    //! display's geometry with it. SONDREL3D_OK, or SONDREL3D_REFUSED for another mode.
    std::int32_t SetDetailMode(std::int32_t mode);
    //! Keeps the sonogram view and shows the loaded sonogram in it; refused (nothing changed) for a view
    //! the loaded sonogram cannot show.
    std::int32_t SetSonogramView(const TSonogramViewSettings& view);
    TSonogramViewSettings FSonogramView;
    //! Keeps the window settings; a sonogram shown from a file is read again with them (the load's
    //! result), one of the host's channel keeps its columns until its next load.
    std::int32_t SetSonogramWindow(const TSonogramWindowSettings& window);
    TSonogramWindowSettings FSonogramWindow;
    //! CloseFile, then the component goes.
    void Destroy();

    //! The loads: 0 built and rendering; 2 no channel (the display is closed); 5 no audio back end.
    std::int32_t LoadAudioFileWaveform(const QString& FileName);
    std::int32_t LoadAudioFileSonogram(const QString& FileName);
    std::int32_t LoadBASSChannelWaveform(std::uint32_t Channel, std::int64_t StartSample, std::int64_t Samples);
    std::int32_t LoadBASSChannelSonogram(std::uint32_t Channel, std::int64_t StartSample, std::int64_t Samples);
    //! A waveform-data file shown without its audio: 0 shown; 2 unreadable or invalid (the display is closed).
    std::int32_t LoadWaveformDataFile(const QString& FileName);

    //! The host's custom-controls text into FCustomControlsString and the record into FParameters.
    void CopyParameters(const TSondrel3DCreateParameters& parameters, const QString& customControls);

    TSondrel3D* FSondrel3D = nullptr; //!< the component it owns (null once destroyed)
    TSondrel3DCreateParameters FParameters {}; //!< the library's copy of the host's record
    std::uint64_t FParentWindow = 0; //!< the host's X11 window
    QString FLoadedFileName; //!< the file shown; empty for none or a host channel
    std::atomic<std::uint32_t> FLoadedChannel { 0 }; //!< the channel of the last load
    TCallbackField<TProgressCallback> FProgressCallback { nullptr };
    TCallbackField<TSelectionCallback> FSelectionCallback { nullptr };
    TCallbackField<TNeedPlaybackPositionCallback> FNeedPlaybackPositionCallback { nullptr };
    TCallbackField<TPlayCallback> FPlayCallback { nullptr };
    TCallbackField<TPauseCallback> FPauseCallback { nullptr };
    TCallbackField<TNeedPlayStatusCallback> FNeedPlayStatusCallback { nullptr };
    TCallbackField<TMarkerChangeCallback> FMarkerChangeCallback { nullptr };
    TCallbackField<TMouseMoveCallback> FMouseMoveCallback { nullptr };
    TCallbackField<TCustomControlClickCallback> CustomControlClickCallback { nullptr };
    //! The host's own pointer of Sondrel3D_SetUserData.
    std::atomic<void*> FUserData { nullptr };
    BASS_CHANNELINFO FChannelInfo {}; //!< the channel shown
    bool FDontFreeBASSChannel = false; //!< the channel shown is the host's
    //! Re-reads the frames a peaks view shows at sample level from a loaded file's channel (peaks
    //! mode only); gone before the channel is freed.
    std::unique_ptr<sondrel::library::TWaveformWindowReader> FWindowReader;
    QString FCustomControlsString; //!< the copy of CustomControls

    //! True while a load reads (its progress callback may call back into the library).
    bool Loading() const { return FLoading; }
    //! True while one of the display's host callbacks runs on the display thread: the code that
    //! called it still holds the display's items, markers and handlers.
    bool InsideHostCallback() const { return FHostCalls.Nested() > 0; }
    //! The free of a display whose code is still on the stack: from now on it calls no callback and
    //! draws no frame; it deletes itself from the event loop once its last callback and load returned.
    void Retire();
    //! True once Retire ran.
    bool Retired() const { return FRetired; }
    //! True once the host destroyed its window under the display.
    bool HostWindowDestroyed() const;
    //! The clock of the progress interval, in whole milliseconds; tests may replace it.
    std::function<std::int64_t()> ProgressClockMs;

    // Regions: the host's region callback (RegionExports.cpp)
    TCallbackField<TRegionChangeCallback> FRegionChangeCallback { nullptr };
    //! Forwards the component's region events to the region callback.
    void AttachRegionForwarding();
    //! Calls the host through Call unless the display was freed, counted as a callback of the display.
    void CallHostNow(const std::function<void()>& call);
    //! Data units per second of what is loaded, and per sample frame (0, 1 without audio).
    std::pair<double, double> LoadedUnits();

private:
    enum class TLoadKind { Waveform, Sonogram };
    //! Marks the window as loading for the length of a load; a display freed meanwhile goes after it.
    class TLoadingScope;
    std::int32_t Load(TLoadKind kind, bool fromFile, const QString& fileName, std::uint32_t channel,
                      std::int64_t startSample, std::int64_t samples);
    void BuildWaveformItem(bool fromFile);
    void BuildSonogramItem();
    void AttachForwarding();
    void DetachForwarding();
    void ReleaseChannel();
    TSondrel3DHandle Handle() { return this; }
    //! Runs a host callback on the display thread: at once there, queued from any other thread.
    void OnDisplayThread(std::function<void()> call);
    //! Calls the host through call unless the display was freed (then fallback), counting the call
    //! as nested on the display thread or in flight on any other.
    template <class Result, class Call>
    Result CallHost(Result fallback, Call&& call);
    template <class Call>
    void CallHost(Call&& call);
    //! After a callback or a load of a retired display: queues its deletion once nothing of it runs.
    void DeleteWhenIdle();

    //! False, with the reason reported, when an offscreen display of the size would take more than
    //! its budget for its frame buffers.
    bool WithinBufferBudget(int width, int height);

    bool FLoading = false;
    TLibraryCallbackGate FHostCalls;
    //! The frame-ready callback and its user data, read together by any thread.
    mutable std::mutex FFrameReadyMutex;
    TFrameReadyCallback FFrameReady = nullptr;
    void* FFrameReadyData = nullptr;
    bool FRetired = false;
    bool FDeletionQueued = false;
    std::unique_ptr<THostWindowLink> FHostLink;
    QWindow* FHostStandIn = nullptr; //!< Qt's stand-in of the host window; deleted after the component
    std::unique_ptr<TOffscreenInput> FInput;
    std::unique_ptr<TComposedFrame> FComposed; //!< the last picture ReadFrame gave (offscreen displays)
    int FOffscreenWidth = 0;
    int FOffscreenHeight = 0;
    double FOffscreenRatio = 1.0;
};

//! Live items: ends and forgets the display's live item, if any (display thread; LiveExports.cpp).
void EndLiveItem(TSondrel3DWindow* window);
//! The display of a handle that may be rebuilt now, or null (Sondrel3DExports.cpp).
TSondrel3DWindow* SteadyLibraryWindow(TSondrel3DWindow* handle);

//! The process's one binding of the audio back end (bound by the first load, never unbound).
sondrel::library::AudioLibraryBinding& LibraryAudioBinding();

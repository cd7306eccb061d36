// Tovrin's main window: opens an audio file, shows all its channels as a
// waveform and plays it; playback starts from a click or the space key, pauses
// at the end of the selection, and the window shows length, selection and
// playback position as times.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "demos/common/AudioDemoWindow.h"
#include "demos/tovrin/TovrinTrace.h"

namespace sondrel::library {
class TWaveformWindowReader;
}

class QCheckBox;
class QPushButton;
class TCaptureWavWriter;
class TSondrelCapture;
class TSondrelLive;
class QComboBox;
class QLabel;
class QRadioButton;

class TForm1 : public TAudioDemoWindow {
public:
    TForm1();
    ~TForm1() override;

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 1125, 718 };

    //! Opens fileName for playback and shows its waveform; false (after the error box) when it does not open.
    bool OpenFile(const QString& fileName) override;

    QRadioButton* RadioLines = nullptr;
    QRadioButton* RadioTriangles = nullptr;
    QCheckBox* CheckScroll = nullptr;
    QComboBox* ComboSelection = nullptr;
    QLabel* LabelLength = nullptr;
    QLabel* LabelSelectionStart = nullptr;
    QLabel* LabelSelectionEnd = nullptr;
    QLabel* LabelSelectionSize = nullptr;
    QLabel* LabelPlaybackPosition = nullptr;
    QLabel* LabelMarker = nullptr;

protected:
    double MarkerPosition(const TSondrelItem& item) const override;
    void TimerTick() override;

private:
    void CreateControls();
    void ConnectHandlers();
    void ReadSamples(const QString& fileName);
    //! Stops re-reading exact frames and closes the channel they came from.
    void CloseDecoding();
    void SelectionListChanged();
    void SetSelectionEndSync(double selectionEnd);
    //! Start and end of the selection made last: the channel's own in item selection mode, else the item's.
    //! The information group shows it, Add Marker marks its start and playback pauses at its end.
    std::pair<double, double> ShownSelection(const TSondrelItem& item) const;
    void RefreshInformation();
    QString TimeText(double value) const;

    std::atomic<std::uint32_t> FChannel { 0 }; //!< the playback channel; read by the render thread
    std::uint32_t FSync = 0; //!< the selection-end sync on it
    //! In the peaks mode, the decoding channel stays open for the exact frames of a zoomed-in view.
    std::uint32_t FDecoding = 0;
    std::unique_ptr<sondrel::library::TWaveformWindowReader> FWindowReader; //!< reads from FDecoding
    int FSelectionGraph = -1; //!< graph item whose selection was made last; -1 for the item's own
    TTovrinTrace FTrace;

    // Recording: the default capture device shown live and written to a WAV file (TovrinRecording.cpp)
public:
    QPushButton* ButtonRecord = nullptr;
    //! Starts recording, or stops and opens what was recorded.
    void ToggleRecording();

private:
    void CreateRecordControls();
    void StartRecording();
    void StopRecording();
    //! Stops a recording without opening it (the window closes).
    void EndRecordingOnClose();
    std::atomic<bool> FRecording { false }; //!< read by the render thread's play status
    std::unique_ptr<TSondrelCapture> FCapture;
    std::unique_ptr<TSondrelLive> FLive;
    std::unique_ptr<TCaptureWavWriter> FRecordingFile;
    QString FRecordingPath;
    QString FLastFolder; //!< folder of the file opened last: recordings go beside it
    TSondrelDetailMode FModeBeforeRecording {};
};

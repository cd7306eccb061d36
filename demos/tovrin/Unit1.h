// Tovrin's main window: opens an audio file, shows all its channels as a
// waveform and plays it; playback starts from a click or the space key, pauses
// at the end of the selection, and the window shows length, selection and
// playback position as times.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include <QWidget>

#include "BindAudioLibrary.h"

namespace sondrel::library {
class TWaveformWindowReader;
}

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TAnchorPlacer;
class TForm2;
class TSondrel3D;
class TSondrelItem;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 1125, 718 };

    //! Opens fileName for playback and shows its waveform; false (after the error box) when it does not open.
    bool OpenFile(const QString& fileName);

    TSondrel3D* Sondrel3D1 = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QRadioButton* RadioLines = nullptr;
    QRadioButton* RadioTriangles = nullptr;
    QCheckBox* CheckScroll = nullptr;
    QCheckBox* CheckExactPeaks = nullptr;
    QComboBox* ComboSelection = nullptr;
    QLabel* LabelLength = nullptr;
    QLabel* LabelSelectionStart = nullptr;
    QLabel* LabelSelectionEnd = nullptr;
    QLabel* LabelSelectionSize = nullptr;
    QLabel* LabelPlaybackPosition = nullptr;
    QPushButton* ButtonZoom = nullptr;
    QPushButton* ButtonShowAll = nullptr;
    QPushButton* ButtonSelectAll = nullptr;
    QPushButton* ButtonAddMarker = nullptr;
    QLabel* LabelMarker = nullptr;
    QTimer* Timer1 = nullptr;
    TForm2* Form2 = nullptr; //!< the progress window

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    TSondrelItem* Item0() const;
    template <class Body>
    void Handle(Body&& body);
    void OpenClicked();
    void ReadSamples(const QString& fileName);
    //! Stops re-reading exact frames and closes the channel they came from.
    void CloseDecoding();
    void SelectionListChanged();
    void AddMarker();
    void SetSelectionEndSync(double selectionEnd);
    //! Start and end of the selection made last: the channel's own in item selection mode, else the item's.
    //! The information group shows it, Add Marker marks its start and playback pauses at its end.
    std::pair<double, double> ShownSelection(const TSondrelItem& item) const;
    void RefreshInformation();
    //! Traces the zoom of item 0 when it changed (scripted runs).
    void TraceZoom();
    QString TimeText(double value) const;

    TAnchorPlacer* FPlacer = nullptr;
    sondrel::library::AudioLibraryFunctions FAudio;
    std::atomic<std::uint32_t> FChannel { 0 }; //!< the playback channel; read by the render thread
    std::uint32_t FSync = 0; //!< the selection-end sync on it
    //! In the peaks mode, the decoding channel stays open for the exact frames of a zoomed-in view.
    std::uint32_t FDecoding = 0;
    std::unique_ptr<sondrel::library::TWaveformWindowReader> FWindowReader; //!< reads from FDecoding
    int FSelectionGraph = -1; //!< graph item whose selection was made last; -1 for the item's own
    bool FLoading = false; //!< a file is being read
    QString FShownInformation; //!< last information traced
    double FTracedZoom = 1.0; //!< last zoom traced
};

// The Sonogram demo's main window: an audio file's spectrum over time, with
// times along the X axis and frequencies in hertz along the Y axis. It does not
// play audio.
#pragma once

#include <cstdint>

#include <QSet>
#include <QWidget>

#include "BindAudioLibrary.h"
#include "component/SonogramViewSettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QPushButton;
class QTimer;
class TAnchorPlacer;
class TForm2;
class TSondrel3D;
class TSondrelItem;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 992, 746 };

    //! Opens fileName and shows its sonogram; false (after the error box) when it does not open.
    bool OpenFile(const QString& fileName);

    TSondrel3D* Sondrel3D1 = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonZoom = nullptr;
    QPushButton* ButtonShowAll = nullptr;
    QPushButton* ButtonSelectAll = nullptr;
    QPushButton* ButtonAddMarker = nullptr;
    QCheckBox* CheckExactPeaks = nullptr;
    //! The view settings: frequency scale, colours, level, lowest and highest frequency.
    QComboBox* ComboScale = nullptr;
    QComboBox* ComboColours = nullptr;
    QComboBox* ComboLevel = nullptr;
    QSpinBox* SpinMinimumHz = nullptr;
    QSpinBox* SpinMaximumHz = nullptr;
    //! The window settings (a second row): frames per spectrum, step, window function.
    QComboBox* ComboWindow = nullptr;
    QComboBox* ComboStep = nullptr;
    QComboBox* ComboWindowFunction = nullptr;
    QTimer* Timer1 = nullptr;
    TForm2* Form2 = nullptr; //!< the progress window
    QString FileName; //!< the file shown

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    TSondrelItem* Item0() const;
    template <class Body>
    void Handle(Body&& body);
    void OpenClicked();
    void FillSonogram();
    void AddMarker();
    //! Shows the loaded sonogram in the view the settings give (no re-reading); kept for later files.
    void ApplyView();
    //! The window settings the controls give.
    TSonogramWindowSettings WindowFromControls() const;
    //! Reads the loaded file again (with progress) when the window settings changed; kept for later files.
    void ApplyWindow();

    TAnchorPlacer* FPlacer = nullptr;
    sondrel::library::AudioLibraryFunctions FAudio;
    std::uint32_t FChannel = 0; //!< the analysis channel (decoding, never played)
    double FSampleRate = 44100; //!< its rate in Hz
    bool FLoading = false; //!< a file is being read
    QSet<QString> FTracedTexts; //!< axis texts traced since the file opened
};

// The Sonogram demo's main window: an audio file's spectrum over time, with
// times along the X axis and frequencies in hertz along the Y axis. It does not
// play audio.
#pragma once

#include <cstdint>

#include "demos/common/AudioDemoWindow.h"
#include "component/SonogramViewSettings.h"
#include "demos/sonogram/SonogramTrace.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class TForm1 : public TAudioDemoWindow {
public:
    TForm1();

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 992, 746 };

    //! Opens fileName and shows its sonogram; false (after the error box) when it does not open.
    bool OpenFile(const QString& fileName) override;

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
    //! The channels read: mixed, or one lane each (part of the window settings: the file is read again).
    QComboBox* ComboChannels = nullptr;
    //! The bar beside the view saying what the colours mean in dB.
    QCheckBox* CheckColourScale = nullptr;
    QString FileName; //!< the file shown

private:
    void CreateControls();
    void ConnectHandlers();
    //! Reads the file's sonogram; the reason when the window settings were refused, else empty.
    QString FillSonogram();
    //! Shows the loaded sonogram in the view the settings give (no re-reading); kept for later files.
    void ApplyView();
    //! The window settings the controls give.
    TSonogramWindowSettings WindowFromControls() const;
    //! Reads the loaded file again (with progress) when the window settings changed; kept for later files.
    void ApplyWindow();

    std::uint32_t FChannel = 0; //!< the analysis channel (decoding, never played)
    double FSampleRate = 44100; //!< its rate in Hz
    TSonogramTrace FTrace;
};

// The main window of the two audio demos: the display and its commands
// (TDemoWindow), the linked audio back end, "Open audio..." with its file
// dialog, and one load at a time (TAudioLoad): meanwhile the window takes no
// input, cannot be closed and adds no marker.
#pragma once

#include <cstdint>

#include "BindAudioLibrary.h"
#include "demos/common/DemoWindow.h"

class TForm2;

class TAudioDemoWindow : public TDemoWindow {
public:
    //! Opens fileName and shows it; false (after the error box) when it does not open.
    virtual bool OpenFile(const QString& fileName) = 0;

    QPushButton* ButtonOpen = nullptr; //!< created by the demo, wired by ConnectCommands
    TForm2* Form2 = nullptr; //!< the progress window

protected:
    TAudioDemoWindow(QSize designSize, QString timerTitle, TColor markerColour);

    //! TDemoWindow's commands, and "Open audio..." asks for a file to open.
    void ConnectCommands(int interval);
    //! Empties the display for a new file, with the settings files are shown with.
    void ClearForFile(std::int64_t vertexBudget);
    //! Starts drawing what was read.
    void StartShowing();

    bool Loading() const override;
    void MarkerAdded(const TSondrelMarker& marker) override;
    void closeEvent(QCloseEvent* event) override;

    sondrel::library::AudioLibraryFunctions FAudio;

private:
    friend class TAudioLoad;
    void OpenClicked();

    bool FLoading = false; //!< a file is being read
};

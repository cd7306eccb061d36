// The progress window of the audio demos: one bar from 0 to 100 while a file is read.
#pragma once

#include <QWidget>

class QProgressBar;

class TForm2 : public QWidget {
public:
    //! owner: the main window the progress window is centred on.
    explicit TForm2(QWidget* owner);

    //! Shows the window over its owner with the bar at 0, enabled even when the owner was
    //! disabled for the load just before.
    void ShowOverOwner();

    QProgressBar* ProgressBar1 = nullptr;
};

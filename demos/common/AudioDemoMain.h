// The shared body of the audio demos' main function.
#pragma once

#include <functional>

#include <QString>

class QWidget;
class TSondrel3D;

//! Shows mainWindow centred, forwards the wheel to display's view, runs the
//! start-up checks (false: the program ends with status 1), opens the file named
//! by the first argument when there is one, and runs the event loop.
int RunAudioDemo(QWidget& mainWindow, TSondrel3D* display, const std::function<void(const QString& fileName)>& openFile);

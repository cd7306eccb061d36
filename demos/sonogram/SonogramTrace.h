// What scripted runs of Sonogram write on standard output when SONDREL_DEMO_TRACE=1,
// one line per event; the demo tests read these lines. The window calls one of
// these where the event happens and nothing else of the trace.
#pragma once

#include <cstdint>

#include <QSet>
#include <QString>

#include "BindAudioLibrary.h"

class TSondrel3D;
struct TSonogramViewSettings;
struct TSonogramWindowSettings;

class TSonogramTrace {
public:
    //! The analysis channel of the last file was freed: what the back end says of the handle now.
    static void Released(std::uint32_t channel);
    static void Opened(const QString& fileName, std::uint32_t channel, const BASS_CHANNELINFO& info, TSondrel3D& display);
    //! A change of the view settings (their texts as the lists show them): shown, or refused with problem.
    static void View(const QString& scale, const QString& colours, const QString& level, const TSonogramViewSettings& view,
                     const QString& problem);
    //! The file read again with new window settings: frames, step, function and the columns it gave.
    static void Window(const TSonogramWindowSettings& window, const QString& function, qint64 columns, int lanes);

    //! A Y axis text, the first time it is asked for since the file opened.
    void AxisY(double value, const QString& text);
    //! A new file: its axis texts are traced again.
    void NewFile();

private:
    QSet<QString> FAxisTexts; //!< axis texts traced since the file opened
};

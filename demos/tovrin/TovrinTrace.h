// What scripted runs of Tovrin write on standard output when SONDREL_DEMO_TRACE=1,
// one line per event; the demo tests read these lines. The window calls one of
// these where the event happens and nothing else of the trace.
#pragma once

#include <cstdint>

#include <QString>

#include "BindAudioLibrary.h"

class TSondrel3D;
class TSondrelItem;

class TTovrinTrace {
public:
    //! Playback paused at the selection end (on the back end's sync thread).
    static void SelectionEndReached(std::uint32_t channel);
    //! A selection made with the mouse: on graph item graph, -1 for the item's own.
    static void Selection(int graph, double start, double end);
    //! what ("play", "pause" or "resume") at the channel's position.
    static void Playback(const char* what, std::uint32_t channel);
    static void OpenFailed(const QString& fileName);
    static void Opened(const QString& fileName, const BASS_CHANNELINFO& info, TSondrel3D& display);
    static void Progress(std::int32_t percent);
    //! A recording started into fileName, or could not (problem).
    static void Recording(const QString& fileName, const QString& problem);
    //! A recording ended with frames captured (why it ended by itself, or empty).
    static void Recorded(const QString& fileName, std::uint64_t frames, const QString& reason);

    //! The zoom of item (1 without one) when it changed since the last call.
    void Zoom(const TSondrelItem* item);
    //! What the information group shows, when it changed since the last call.
    void Information(const QString& length, const QString& start, const QString& end, const QString& size);

private:
    double FZoom = 1.0; //!< last zoom traced
    QString FInformation; //!< last information traced
};

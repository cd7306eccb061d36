// The audio file sondrel3d-snapshot draws: its decoding channel stays open until
// the picture is written, so that the captions can turn positions into times.
#pragma once

#include <QString>

#include "Sondrel3DAudio.h"

class TSondrel3D;

class TSnapshotAudio {
public:
    TSnapshotAudio() = default;
    TSnapshotAudio(const TSnapshotAudio&) = delete;
    TSnapshotAudio& operator=(const TSnapshotAudio&) = delete;
    ~TSnapshotAudio();

    //! Opens fileName for decoding as the display library does (as a module first when
    //! tryModule); an error text that says why it failed, empty on success.
    QString Open(const QString& fileName, bool tryModule);
    //! The open channel, 0 before Open succeeded.
    DWORD Channel() const { return FChannel; }
    //! Gives the display's captions the audio demos' texts: times along X and, for a
    //! sonogram of rows 0..256, frequencies in hertz along Y.
    void LabelAxes(TSondrel3D& display, bool sonogram) const;

private:
    DWORD FChannel = 0;
    double FSampleRate = 0;
};

//! "cannot open FILE as audio: REASON (error CODE)" for a failed open with the back end's error code;
//! the reason looks at the file itself to tell a missing, a directory, an unreadable and an empty file apart.
QString AudioOpenFailureText(const QString& fileName, int errorCode);

//! Writes a trace line "caption axis=x|y text=TEXT" for every caption label the display shows (scripted runs).
void TraceCaptions(const TSondrel3D& display);

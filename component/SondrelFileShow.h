// TSondrelFileShow: shows an audio file in a TSondrel3D from its path, without blocking the host's
// event loop. The file is opened and read on a thread of its own (the audio back end, libSondrel3DAudio,
// is bound at run time); Progress reports the share read, Cancel stops the reading, and Finished names
// the outcome. Usage:
//
//     auto* show = new TSondrelFileShow(display);            // a child of the display
//     QObject::connect(show, &TSondrelFileShow::Finished, [](TSondrelFileShow::TOutcome outcome, const QString& message) {...});
//     show->Start(QStringLiteral("song.flac"));              // waveform, the display's detail mode
//     TSondrelFileShowSettings sonogram;                     // or a sonogram with a view and a window
//     sonogram.Kind = TSondrelFileShowSettings::TKind::Sonogram;
//     show->Start(path, sonogram);
//
// Everything here runs on the thread the display lives on (the main thread); the signals come on it.
// The file is read into a display of the show's own that is never shown; the display given keeps what
// it shows until the reading is done, and then takes the samples over (no copy). A new Start while one
// runs is refused (Cancel first, and start again once Finished came). A failed or cancelled show
// leaves the display empty.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

#include "component/SondrelTypes.h"
#include "component/SonogramViewSettings.h"

class TSondrel3D;

//! What to show of a file.
struct TSondrelFileShowSettings {
    enum class TKind { Waveform, Sonogram };
    TKind Kind { TKind::Waveform };
    //! The waveform's detail mode: every frame summarised (peaks) or one frame in each run kept
    //! (decimated). Set on the display when the show starts.
    TSondrelDetailMode DetailMode { TSondrelDetailMode::sddmPeaks };
    //! The sonogram's view (frequency scale and range, level, colours) and window (frames per
    //! spectrum, step, function). Settings that cannot be shown or read are refused.
    TSonogramViewSettings SonogramView;
    TSonogramWindowSettings SonogramWindow;
    //! Installs the default captions: times under the time axis ("HH:MM:SS.cc") and, for a sonogram,
    //! frequencies beside the vertical axis. False leaves the display's caption handlers as they are
    //! (the host's own); a host may also replace them after Finished.
    bool DefaultCaptions { true };
};

class TSondrelFileShow : public QObject {
    Q_OBJECT

public:
    //! Why a file is or is not shown.
    enum class TOutcome {
        Shown, //!< the file is shown
        NotFound, //!< no file at the path (or an empty path)
        Unreadable, //!< the file is there but may not be read (permissions), or is a folder
        NotAudio, //!< no decoder takes the file
        Empty, //!< the file, or its audio, holds nothing to show
        Refused, //!< the settings are refused (a sonogram view or window that cannot be shown, or
                 //!< a sonogram that would pass the memory it may take)
        Cancelled, //!< Cancel was called, or the display went, before the reading ended
        Failed, //!< the audio back end is missing, or memory ran out
    };
    Q_ENUM(TOutcome)

    //! Shows files in display, and is made its child (it goes with the display).
    explicit TSondrelFileShow(TSondrel3D* display);
    //! Cancels a reading under way and waits for its thread.
    ~TSondrelFileShow() override;
    TSondrelFileShow(const TSondrelFileShow&) = delete;
    TSondrelFileShow& operator=(const TSondrelFileShow&) = delete;

    //! Starts showing the file at path. Returns false (and emits nothing) while a show runs; otherwise
    //! true, and Finished follows exactly once, always on a later turn of the event loop.
    bool Start(const QString& path, const TSondrelFileShowSettings& settings = {});
    //! Stops the reading under way (Finished then says Cancelled); nothing when none runs.
    void Cancel();
    //! Whether a show runs (Start returned true and Finished has not come yet).
    bool Running() const;
    //! The last show's outcome and message (Shown and empty before any).
    TOutcome Outcome() const { return FOutcome; }
    QString Message() const { return FMessage; }
    //! The last percentage Progress carried (0 at a start).
    int Percent() const { return FPercent; }
    TSondrel3D* Display() const;

    //! The text of an outcome, for messages ("not found", "not audio", ...).
    static QString OutcomeText(TOutcome outcome);

signals:
    //! The share of the file read so far, 0 to 100; never falls within a show.
    void Progress(int percent);
    //! The show ended: outcome, and a message for the user naming the file and the reason (empty
    //! when shown).
    void Finished(TSondrelFileShow::TOutcome outcome, const QString& message);

private:
    class TWork;
    void PrepareStaging();
    void ReportProgress(int percent);
    void Complete();
    void Finish(TOutcome outcome, const QString& message);
    //! Stops a reading under way and waits for its thread.
    void Abandon();
    QPointer<TSondrel3D> FDisplay;
    std::shared_ptr<TWork> FWork;
    TOutcome FOutcome { TOutcome::Shown };
    QString FMessage;
    int FPercent { 0 };
    bool FRunning { false };
};

//! The outcome by its own name, for hosts that keep it apart from the class.
using TSondrelFileOutcome = TSondrelFileShow::TOutcome;

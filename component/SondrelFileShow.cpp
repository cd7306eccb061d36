#include "SondrelFileShow.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include "analysis/LoadingArithmetic.h"
#include "analysis/TimeTexts.h"
#include "analysis/WaveformWindowReader.h"
#include "component/AudioLoading.h"
#include "component/Sondrel3D.h"
#include "component/SonogramViewApply.h"

using namespace sondrel::library;

namespace {

// Channel flags of the reading: UTF-16 names, float samples, decoding, exact lengths.
constexpr DWORD decodingStreamFlags = 0x80220100u;
constexpr DWORD decodingModuleFlags = 0x802A0100u;

//! The back end, bound once for the process; null entry points when it cannot be bound.
const AudioLibraryFunctions* BoundAudio(QString& problem)
{
    static AudioLibraryBinding binding;
    if (binding.bound() || binding.bind() == AudioBindResult::Bound)
        return &binding.functions();
    problem = QString::fromStdString(binding.failure());
    return nullptr;
}

void FreeChannel(const AudioLibraryFunctions& audio, DWORD channel)
{
    if (channel == 0)
        return;
    // One of the two fails: the channel is either a module or a stream.
    audio.BASS_MusicFree(channel);
    audio.BASS_StreamFree(channel);
}

} // namespace

//! One show: its thread, what it opened and read, and the hand-overs between the thread and the
//! display's thread. The thread opens the file, waits for the display's item, then reads into it.
class TSondrelFileShow::TWork {
public:
    ~TWork()
    {
        Stop = true;
        {
            std::lock_guard lock(Lock);
            Abandoned = true;
        }
        Wake.notify_all();
        if (Thread.joinable())
            Thread.join();
        Reader.reset(); // before its channel goes
        Staging.reset();
        if (Audio)
            FreeChannel(*Audio, Channel);
    }

    // Given at the start. The reading fills a display of its own, never shown, which only this
    // work's thread touches while it reads; the shown display takes its samples afterwards.
    std::unique_ptr<TSondrel3D> Staging;
    QString Path;
    TSondrelFileShowSettings Settings;
    std::atomic<bool> Stop { false };
    // The thread's findings and readings (read by the display's thread once it posted them).
    const AudioLibraryFunctions* Audio { nullptr };
    DWORD Channel { 0 };
    BASS_CHANNELINFO Info {};
    QWORD Length { 0 };
    std::optional<TWaveformReading> Waveform;
    std::optional<TSonogramReading> Sonogram;
    std::unique_ptr<TWaveformWindowReader> Reader;
    QString Problem;
    // The display's item is ready (or the show is abandoned).
    std::mutex Lock;
    std::condition_variable Wake;
    bool ItemReady { false };
    bool Abandoned { false };
    std::atomic<int> LastPercent { -1 };
    bool Finished { false }; //!< Finished was emitted (display's thread)
    std::thread Thread;
};

TSondrelFileShow::TSondrelFileShow(TSondrel3D* display) : QObject(display), FDisplay(display)
{
}

TSondrelFileShow::~TSondrelFileShow()
{
    Abandon();
}

void TSondrelFileShow::Abandon()
{
    FWork.reset();
}

TSondrel3D* TSondrelFileShow::Display() const
{
    return FDisplay.data();
}

bool TSondrelFileShow::Running() const
{
    return FRunning;
}

void TSondrelFileShow::Cancel()
{
    if (FRunning && FWork)
        FWork->Stop = true;
}

QString TSondrelFileShow::OutcomeText(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Shown: return QStringLiteral("shown");
    case TOutcome::NotFound: return QStringLiteral("not found");
    case TOutcome::Unreadable: return QStringLiteral("not readable");
    case TOutcome::NotAudio: return QStringLiteral("not audio");
    case TOutcome::Empty: return QStringLiteral("empty");
    case TOutcome::Refused: return QStringLiteral("refused");
    case TOutcome::Cancelled: return QStringLiteral("cancelled");
    case TOutcome::Failed: return QStringLiteral("failed");
    }
    return {};
}

bool TSondrelFileShow::Start(const QString& path, const TSondrelFileShowSettings& settings)
{
    if (Running())
        return false;
    // The last show's channel and exact-frame reader go with it.
    FWork.reset();
    FPercent = 0;
    auto work = std::make_shared<TWork>();
    work->Path = path;
    work->Settings = settings;
    FWork = work;
    FRunning = true;

    // Answers that need no thread still come on a later turn, as every Finished does.
    const auto early = [this, path](TOutcome outcome, const QString& why) {
        FWork.reset();
        const QString message = QStringLiteral("%1: %2").arg(path.isEmpty() ? QStringLiteral("(no file)") : path, why);
        QMetaObject::invokeMethod(this, [this, outcome, message] { Finish(outcome, message); }, Qt::QueuedConnection);
        return true;
    };
    if (!FDisplay)
        return early(TOutcome::Cancelled, QStringLiteral("the display is gone"));
    const bool sonogram = settings.Kind == TSondrelFileShowSettings::TKind::Sonogram;
    if (sonogram) {
        if (const QString problem = SonogramWindowProblem(settings.SonogramWindow); !problem.isEmpty())
            return early(TOutcome::Refused, problem);
        if (const QString problem = SonogramViewProblem(settings.SonogramView, 0); !problem.isEmpty())
            return early(TOutcome::Refused, problem);
    }
    work->Staging = std::make_unique<TSondrel3D>();
    work->Staging->MaximumVertexCount = FDisplay->MaximumVertexCount.Load();
    work->Staging->SummaryCache = FDisplay->SummaryCache.Load();
    work->Staging->DetailMode = sonogram ? FDisplay->DetailMode.Load() : settings.DetailMode;
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return early(TOutcome::NotFound, QStringLiteral("no such file"));
    if (file.isDir())
        return early(TOutcome::Unreadable, QStringLiteral("a folder, not a file"));
    if (!file.isReadable())
        return early(TOutcome::Unreadable, QStringLiteral("the file may not be read"));
    if (file.size() == 0)
        return early(TOutcome::Empty, QStringLiteral("the file is empty"));

    work->Thread = std::thread([this, work = work.get()] {
        // ---- open the file (on this thread: a prescan reads all of it) ----
        TOutcome failure = TOutcome::Shown;
        work->Audio = BoundAudio(work->Problem);
        if (!work->Audio) {
            failure = TOutcome::Failed;
            work->Problem = QStringLiteral("the audio back end is missing: ") + work->Problem;
        } else {
            const AudioLibraryFunctions& audio = *work->Audio;
            const void* name = work->Path.utf16();
            const bool sonogram = work->Settings.Kind == TSondrelFileShowSettings::TKind::Sonogram;
            // Modules first for a sonogram, as the library loads them; streams first otherwise.
            if (sonogram)
                work->Channel = audio.BASS_MusicLoad(FALSE, name, 0, 0, decodingModuleFlags, 0);
            if (work->Channel == 0)
                work->Channel = audio.BASS_StreamCreateFile(FALSE, name, 0, 0, decodingStreamFlags);
            if (work->Channel == 0 && !sonogram)
                work->Channel = audio.BASS_MusicLoad(FALSE, name, 0, 0, decodingModuleFlags, 0);
            if (work->Channel == 0) {
                failure = audio.BASS_ErrorGetCode() == BASS_ERROR_FILEOPEN ? TOutcome::Unreadable : TOutcome::NotAudio;
                work->Problem = failure == TOutcome::Unreadable ? QStringLiteral("the file cannot be opened")
                                                                : QStringLiteral("no decoder takes the file");
            } else if (!audio.BASS_ChannelGetInfo(work->Channel, &work->Info) || work->Info.chans == 0 || work->Info.freq == 0) {
                failure = TOutcome::NotAudio;
                work->Problem = QStringLiteral("the file holds no audio channels");
            } else {
                const QWORD length = audio.BASS_ChannelGetLength(work->Channel, BASS_POS_BYTE);
                work->Length = length == ~QWORD {0} ? 0 : length;
                if (work->Length == 0) {
                    failure = TOutcome::Empty;
                    work->Problem = QStringLiteral("the file holds no audio frames");
                }
            }
        }
        if (failure != TOutcome::Shown) {
            QMetaObject::invokeMethod(this, [this, failure] { Finish(failure, FWork->Path + QStringLiteral(": ") + FWork->Problem); },
                                      Qt::QueuedConnection);
            return;
        }
        // ---- the display's thread builds the item; this one waits for it ----
        QMetaObject::invokeMethod(this, [this] { PrepareStaging(); }, Qt::QueuedConnection);
        {
            std::unique_lock lock(work->Lock);
            work->Wake.wait(lock, [work] { return work->ItemReady || work->Abandoned; });
            if (work->Abandoned)
                return;
        }
        // ---- read into the display's item ----
        TLoadProgress progress;
        progress.Report = [this, work](std::int32_t percent) {
            // Posted only when the percentage grows: one event per step, not per block.
            int last = work->LastPercent.load();
            while (percent > last && !work->LastPercent.compare_exchange_weak(last, percent)) {
            }
            if (percent > last)
                QMetaObject::invokeMethod(this, [this, percent] { ReportProgress(percent); }, Qt::QueuedConnection);
        };
        progress.Stop = [work] { return work->Stop.load(); };
        try {
            TSondrel3D& display = *work->Staging;
            if (work->Settings.Kind == TSondrelFileShowSettings::TKind::Sonogram) {
                work->Sonogram = ReadSonogramCells(display, *work->Audio, work->Channel, {}, progress);
            } else {
                const TSummaryCaching caching { QFile::encodeName(work->Path).toStdString() };
                work->Waveform = ReadWaveformSamples(display, *work->Audio, work->Channel, {}, progress, caching);
                if (!work->Stop && !work->Waveform->Sources.empty())
                    work->Reader = std::make_unique<TWaveformWindowReader>(*work->Audio, work->Channel, 0, *work->Waveform);
            }
        } catch (const std::exception& error) {
            work->Problem = QString::fromLocal8Bit(error.what());
            if (work->Problem.isEmpty())
                work->Problem = QStringLiteral("out of memory");
            work->Waveform.reset();
            work->Sonogram.reset();
        } catch (...) {
            work->Problem = QStringLiteral("out of memory");
            work->Waveform.reset();
            work->Sonogram.reset();
        }
        QMetaObject::invokeMethod(this, [this] { Complete(); }, Qt::QueuedConnection);
    });
    return true;
}

namespace {

//! Item 0 of a display for a file: a lane per audio channel, or one sonogram graph item.
void BuildItem(TSondrel3D& display, const TSondrelFileShowSettings& settings, std::uint32_t channels, const QString& path)
{
    TSondrelItem* item = display.Items()->Add();
    item->Caption->Text = QFileInfo(path).fileName();
    TSondrelItemAxisY& y = item->Axis->AxisY;
    y.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    y.GridCount = 4;
    if (settings.Kind == TSondrelFileShowSettings::TKind::Sonogram) {
        item->DisplayType = TSondrelType::sdtSonogramMono;
        y.CustomRangeMaximum = 256.0;
        y.MarginWidthChars = 8;
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel 1");
        graph->Color = 0x227722;
        graph->D3DVertexType = 4;
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->SonogramRowCount = SonogramRows;
        graph->SonogramWindow = settings.SonogramWindow;
        graph->SonogramView = settings.SonogramView;
        return;
    }
    item->DisplayType = TSondrelType::sdtMulti;
    item->MultiCount = static_cast<std::int32_t>(std::min<std::uint32_t>(channels, INT32_MAX));
    y.CustomRangeMaximum = 1.0;
    if (channels >= 5)
        y.Font.Size = 6;
    for (std::uint32_t c = 0; c < channels; ++c) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Name = QStringLiteral("Channel ") + QString::number(c + 1);
        graph->Group = static_cast<std::int32_t>(c);
    }
}

//! Moves what a reading left in from into to: the samples buffer (no copy), the peaks summary,
//! the kept spectra and the sonogram settings.
void TakeGraph(TSondrelGraphItem& to, TSondrelGraphItem& from)
{
    {
        std::scoped_lock lock(to.SamplesLock, from.SamplesLock);
        std::swap(to.Samples, from.Samples);
        const std::uint32_t count = to.SampleCount;
        to.SampleCount = from.SampleCount.Load();
        from.SampleCount = count;
        to.SamplesGeneration = to.SamplesGeneration + 1;
        from.SamplesGeneration = from.SamplesGeneration + 1;
    }
    to.PeakSource = std::move(from.PeakSource);
    to.SonogramSpectra = std::move(from.SonogramSpectra);
    to.SonogramView = from.SonogramView;
    to.SonogramWindow = from.SonogramWindow;
}

} // namespace

void TSondrelFileShow::PrepareStaging()
{
    TWork* work = FWork.get();
    if (!work)
        return;
    if (!FDisplay || work->Stop) {
        {
            std::lock_guard lock(work->Lock);
            work->Abandoned = true;
        }
        work->Wake.notify_all();
        Finish(TOutcome::Cancelled, work->Path + QStringLiteral(": cancelled"));
        return;
    }
    BuildItem(*work->Staging, work->Settings, work->Info.chans, work->Path);
    {
        std::lock_guard lock(work->Lock);
        work->ItemReady = true;
    }
    work->Wake.notify_all();
}

void TSondrelFileShow::ReportProgress(int percent)
{
    if (!FWork || percent <= FPercent)
        return;
    FPercent = std::min(percent, 100);
    emit Progress(FPercent);
}

void TSondrelFileShow::Complete()
{
    TWork* work = FWork.get();
    if (!work)
        return;
    if (work->Thread.joinable())
        work->Thread.join();
    TSondrel3D* display = FDisplay.data();
    const auto fail = [&](TOutcome outcome, const QString& why) {
        if (display) {
            display->StopRendering();
            display->Items()->Clear();
        }
        Finish(outcome, work->Path + QStringLiteral(": ") + why);
    };
    if (!display)
        return fail(TOutcome::Cancelled, QStringLiteral("the display is gone"));
    if (work->Stop)
        return fail(TOutcome::Cancelled, QStringLiteral("cancelled"));
    if (!work->Waveform && !work->Sonogram)
        return fail(TOutcome::Failed, work->Problem);
    if (work->Sonogram && !work->Sonogram->Problem.empty())
        return fail(TOutcome::Refused, QString::fromStdString(work->Sonogram->Problem));
    TSondrelItem* staged = work->Staging->Items()->Find(0);
    if (!staged)
        return fail(TOutcome::Failed, QStringLiteral("nothing was read"));

    // The display takes the reading: a new item like the staged one, with its graph items' samples.
    display->StopRendering();
    display->Items()->Clear();
    if (work->Waveform)
        display->DetailMode = work->Settings.DetailMode;
    BuildItem(*display, work->Settings, work->Info.chans, work->Path);
    TSondrelItem* item = display->Items()->Find(0);
    for (std::int32_t g = 0; g < std::min(item->GraphItems->Count(), staged->GraphItems->Count()); ++g)
        TakeGraph(*item->GraphItems->Items(g), *staged->GraphItems->Items(g));
    work->Staging->Items()->Clear();
    if (work->Sonogram) {
        const TSonogramViewSettings view = work->Settings.SonogramView;
        // A classic reading's cells take the view afterwards, from the spectra kept.
        if (!(view == TSonogramViewSettings {}) && work->Settings.SonogramWindow.Classic())
            if (const QString problem = ApplySonogramView(*display, 0, 0, view); !problem.isEmpty())
                return fail(TOutcome::Refused, problem);
    }
    item->SetLength(static_cast<double>(work->Length));
    if (work->Settings.DefaultCaptions) {
        // The times of the frames at the axis values (byte offsets into the decoded floats).
        const double bytesPerSecond = 4.0 * work->Info.chans * work->Info.freq;
        display->OnNeedAxisXText = [bytesPerSecond](QObject*, TSondrelItem*, double value) {
            return SecondsToTimeText(std::trunc(std::max(0.0, value)) / bytesPerSecond);
        };
        if (work->Sonogram) {
            const double rate = work->Info.freq;
            display->OnNeedAxisYText = [rate](QObject*, TSondrelItem* shown, double value) {
                return SonogramItemFrequencyText(shown, rate, value);
            };
        }
    }
    display->Initialize(0);
    display->StartRendering();
    if (FPercent < 100) {
        FPercent = 100;
        emit Progress(100);
    }
    Finish(TOutcome::Shown, QString());
}

void TSondrelFileShow::Finish(TOutcome outcome, const QString& message)
{
    if (FWork && FWork->Thread.joinable() && FWork->Thread.get_id() != std::this_thread::get_id()) {
        FWork->Stop = true;
        {
            std::lock_guard lock(FWork->Lock);
            FWork->Abandoned = true;
        }
        FWork->Wake.notify_all();
        FWork->Thread.join();
    }
    if (outcome != TOutcome::Shown) {
        FWork.reset(); // nothing shown: the channel goes now
        // What the display showed before is not the file asked for: it shows nothing.
        if (FDisplay && FDisplay->Items()->Count() > 0) {
            FDisplay->StopRendering();
            FDisplay->Items()->Clear();
        }
    }
    else if (FWork)
        FWork->Finished = true;
    FRunning = false;
    FOutcome = outcome;
    FMessage = message;
    emit Finished(outcome, message);
}

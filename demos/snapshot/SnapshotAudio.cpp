/*
 * Opens an audio file through the BASS library as a decoding channel and keeps it until the object
 * is destroyed. It gives a display caption handlers that turn positions into times and sonogram
 * rows into frequencies, both from that channel. It also words open failures and traces caption
 * texts.
 */
#include "demos/snapshot/SnapshotAudio.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "LinkedAudioLibrary.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "TimeTexts.h"
#include "component/Sondrel3D.h"
#include "demos/common/DemoTrace.h"

namespace {
// Decoding as the display library opens files: 32-bit floats, decode only, prescan.
constexpr DWORD kDecodingStream = 0x00220100u;
constexpr DWORD kDecodingModule = 0x002A0100u;
} // namespace

TSnapshotAudio::~TSnapshotAudio()
{
    // A handle that cannot be freed as a stream is freed as a module.
    if (FChannel != 0 && !BASS_StreamFree(FChannel))
        BASS_MusicFree(FChannel);
}

QString TSnapshotAudio::Open(const QString& fileName, bool tryModule)
{
    const QByteArray path = QFile::encodeName(fileName);
    DWORD channel = 0;
    // Module loading is tried first only when asked. Any failure falls back to opening the file as
    // a stream.
    if (tryModule)
        channel = BASS_MusicLoad(FALSE, path.constData(), 0, 0, kDecodingModule, 0);
    if (channel == 0)
        channel = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, kDecodingStream);
    // BASS's error code of the failed attempt is turned into the explanatory text.
    if (channel == 0)
        return AudioOpenFailureText(fileName, BASS_ErrorGetCode());
    FChannel = channel;
    BASS_CHANNELINFO info {};
    // The rate stays 0 when the channel's info cannot be read.
    if (BASS_ChannelGetInfo(channel, &info))
        FSampleRate = info.freq;
    return {};
}

void TSnapshotAudio::LabelAxes(TSondrel3D& display, bool sonogram) const
{
    // The demos' own texts, through the same handlers they set.
    display.OnNeedAxisXText = [channel = FChannel](QObject*, TSondrelItem*, double value) {
        return sondrel::library::PositionTimeText(sondrel::library::LinkedAudioLibraryFunctions(), channel, value);
    };
    if (sonogram)
        display.OnNeedAxisYText = [rate = FSampleRate](QObject*, TSondrelItem* item, double value) {
            return sondrel::library::SonogramItemFrequencyText(item, rate, value);
        };
}

QString AudioOpenFailureText(const QString& fileName, int errorCode)
{
    const QFileInfo file(fileName);
    QString reason;
    switch (errorCode) {
    case BASS_ERROR_FILEOPEN:
        // For an open failure, the file itself is examined: missing, then directory, then
        // unreadable.
        if (!file.exists())
            reason = QStringLiteral("not found");
        else if (file.isDir())
            reason = QStringLiteral("a directory, not a file");
        else if (!file.isReadable())
            reason = QStringLiteral("not readable (permission denied)");
        else
            reason = QStringLiteral("the file could not be read");
        break;
    case BASS_ERROR_FORMAT:
        // A format error on a zero-byte file is reported as an empty file.
        reason = file.isFile() && file.size() == 0 ? QStringLiteral("the file is empty")
                                                   : QStringLiteral("not in a recognised audio format, or damaged");
        break;
    case BASS_ERROR_MEM: reason = QStringLiteral("out of memory"); break;
    default: reason = QStringLiteral("the audio decoder failed"); break;
    }
    return QStringLiteral("cannot open %1 as audio: %2 (error %3)").arg(fileName, reason).arg(errorCode);
}

void TraceCaptions(const TSondrel3D& display)
{
    if (!DemoTraceEnabled())
        return;
    // Every X caption comes first, then every Y caption, and nothing is written when tracing is
    // off.
    for (const QLabel* label : display.CaptionLabelsX())
        DemoTrace(QStringLiteral("caption axis=x text=") + label->text());
    for (const QLabel* label : display.CaptionLabelsY())
        DemoTrace(QStringLiteral("caption axis=y text=") + label->text());
}

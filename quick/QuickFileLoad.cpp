/*
 * Decodes a whole audio file on a worker thread. Start launches Read, which checks the file, opens
 * a decoding stream of 32-bit floats and reads it block by block into Audio, posting Progress and
 * then Finished to the object's thread. Cancel or the destructor sets FCancel, which stops the
 * loop between blocks. The destructor joins the thread, so Read is finished before the object
 * goes.
 */
#include "QuickFileLoad.h"

#include <QFileInfo>

#include <Sondrel3DAudio.h>

namespace {

//! The most decoded samples a file may give (4 GiB of floats): longer files are refused, not read
//! until memory runs out.
constexpr std::uint64_t kMostSamples = std::uint64_t {1} << 30;

} // namespace

TQuickFileLoad::TQuickFileLoad(QString path) : FPath(std::move(path)) {}

TQuickFileLoad::~TQuickFileLoad()
{
    // Set before the join, so a long decode stops at its next block instead of reading to the end.
    FCancel = true;
    if (FThread.joinable())
        FThread.join();
}

void TQuickFileLoad::Start()
{
    // Audio, Channels and Rate are filled on this thread; the receiver reads them only after
    // Finished.
    FThread = std::thread([this] {
        const QString problem = Read();
        // Queued to the item's thread; dropped when the load is gone by then.
        QMetaObject::invokeMethod(this, [this, problem] { emit Finished(problem); }, Qt::QueuedConnection);
    });
}

QString TQuickFileLoad::Read()
{
    const QFileInfo info(FPath);
    if (!info.exists())
        return QStringLiteral("%1: not found").arg(FPath);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("%1: not a readable file").arg(FPath);
    if (info.size() == 0)
        return QStringLiteral("%1: the file is empty").arg(FPath);
    // The path in the file system's local encoding, as the library call takes it.
    const QByteArray name = QFile::encodeName(FPath);
    // Decode-only stream of floats; prescanning makes the byte length exact for formats that need
    // a scan.
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_PRESCAN);
    BASS_CHANNELINFO channel {};
    if (stream == 0 || !BASS_ChannelGetInfo(stream, &channel) || channel.chans == 0) {
        if (stream != 0)
            BASS_StreamFree(stream);
        return QStringLiteral("%1: not audio, or of no format that can be read").arg(FPath);
    }
    const QWORD total = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // A length of -1 means unknown, and then only the check in the loop bounds the size; 8 GiB of
    // decoded bytes is 2^31 samples, over the 2^30 limit.
    if (total != QWORD(-1) && total / sizeof(float) > kMostSamples) {
        BASS_StreamFree(stream);
        return QStringLiteral("%1: too long to show (%2 decoded samples, at most %3)").arg(FPath).arg(total / sizeof(float)).arg(kMostSamples);
    }
    if (total != QWORD(-1))
        Audio.reserve(total / sizeof(float));
    std::vector<float> block(65536);
    int reported = -1;
    QString problem;
    // Each call gives up to 65536 floats; the loop ends on -1 (an error or the end) or on zero
    // bytes.
    for (DWORD bytes; (bytes = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size() * sizeof(float)) | BASS_DATA_FLOAT)) != DWORD(-1) && bytes > 0;) {
        if (FCancel) {
            problem = QStringLiteral("%1: cancelled").arg(FPath);
            break;
        }
        // Checked before each block is kept.
        if (Audio.size() + bytes / sizeof(float) > kMostSamples) {
            problem = QStringLiteral("%1: too long to show (more than %2 decoded samples)").arg(FPath).arg(kMostSamples);
            break;
        }
        Audio.insert(Audio.end(), block.begin(), block.begin() + bytes / sizeof(float));
        if (total != QWORD(-1) && total > 0) {
            // Example: 3 MB read of 12 MB total gives 25; each percent is posted once.
            const int percent = static_cast<int>(std::min<QWORD>(100, Audio.size() * sizeof(float) * 100 / total));
            if (percent != reported) {
                reported = percent;
                QMetaObject::invokeMethod(this, [this, percent] { emit Progress(percent / 100.0); }, Qt::QueuedConnection);
            }
        }
    }
    BASS_StreamFree(stream);
    // Set even when a problem ended the read.
    Channels = channel.chans;
    Rate = channel.freq;
    if (problem.isEmpty() && Frames() == 0)
        problem = QStringLiteral("%1: no audio in the file").arg(FPath);
    // On any problem the partial audio is dropped.
    if (!problem.isEmpty())
        Audio.clear();
    return problem;
}

/*
 * Writes captured float frames to a WAV file through libsndfile. Open closes any earlier file,
 * checks that WAV can hold the rate and channel count, and turns on header updates. Write appends
 * frames, counts those actually written and flushes when a second has passed since the last flush.
 * Close finalises the file.
 */
#include "live/CaptureWavWriter.h"

#include <QFile>

#include <sndfile.h>

TCaptureWavWriter::~TCaptureWavWriter()
{
    Close();
}

QString TCaptureWavWriter::Open(const QString& path, std::uint32_t rate, std::uint32_t channels)
{
    Close();
    SF_INFO info {};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info))
        return QStringLiteral("A WAV file cannot hold %1 channels at %2 Hz.").arg(channels).arg(rate);
    FFile = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // With a null handle, sf_strerror reports why the last open failed.
    if (!FFile)
        return QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
    // The header is rewritten with the sizes at every flush, so the file reads whole after a crash.
    sf_command(FFile, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    FChannels = channels;
    FFrames = 0;
    FLastFlush = std::chrono::steady_clock::now();
    return {};
}

bool TCaptureWavWriter::Write(const float* frames, std::uint64_t count)
{
    if (!FFile)
        return false;
    const sf_count_t written = sf_writef_float(FFile, frames, static_cast<sf_count_t>(count));
    // A short write still counts the frames that did reach the file.
    if (written > 0)
        FFrames += static_cast<std::uint64_t>(written);
    const auto now = std::chrono::steady_clock::now();
    // The flush is only checked inside Write, so if writes stop, nothing more is flushed until
    // Close.
    if (now - FLastFlush >= std::chrono::seconds(1))
        Flush();
    return written == static_cast<sf_count_t>(count);
}

void TCaptureWavWriter::Flush()
{
    if (!FFile)
        return;
    sf_write_sync(FFile);
    FLastFlush = std::chrono::steady_clock::now();
}

void TCaptureWavWriter::Close()
{
    if (!FFile)
        return;
    sf_close(FFile);
    FFile = nullptr;
}

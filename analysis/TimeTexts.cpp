/*
 * Turns milliseconds, seconds, a channel's byte offsets and sonogram rows into axis texts; the
 * seconds and offset forms clamp their input and end in MillisecondsToTimeText.
 */
#include "TimeTexts.h"

#include <cmath>

namespace sondrel::library {

QString MillisecondsToTimeText(std::int64_t m)
{
    if (m == 4294967295LL || m < 0)
        m = 0;
    const std::int64_t s = m / 1000;
    const std::int64_t hours = s / 3600;
    const std::int64_t minutes = (s - 3600 * hours) / 60;
    const std::int64_t seconds = s - (3600 * hours + 60 * minutes);
    const std::int64_t rest = m - 1000 * (3600 * hours + 60 * minutes + seconds);
    const auto twoDigits = [](std::int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    // The remainder is padded to three digits and cut to two, so hundredths are truncated: 3723456
    // ms gives 1 h, 2 min, 3 s and rest 456, hence "01:02:03.45"; rest 7 gives "007" and "00".
    const QString hundredths = QString::number(rest).rightJustified(3, QLatin1Char('0')).left(2);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds)
        + QLatin1Char('.') + hundredths;
}

QString SecondsToTimeText(double seconds)
{
    const double milliseconds = std::trunc(seconds * 1000);
    // The negated comparison also catches NaN, for which every comparison is false.
    if (!(milliseconds > 0))
        return MillisecondsToTimeText(0);
    // Beyond about 292 million years the text stops growing.
    return MillisecondsToTimeText(milliseconds < 9.0e18 ? static_cast<std::int64_t>(milliseconds) : INT64_C(9000000000000000000));
}

QString PositionTimeText(const AudioLibraryFunctions& audio, std::uint32_t channel, double bytes)
{
    if (audio.BASS_ChannelBytes2Seconds == nullptr)
        return MillisecondsToTimeText(0);
    const double whole = std::trunc(bytes);
    const QWORD offset = whole > 0 ? (whole < 1.8e19 ? static_cast<QWORD>(whole) : ~QWORD {0}) : 0;
    return SecondsToTimeText(audio.BASS_ChannelBytes2Seconds(channel, offset));
}

QString FrequencyText(double sampleRate, double v)
{
    if (v == 0)
        return QStringLiteral("0 Hz");
    // For example 44100 Hz and v = 128 give 22050 / 2 = 11025 Hz.
    const double f = sampleRate / 2 / (256 / v);
    if (!std::isfinite(f))
        return QStringLiteral("0 Hz");
    return QString::number(std::round(f) + 0.0, 'f', 0) + QStringLiteral(" Hz");
}

} // namespace sondrel::library

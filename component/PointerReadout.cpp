/*
 * Turns a frequency into the nearest equal-tempered note with its octave and cents, and formats
 * the frequency and level lines of the pointer readout. FrequencyReadoutText adds NoteText's
 * result after the whole hertz when there is one; LevelReadoutText stands alone.
 */
#include "component/PointerReadout.h"

#include <cmath>

QString NoteText(double hertz)
{
    // Written as !(hertz > 0) so NaN is rejected along with zero and negative values.
    if (!(hertz > 0) || !std::isfinite(hertz))
        return QString();
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Worked example, 1000 Hz: 12 × log2(1000 / 440) ≈ 14.213 semitones, nearest 14, cents
    // llround(21.3) = 21, fromC0 71, octave 5, step 11, giving "B5 +21 ct".
    const double semitones = 12 * std::log2(hertz / 440.0);
    const long long nearest = std::llround(semitones);
    const long long cents = std::llround(100 * (semitones - static_cast<double>(nearest)));
    // Semitones from C0: A4 is 4 x 12 + 9.
    const long long fromC0 = nearest + 57;
    // Floor division, so notes below C0 keep step in 0..11 and index names safely: fromC0 = -1
    // gives octave -1 and step 11, "B-1".
    const long long octave = fromC0 >= 0 ? fromC0 / 12 : -((-fromC0 + 11) / 12);
    const long long step = fromC0 - octave * 12;
    return QStringLiteral("%1%2 %3%4 ct")
        .arg(QLatin1String(names[step]))
        .arg(octave)
        .arg(cents < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::llabs(cents));
}

QString FrequencyReadoutText(double hertz)
{
    // Only NaN and infinities are empty; a finite zero or negative frequency still reads "0 Hz" or
    // "-5 Hz", just without a note.
    if (!std::isfinite(hertz))
        return QString();
    const QString note = NoteText(hertz);
    // Adding 0.0 turns the negative zero that std::round gives for small negative inputs into +0,
    // so it never prints as "-0 Hz".
    const QString text = QString::number(std::round(hertz) + 0.0, 'f', 0) + QStringLiteral(" Hz");
    return note.isEmpty() ? text : text + QStringLiteral("  ") + note;
}

QString LevelReadoutText(double decibels)
{
    // Also true for NaN, which therefore reads "silence"; exactly -200 dB reads "silence" as well.
    if (!(decibels > -200))
        return QStringLiteral("silence");
    return QString::number(decibels + 0.0, 'f', 1) + QStringLiteral(" dB");
}

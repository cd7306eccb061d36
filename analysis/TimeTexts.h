// Texts the library and the audio demos show for time-axis and frequency-axis values.
#pragma once

#include <cstdint>

#include <QString>

#include "BindAudioLibrary.h"

namespace sondrel::library {

//! Milliseconds as HH:MM:SS.cc (hundredths truncated; hours without upper limit). 4294967295 and
//! negative values read as 0.
QString MillisecondsToTimeText(std::int64_t milliseconds);

//! The time text of a number of seconds: whole milliseconds (truncated) as MillisecondsToTimeText.
//! Seconds that are negative or not a number read as 0.
QString SecondsToTimeText(double seconds);

//! The time text of a time-axis value (a byte offset into the channel's decoded float audio):
//! the channel's seconds of the offset truncated to whole bytes. Negative offsets read as 0.
QString PositionTimeText(const AudioLibraryFunctions& audio, std::uint32_t channel, double bytes);

//! Frequency text of sonogram row value v at a sample rate: sampleRate / 2 / (256 / v) written with
//! no decimals (halves away from zero) and " Hz". v = 0 (no division by zero) gives "0 Hz".
QString FrequencyText(double sampleRate, double v);

} // namespace sondrel::library

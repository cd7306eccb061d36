// Texts of the readout under the pointer: the nearest note of a frequency and
// the readout's lines. Plain values in, plain values out.
#pragma once

#include <QString>

//! The nearest equal-tempered note of Hertz (A4 = 440 Hz) and the cents from it: "A4 +3 ct",
//! "B5 +21 ct", "C4 -2 ct". Empty for frequencies that are not positive and finite.
QString NoteText(double hertz);

//! "1000 Hz" (whole hertz) and its note: "1000 Hz  B5 +21 ct".
QString FrequencyReadoutText(double hertz);

//! A level in dB with one decimal: "-6.0 dB"; levels below -200 dB read "silence".
QString LevelReadoutText(double decibels);

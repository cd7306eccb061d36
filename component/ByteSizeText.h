// A byte count as text for memory messages: "512 Byte", "80.11 MB", ...
#pragma once

#include <cstdint>

#include <QString>

//! Writes n with " Byte" below 1024, otherwise as KB ... YB with two decimals,
//! rounded once to four significant digits or two decimals (whichever keeps
//! fewer), with the locale's decimal separator.
QString ByteSizeText(std::int64_t bytes);
//! The same for counts beyond the 64-bit signed range (an overflowing request).
QString ByteSizeText(long double bytes);

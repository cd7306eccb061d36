// Small text helpers the label readers share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sondrel::labels {

//! Without spaces and tabs at both ends.
std::string_view Trimmed(std::string_view text);
//! A time in seconds written with a point: finite, not negative. None otherwise.
std::optional<double> ParseTime(std::string_view text);
//! Why Text is not a time ("" when it is one), for a message naming the time first:
//! "is missing", "\"1,5\" is not a number of seconds".
std::string TimeFault(std::string_view text);
//! Whether Text is well-formed UTF-8.
bool ValidUtf8(std::string_view text);
//! Offset of the first byte that breaks UTF-8; npos when there is none.
std::size_t InvalidUtf8At(std::string_view text);
//! The line (1 for the first) Offset lies on.
std::size_t LineOf(std::string_view text, std::size_t offset);
//! Text without a leading UTF-8 byte order mark.
std::string_view WithoutBom(std::string_view text);
//! Text cut to at most 40 bytes for a message, quoted.
std::string Quoted(std::string_view text);

} // namespace sondrel::labels

/*
 * Text helpers for the label readers: trimming, parsing a finite, non-negative time in seconds,
 * explaining why such a time fails to parse, locating the first invalid UTF-8 byte, mapping an
 * offset to a line, stripping a byte order mark, and quoting text for messages. ParseTime and
 * TimeFault apply the same checks in the same order, so TimeFault returns an empty string exactly
 * when ParseTime yields a value.
 */
#include "labels/LabelText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace sondrel::labels {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<double> ParseTime(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    // from_chars accepts no leading '+', so it is dropped here; "+-1" still parses as -1 and is
    // then rejected as negative.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    // General format takes both "1.5" and "1.5e2" (150); "inf" and "nan" also parse, and the
    // isfinite test rejects them.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The end-pointer test rejects trailing text: "1,5" stops at the comma.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

std::string TimeFault(std::string_view text)
{
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty())
        return "is missing";
    double value = 0;
    std::string_view digits = trimmed.front() == '+' ? trimmed.substr(1) : trimmed;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // Checked before the generic failure so that "1e999" gets its own message.
    if (result.ec == std::errc::result_out_of_range)
        return Quoted(trimmed) + " is out of range";
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value))
        return Quoted(trimmed) + " is not a number of seconds";
    if (value < 0)
        return Quoted(trimmed) + " is negative";
    return {};
}

bool ValidUtf8(std::string_view text)
{
    return InvalidUtf8At(text) == std::string_view::npos;
}

std::size_t InvalidUtf8At(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t code;
        // Lead bytes 0xC0, 0xC1 and 0xF5 upwards can never start a valid sequence, so they fall
        // through to the rejection.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07u;
        } else {
            return i;
        }
        // Too few bytes remain: with extra = 2 and only two bytes left after the lead byte, n - i
        // equals 2 and the sequence is truncated.
        if (n - i <= extra)
            return i;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return i;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return std::string_view::npos;
}

std::size_t LineOf(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    // An offset past the end counts every newline in the text.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

std::string_view WithoutBom(std::string_view text)
{
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

std::string Quoted(std::string_view text)
{
    std::string shown;
    for (char c : text.substr(0, 40))
        shown += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    // Cutting at 40 bytes can split a multibyte character, leaving invalid UTF-8; the fallback
    // then shows each non-ASCII byte as '?'.
    if (!ValidUtf8(shown)) {
        shown.clear();
        for (char c : text.substr(0, 40))
            shown += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) ? '?' : c;
    }
    return "\"" + shown + (text.size() > 40 ? "...\"" : "\"");
}

} // namespace sondrel::labels

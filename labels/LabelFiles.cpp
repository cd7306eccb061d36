/*
 * Sends reading and writing to the Audacity, CSV or JSON code by TLabelFormat, and maps file names
 * and format values to formats and display names. Also holds the parts the formats share.
 * ReadLabelFile reads a file's bytes under the size limit and hands them to ReadLabels.
 * WriteTextFile stores the text a writer returns. TimeText, ColorText and ParseColorText give the
 * time and colour text that the CSV and JSON writers and the JSON reader use, so a value written
 * by one is read back by the other.
 */
#include "labels/LabelFiles.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "labels/LabelText.h"

namespace sondrel::labels {

std::string TLabelError::Text() const
{
    if (Reason.empty())
        return {};
    return Line > 0 ? "line " + std::to_string(Line) + ": " + Reason : Reason;
}

TLabelError ReadLabels(TLabelFormat format, std::string_view text, std::vector<TLabel>& labels)
{
    switch (format) {
    case TLabelFormat::Audacity:
        return ReadAudacityLabels(text, labels);
    case TLabelFormat::Csv:
        return ReadCsvLabels(text, labels);
    case TLabelFormat::Json:
        return ReadJsonLabels(text, labels);
    }
    // Reached only by a value that is none of the three enumerators.
    return { 0, "unknown label format" };
}

std::string WriteLabels(TLabelFormat format, const std::vector<TLabel>& labels)
{
    switch (format) {
    case TLabelFormat::Audacity:
        return WriteAudacityLabels(labels);
    case TLabelFormat::Csv:
        return WriteCsvLabels(labels);
    case TLabelFormat::Json:
        return WriteJsonLabels(labels);
    }
    return {};
}

std::optional<TLabelFormat> LabelFormatOfFileName(std::string_view fileName)
{
    // Only the text after the last dot counts: "take.1.CSV" lowers to "csv", and "notes" with no
    // dot gives none.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension;
    for (char c : fileName.substr(dot + 1))
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "txt")
        return TLabelFormat::Audacity;
    if (extension == "csv")
        return TLabelFormat::Csv;
    if (extension == "json")
        return TLabelFormat::Json;
    return std::nullopt;
}

const char* LabelFormatName(TLabelFormat format)
{
    switch (format) {
    case TLabelFormat::Audacity:
        return "Audacity labels";
    case TLabelFormat::Csv:
        return "CSV";
    case TLabelFormat::Json:
        return "JSON";
    }
    return "?";
}

TLabelError ReadLabelFile(const std::string& path, TLabelFormat format, std::vector<TLabel>& labels)
{
    labels.clear();
    // Binary mode hands CRLF line ends to the readers unchanged; each reader deals with CR itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return { 0, "cannot open " + path };
    std::string text;
    // Read at most one byte past the limit: a larger file is refused without reading it whole.
    text.resize(kMaxLabelFileBytes + 1);
    // A file shorter than the buffer sets eof and fail but not bad, so only bad() means a read
    // error; gcount() gives the bytes actually read.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad())
        return { 0, "cannot read " + path };
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxLabelFileBytes)
        return { 0, "file larger than " + std::to_string(kMaxLabelFileBytes / (1024 * 1024)) + " MiB" };
    return ReadLabels(format, text, labels);
}

std::string WriteTextFile(const std::string& path, const std::string& text)
{
    // The text goes to a file beside the target first, so the target keeps its old content until
    // the rename.
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return "cannot write " + path;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            // A write that failed leaves no partial file behind, and the target is not touched.
            std::remove(temporary.c_str());
            return "cannot write " + path;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return "cannot replace " + path;
    }
    return {};
}

std::string TimeText(double seconds)
{
    char buffer[400];
    // Fixed notation with no precision gives the shortest digits that read back as the same
    // double: 0.1 gives "0.1", 2 gives "2". The 400 bytes leave room for the roughly 309 integer
    // digits of the largest double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string ColorText(std::uint32_t rgb)
{
    char buffer[8];
    // Only the low 24 bits are kept, in lower-case hex: 0x12ABCDEF gives "#abcdef". Eight bytes
    // hold '#', six digits and the terminator.
    std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return buffer;
}

std::optional<std::uint32_t> ParseColorText(std::string_view text)
{
    text = Trimmed(text);
    // Only "#" with 3 or 6 hex digits is accepted after trimming; names and rgb() forms give none.
    if (text.size() != 4 && text.size() != 7)
        return std::nullopt;
    if (text[0] != '#')
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // Each digit is taken once for "#rrggbb" and twice for "#rgb": "#1a2" builds 0x11, then
        // 0x11aa, then 0x11aa22.
        value = value * 16 + digit;
        if (text.size() == 4)
            value = value * 16 + digit; // #abc is #aabbcc
    }
    return value;
}

} // namespace sondrel::labels

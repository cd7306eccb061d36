// CSV with the header "start,end,label" (RFC 4180: fields with commas, quotes or line ends are
// quoted, a quote in them doubled; lines end with CRLF, a lone LF is read too).
#include "labels/LabelFiles.h"
#include "labels/LabelText.h"

namespace sondrel::labels {

namespace {

//! One record's fields and the line it starts on; false with Error set for a broken record.
struct TCsvReader {
    // The whole input; Position and Line advance together as Next consumes it, and each call
    // starts where the last record ended.
    std::string_view Text;
    std::size_t Position { 0 };
    // Counts line ends outside and inside quotes, so a record after a quoted field that spans
    // lines still gets its true line.
    std::size_t Line { 1 };

    bool AtEnd() const { return Position >= Text.size(); }

    bool Next(std::vector<std::string>& fields, std::size_t& recordLine, TLabelError& error)
    {
        // A record always has at least one field: an empty line comes back as one empty field,
        // which the caller treats as blank.
        fields.assign(1, std::string());
        // The record's first line; an unclosed quote is reported here, not at the end of the text
        // it ran through.
        recordLine = Line;
        bool quoted = false; // inside quotes
        bool wasQuoted = false; // this field was quoted and its quotes closed
        while (Position < Text.size()) {
            const char c = Text[Position++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote inside quotes is one literal quote: "a""b" reads as a"b.
                    if (Position < Text.size() && Text[Position] == '"') {
                        fields.back() += '"';
                        ++Position;
                    } else {
                        quoted = false;
                        wasQuoted = true;
                    }
                } else {
                    // Line ends inside quotes belong to the field, CR and LF alike, and only LF
                    // advances the line count.
                    if (c == '\n')
                        ++Line;
                    fields.back() += c;
                }
                continue;
            }
            if (c == ',') {
                fields.emplace_back();
                wasQuoted = false;
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && Position < Text.size() && Text[Position] == '\n')
                    ++Position;
                ++Line;
                return true;
            } else if (c == '"') {
                // A quote may only open a field: a"b fails here, and so does a second quote after
                // "" has closed.
                if (!fields.back().empty() || wasQuoted) {
                    error = { Line, "quote inside a field that does not start with one" };
                    return false;
                }
                quoted = true;
            } else {
                // Text between a closing quote and the next comma or line end is refused: "ab"c
                // fails.
                if (wasQuoted) {
                    error = { Line, "text after a closing quote" };
                    return false;
                }
                fields.back() += c;
            }
        }
        // Reaching the end outside quotes ends the last record even without a line end.
        if (quoted) {
            error = { recordLine, "quoted field not closed" };
            return false;
        }
        return true;
    }
};

// Trims the text and lowers ASCII letters only; other bytes, including UTF-8 sequences, pass
// unchanged. It is used only for the case-blind header match.
std::string Lowered(std::string_view text)
{
    std::string out;
    for (char c : Trimmed(text))
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

std::string CsvField(const std::string& text)
{
    // Left bare only when it holds no comma, quote, CR or LF and trimming would not shorten it, so
    // leading or trailing blanks stay inside quotes.
    if (text.find_first_of(",\"\r\n") == std::string::npos && Trimmed(text).size() == text.size())
        return text;
    std::string out = "\"";
    for (char c : text) {
        // Each quote is doubled: a"b is written as "a""b", which Next reads back as a"b.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

} // namespace

TLabelError ReadCsvLabels(std::string_view text, std::vector<TLabel>& labels)
{
    labels.clear();
    if (text.size() > kMaxLabelFileBytes)
        return { 0, "file larger than the label file limit" };
    text = WithoutBom(text);
    // The whole text is checked for UTF-8 before any record is read, and the fault is reported at
    // the line of its first bad byte.
    if (const std::size_t bad = InvalidUtf8At(text); bad != std::string_view::npos)
        return { LineOf(text, bad), "not UTF-8 text" };
    TCsvReader reader { text };
    std::vector<std::string> fields;
    // Set by Next to each record's first line, so every error below names the line where its
    // record starts.
    std::size_t line = 0;
    TLabelError error;
    bool header = false;
    std::vector<TLabel> read;
    while (!reader.AtEnd()) {
        if (!reader.Next(fields, line, error))
            return error;
        // Only a record of a single blank field counts as blank; a line such as ",," has three
        // fields and fails as a header or a label.
        if (fields.size() == 1 && Trimmed(fields[0]).empty())
            continue; // a blank line
        // The header must be the first record that is not blank; " Start ,END,Label" passes since
        // Lowered trims and lowers each name.
        if (!header) {
            if (fields.size() != 3 || Lowered(fields[0]) != "start" || Lowered(fields[1]) != "end" || Lowered(fields[2]) != "label")
                return { line, "expected the header start,end,label" };
            header = true;
            continue;
        }
        if (fields.size() != 3)
            return { line, "expected 3 columns (start, end, label), found " + std::to_string(fields.size()) };
        const auto start = ParseTime(fields[0]);
        if (!start)
            return { line, "start " + TimeFault(fields[0]) };
        const auto end = ParseTime(fields[1]);
        if (!end)
            return { line, "end " + TimeFault(fields[1]) };
        if (*end < *start)
            return { line, "end before start" };
        TLabel label;
        label.Start = *start;
        label.End = *end;
        label.Point = *start == *end;
        // Fields are not trimmed, and quoted blanks stay in the label text.
        label.Text = std::move(fields[2]);
        read.push_back(std::move(label));
    }
    if (!header)
        return { 1, "expected the header start,end,label" };
    // Labels stay cleared on every early return; they are filled only once all records have
    // passed.
    labels = std::move(read);
    return {};
}

std::string WriteCsvLabels(const std::vector<TLabel>& labels)
{
    std::string out = "start,end,label\r\n";
    for (const TLabel& label : labels) {
        out += TimeText(label.Start);
        out += ',';
        // A point writes its start twice, so its End never reaches the file.
        out += TimeText(label.Point ? label.Start : label.End);
        out += ',';
        out += CsvField(label.Text);
        out += "\r\n";
    }
    return out;
}

} // namespace sondrel::labels

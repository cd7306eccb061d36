// Audacity's label text: "start<TAB>end<TAB>label" per line, times in seconds with a point; a point
// label has start = end. A spectral label is followed by a line starting with a backslash (its
// frequencies), kept with the label and written back as it came.
#include <charconv>
#include <system_error>

#include "labels/LabelFiles.h"
#include "labels/LabelText.h"

namespace sondrel::labels {

TLabelError ReadAudacityLabels(std::string_view text, std::vector<TLabel>& labels)
{
    labels.clear();
    if (text.size() > kMaxLabelFileBytes)
        return { 0, "file larger than the label file limit" };
    text = WithoutBom(text);
    std::vector<TLabel> read;
    std::size_t lineNumber = 0;
    auto fail = [&](std::string reason) { return TLabelError { lineNumber, std::move(reason) }; };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!ValidUtf8(line))
            return fail("not UTF-8 text");
        if (Trimmed(line).empty())
            continue;
        if (line.front() == '\\') {
            if (read.empty())
                return fail("frequency line before any label");
            read.back().ExtraLines.emplace_back(line);
            continue;
        }
        const std::size_t firstTab = line.find('\t');
        if (firstTab == std::string_view::npos)
            return fail("expected start, end and label separated by tabs, found 1 column");
        const std::size_t secondTab = line.find('\t', firstTab + 1);
        const std::string_view startText = line.substr(0, firstTab);
        const std::string_view endText =
            line.substr(firstTab + 1, secondTab == std::string_view::npos ? std::string_view::npos : secondTab - firstTab - 1);
        // The label is the rest of the line: tabs in it are the name's own.
        const std::string_view name = secondTab == std::string_view::npos ? std::string_view() : line.substr(secondTab + 1);
        const auto start = ParseTime(startText);
        if (!start)
            return fail("start " + TimeFault(startText));
        const auto stop = ParseTime(endText);
        if (!stop)
            return fail("end " + TimeFault(endText));
        if (*stop < *start)
            return fail("end before start");
        TLabel label;
        label.Start = *start;
        label.End = *stop;
        label.Point = *start == *stop;
        label.Text = std::string(name);
        read.push_back(std::move(label));
    }
    labels = std::move(read);
    return {};
}

std::string WriteAudacityLabels(const std::vector<TLabel>& labels)
{
    std::string out;
    // Microseconds, as Audacity writes them; room for the largest double's digits.
    auto time = [&out](double seconds) {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
        out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
        out += '\t';
    };
    for (const TLabel& label : labels) {
        time(label.Start);
        time(label.Point ? label.Start : label.End);
        // A line end would split the label: the name keeps its other characters.
        for (char c : label.Text)
            out += (c == '\n' || c == '\r') ? ' ' : c;
        out += '\n';
        for (const std::string& extra : label.ExtraLines)
            out += extra + '\n';
    }
    return out;
}

} // namespace sondrel::labels

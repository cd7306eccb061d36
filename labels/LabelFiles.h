// Label files other tools write: Audacity's label text, CSV with a `start,end,label` header and the
// segments/points JSON of web waveform views. Plain text in, plain text out: no widgets, no display,
// so that the readers can be fuzzed on their own. Files come from outside: every reader checks the
// size first and answers the first fault with its line and what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel::labels {

//! One label: a point (a marker) or a range (a region). Times in seconds.
struct TLabel {
    double Start { 0 };
    double End { 0 };
    bool Point { false }; //!< a point label: End equals Start
    std::string Text; //!< UTF-8
    std::optional<std::uint32_t> Color; //!< 0xRRGGBB when the file names one
    std::string Id; //!< the JSON id, as text (numbers in their written form)
    //! Audacity's spectral lines under the label, each kept whole (without its line end).
    std::vector<std::string> ExtraLines;
    bool operator==(const TLabel&) const = default;
};

enum class TLabelFormat { Audacity, Csv, Json };

//! The first fault of a file: its line (1 for the first) and the reason.
struct TLabelError {
    std::size_t Line { 0 };
    std::string Reason;
    //! "line 3: end before start"; "" when there is no fault.
    std::string Text() const;
    explicit operator bool() const { return !Reason.empty(); }
};

//! Files larger than this are refused before reading: no label file of a real recording comes near.
inline constexpr std::size_t kMaxLabelFileBytes = 32u * 1024u * 1024u;
//! JSON nesting deeper than this is refused (the readers recurse per level).
inline constexpr std::size_t kMaxJsonDepth = 64;

//! Reads Text in Format into Labels (cleared first). An empty error on success; on failure Labels is
//! left empty.
TLabelError ReadLabels(TLabelFormat format, std::string_view text, std::vector<TLabel>& labels);
TLabelError ReadAudacityLabels(std::string_view text, std::vector<TLabel>& labels);
TLabelError ReadCsvLabels(std::string_view text, std::vector<TLabel>& labels);
TLabelError ReadJsonLabels(std::string_view text, std::vector<TLabel>& labels);

//! Writes Labels in Format. Times keep every digit the double holds (Audacity: microseconds, as
//! Audacity writes them).
std::string WriteLabels(TLabelFormat format, const std::vector<TLabel>& labels);
std::string WriteAudacityLabels(const std::vector<TLabel>& labels);
std::string WriteCsvLabels(const std::vector<TLabel>& labels);
std::string WriteJsonLabels(const std::vector<TLabel>& labels);

//! The format a file name's extension names (.txt: Audacity, .csv, .json); none for others.
std::optional<TLabelFormat> LabelFormatOfFileName(std::string_view fileName);
//! "Audacity labels", "CSV", "JSON".
const char* LabelFormatName(TLabelFormat format);

//! Reads a whole file, refusing one over kMaxLabelFileBytes: an empty error on success.
TLabelError ReadLabelFile(const std::string& path, TLabelFormat format, std::vector<TLabel>& labels);
//! Writes Text to Path (replaced whole through a temporary file beside it): "" or why it failed.
std::string WriteTextFile(const std::string& path, const std::string& text);

//! A time as text: the shortest decimal that reads back as the same double.
std::string TimeText(double seconds);
//! "#rrggbb" of 0xRRGGBB, and back ("#rgb" too); none for other texts.
std::string ColorText(std::uint32_t rgb);
std::optional<std::uint32_t> ParseColorText(std::string_view text);

} // namespace sondrel::labels

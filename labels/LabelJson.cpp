// The segments and points JSON of web waveform views: an object with "segments" ({startTime, endTime,
// labelText, color, id}) and/or "points" ({time, labelText, color, id}) arrays, or one array holding
// either kind. A small reader of its own keeps the line of every value for the messages.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "labels/LabelFiles.h"
#include "labels/LabelText.h"

namespace sondrel::labels {

namespace {

// One parsed JSON value with the line it starts on. Objects keep Keys and Items side by side, so
// Keys[i] names Items[i], and repeated keys are all kept; arrays use Items alone. A true has
// Number 1; a number keeps its written form in Text beside its value.
struct TJsonValue {
    enum class TKind { Null, Bool, Number, String, Array, Object } Kind { TKind::Null };
    std::size_t Line { 1 };
    double Number { 0 };
    std::string Text; //!< a string's value, a number's written form
    std::vector<TJsonValue> Items; //!< array items, object values
    std::vector<std::string> Keys; //!< object keys, beside Items
    // Searches from the end, so for {"a":1,"a":2} it returns the 2.
    const TJsonValue* Find(std::string_view key) const
    {
        // The last of repeated keys counts, as in most readers.
        for (std::size_t i = Keys.size(); i-- > 0;)
            if (Keys[i] == key)
                return &Items[i];
        return nullptr;
    }
};

// A recursive-descent reader over a view that must outlive it. FPosition and FLine move forward
// together. The first fault is stored in FError through Fail, and every method returns false up to
// Read, which hands the fault out.
class TJsonReader {
public:
    explicit TJsonReader(std::string_view text) : FText(text) {}

    bool Read(TJsonValue& value, TLabelError& error)
    {
        // The text must be one value with only white space after it: "[] x" fails at the line of
        // the x.
        if (!Value(value, 0)) {
            error = FError;
            return false;
        }
        SkipSpace();
        if (FPosition < FText.size()) {
            error = { FLine, "text after the JSON value" };
            return false;
        }
        return true;
    }

private:
    // Records the line where reading stopped, so the message points at the offending text, not at
    // the value's start.
    bool Fail(std::string reason)
    {
        FError = { FLine, std::move(reason) };
        return false;
    }

    // Skips JSON's four white-space characters; only LF counts a line, so a lone CR does not.
    void SkipSpace()
    {
        while (FPosition < FText.size()) {
            const char c = FText[FPosition];
            if (c == '\n')
                ++FLine;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++FPosition;
        }
    }

    // Compares the exact word: a truncated "tru" at the end of the text fails as an unknown word.
    bool Literal(std::string_view word)
    {
        if (FText.substr(FPosition, word.size()) != word)
            return Fail("unknown word in JSON");
        FPosition += word.size();
        return true;
    }

    bool Value(TJsonValue& value, std::size_t depth)
    {
        // The top value has depth 0 and each array or object adds one, so a value inside 65 nested
        // containers is refused before the recursion goes deeper.
        if (depth > kMaxJsonDepth)
            return Fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        SkipSpace();
        if (FPosition >= FText.size())
            return Fail("JSON ends where a value should be");
        // The line after leading white space, where the value's first character is.
        value.Line = FLine;
        const char c = FText[FPosition];
        switch (c) {
        case '{':
            return Object(value, depth);
        case '[':
            return Array(value, depth);
        case '"':
            value.Kind = TJsonValue::TKind::String;
            return String(value.Text);
        case 't':
            value.Kind = TJsonValue::TKind::Bool;
            value.Number = 1;
            return Literal("true");
        case 'f':
            value.Kind = TJsonValue::TKind::Bool;
            return Literal("false");
        case 'n':
            // The Kind stays Null from the value's default.
            return Literal("null");
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return NumberValue(value);
            return Fail("unexpected character in JSON");
        }
    }

    // Follows the JSON number form: an optional minus, digits, an optional fraction with digits,
    // and an optional exponent with sign and digits. "1." and ".5" fail, and so does "-" alone.
    bool NumberValue(TJsonValue& value)
    {
        const std::size_t start = FPosition;
        if (FText[FPosition] == '-')
            ++FPosition;
        auto digits = [&] {
            const std::size_t from = FPosition;
            while (FPosition < FText.size() && FText[FPosition] >= '0' && FText[FPosition] <= '9')
                ++FPosition;
            return FPosition > from;
        };
        if (!digits())
            return Fail("malformed JSON number");
        if (FPosition < FText.size() && FText[FPosition] == '.') {
            ++FPosition;
            if (!digits())
                return Fail("malformed JSON number");
        }
        if (FPosition < FText.size() && (FText[FPosition] == 'e' || FText[FPosition] == 'E')) {
            ++FPosition;
            if (FPosition < FText.size() && (FText[FPosition] == '+' || FText[FPosition] == '-'))
                ++FPosition;
            if (!digits())
                return Fail("malformed JSON number");
        }
        value.Kind = TJsonValue::TKind::Number;
        // The written form is kept so that ids such as 1.50 are written back as they came.
        value.Text = std::string(FText.substr(start, FPosition - start));
        // A number out of double's range, such as 1e999, is read without a fault here as NaN;
        // TimeField then reports it as out of range.
        const auto result = std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), value.Number);
        if (result.ec != std::errc() || !std::isfinite(value.Number))
            value.Number = NAN; // out of range: the caller says which field
        return true;
    }

    // Encodes one code point as 1 to 4 UTF-8 bytes: U+00E9 gives C3 A9 and U+1F600 gives F0 9F 98
    // 80. String passes only code points up to 0x10FFFF and no lone surrogates.
    static void AppendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(std::uint32_t& code)
    {
        // Needs four characters left; each one is consumed as it is read, so "00e9" gives 0xE9.
        if (FText.size() - FPosition < 4)
            return Fail("broken \\u escape in a JSON string");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = FText[FPosition++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return Fail("broken \\u escape in a JSON string");
        }
        return true;
    }

    bool String(std::string& out)
    {
        // Called with FPosition on the opening quote, so the caller has already checked that it is
        // one.
        ++FPosition; // the opening quote
        out.clear();
        while (FPosition < FText.size()) {
            const char c = FText[FPosition++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail(c == '\n' ? "JSON string not closed on its line" : "control character in a JSON string");
            if (c != '\\') {
                // Bytes are copied raw; the readers check the whole text for UTF-8 before parsing,
                // so strings hold valid UTF-8.
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and fails below as an unclosed
            // string.
            if (FPosition >= FText.size())
                break;
            const char escape = FText[FPosition++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low;
                    if (FText.substr(FPosition, 2) != "\\u")
                        return Fail("unpaired surrogate in a JSON string");
                    FPosition += 2;
                    if (!Hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("unpaired surrogate in a JSON string");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return Fail("unpaired surrogate in a JSON string");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail("unknown escape in a JSON string");
            }
        }
        return Fail("JSON string not closed");
    }

    bool Array(TJsonValue& value, std::size_t depth)
    {
        value.Kind = TJsonValue::TKind::Array;
        ++FPosition;
        SkipSpace();
        // An empty array is handled first because the loop below expects a value; a trailing comma
        // in [1,] fails in Value as an unexpected character.
        if (FPosition < FText.size() && FText[FPosition] == ']') {
            ++FPosition;
            return true;
        }
        for (;;) {
            // The item is added before it is parsed; on failure the partial tree is dropped with
            // the error.
            value.Items.emplace_back();
            if (!Value(value.Items.back(), depth + 1))
                return false;
            SkipSpace();
            if (FPosition >= FText.size())
                return Fail("JSON array not closed");
            const char c = FText[FPosition++];
            if (c == ']')
                return true;
            if (c != ',')
                return Fail("expected , or ] in a JSON array");
        }
    }

    bool Object(TJsonValue& value, std::size_t depth)
    {
        value.Kind = TJsonValue::TKind::Object;
        ++FPosition;
        SkipSpace();
        // An empty object is handled first; a trailing comma in {"a":1,} fails below as a missing
        // quoted key.
        if (FPosition < FText.size() && FText[FPosition] == '}') {
            ++FPosition;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (FPosition >= FText.size() || FText[FPosition] != '"')
                return Fail("expected a quoted key in a JSON object");
            // Keys and Items grow one each per member, which keeps them side by side for Find.
            value.Keys.emplace_back();
            if (!String(value.Keys.back()))
                return false;
            SkipSpace();
            if (FPosition >= FText.size() || FText[FPosition] != ':')
                return Fail("expected : after a key in a JSON object");
            ++FPosition;
            value.Items.emplace_back();
            if (!Value(value.Items.back(), depth + 1))
                return false;
            SkipSpace();
            if (FPosition >= FText.size())
                return Fail("JSON object not closed");
            const char c = FText[FPosition++];
            if (c == '}')
                return true;
            if (c != ',')
                return Fail("expected , or } in a JSON object");
        }
    }

    std::string_view FText;
    std::size_t FPosition { 0 };
    std::size_t FLine { 1 };
    TLabelError FError;
};

//! A time field of an entry: a number of seconds, finite and not negative.
bool TimeField(const TJsonValue& entry, const char* key, const char* what, double& time, TLabelError& error)
{
    // Checks in order presence, type, range and sign. A missing key is reported at the entry's
    // line and the others at the value's line.
    const TJsonValue* value = entry.Find(key);
    if (!value) {
        error = { entry.Line, std::string(what) + " without \"" + key + "\"" };
        return false;
    }
    if (value->Kind != TJsonValue::TKind::Number) {
        error = { value->Line, std::string("\"") + key + "\" is not a number" };
        return false;
    }
    if (!std::isfinite(value->Number)) {
        error = { value->Line, std::string("\"") + key + "\" is out of range" };
        return false;
    }
    if (value->Number < 0) {
        error = { value->Line, std::string("\"") + key + "\" is negative" };
        return false;
    }
    time = value->Number;
    return true;
}

bool CommonFields(const TJsonValue& entry, TLabel& label, TLabelError& error)
{
    // Each field is optional. A label without labelText keeps an empty text, and a null colour or
    // id counts as absent.
    if (const TJsonValue* text = entry.Find("labelText")) {
        if (text->Kind != TJsonValue::TKind::String) {
            error = { text->Line, "\"labelText\" is not a string" };
            return false;
        }
        label.Text = text->Text;
    }
    if (const TJsonValue* color = entry.Find("color")) {
        // Colours in other CSS forms keep the display's default colour.
        if (color->Kind == TJsonValue::TKind::String)
            label.Color = ParseColorText(color->Text);
        else if (color->Kind != TJsonValue::TKind::Null) {
            error = { color->Line, "\"color\" is not a string" };
            return false;
        }
    }
    if (const TJsonValue* id = entry.Find("id")) {
        if (id->Kind == TJsonValue::TKind::String || id->Kind == TJsonValue::TKind::Number)
            label.Id = id->Text;
        else if (id->Kind != TJsonValue::TKind::Null) {
            error = { id->Line, "\"id\" is not a string or a number" };
            return false;
        }
    }
    return true;
}

bool Segment(const TJsonValue& entry, std::vector<TLabel>& labels, TLabelError& error)
{
    if (entry.Kind != TJsonValue::TKind::Object) {
        error = { entry.Line, "a segment is not an object" };
        return false;
    }
    TLabel label;
    // Both times are read before comparing, so a missing endTime is reported before the order.
    if (!TimeField(entry, "startTime", "segment", label.Start, error) || !TimeField(entry, "endTime", "segment", label.End, error))
        return false;
    if (label.End < label.Start) {
        // Find cannot give null here: TimeField has just found "endTime".
        error = { entry.Find("endTime")->Line, "endTime before startTime" };
        return false;
    }
    if (!CommonFields(entry, label, error))
        return false;
    labels.push_back(std::move(label));
    return true;
}

bool Point(const TJsonValue& entry, std::vector<TLabel>& labels, TLabelError& error)
{
    if (entry.Kind != TJsonValue::TKind::Object) {
        error = { entry.Line, "a point is not an object" };
        return false;
    }
    TLabel label;
    label.Point = true;
    if (!TimeField(entry, "time", "point", label.Start, error))
        return false;
    // A point has one time; End mirrors it so that readers of TLabel see a zero-length range.
    label.End = label.Start;
    if (!CommonFields(entry, label, error))
        return false;
    labels.push_back(std::move(label));
    return true;
}

bool List(const TJsonValue* list, const char* key, bool (*entry)(const TJsonValue&, std::vector<TLabel>&, TLabelError&),
          std::vector<TLabel>& labels, TLabelError& error)
{
    // An absent or null list counts as no entries, so a file may give only "segments" or only
    // "points".
    if (!list || list->Kind == TJsonValue::TKind::Null)
        return true;
    if (list->Kind != TJsonValue::TKind::Array) {
        error = { list->Line, std::string("\"") + key + "\" is not an array" };
        return false;
    }
    // Stops at the first entry that fails, leaving its error.
    for (const TJsonValue& item : list->Items)
        if (!entry(item, labels, error))
            return false;
    return true;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

//! An id that reads as a JSON number is written as one, any other as a string.
std::string JsonId(const std::string& id)
{
    TJsonValue value;
    TLabelError error;
    TJsonReader reader(id);
    // Parses the id as a whole JSON text: "42" or "1.50" stay bare, while " 42" (Text "42"
    // differs), "-" or "abc" are quoted. A bare id read back keeps the same Text, so it keeps its
    // form.
    if (!id.empty() && reader.Read(value, error) && value.Kind == TJsonValue::TKind::Number && value.Text == id)
        return id;
    return JsonString(id);
}

} // namespace

TLabelError ReadJsonLabels(std::string_view text, std::vector<TLabel>& labels)
{
    labels.clear();
    if (text.size() > kMaxLabelFileBytes)
        return { 0, "file larger than the label file limit" };
    text = WithoutBom(text);
    // Checked over the whole text before parsing, which is what lets String copy raw bytes.
    if (const std::size_t bad = InvalidUtf8At(text); bad != std::string_view::npos)
        return { LineOf(text, bad), "not UTF-8 text" };
    TJsonValue root;
    TLabelError error;
    if (!TJsonReader(text).Read(root, error))
        return error;
    std::vector<TLabel> read;
    if (root.Kind == TJsonValue::TKind::Object) {
        const TJsonValue* segments = root.Find("segments");
        const TJsonValue* points = root.Find("points");
        if (!segments && !points)
            return { root.Line, "unknown JSON shape: expected \"segments\" or \"points\"" };
        // All segments are taken before all points, so the labels come out in that order whatever
        // the file's order.
        if (!List(segments, "segments", Segment, read, error) || !List(points, "points", Point, read, error))
            return error;
    } else if (root.Kind == TJsonValue::TKind::Array) {
        for (const TJsonValue& item : root.Items) {
            // An entry is classed by its keys: startTime makes a segment even when it also has
            // time. Anything else gives false with the error still empty.
            const bool ok = item.Kind == TJsonValue::TKind::Object && item.Find("startTime") ? Segment(item, read, error)
                : item.Kind == TJsonValue::TKind::Object && item.Find("time")                ? Point(item, read, error)
                                                                                              : false;
            if (!ok) {
                // A failing Segment or Point has set its own error; only an entry of neither kind
                // gets the generic message.
                if (!error)
                    error = { item.Line, "unknown JSON shape: an entry is neither a segment (startTime) nor a point (time)" };
                return error;
            }
        }
    } else {
        return { root.Line, "unknown JSON shape: expected an object or an array" };
    }
    // Labels stay cleared on every early return and are filled only once all entries have passed.
    labels = std::move(read);
    return {};
}

std::string WriteJsonLabels(const std::vector<TLabel>& labels)
{
    std::string segments;
    std::string points;
    for (const TLabel& label : labels) {
        // A point writes only its start as "time"; a range writes both times.
        std::string entry = label.Point ? "    {\"time\": " + TimeText(label.Start)
                                        : "    {\"startTime\": " + TimeText(label.Start) + ", \"endTime\": " + TimeText(label.End);
        // labelText is always written, even when empty; color is written only when set and id only
        // when not empty.
        entry += ", \"labelText\": " + JsonString(label.Text);
        if (label.Color)
            entry += ", \"color\": \"" + ColorText(*label.Color) + "\"";
        if (!label.Id.empty())
            entry += ", \"id\": " + JsonId(label.Id);
        entry += "}";
        std::string& list = label.Point ? points : segments;
        // Segments and points each keep their input order, split into two lists: a comma goes
        // before every entry but a list's first.
        list += (list.empty() ? "\n" : ",\n") + entry;
    }
    // Both arrays are always written, an empty one as []. One segment gives {"segments":
    // [{"startTime": 1.5, "endTime": 2, "labelText": "a"}], "points": []}, laid out over several
    // lines.
    return "{\n  \"segments\": [" + segments + (segments.empty() ? "]" : "\n  ]") + ",\n  \"points\": [" + points
        + (points.empty() ? "]" : "\n  ]") + "\n}\n";
}

} // namespace sondrel::labels

// The label file readers and writers: each format's own kind of file, round trips of awkward names,
// and bad files answered with their line and what is wrong.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "labels/LabelFiles.h"

using namespace sondrel::labels;

namespace {

// Range leaves every field but Start, End and Text as a default TLabel has them; PointAt builds on
// it and only then sets Point, so a point is a label whose start and end are the same time.
TLabel Range(double start, double end, std::string text)
{
    TLabel label;
    label.Start = start;
    label.End = end;
    label.Text = std::move(text);
    return label;
}

TLabel PointAt(double time, std::string text)
{
    TLabel label = Range(time, time, std::move(text));
    label.Point = true;
    return label;
}

// Binary mode lets BOMs, CRLF and raw bytes reach the file unchanged. The process id in the name
// keeps two runs of the suite from sharing a file. The temporary stream is closed at the end of
// its statement, before the path is returned, so a reader sees every byte.
std::string WriteFile(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::temp_directory_path() / ("sondrel-labels-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace

TEST(LabelFiles, AudacityExportOfSpectralAndPointLabels)
{
    // As Audacity exports a label track: microseconds, a spectral label's frequency line under it.
    const std::string file = WriteFile("audacity.txt",
                                       "0.500000\t1.250000\tverse one\n"
                                       "\\\t220.000000\t4400.000000\n"
                                       "2.000000\t2.000000\tclap\n"
                                       "3.000000\t4.000000\t\n");
    std::vector<TLabel> labels;
    // ReadLabelFile picks the reader by the format passed, not by the file's extension.
    const TLabelError error = ReadLabelFile(file, TLabelFormat::Audacity, labels);
    ASSERT_FALSE(error) << error.Text();
    // Four lines give three labels: the backslash line is a frequency line that belongs to the
    // label above it, not a label of its own.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].Start, 0.5);
    EXPECT_EQ(labels[0].End, 1.25);
    EXPECT_FALSE(labels[0].Point);
    EXPECT_EQ(labels[0].Text, "verse one");
    // The frequency line is kept as it was read, without its line end, so the writer can put it
    // back under the same label.
    EXPECT_EQ(labels[0].ExtraLines, std::vector<std::string>({ "\\\t220.000000\t4400.000000" }));
    // A start equal to its end (2.0 and 2.0) is read as a point.
    EXPECT_TRUE(labels[1].Point);
    EXPECT_EQ(labels[1].Text, "clap");
    // An empty third column is a label with empty text, not an error.
    EXPECT_EQ(labels[2].Text, "");
    // Written back, the file is the same bytes, frequency line and all.
    std::ifstream in(file, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exact byte match only holds if the writer uses six decimals, as the input does, and
    // writes each ExtraLines entry straight after its own label.
    EXPECT_EQ(WriteAudacityLabels(labels), original);
    std::filesystem::remove(file);
}

TEST(LabelFiles, CsvFromASpreadsheet)
{
    // A spreadsheet's export: CRLF, quoted fields with commas, doubled quotes and a line break, a BOM.
    const std::string file = WriteFile("sheet.csv",
                                       "\xEF\xBB\xBFStart,End,Label\r\n"
                                       "1.5,2,\"intro, part \"\"A\"\"\"\r\n"
                                       "3,3,beat\r\n"
                                       "4,5.25,\"two\r\nlines\"\r\n");
    std::vector<TLabel> labels;
    // The BOM and the header row are skipped, so three labels are read from four rows.
    const TLabelError error = ReadLabelFile(file, TLabelFormat::Csv, labels);
    ASSERT_FALSE(error) << error.Text();
    ASSERT_EQ(labels.size(), 3u);
    // Quotes around the field are removed, a doubled quote becomes one, and the comma inside the
    // quotes stays part of the text.
    EXPECT_EQ(labels[0].Text, "intro, part \"A\"");
    EXPECT_EQ(labels[0].Start, 1.5);
    EXPECT_EQ(labels[0].End, 2.0);
    // "3,3,beat" has equal start and end, so it is read as a point.
    EXPECT_TRUE(labels[1].Point);
    // The quoted line break stays in the text as CRLF, while unquoted CRLF ends a row; this row
    // therefore runs over two lines of the file.
    EXPECT_EQ(labels[2].Text, "two\r\nlines");
    EXPECT_EQ(labels[2].End, 5.25);
    std::filesystem::remove(file);
}

TEST(LabelFiles, WaveformViewSegmentsAndPoints)
{
    // The segments and points as a web waveform view saves them, with other fields it keeps.
    const std::string file = WriteFile("peaks.json", R"({
  "segments": [
    { "startTime": 1.5, "endTime": 3.25, "editable": true, "color": "#ff8800", "labelText": "Chorus", "id": "segment-1" },
    { "startTime": 4, "endTime": 5, "labelText": "\u00e9t\u00e9 \ud83c\udfb5", "id": 42 }
  ],
  "points": [
    { "time": 2, "editable": false, "color": "#0af", "labelText": "Drop", "id": "point-1" }
  ]
})");
    std::vector<TLabel> labels;
    const TLabelError error = ReadLabelFile(file, TLabelFormat::Json, labels);
    ASSERT_FALSE(error) << error.Text();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].Start, 1.5);
    EXPECT_EQ(labels[0].End, 3.25);
    EXPECT_EQ(labels[0].Text, "Chorus");
    // "#ff8800" becomes the number 0xFF8800; the other keys such as "editable" do not stop the
    // read.
    EXPECT_EQ(labels[0].Color, 0xFF8800u);
    EXPECT_EQ(labels[0].Id, "segment-1");
    EXPECT_EQ(labels[1].Text, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5");
    // A numeric id is kept as its text, so 42 reads back as "42".
    EXPECT_EQ(labels[1].Id, "42");
    // With no "color" key, Color stays empty rather than taking a default colour.
    EXPECT_FALSE(labels[1].Color.has_value());
    // Points follow segments, so the single point from "points" is labels[2].
    EXPECT_TRUE(labels[2].Point);
    EXPECT_EQ(labels[2].Start, 2.0);
    // The three-digit form repeats each digit: "#0af" gives 00, AA and FF, so 0x00AAFF.
    EXPECT_EQ(labels[2].Color, 0x00AAFFu);
    // A bare array of either kind is read too.
    ASSERT_FALSE(ReadJsonLabels(R"([{"time": 1}, {"startTime": 2, "endTime": 3}])", labels));
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_TRUE(labels[0].Point);
    EXPECT_FALSE(labels[1].Point);
    std::filesystem::remove(file);
}

TEST(LabelFiles, RoundTripsKeepAwkwardNames)
{
    // Each name holds something that is a separator, a quote or an escape in at least one of the
    // three formats, and the empty name checks that empty text survives.
    const std::vector<std::string> names = { "tab\there", "comma, here", "quote \"here\"", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
                                             "", " spaced ", "back\\slash", "semi;colon" };
    std::vector<TLabel> labels;
    double time = 0.0;
    for (const std::string& name : names) {
        // A third of a second has no exact decimal form, so only a writer that keeps every digit
        // reads back the same double.
        labels.push_back(Range(time, time + 1.0 / 3.0, name));
        labels.push_back(PointAt(time + 0.1, name));
        // Steps of 7.123456789 give times with more decimals than Audacity's six.
        time += 7.123456789;
    }
    // Colour and id are only checked for JSON, which is the only format here that carries them.
    labels[0].Color = 0x123456;
    labels[0].Id = "r-1";
    // labels[2] is the second range (ranges and points alternate), so after JSON moves the ranges
    // to the front it is again[1]; that is why "17" is expected at index 1.
    labels[2].Id = "17";
    for (const TLabelFormat format : { TLabelFormat::Audacity, TLabelFormat::Csv, TLabelFormat::Json }) {
        SCOPED_TRACE(LabelFormatName(format));
        std::vector<TLabel> again;
        // The round trip runs in memory: WriteLabels gives the text and ReadLabels parses it, with
        // no file involved.
        const TLabelError error = ReadLabels(format, WriteLabels(format, labels), again);
        ASSERT_FALSE(error) << error.Text();
        ASSERT_EQ(again.size(), labels.size());
        // The JSON holds segments and points in lists of their own.
        std::vector<TLabel> expected = labels;
        if (format == TLabelFormat::Json)
            std::stable_partition(expected.begin(), expected.end(), [](const TLabel& label) { return !label.Point; });
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(again[i].Text, expected[i].Text) << i;
            EXPECT_EQ(again[i].Point, expected[i].Point) << i;
            // Audacity's text keeps microseconds, the others every digit.
            const double tolerance = format == TLabelFormat::Audacity ? 0.5e-6 : 0.0;
            EXPECT_NEAR(again[i].Start, expected[i].Start, tolerance) << i;
            EXPECT_NEAR(again[i].End, expected[i].End, tolerance) << i;
        }
        if (format == TLabelFormat::Json) {
            EXPECT_EQ(again[0].Color, 0x123456u);
            EXPECT_EQ(again[0].Id, "r-1");
            EXPECT_EQ(again[1].Id, "17");
        }
    }
}

TEST(LabelFiles, AudacityRoundTripOfExtremeTimesAndStrayCarriageReturns)
{
    // A time of hundreds of digits is still written whole; carriage returns before a line end are
    // line end, wherever they pile up.
    std::vector<TLabel> labels;
    // "2.e250" is accepted as a number, and both carriage returns before each line end are
    // dropped, from the label line and from the frequency line alike.
    ASSERT_FALSE(ReadAudacityLabels("0\t2.e250\tfar\r\r\n\\\t10\t20\r\r\n", labels));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].End, 2e250);
    EXPECT_EQ(labels[0].Text, "far");
    EXPECT_EQ(labels[0].ExtraLines, std::vector<std::string>({ "\\\t10\t20" }));
    std::vector<TLabel> again;
    // EXPECT_EQ below compares exactly, so 2e250 has to go out and come back as the same double
    // even when written with six decimals.
    const TLabelError error = ReadAudacityLabels(WriteAudacityLabels(labels), again);
    ASSERT_FALSE(error) << error.Text();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].End, 2e250);
    EXPECT_EQ(again[0].ExtraLines, labels[0].ExtraLines);
}

TEST(LabelFiles, BadFilesNameTheLineAndTheReason)
{
    // Line is the 1-based line that ReadLabels reports, and Reason is the exact text that follows
    // "line N: ".
    struct TCase {
        TLabelFormat Format;
        std::string Text;
        std::size_t Line;
        std::string Reason;
    };
    const std::vector<TCase> cases = {
        { TLabelFormat::Audacity, "1\t2\tok\n3 4 no tabs\n", 2, "expected start, end and label separated by tabs, found 1 column" },
        { TLabelFormat::Audacity, "1\t2\tok\n\nabc\t2\tx\n", 3, "start \"abc\" is not a number of seconds" },
        { TLabelFormat::Audacity, "1,5\t2\tx\n", 1, "start \"1,5\" is not a number of seconds" },
        { TLabelFormat::Audacity, "1\tnan\tx\n", 1, "end \"nan\" is not a number of seconds" },
        { TLabelFormat::Audacity, "5\t4\tbackwards\n", 1, "end before start" },
        { TLabelFormat::Audacity, "-1\t4\tx\n", 1, "start \"-1\" is negative" },
        { TLabelFormat::Audacity, "\\\t100\t200\n", 1, "frequency line before any label" },
        { TLabelFormat::Audacity, "1\t2\t\xFF\xFE\n", 1, "not UTF-8 text" },
        { TLabelFormat::Csv, "start,end\r\n1,2\r\n", 1, "expected the header start,end,label" },
        { TLabelFormat::Csv, "", 1, "expected the header start,end,label" },
        { TLabelFormat::Csv, "start,end,label\r\n1,2,a\r\n1,2\r\n", 3, "expected 3 columns (start, end, label), found 2" },
        { TLabelFormat::Csv, "start,end,label\n1,2,a,b\n", 2, "expected 3 columns (start, end, label), found 4" },
        { TLabelFormat::Csv, "start,end,label\n1,two,a\n", 2, "end \"two\" is not a number of seconds" },
        { TLabelFormat::Csv, "start,end,label\n,2,a\n", 2, "start is missing" },
        { TLabelFormat::Csv, "start,end,label\n3,2,a\n", 2, "end before start" },
        { TLabelFormat::Csv, "start,end,label\n1,2,\"open\n\n", 2, "quoted field not closed" },
        { TLabelFormat::Csv, "start,end,label\n1,2,\"a\"b\n", 2, "text after a closing quote" },
        { TLabelFormat::Csv, "start,end,label\n1,2,a\"b\n", 2, "quote inside a field that does not start with one" },
        { TLabelFormat::Csv, "start,end,label\n1,2,\"x\ny\"\n4,3,z\n", 4, "end before start" },
        { TLabelFormat::Json, "{\"regions\": []}", 1, "unknown JSON shape: expected \"segments\" or \"points\"" },
        { TLabelFormat::Json, "\"segments\"", 1, "unknown JSON shape: expected an object or an array" },
        { TLabelFormat::Json, "[{\"start\": 1}]", 1, "unknown JSON shape: an entry is neither a segment (startTime) nor a point (time)" },
        { TLabelFormat::Json, "{\"segments\": {}}", 1, "\"segments\" is not an array" },
        { TLabelFormat::Json, "{\"segments\": [\n{\"startTime\": 1,\n \"endTime\": \"2\"}]}", 3, "\"endTime\" is not a number" },
        { TLabelFormat::Json, "{\"segments\": [\n{\"startTime\": 3,\n \"endTime\": 2}]}", 3, "endTime before startTime" },
        { TLabelFormat::Json, "{\"segments\": [\n\n{\"endTime\": 2}]}", 3, "segment without \"startTime\"" },
        { TLabelFormat::Json, "{\"points\": [{\"time\": 1, \"labelText\": 5}]}", 1, "\"labelText\" is not a string" },
        { TLabelFormat::Json, "{\"points\": [{\"time\": -1}]}", 1, "\"time\" is negative" },
        { TLabelFormat::Json, "{\"points\": [{\"time\": 1e999}]}", 1, "\"time\" is out of range" },
        { TLabelFormat::Json, "{\"points\": [\n{\"time\": 1,}]}", 2, "expected a quoted key in a JSON object" },
        { TLabelFormat::Json, "{\"points\": [\n", 2, "JSON ends where a value should be" },
        { TLabelFormat::Json, std::string(100, '['), 1, "JSON nested deeper than 64 levels" },
        { TLabelFormat::Json, "{\"points\": []} x", 1, "text after the JSON value" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(LabelFormatName(c.Format)) + ": " + c.Text);
        // The vector is filled first to show that a failed read leaves it empty, not holding old
        // or half-read labels.
        std::vector<TLabel> labels = { Range(1, 2, "left from before") };
        const TLabelError error = ReadLabels(c.Format, c.Text, labels);
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_EQ(error.Reason, c.Reason);
        // Text() joins the two parts as "line N: reason".
        EXPECT_EQ(error.Text(), "line " + std::to_string(c.Line) + ": " + c.Reason);
        EXPECT_TRUE(labels.empty());
    }
}

TEST(LabelFiles, OversizedFilesAreRefusedUnread)
{
    const auto path = std::filesystem::temp_directory_path() / ("sondrel-labels-" + std::to_string(::getpid()) + "-big.txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << "1\t2\tfirst\n";
        // Seeking to kMaxLabelFileBytes and writing one byte makes the file one byte longer than
        // the limit without writing everything in between.
        out.seekp(static_cast<std::streamoff>(kMaxLabelFileBytes));
        out << "\n";
    }
    std::vector<TLabel> labels;
    const TLabelError error = ReadLabelFile(path.string(), TLabelFormat::Audacity, labels);
    EXPECT_NE(error.Text().find("larger than"), std::string::npos) << error.Text();
    // The first line would parse, yet no label comes back: the size is refused before any line is
    // read.
    EXPECT_TRUE(labels.empty());
    std::filesystem::remove(path);
    // Once the file is removed, the same call fails with "cannot open" instead.
    EXPECT_NE(ReadLabelFile(path.string(), TLabelFormat::Audacity, labels).Text().find("cannot open"), std::string::npos);
}

TEST(LabelFiles, FormatsByExtensionAndColours)
{
    // The extension is matched without regard to case, and the folder part of the name is ignored.
    EXPECT_EQ(LabelFormatOfFileName("a/b.TXT"), TLabelFormat::Audacity);
    EXPECT_EQ(LabelFormatOfFileName("x.csv"), TLabelFormat::Csv);
    EXPECT_EQ(LabelFormatOfFileName("x.json"), TLabelFormat::Json);
    EXPECT_FALSE(LabelFormatOfFileName("x.wav").has_value());
    EXPECT_FALSE(LabelFormatOfFileName("noextension").has_value());
    EXPECT_EQ(ParseColorText("#1a2B3c"), 0x1A2B3Cu);
    // "#fff" is the three-digit form, so each digit is doubled to give 0xFFFFFF.
    EXPECT_EQ(ParseColorText("#fff"), 0xFFFFFFu);
    // Only "#" followed by hex digits is accepted; colour names and non-hex digits give an empty
    // result.
    EXPECT_FALSE(ParseColorText("red").has_value());
    EXPECT_FALSE(ParseColorText("#12345g").has_value());
    // ColorText writes six lowercase digits with leading zeros, the form that ParseColorText reads
    // back.
    EXPECT_EQ(ColorText(0x0A0B0C), "#0a0b0c");
}

// The overview's arithmetic: columns of the whole recording from the summary or the
// samples, the box of the visible window, clicks and drags, and the note texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "component/OverviewPicture.h"
#include "component/PointerReadout.h"

namespace {

// Seeded, and therefore repeatable, uniform noise in [-1, 1).
std::vector<float> Noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = value(random);
    return samples;
}

// The summary path must give the same minimum and maximum as scanning every sample, for every
// column. This includes counts below the width, such as 31 over 640 or 1 over 10, where each
// column still must not be empty.
TEST(OverviewPeaks, FromTheSummaryEqualsFromEverySample)
{
    struct { std::uint64_t count; int width; } const cases[] = {
        { 100000, 640 }, { 1000, 640 }, { 31, 640 }, { 4096, 64 }, { 1, 10 }, { 123457, 1109 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " samples over " + std::to_string(c.width));
        const std::vector<float> samples = Noise(c.count, static_cast<unsigned>(c.count));
        const TSampleValues values { samples.data(), sizeof(float), c.count, 0 };
        const TPeakSummary summary(values);
        const std::vector<TPeakRange> fromSummary = OverviewPeaks(&summary, values, c.count, c.width);
        const std::vector<TPeakRange> fromSamples = OverviewPeaks(nullptr, values, c.count, c.width);
        ASSERT_EQ(fromSummary.size(), std::size_t(c.width));
        for (int x = 0; x < c.width; ++x) {
            EXPECT_FALSE(fromSamples[x].Empty) << x;
            EXPECT_EQ(fromSummary[x].Minimum, fromSamples[x].Minimum) << x;
            EXPECT_EQ(fromSummary[x].Maximum, fromSamples[x].Maximum) << x;
        }
    }
}

// 10000 samples over 100 columns is 100 samples per column, so sample n belongs to column n / 100.
// For example, 7499 falls in column 74 and 9999 in column 99.
TEST(OverviewPeaks, EachColumnHoldsItsShareOfTheRecording)
{
    // A single loud sample shows in the column its place falls into, and nowhere else.
    std::vector<float> samples(10000, 0.0f);
    for (const std::uint64_t loud : { 0ull, 2500ull, 7499ull, 9999ull }) {
        SCOPED_TRACE(loud);
        std::fill(samples.begin(), samples.end(), 0.0f);
        samples[loud] = 0.9f;
        const TSampleValues values { samples.data(), sizeof(float), samples.size(), 0 };
        const TPeakSummary summary(values);
        const std::vector<TPeakRange> peaks = OverviewPeaks(&summary, values, samples.size(), 100);
        for (int x = 0; x < 100; ++x)
            EXPECT_EQ(peaks[x].Maximum, x == int(loud / 100) ? 0.9f : 0.0f) << x;
    }
}

// With 21 rows and gain 1, a value of 0 maps to the middle row 10, +1 to row 0 and -1 to row 20.
// So 0.5 reaches row 10 - 0.5 × 10 = 5, and an empty range draws nothing.
TEST(OverviewPeaks, StrokesSpanTheirRange)
{
    QImage image(4, 21, QImage::Format_RGB32);
    image.fill(Qt::black);
    std::vector<TPeakRange> peaks(4);
    peaks[0].Take(0.0f); // silence: the middle row only
    peaks[1].Take(-1.0f);
    peaks[1].Take(1.0f); // full scale: every row
    peaks[2].Take(0.5f); // the upper half
    peaks[2].Take(0.0f);
    // peaks[3] empty: nothing drawn
    PaintOverviewPeaks(image, peaks, 1.0f, qRgb(0, 255, 0));
    const auto drawn = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == qRgb(0, 255, 0))
                rows.push_back(y);
        return rows;
    };
    EXPECT_EQ(drawn(0), std::vector<int>({ 10 }));
    EXPECT_EQ(drawn(1).size(), 21u);
    EXPECT_EQ(drawn(2).front(), 5);
    EXPECT_EQ(drawn(2).back(), 10);
    EXPECT_TRUE(drawn(3).empty());
}

// Random 24-bit cells in 16 rows are reduced to 64 columns. The source widths include ones smaller
// than the output width, such as 37 and 5.
TEST(OverviewSonogram, FromTheSummaryEqualsFromTheCells)
{
    constexpr std::uint32_t rows = 16;
    for (const std::uint64_t columns : { 1000ull, 37ull, 5ull }) {
        SCOPED_TRACE(columns);
        std::mt19937 random(static_cast<unsigned>(columns));
        std::vector<std::uint32_t> cells(columns * rows);
        for (std::uint32_t& cell : cells)
            cell = random() & 0x00FFFFFFu;
        const TSonogramSummary summary(cells.data(), columns, rows);
        const auto fromSummary = OverviewSonogramColumns(&summary, cells.data(), columns, rows, 64);
        const auto fromCells = OverviewSonogramColumns(nullptr, cells.data(), columns, rows, 64);
        EXPECT_EQ(fromSummary, fromCells);
    }
}

// Four rows are painted into 8 pixels, two pixels per row, with row 0 at the bottom. Pixels y 0
// and 1 therefore get row 3's value, 4, and each pixel is the cell value with full alpha.
TEST(OverviewSonogram, RowZeroAtTheBottom)
{
    constexpr std::uint32_t rows = 4;
    const std::vector<std::uint32_t> reduced { 0x000001, 0x000002, 0x000003, 0x000004 }; // one column
    QImage image(1, 8, QImage::Format_RGB32);
    PaintOverviewSonogram(image, reduced, rows);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image.pixel(0, y), 0xFF000000u | (4 - y / 2)) << y;
}

// OverviewBox scales the window's start and end by width over length: 250..500 of 1000 at 400
// pixels gives 100..200. A zero length gives the whole strip.
TEST(OverviewWindow, BoxClickAndDrag)
{
    struct { double start, visible, length; int width; double left, right; } const boxes[] = {
        { 0, 1000, 1000, 500, 0, 500 },
        { 250, 250, 1000, 400, 100, 200 },
        { 750, 250, 1000, 400, 300, 400 },
        { 0, 0, 0, 300, 0, 300 }, // nothing loaded: the whole strip
    };
    for (const auto& b : boxes) {
        const TOverviewSpan span = OverviewBox(b.start, b.visible, b.length, b.width);
        EXPECT_DOUBLE_EQ(span.Left, b.left) << b.start;
        EXPECT_DOUBLE_EQ(span.Right, b.right) << b.start;
    }
    // The click centres the window on fraction × length, then clamps the start to 0..length -
    // visible. So 0.75 × 1000 - 125 = 625, 0.05 gives -75 and then 0, 0.99 gives 865 and then 750,
    // and NaN gives 0.
    struct { double fraction, visible, length, start; } const clicks[] = {
        { 0.75, 250, 1000, 625 }, { 0.5, 100, 1000, 450 }, { 0.05, 250, 1000, 0 }, { 0.99, 250, 1000, 750 },
        { 0.5, 1000, 1000, 0 }, { std::nan(""), 10, 1000, 0 },
    };
    for (const auto& c : clicks)
        EXPECT_DOUBLE_EQ(OverviewCentredStart(c.fraction, c.visible, c.length), c.start) << c.fraction;
    // A drag moves the start at press by delta × length, with the same clamp. So 100 + 100 = 200,
    // 100 - 500 clamps to 0, and 700 + 200 = 900 clamps to 750.
    struct { double atPress, delta, visible, length, start; } const drags[] = {
        { 100, 0.1, 250, 1000, 200 }, { 100, -0.05, 250, 1000, 50 }, { 100, -0.5, 250, 1000, 0 }, { 700, 0.2, 250, 1000, 750 },
    };
    for (const auto& d : drags)
        EXPECT_DOUBLE_EQ(OverviewDraggedStart(d.atPress, d.delta, d.visible, d.length), d.start) << d.delta;
}

// NoteText gives the nearest equal-tempered note relative to A4 = 440 Hz, with cents rounded: 1000
// Hz is B5 +21 ct. Non-positive, NaN and infinite input give empty text.
TEST(ReadoutTexts, NearestNoteAndCents)
{
    struct { double hertz; const char* text; } const cases[] = {
        { 440, "A4 +0 ct" }, { 1000, "B5 +21 ct" }, { 261.6256, "C4 +0 ct" }, { 27.5, "A0 +0 ct" },
        { 16.3516, "C0 +0 ct" }, { 445, "A4 +20 ct" }, { 430, "A4 -40 ct" }, { 452, "A4 +47 ct" },
        { 466.1638, "A#4 +0 ct" }, { 4186.009, "C8 +0 ct" }, { 8.1758, "C-1 +0 ct" }, { 0, "" }, { -5, "" },
        { std::nan(""), "" }, { INFINITY, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteText(c.hertz).toStdString(), c.text) << c.hertz;
    // FrequencyReadoutText rounds the hertz and joins them to the note with two spaces.
    // LevelReadoutText keeps one decimal and writes negative infinity as "silence".
    EXPECT_EQ(FrequencyReadoutText(1000).toStdString(), "1000 Hz  B5 +21 ct");
    EXPECT_EQ(FrequencyReadoutText(995).toStdString(), "995 Hz  B5 +13 ct");
    EXPECT_EQ(LevelReadoutText(-6.02).toStdString(), "-6.0 dB");
    EXPECT_EQ(LevelReadoutText(-INFINITY).toStdString(), "silence");
}

} // namespace

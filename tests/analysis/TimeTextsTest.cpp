// Time and frequency texts, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TimeTexts.h"

namespace sondrel::library {
namespace {

TEST(TimeTexts, MillisecondsToTimeText)
{
    // Each row pairs a millisecond count with its expected text. Hundredths are cut, not rounded:
    // 999 gives .99 and 5 gives .00. Hours go past two digits, and negative input gives zero. For
    // example, 4294967296 ms is 4294967.296 s, which is 1193 h, 2 min and 47.296 s, so the text is
    // "1193:02:47.29".
    const struct {
        std::int64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00.00"},          {5, "00:00:00.00"},          {999, "00:00:00.99"},
        {59999, "00:00:59.99"},      {61010, "00:01:01.01"},      {3723456, "01:02:03.45"},
        {360000000, "100:00:00.00"}, {4294967295, "00:00:00.00"}, {4294967296, "1193:02:47.29"},
        {-1, "00:00:00.00"},         {-3723456, "00:00:00.00"},   {90, "00:00:00.09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MillisecondsToTimeText(c.milliseconds).toStdString(), c.text) << c.milliseconds;
}

TEST(TimeTexts, SecondsToTimeText)
{
    // Seconds are cut to hundredths the same way, so 1.2345 gives .23. Anything below one
    // hundredth, any negative value and NaN all give the zero text.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00.00"},     {1.2345, "00:00:01.23"}, {3723.4569, "01:02:03.45"}, {-1, "00:00:00.00"},
        {0.0009, "00:00:00.00"}, {std::numeric_limits<double>::quiet_NaN(), "00:00:00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsToTimeText(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(TimeTexts, FrequencyText)
{
    // The rows fit rate * v / 512, rounded to the nearest hertz. For example, 44100 * 64 / 512 =
    // 5512.5 gives 5513, and 48000 * 1 / 512 = 93.75 gives 94. A zero rate or a zero v gives "0
    // Hz".
    const struct {
        double rate, v;
        const char* text;
    } cases[] = {
        {44100, 128, "11025 Hz"}, {44100, 256, "22050 Hz"}, {44100, 64, "5513 Hz"}, {44100, 192, "16538 Hz"},
        {44100, 0, "0 Hz"},       {48000, 1, "94 Hz"},      {0, 128, "0 Hz"},       {8000, 256, "4000 Hz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyText(c.rate, c.v).toStdString(), c.text) << c.rate << " Hz, row " << c.v;
}

} // namespace
} // namespace sondrel::library

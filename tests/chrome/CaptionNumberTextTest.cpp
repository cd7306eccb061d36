// Number texts of the axis captions in the five formats and two locales.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "component/CaptionNumberText.h"

namespace {

struct NumberCase {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* c; // text in the C locale
    const char* german; // text in de_DE: decimal comma, thousands dot
};

constexpr TFloatFormat G = TFloatFormat::ffGeneral;
constexpr TFloatFormat E = TFloatFormat::ffExponent;
constexpr TFloatFormat F = TFloatFormat::ffFixed;
constexpr TFloatFormat N = TFloatFormat::ffNumber;
constexpr TFloatFormat C = TFloatFormat::ffCurrency;

const NumberCase kCases[] = {
    // general: significant digits, trailing zeros dropped, scientific from exponent >= precision
    { 0.1, G, 3, 4, "0.1", "0,1" },
    { 0.0, G, 3, 4, "0", "0" },
    { -0.25, G, 3, 4, "-0.25", "-0,25" },
    { 0.123456, G, 3, 4, "0.123", "0,123" },
    { 100, G, 3, 4, "100", "100" },
    { 9.9951, G, 3, 4, "10", "10" },
    { 999.6, G, 3, 4, "1E0003", "1E0003" },
    { 1000, G, 3, 4, "1E0003", "1E0003" },
    { 1234567, G, 3, 4, "1.23E0006", "1,23E0006" },
    { 1234567, G, 15, 0, "1234567", "1234567" },
    { 0.00001, G, 3, 4, "0.00001", "0,00001" },
    { 0.000001, G, 3, 2, "1E-06", "1E-06" },
    { -0.0000025, G, 3, 0, "-2.5E-6", "-2,5E-6" },
    // exponent: precision digits kept, exponent always signed
    { 1234.5, E, 3, 2, "1.23E+03", "1,23E+03" },
    { 0.00123, E, 4, 1, "1.230E-3", "1,230E-3" },
    { -5, E, 2, 0, "-5.0E+0", "-5,0E+0" },
    // fixed: digits decimals, no separators; too many integer digits: scientific
    { 1234.5678, F, 15, 2, "1234.57", "1234,57" },
    { -0.5, F, 3, 3, "-0.500", "-0,500" },
    { 1234567, F, 3, 2, "1.23E6", "1,23E6" },
    // number: as fixed with thousands separators
    { 1234567.891, N, 15, 2, "1,234,567.89", "1.234.567,89" },
    { 999, N, 15, 1, "999.0", "999,0" },
    // currency: the locale's currency format
    { 1234.5, C, 15, 2, "1,234.50", "1.234,50\u00A0\u20AC" },
};

TEST(CaptionNumberText, FormatsAsTheLocaleWritesNumbers)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const NumberCase& t : kCases) {
        EXPECT_EQ(CaptionNumberText(t.value, t.format, t.precision, t.digits, c), QString::fromUtf8(t.c))
            << t.value << " format " << int(t.format) << " p" << t.precision << " d" << t.digits;
        EXPECT_EQ(CaptionNumberText(t.value, t.format, t.precision, t.digits, german), QString::fromUtf8(t.german))
            << t.value << " format " << int(t.format) << " p" << t.precision << " d" << t.digits;
    }
}

//! Sets the C library's LC_NUMERIC for as long as it lives (Qt sets the whole
//! locale from the environment at start-up, so a user's comma locale is there).
class NumericLocale {
public:
    explicit NumericLocale(const char* name)
        : FBefore(std::setlocale(LC_NUMERIC, nullptr))
        , FSet(std::setlocale(LC_NUMERIC, name) != nullptr)
    {
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, FBefore.c_str()); }
    bool Set() const { return FSet; }

private:
    std::string FBefore;
    bool FSet;
};

TEST(CaptionNumberText, TheCLibrarysLocaleDoesNotChangeTheTexts)
{
    const NumericLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Set()) << "the de_DE.UTF-8 locale is missing: run scripts/setup-deps";
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.1f", 1.5);
    ASSERT_STREQ(comma, "1,5") << "the C library writes a decimal comma now";
    const QLocale c = QLocale::c();
    const QLocale germany(QLocale::German, QLocale::Germany);
    for (const NumberCase& t : kCases) {
        EXPECT_EQ(CaptionNumberText(t.value, t.format, t.precision, t.digits, c), QString::fromUtf8(t.c))
            << t.value << " format " << int(t.format) << " p" << t.precision << " d" << t.digits;
        EXPECT_EQ(CaptionNumberText(t.value, t.format, t.precision, t.digits, germany), QString::fromUtf8(t.german))
            << t.value << " format " << int(t.format) << " p" << t.precision << " d" << t.digits;
    }
}

TEST(CaptionNumberText, LocalesWithTheirOwnDigitsDropTrailingZeros)
{
    // Arabic (Egypt) writes Arabic-Indic digits and its own decimal separator.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const QString zero = arabic.zeroDigit();
    ASSERT_NE(zero, QStringLiteral("0")) << "this Qt writes Western digits for Arabic (Egypt)";
    auto digits = [&](const char* ascii) {
        QString text;
        for (const char* p = ascii; *p; ++p)
            text += *p == '.' ? arabic.decimalPoint() : *p == '-' ? arabic.negativeSign() : arabic.toString(*p - '0');
        return text;
    };
    struct {
        double value;
        TFloatFormat format;
        int precision;
        int digits;
        const char* ascii; // the text with Western digits and a point
    } const cases[] = {
        { 0.1, G, 3, 4, "0.1" },
        { 0.5, G, 15, 4, "0.5" },
        { 9.9951, G, 3, 4, "10" },
        { 0.0, G, 3, 4, "0" },
        { -0.25, G, 3, 4, "-0.25" },
        { 100, G, 3, 4, "100" },
    };
    for (const auto& t : cases)
        EXPECT_EQ(CaptionNumberText(t.value, t.format, t.precision, t.digits, arabic), digits(t.ascii)) << t.ascii;
    // Scientific texts take the locale's digits too.
    EXPECT_EQ(CaptionNumberText(1234567, G, 3, 4, arabic), digits("1.23") + QStringLiteral("E") + digits("0006"));
}

TEST(CaptionNumberText, OutOfRangeSettingsAreHeldToUsableValues)
{
    const QLocale c = QLocale::c();
    // Precision 0 or less counts as 1, absurd digit counts as 18.
    EXPECT_EQ(CaptionNumberText(0.37, G, 0, 4, c), QStringLiteral("0.4"));
    EXPECT_EQ(CaptionNumberText(0.37, G, -5, 4, c), QStringLiteral("0.4"));
    EXPECT_EQ(CaptionNumberText(1.5, F, 15, 1000000, c), QStringLiteral("1.500000000000000000"));
    EXPECT_EQ(CaptionNumberText(1.5, F, 15, -3, c), QStringLiteral("2"));
}

} // namespace

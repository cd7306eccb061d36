#include "component/CaptionNumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

// Digits come from std::to_chars, which no C locale setting touches (Qt sets
// the C library's locale from the environment at start-up); the user's
// separators and digits are applied through QLocale alone.

namespace {

//! Significant digits and decimal exponent of |value| rounded to Precision digits:
//! |value| = 0.d1d2d3... x 10^(exponent + 1).
struct TDecimalDigits {
    std::string Digits; //!< exactly Precision digits, the first non-zero (unless the value is 0)
    int Exponent { 0 }; //!< decimal exponent of the first digit
};

TDecimalDigits Decompose(double magnitude, int precision)
{
    TDecimalDigits result;
    if (magnitude == 0) {
        result.Digits.assign(static_cast<std::size_t>(precision), '0');
        return result;
    }
    // d.ddde+XX: at most 17 digits, a point, the exponent.
    char buffer[64];
    const std::to_chars_result written
        = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, precision - 1);
    const std::string text(buffer, written.ptr);
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            result.Digits.push_back(text[i]);
    const char* exponent = text.c_str() + e + 1;
    if (*exponent == '+')
        ++exponent;
    std::from_chars(exponent, text.c_str() + text.size(), result.Exponent);
    return result;
}

//! ASCII digits written with the locale's own digits.
QString LocaleDigits(const std::string& digits, const QLocale& locale)
{
    QString text;
    for (const char digit : digits)
        text += locale.toString(digit - '0');
    return text;
}

QString ExponentText(int exponent, int minimumDigits, bool alwaysSign, const QLocale& locale)
{
    QString text = QStringLiteral("E");
    if (exponent < 0)
        text += QLatin1Char('-');
    else if (alwaysSign)
        text += QLatin1Char('+');
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minimumDigits)
        digits.insert(0, static_cast<std::size_t>(minimumDigits) - digits.size(), '0');
    return text + LocaleDigits(digits, locale);
}

//! Mantissa d.ddd (trailing zeros dropped when asked) with the locale's decimal point.
QString MantissaText(const std::string& digits, bool dropTrailingZeros, const QLocale& locale)
{
    std::string decimals = digits.substr(1);
    if (dropTrailingZeros)
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
    QString text = LocaleDigits(digits.substr(0, 1), locale);
    if (!decimals.empty())
        text += locale.decimalPoint() + LocaleDigits(decimals, locale);
    return text;
}

QString Signed(bool negative, const QString& text, const QLocale& locale)
{
    return negative ? locale.negativeSign() + text : text;
}

QString GeneralText(double value, int precision, int digits, const QLocale& locale)
{
    const double magnitude = std::fabs(value);
    const TDecimalDigits d = Decompose(magnitude, precision);
    const bool negative = std::signbit(value) && magnitude != 0;
    if (magnitude != 0 && (d.Exponent >= precision || magnitude < 0.00001))
        return Signed(negative, MantissaText(d.Digits, true, locale) + ExponentText(d.Exponent, digits, false, locale), locale);
    // Fixed notation with the significant digits that stand after the point.
    const int decimals = std::max(0, precision - 1 - d.Exponent);
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(magnitude, 'f', decimals);
    // The locale's zero, which is not '0' where the locale has digits of its own.
    const QString zero = locale.zeroDigit();
    if (decimals > 0 && !zero.isEmpty()) {
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(locale.decimalPoint()))
            text.chop(locale.decimalPoint().size());
    }
    return Signed(negative && text != zero, text, locale);
}

QString ExponentFormatText(double value, int precision, int digits, const QLocale& locale)
{
    const double magnitude = std::fabs(value);
    const TDecimalDigits d = Decompose(magnitude, precision);
    const bool negative = std::signbit(value) && magnitude != 0;
    return Signed(negative, MantissaText(d.Digits, false, locale) + ExponentText(d.Exponent, digits, true, locale), locale);
}

int IntegerDigits(double magnitude)
{
    return magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
}

} // namespace

QString CaptionNumberText(double value, TFloatFormat format, int precision, int digits, const QLocale& locale)
{
    if (!std::isfinite(value))
        return locale.toString(value);
    if (value == 0)
        value = 0.0; // no "-0"
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);
    switch (format) {
    case TFloatFormat::ffGeneral:
        return GeneralText(value, precision, digits, locale);
    case TFloatFormat::ffExponent:
        return ExponentFormatText(value, precision, digits, locale);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
        if (IntegerDigits(std::fabs(value)) > precision)
            return GeneralText(value, precision, 0, locale);
        QLocale numbers = locale;
        numbers.setNumberOptions(format == TFloatFormat::ffFixed ? QLocale::OmitGroupSeparator : QLocale::DefaultNumberOptions);
        return numbers.toString(value, 'f', digits);
    }
    case TFloatFormat::ffCurrency: {
        QLocale numbers = locale;
        numbers.setNumberOptions(QLocale::DefaultNumberOptions);
        return numbers.toCurrencyString(value, QString(), digits);
    }
    }
    return locale.toString(value);
}

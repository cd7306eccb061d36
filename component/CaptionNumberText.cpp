#include "component/CaptionNumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, magnitude);
    const std::string text(buffer);
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            result.Digits.push_back(text[i]);
    result.Exponent = std::atoi(text.c_str() + e + 1);
    return result;
}

QString ExponentText(int exponent, int minimumDigits, bool alwaysSign)
{
    QString text = QStringLiteral("E");
    if (exponent < 0)
        text += QLatin1Char('-');
    else if (alwaysSign)
        text += QLatin1Char('+');
    text += QString::number(std::abs(exponent)).rightJustified(minimumDigits, QLatin1Char('0'));
    return text;
}

//! Mantissa d.ddd (trailing zeros dropped when asked) with the locale's decimal point.
QString MantissaText(const std::string& digits, bool dropTrailingZeros, const QLocale& locale)
{
    std::string decimals = digits.substr(1);
    if (dropTrailingZeros)
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
    QString text = QString(QLatin1Char(digits[0]));
    if (!decimals.empty())
        text += locale.decimalPoint() + QString::fromStdString(decimals);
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
        return Signed(negative, MantissaText(d.Digits, true, locale) + ExponentText(d.Exponent, digits, false), locale);
    // Fixed notation with the significant digits that stand after the point.
    const int decimals = std::max(0, precision - 1 - d.Exponent);
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(magnitude, 'f', decimals);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(locale.decimalPoint()))
            text.chop(locale.decimalPoint().size());
    }
    return Signed(negative && text != QStringLiteral("0"), text, locale);
}

QString ExponentFormatText(double value, int precision, int digits, const QLocale& locale)
{
    const double magnitude = std::fabs(value);
    const TDecimalDigits d = Decompose(magnitude, precision);
    const bool negative = std::signbit(value) && magnitude != 0;
    return Signed(negative, MantissaText(d.Digits, false, locale) + ExponentText(d.Exponent, digits, true), locale);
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

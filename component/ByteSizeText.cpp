/*
 * Turns a byte count into text. Below 1024 it writes the whole count with " Byte". Otherwise
 * repeated division by 1024 picks the unit, and the quotient is rounded once and then always
 * printed with two decimals in the default locale.
 */
#include "component/ByteSizeText.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

QString ByteSizeText(long double bytes)
{
    if (bytes < 1024)
        return QString::number(static_cast<qint64>(bytes)) + QStringLiteral(" Byte");

    static const char* const units[] = { " KB", " MB", " GB", " TB", " PB", " EB", " ZB", " YB" };
    int unit = 0;
    long double quotient = bytes / 1024.0L;
    // The loop stops at YB (index 7), so a larger quotient stays there with more integer digits.
    while (unit < 7 && quotient >= 1024.0L) {
        quotient /= 1024.0L;
        ++unit;
    }
    // Four significant digits or two decimals, whichever keeps fewer digits.
    const int integerDigits = quotient < 1 ? 1 : static_cast<int>(std::floor(std::log10(quotient))) + 1;
    // Example: 1024512 bytes is 1000.5 KB, which has 4 integer digits, so 0 decimals; nearbyint
    // gives 1000 and the text is "1000.00 KB".
    const int decimals = std::clamp(4 - integerDigits, 0, 2);
    const long double scale = std::pow(10.0L, decimals);
    const long double rounded = std::nearbyint(quotient * scale) / scale; // halves to even
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(rounded), 'f', 2) + QLatin1String(units[unit]);
}

QString ByteSizeText(std::int64_t bytes)
{
    return ByteSizeText(static_cast<long double>(bytes));
}

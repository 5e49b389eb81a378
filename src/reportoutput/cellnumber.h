#pragma once
// The number in a data table's cell. The reports write numbers in their plain
// form ("1500", "-3.5"), and most are whole: those are read digit by digit,
// several times faster than QString::toDouble, which a chart over a hundred
// thousand rows would otherwise spend most of its time in.
#include <QString>

inline double CellNumber(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text[0] == QLatin1Char('-') ? 1 : 0;
    // up to 15 digits a whole number is exact in a double
    if (i == n || n - i > 15)
        return text.toDouble();
    long long v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return text.toDouble();
        v = v * 10 + (c - u'0');
    }
    return double(text[0] == QLatin1Char('-') ? -v : v);
}

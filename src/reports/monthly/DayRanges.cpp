/*
 * Turns the five day-range fields into ascending bounds, then into captions and redemption
 * windows. Captions and Windows both walk the bounds in the same order, so caption k always names
 * window k.
 */
#include "reports/monthly/DayRanges.h"
#include "db/conversions.h"
#include <QVariant>
#include <cmath>

QString DayRanges::RedeemedIn(const Window &w, const QDate &cutoff)
{
    return QStringLiteral("   and tkdateu >= ") + QuotDate(w.from) + QStringLiteral("   AND tkdateu <= ") + QuotDate(w.to) +
           QStringLiteral("   AND tkdateu <= ") + QuotDate(cutoff);
}

DayRanges DayRanges::FromTexts(const std::array<QString, 5> &texts)
{
    DayRanges r;
    for (const QString &t : texts) {
        const double v = Val(t);
        if (v > 0)
            r.bounds.push_back(int(std::floor(v)));
    }
    return r;
}

QString DayRanges::Tag(const QString &text)
{
    return Val(text) > 0 ? QStringLiteral("V") : QString();
}

QStringList DayRanges::Captions() const
{
    QStringList captions;
    int a = 0;
    // With bounds 30 and 60 the captions are 銷售0-30天, 銷售31-60天 and 銷售>61天, and the windows run
    // first to first+30, first+31 to first+60, and first+61 to the cut-off.
    for (int b : bounds) {
        captions << QStringLiteral("銷售%1-%2天").arg(a).arg(b);
        a = b + 1;
    }
    captions << QStringLiteral("銷售>%1天").arg(bounds.empty() ? 0 : bounds.back() + 1);
    return captions;
}

std::vector<DayRanges::Window> DayRanges::Windows(const QDate &first, const QDate &cutoff) const
{
    std::vector<Window> windows;
    QDate start = first;
    for (int b : bounds) {
        const QDate end = first.addDays(b);
        windows.push_back({start, end});
        start = end.addDays(1);
    }
    windows.push_back({start, cutoff});
    return windows;
}

#pragma once
// The day ranges of the redemption analyses (reports K and L): up to five
// upper bounds, in days counted from the first day of a sale month, taken from
// the fields in the order entered, plus one last range for everything later,
// up to the cut-off date. The bounds ascend: the fields refuse the ones that
// do not, and so does the report before it counts.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>


struct DayRanges {
    // D1..Dn: the whole days of the fields whose value is greater than 0, in field order.
    std::vector<int> bounds;

    // Reads the five field texts by their numeric value. A fraction of a day is dropped.
    static DayRanges FromTexts(const std::array<QString, 5> &texts);
    // The tag each field receives: "V" when its value is greater than 0, else "".
    static QString Tag(const QString &text);

    // n, the number of bounded ranges; the last range comes on top of them.
    int Count() const { return int(bounds.size()); }
    // The n + 1 captions: "銷售a-b天" for k < n, "銷售>(Dn + 1)天" for the last.
    QStringList Captions() const;

    struct Window {
        QDate from, to;   // both counted; the queries add "not after the cut-off" themselves
    };
    // The statements' condition on the redemption date: inside w and not after the cut-off.
    static QString RedeemedIn(const Window &w, const QDate &cutoff);
    // The n + 1 redemption windows of a sale month beginning on first: a running
    // start that begins at first, each range ending first + Dk days, the next
    // starting the day after; the last range ends at the cut-off date.
    std::vector<Window> Windows(const QDate &first, const QDate &cutoff) const;
    // Days from first to cutoff, both counted (zero or negative when the cut-off comes first).
    static qint64 DaysCounted(const QDate &first, const QDate &cutoff) { return first.daysTo(cutoff) + 1; }
};


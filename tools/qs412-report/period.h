#pragma once
// The calendar of scheduled runs: a period named relative to a day
// (--period last-month), the fields of a page it fills, and the placeholders
// of file names it fills. Pure functions of their arguments: the runner passes
// today (or --today) in, so a test can put any day at the edge of a month.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace period {

// Both days included.
struct Range {
    QDate from, to;
    bool operator==(const Range &) const = default;
};

// The names --period takes, in the order the help lists them.
const QStringList &Names();

// The period `name` means on `today`: whole days, whole months, whole years
// (this-month and this-year run to their last day, which lies ahead);
// last-12-months is the twelve whole months before today's month. Nothing for
// a name that is none of Names().
std::optional<Range> Of(const QString &name, const QDate &today);

// --today: a day as YYYY-MM-DD, nothing for any other text.
std::optional<QDate> ParseDay(const QString &text);

// The fields and their texts that a button's page takes a period in, by the
// page's caption: the day fields of 統計報表 and 分店回收統計, the months of
// 特殊報表 and, for its reports K and L, the cut-off date (the period's last
// day). Nothing when the page has no period.
using Fields = QList<QPair<QString, QString>>;
std::optional<Fields> FieldsOf(const QString &page, const QString &button, const Range &r);

// `name` with {from} and {to} (YYYYMMDD of the period's first and last day)
// and {month} (YYYYMM of its first day) replaced. A placeholder it cannot fill
// (there is no period, or it is none of those three: a typing error must not
// become a file of that name), and any other brace ("{ month }", "{month-1}",
// an unclosed "{month", "{1}"), leaves *error set and the name as it was.
QString FillPlaceholders(const QString &name, const std::optional<Range> &r, QString *error);

} // namespace period

/*
 * Turns named periods into date ranges counted from a given day, reads a --today day, gives the
 * fields a page's period fills, and fills placeholders in file names. Each function depends only
 * on its arguments; the unnamed helpers fix the day and month text forms that the page fields and
 * file names share.
 */
#include "period.h"
#include <QRegularExpression>

namespace period {
namespace {
QDate firstOfMonth(const QDate &d) { return QDate(d.year(), d.month(), 1); }
// daysInMonth makes this the 29th for a February in a leap year.
QDate lastOfMonth(const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); }
QString days(const QDate &d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }
QString month(const QDate &d) { return d.toString(QStringLiteral("yyyyMM")); }
} // namespace

const QStringList &Names()
{
    static const QStringList names = {QStringLiteral("yesterday"), QStringLiteral("this-month"), QStringLiteral("last-month"),
                                      QStringLiteral("this-year"), QStringLiteral("last-year"), QStringLiteral("last-12-months")};
    return names;
}

std::optional<Range> Of(const QString &name, const QDate &today)
{
    // An invalid day would make every range invalid, so no name is accepted.
    if (!today.isValid())
        return std::nullopt;
    const QDate monthStart = firstOfMonth(today);
    if (name == QLatin1String("yesterday"))
        return Range{today.addDays(-1), today.addDays(-1)};
    if (name == QLatin1String("this-month"))
        return Range{monthStart, lastOfMonth(today)};
    // On 2024-03-15: 2024-03-01 less one month and less one day gives 2024-02-01 to 2024-02-29.
    if (name == QLatin1String("last-month"))
        return Range{monthStart.addMonths(-1), monthStart.addDays(-1)};
    if (name == QLatin1String("this-year"))
        return Range{QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    if (name == QLatin1String("last-year"))
        return Range{QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    // On 2024-03-15: 2023-03-01 to 2024-02-29, today's month left out.
    if (name == QLatin1String("last-12-months"))
        return Range{monthStart.addMonths(-12), monthStart.addDays(-1)};
    return std::nullopt;
}

std::optional<QDate> ParseDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern fixes the shape; fromString then refuses a day that does not exist, such as
    // 2023-02-29, which gives nothing.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<Fields> FieldsOf(const QString &page, const QString &button, const Range &r)
{
    if (page == QStringLiteral("統計報表"))
        return Fields{{QStringLiteral("textDateB"), days(r.from)}, {QStringLiteral("textDateE"), days(r.to)}};
    if (page == QStringLiteral("分店回收統計"))
        return Fields{{QStringLiteral("txtCUDateB"), days(r.from)}, {QStringLiteral("txtCUDateE"), days(r.to)}};
    if (page == QStringLiteral("特殊報表")) {
        // Month fields take the months of both ends, so last-12-months on 2024-03-15 gives 202303
        // to 202402.
        Fields f{{QStringLiteral("txtMonthB"), month(r.from)}, {QStringLiteral("txtMonthE"), month(r.to)}};
        // K and L count the redemptions up to a cut-off day
        if (button == QLatin1String("cmdPrintK") || button == QLatin1String("cmdPrintL"))
            f.append({QStringLiteral("txtEndDate"), days(r.to)});
        return f;
    }
    return std::nullopt;
}

QString FillPlaceholders(const QString &name, const std::optional<Range> &r, QString *error)
{
    // Every brace belongs to a placeholder: "{ month }", "{month-1}", an
    // unclosed "{month" or "{1}" are typing errors, not parts of a file name.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QString out;
    qsizetype done = 0;
    // Checks text outside the placeholders for a brace; on finding one it sets *error and returns
    // true, and the caller then returns the name unchanged.
    auto strayBrace = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (name[i] == QLatin1Char('{') || name[i] == QLatin1Char('}')) {
                *error = QStringLiteral("%1 in %2 is no placeholder: the file names take {from}, {to} and {month}")
                             .arg(name[i] == QLatin1Char('{') ? QStringLiteral("an unclosed {") : QStringLiteral("a } without its {"), name);
                return true;
            }
        return false;
    };
    // Matches come in order and never overlap; done is where the last copied text ended.
    for (auto it = placeholder.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1);
        // The text before this match is checked first: in "{{month}" the match is "{month}" and
        // the leading "{" is reported as unclosed.
        if (strayBrace(done, m.capturedStart()))
            return name;
        QString value;
        if (key == QLatin1String("from") || key == QLatin1String("to") || key == QLatin1String("month")) {
            if (!r) {
                *error = QStringLiteral("{%1} in %2: the run has no period to fill it with (--period NAME)").arg(key, name);
                return name;
            }
            // With last-month on 2024-03-15, {from} is 20240201, {to} is 20240229 and {month} is
            // 202402.
            value = key == QLatin1String("from") ? r->from.toString(QStringLiteral("yyyyMMdd"))
                  : key == QLatin1String("to")   ? r->to.toString(QStringLiteral("yyyyMMdd"))
                                                 : month(r->from);
        } else {
            *error = QStringLiteral("{%1} in %2 is no placeholder: the file names take {from}, {to} and {month}").arg(key, name);
            return name;
        }
        // out is returned only at the end, so any error discards it.
        out += name.mid(done, m.capturedStart() - done) + value;
        done = m.capturedEnd();
    }
    // The tail after the last placeholder is checked too: "A-{month}.pdf}" is refused for its
    // final "}".
    if (strayBrace(done, name.size()))
        return name;
    return out + name.mid(done);
}

} // namespace period

/*
 * Turns a data table's chart description into the figures a chart is drawn from. ChartOf resolves
 * the spec's column names to columns and groups rows by the category column's text, in the order
 * the rows first name each category. For each category it sums every value column, or counts rows
 * for a histogram. A line over days or months gets zero categories for the gaps, and then the
 * categories and every series are reordered together into the kind's reading order.
 */
#include "reportoutput/chart.h"
#include "reportoutput/cellnumber.h"
#include "reportoutput/datatable.h"
#include <QDate>
#include <QHash>
#include <algorithm>
#include <numeric>

// Each series' accumulate starts from the running total, so the result sums all series; with no
// series or no values it is 0.
double ChartData::Total() const
{
    double total = 0;
    for (const Series &s : series)
        total = std::accumulate(s.values.begin(), s.values.end(), total);
    return total;
}

ChartData ChartOf(const DataTable &table)
{
    ChartData out;
    if (!table.chart || table.RowCount() == 0)
        return out;
    const ChartSpec &spec = *table.chart;
    const int catCol = table.ColumnOf(spec.category);
    const int labelCol = spec.label.isEmpty() ? -1 : table.ColumnOf(spec.label);
    std::vector<int> valueCols;
    for (const QString &v : spec.values)
        valueCols.push_back(table.ColumnOf(v));
    const bool histogram = spec.kind == ChartSpec::Kind::Histogram;
    // Any named column the table lacks gives an empty ChartData. Only a histogram may name no
    // value columns, since it counts rows instead.
    if (catCol < 0 || (!spec.label.isEmpty() && labelCol < 0) || (!histogram && valueCols.empty()) ||
        std::find(valueCols.begin(), valueCols.end(), -1) != valueCols.end())
        return out;

    out.kind = spec.kind;
    out.title = spec.title;
    out.categoryAxis = spec.category;
    out.valueAxis = spec.valueAxis;
    // A histogram has a single series named after the value axis, holding a row count per
    // category.
    if (histogram)
        out.series.push_back({spec.valueAxis, {}});
    else
        for (const QString &v : spec.values)
            out.series.push_back({v, {}});

    // categories in the order the rows first name them, each row added to its own
    QStringList keys;
    QHash<QString, int> index;
    int i = -1;
    for (int r = 0; r < table.RowCount(); ++r) {
        const QString &key = table.Cell(r, catCol);
        // the rows of a category mostly come together: no look-up while it goes on
        if (i < 0 || key != keys[i]) {
            if (auto it = index.constFind(key); it != index.constEnd()) {
                i = *it;
            } else {
                i = int(keys.size());
                index.insert(key, i);
                keys << key;
                // Only the first row naming a category supplies its label; later rows' labels are
                // ignored.
                out.categories << (labelCol >= 0 && !table.Cell(r, labelCol).isEmpty() ? key + QLatin1Char(' ') + table.Cell(r, labelCol)
                                                                                       : key);
                for (ChartData::Series &s : out.series)
                    s.values.push_back(0);
            }
        }
        if (histogram)
            out.series[0].values[size_t(i)] += 1;
        else
            for (size_t k = 0; k < valueCols.size(); ++k)
                out.series[k].values[size_t(i)] += CellNumber(table.Cell(r, valueCols[k]));
    }

    // A line over days runs through every day of the months it covers, a line
    // over months through every month between its first and last: a day or
    // month without rows is a zero on the line, not a point left out of it.
    if (spec.kind == ChartSpec::Kind::Line && !keys.isEmpty()) {
        const QString dayForm = QStringLiteral("yyyy/MM/dd"), monthForm = QStringLiteral("yyyy/MM");
        const bool days = table.Columns()[size_t(catCol)].type == DataTable::Type::Date;
        const QString &form = days ? dayForm : monthForm;
        QDate first, last;
        for (const QString &key : keys) {
            const QDate d = QDate::fromString(key, form);
            // One key not in the exact form, checked also by its length, leaves the line unpadded.
            if (!d.isValid() || key.size() != form.size()) {
                first = {};
                break;
            }
            first = first.isValid() ? std::min(first, d) : d;
            last = last.isValid() ? std::max(last, d) : d;
        }
        if (first.isValid()) {
            // Widens days to whole months: keys 2024/03/05 and 2024/04/10 give 2024/03/01 through
            // 2024/04/30, 61 days.
            if (days) {
                first = QDate(first.year(), first.month(), 1);
                last = last.addDays(last.daysInMonth() - last.day());
            }
            for (QDate d = first; d <= last; d = days ? d.addDays(1) : d.addMonths(1)) {
                const QString key = d.toString(form);
                // Padded keys go to the end; the sort below puts them in place.
                if (index.contains(key))
                    continue;
                index.insert(key, int(keys.size()));
                keys << key;
                out.categories << key;
                for (ChartData::Series &s : out.series)
                    s.values.push_back(0);
            }
        }
    }

    // the order the kind reads in
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    auto total = [&out](int i) {
        double t = 0;
        for (const ChartData::Series &s : out.series)
            t += s.values[size_t(i)];
        return t;
    };
    // Every sort is stable, so ties keep first-seen order; StackedBar keeps that order unchanged.
    switch (spec.kind) {
    case ChartSpec::Kind::SortedBar:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total(a) > total(b); });
        break;
    case ChartSpec::Kind::Line:
        // days and months as the reports write them sort as text
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        break;
    case ChartSpec::Kind::Histogram:
        // Categories are compared as numbers; a key that is not a number compares as 0.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].toDouble() < keys[b].toDouble(); });
        break;
    case ChartSpec::Kind::StackedBar:
        break;
    }
    // The same permutation is applied to the categories and to every series, keeping each value
    // beside its category.
    QStringList categories;
    for (int i : order)
        categories << out.categories[i];
    out.categories = categories;
    for (ChartData::Series &s : out.series) {
        std::vector<double> v;
        for (int i : order)
            v.push_back(s.values[size_t(i)]);
        s.values = std::move(v);
    }
    return out;
}

#pragma once
// A report's chart, described by the columns of its data table it draws: the
// preview's 圖表 view, the chart page after the table and the workbooks'
// native chart all come from one ChartSpec and the same rows (ChartOf), so
// what the chart shows always adds up to what the table lists.
#include <QString>
#include <QStringList>
#include <vector>

class DataTable;

struct ChartSpec {
    enum class Kind {
        StackedBar,   // a bar per category, the value columns stacked in it
        SortedBar,    // a bar per category, the largest first
        Line,         // the categories in their order (days, months), one line per value column
        Histogram,    // how many rows hold each value of the category column
    };
    Kind kind = Kind::SortedBar;
    QString title;
    QString category;   // the column whose values are the categories (rows of one value are summed)
    QString label;      // a column shown beside the category ("" for none): a type's name
    QStringList values; // the numeric columns drawn, one series each (a histogram counts rows instead)
    QString valueAxis;  // what the value axis measures
};

// The chart's figures: a value per category for each series.
struct ChartData {
    struct Series {
        QString name;
        std::vector<double> values;   // one per category
    };
    ChartSpec::Kind kind = ChartSpec::Kind::SortedBar;
    QString title, categoryAxis, valueAxis;
    QStringList categories;
    std::vector<Series> series;
    bool Empty() const { return categories.isEmpty() || series.empty(); }
    // Everything the chart shows added up.
    double Total() const;
};

// The figures of the table's chart; empty when the table has none, no rows,
// or lacks a column the chart's description names.
ChartData ChartOf(const DataTable &table);

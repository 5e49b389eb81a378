#pragma once
// A report's data export: one row per record the report lists (a ticket, a
// bill, a store-and-type cell of a monthly table...), with what the printed
// layout shows only in headings (the type, the date, the store) repeated on
// every row, and no heading, subtotal or total rows. Each column has a type,
// so that a spreadsheet can sum, sort, filter and pivot it. The report fills
// it beside its printed layout, in the same pass over its rows; the writers
// (datafile.h) make an XLSX or a UTF-8 CSV of it.
#include "reportoutput/chart.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class DataTable {
public:
    enum class Type { Text, Integer, Amount, Date };
    struct Column {
        QString name;
        Type type = Type::Text;
    };

    // A fresh table with these columns (rows and criteria dropped).
    void SetColumns(std::vector<Column> columns);
    const std::vector<Column> &Columns() const { return m_columns; }
    int ColCount() const { return int(m_columns.size()); }
    // Whether the report made a data export at all.
    bool HasColumns() const { return !m_columns.empty(); }

    // One record, its cells as the report read them: numbers in their plain
    // form ("1500", "-3.5"), dates "YYYY/MM/DD" (with a time of day when
    // stored with one). Missing cells are empty, extra ones dropped.
    void AddRow(const QStringList &cells);
    int RowCount() const { return m_columns.empty() ? 0 : int(m_cells.size() / m_columns.size()); }
    const QString &Cell(int row, int col) const { return m_cells[size_t(row) * m_columns.size() + size_t(col)]; }
    // The sum of a numeric column, for checks and charts.
    double Sum(int col) const;
    // The column of that name, -1 when none.
    int ColumnOf(const QString &name) const;

    // What the run was asked for, as label and value (the "條件" sheet).
    std::vector<std::pair<QString, QString>> criteria;
    // The chart the report draws from these rows, when it draws one.
    std::optional<ChartSpec> chart;

private:
    std::vector<Column> m_columns;
    std::vector<QString> m_cells;
};

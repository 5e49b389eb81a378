/*
 * Stores the export's cells row after row in one flat vector, which Cell, RowCount and Sum index
 * by the column count.
 */
#include "reportoutput/datatable.h"
#include "reportoutput/cellnumber.h"

void DataTable::SetColumns(std::vector<Column> columns)
{
    m_columns = std::move(columns);
    m_cells.clear();
    criteria.clear();
    chart.reset();
}

void DataTable::AddRow(const QStringList &cells)
{
    // Exactly ColCount cells per row: value() yields empty past the list's end, keeping rows
    // aligned.
    for (int c = 0; c < ColCount(); ++c)
        m_cells.push_back(cells.value(c));
}

double DataTable::Sum(int col) const
{
    double sum = 0;
    for (int r = 0; r < RowCount(); ++r)
        sum += CellNumber(Cell(r, col));
    return sum;
}

int DataTable::ColumnOf(const QString &name) const
{
    for (int c = 0; c < ColCount(); ++c)
        if (m_columns[size_t(c)].name == name)
            return c;
    return -1;
}

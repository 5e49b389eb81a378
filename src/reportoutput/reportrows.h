#pragma once
// What the export routines read from a report's export grid: a plain table of
// texts. The grid of the preview windows provides it; the writers never see
// the grid itself.
#include <QString>

class DataTable;

class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    // "" for a cell beyond what the row holds
    virtual QString Text(int row, int col) const = 0;
    // The report's data, when the workbook of these rows carries its chart.
    virtual const DataTable *Charted() const { return nullptr; }
};

#pragma once
// The .xlsx workbook of a report's export grid, through libxlsxwriter in its
// constant-memory mode: one sheet "REPORT", the same lines and columns as the
// CSV, no column-name row. Unlike the .xls, whose cells are all text, each
// cell here gets a type (see CellType), so that amounts can be summed and
// dates sorted.
#include "reportoutput/datatable.h"
#include "reportoutput/reportrows.h"
#include <QString>
#include <QStringList>
#include <QStringView>

namespace xlsx {

constexpr int MaxRows = 1048576;
constexpr int MaxCols = 16384;
constexpr int MaxCellChars = 32767;

// What a cell is written as.
struct Cell {
    enum Kind { Empty, Text, Number } kind = Empty;
    double number = 0;   // for Number: the value (a date: days since 1899-12-30)
    QString format;      // for Number: the number format, "" for the general one
    bool operator==(const Cell &) const = default;
};

// The one rule that decides a cell's type. `text` is the cell as the report
// printed it; `caption` the caption of its column in the nearest caption row
// above ("" when none). Numbers (with or without thousands separators,
// decimals, a percent sign) become numbers in a format that shows them as
// printed; dates (y/m/d, with or without a time of day) become dates shown
// yyyy/mm/dd; everything else is text, and so is any cell under a caption
// that names a number of something (券號, 店別, 批次...), and any run of
// digits with a leading zero, whatever its caption: codes keep their zeros.
Cell CellType(QStringView text, QStringView caption = {});

// A report's caption row: two or more filled cells, none of them a number, a
// date or holding a digit. The cells below it take its texts as captions.
bool IsCaptionRow(const QStringList &cells);

// Writes the workbook to `path` (the caller's staging file). False with the
// reason when the grid does not fit a sheet (then nothing is written and
// `tooBig` is set) or when writing failed.
bool WriteWorkbook(const ReportRows &rows, const QString &path, QString &reason, bool &tooBig);

// The data export as a workbook, in the same constant-memory mode: the sheet
// DataSheet with the column names in a frozen first row, an autofilter over
// the table and columns fitted to their texts, each cell of its column's type
// (a cell that does not read as its type stays text: nothing is lost); then
// the sheet CriteriaSheet with what the run was asked for. False as for
// WriteWorkbook.
inline const QString DataSheet = QStringLiteral("資料");
inline const QString CriteriaSheet = QStringLiteral("條件");
// Both workbooks of a report with a chart end with this sheet: the chart's
// figures and a native chart drawn from them (see chart.h).
inline const QString ChartSheet = QStringLiteral("圖表");
bool WriteDataWorkbook(const DataTable &table, const QString &path, QString &reason, bool &tooBig);

// Why a written file is not a whole workbook ("" when it is): for the
// output-file helper's check before the file replaces the target.
QString Incomplete(const QString &path);

} // namespace xlsx

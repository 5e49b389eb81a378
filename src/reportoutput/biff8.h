#pragma once
// Our own BIFF8 records: the "Workbook" stream of an .xls file (the compound
// file around it is xlsfile.h). Two things are needed: a new workbook with one
// empty worksheet, and appending text rows below what a worksheet of an
// existing workbook (the Report.xls template) already holds, keeping every
// other record of that workbook as it was.
#include <QByteArray>
#include <QString>
#include <functional>

namespace biff8 {

constexpr int MaxRows = 65536;   // rows of one BIFF8 worksheet
constexpr int MaxCols = 256;

// The rows to append: rowCount x colCount texts; an empty text leaves its cell out.
struct NewRows {
    int rowCount = 0;
    int colCount = 0;
    std::function<QString(int row, int col)> text;
};

// Why a workbook cannot take the rows; the caller words the message.
enum class Refusal { None, NotBiff8, Protected, NoSheet, TooManyRows, TooManyCols };

struct AppendResult {
    QByteArray stream;            // the new Workbook stream; empty when refused
    Refusal refusal = Refusal::None;
    int firstRow = 0;             // zero-based row of the first appended row
    int firstCol = 0;             // zero-based column of the first text of a row
};

// Workbook stream of a new workbook holding one empty worksheet `sheetName`.
QByteArray BlankWorkbook(const QString &sheetName);

// Appends `rows` below the last row that holds a cell in the worksheet named
// `sheetName` (compared without case), starting at the sheet's first used
// column. Cells are text cells in the workbook's default cell format. The
// shared string table, the sheet's dimensions, its row blocks and index and
// the positions of all sheets are rewritten; every other record is kept as it
// was. Throws QsError when the stream is damaged.
AppendResult AppendRows(const QByteArray &workbook, const QString &sheetName, const NewRows &rows);

} // namespace biff8

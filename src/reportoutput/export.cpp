#include "reportoutput/export.h"
#include "db/conversions.h"
#include "reportoutput/biff8.h"
#include "reportoutput/outputfile.h"
#include "reportoutput/xlsfile.h"
#include "reportoutput/xlsxfile.h"
#include "reportoutput/PrintDocument.h"
#include "base/environment.h"
#include "base/codepage.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString SheetName = QStringLiteral("REPORT");
const QString TemplateName = QStringLiteral("Report.xls");

void ShowMsg(const QString &text)
{
    gMsg = text;
    Tell(gMsg, QString());
}

bool Failed(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// Refused before anything was written: the user picked a target that cannot
// take the file. The name, and on a line of its own what is wrong with it.
bool CantOpen(const QString &fileName, const QString &reason, QString *why)
{
    ShowMsg(QStringLiteral("無法開啟輸出檔:") + fileName + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    return Failed(why, reason.isEmpty() ? QStringLiteral("無法開啟輸出檔") : reason);
}

// Failed while writing (a full disk, a size limit): an error like any other,
// recorded under the writer's label. The target is as it was.
bool WriteFailed(const QString &label, const QString &fileName, const QString &reason, QString *why)
{
    ShowErrLog(label, PendingError(75, QStringLiteral("無法寫入輸出檔:") + fileName + QStringLiteral(" (") + reason
                                           + QLatin1Char(')')));
    return Failed(why, reason);
}

bool Crashed(const QString &label, const std::exception &e, QString *why)
{
    ShowErrLog(label, e);
    return Failed(why, QString::fromUtf8(e.what()));
}

// The original export handed every cell to the spreadsheet as a QuotStr SQL
// literal; the cell got the literal's value: blanks trimmed, quotes single again.
QString CellText(const QString &text)
{
    QString literal = QuotStr(text);
    return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A spreadsheet opening the CSV takes text beginning with = + - @ (or a TAB
// or CR before them) as a formula: a customer named =HYPERLINK(...) would
// become a live link. Such text gets a leading ' so it stays text, as OWASP
// advises; a number (-500, +1,234.50, -3%) is no formula and stays as it is.
QString CsvCellText(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    const QChar first = cell.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return cell;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d+)?%?$"));
    if (number.match(cell).hasMatch())
        return cell;
    return QLatin1Char('\'') + cell;
}

// One cell of a CSV line: guarded as above, quoted when it holds a comma, a
// quote or a line break.
void AppendCsvCell(QString &chunk, const QString &text)
{
    QString cell = CsvCellText(text);
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\r'))
        || cell.contains(QLatin1Char('\n'))) {
        cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        chunk += QLatin1Char('"') + cell + QLatin1Char('"');
    } else {
        chunk += cell;
    }
}

// The lines of a CSV, cell by cell; the text gathered so far goes to flush in
// blocks of about 64 K characters, so a large report never sits whole in
// memory twice.
template <class CellAt, class Flush>
bool AppendCsvLines(QString &chunk, int rows, int cols, CellAt cellAt, Flush flush)
{
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c > 0)
                chunk += QLatin1Char(',');
            AppendCsvCell(chunk, cellAt(r, c));
        }
        chunk += QStringLiteral("\r\n");
        if (chunk.size() >= (1 << 16) && !flush())
            return false;
    }
    return flush();
}

// The save dialog; "" when the user cancelled. The dialog hands back the bare
// proposed name when cancelled, so only a name with a folder counts.
QString AskSaveName(const QString &filter, const QString &fvHeader)
{
    QString name = modal().SaveFileName(QStringLiteral("另存新檔"), filter, ExportFileName(fvHeader));
    return name.contains(QLatin1Char('/')) ? name : QString();
}

const QString XlsLabel = QStringLiteral("frmVSPBlank_Save2XLS");
constexpr int MaxCellChars = 32767;   // what one cell of a sheet holds

// rowRoom: the rows of the sheet left for report lines. Returns the message shown.
QString Refuse(const biff8::AppendResult &res, int rowCount, int rowRoom, int colCount, const QString &source)
{
    const QString notWritten = QStringLiteral("，無法存成 XLS 檔，未寫入任何檔案。");
    // a workbook of the new format holds a million rows and 16384 columns
    const QString useXlsx = QStringLiteral("\n請改用「存檔XLSX」。");
    QString book = source.isEmpty() ? QString() : QStringLiteral("活頁簿 ") + source;
    QString text;
    switch (res.refusal) {
    case biff8::Refusal::TooManyRows:
        text = QStringLiteral("報表共 %1 列，超過 XLS 工作表可存放的 %2 列 (每個工作表最多 %3 列)")
                   .arg(rowCount).arg(rowRoom).arg(biff8::MaxRows)
             + notWritten + useXlsx;
        break;
    case biff8::Refusal::TooManyCols:
        text = QStringLiteral("報表共 %1 欄，超過 XLS 工作表可存放的 %2 欄 (每個工作表最多 %3 欄)")
                   .arg(colCount).arg(biff8::MaxCols - res.firstCol).arg(biff8::MaxCols)
             + notWritten + useXlsx;
        break;
    case biff8::Refusal::NoSheet:
        text = book + QStringLiteral(" 中沒有名為 ") + SheetName + QStringLiteral(" 的工作表") + notWritten;
        break;
    case biff8::Refusal::NotBiff8:
        text = book + QStringLiteral(" 不是 Excel 97-2003 活頁簿 (.xls)") + notWritten;
        break;
    case biff8::Refusal::Protected:
        text = book + QStringLiteral(" 設有密碼保護") + notWritten;
        break;
    case biff8::Refusal::None:
        return {};
    }
    ShowMsg(text);
    return text.trimmed();
}

bool NotAWorkbook(const QString &source, QString *why)
{
    biff8::AppendResult res;
    res.refusal = biff8::Refusal::NotBiff8;
    return Failed(why, Refuse(res, 0, 0, 0, source));
}

// The export grid into a workbook: a new one (`compound` empty, with the
// column-name row first) or the compound file `compound` read from `source`.
bool WriteWorkbook(const ReportRows &pFG, const QString &target, const QByteArray &compound, const QString &source,
                   QString *why)
{
    const bool fresh = compound.isEmpty();
    QByteArray workbook;
    if (fresh)
        workbook = biff8::BlankWorkbook(SheetName);
    else if (!xlsfile::ReadWorkbook(compound, workbook))
        return NotAWorkbook(source, why);

    biff8::NewRows rows;
    rows.rowCount = pFG.RowCount() + (fresh ? 1 : 0);
    rows.colCount = pFG.ColCount();
    // A cell holds at most MaxCellChars characters: a longer one would be cut
    // without a word, so the first such cell refuses the whole workbook.
    int longRow = -1, longCol = -1;
    qsizetype longSize = 0;
    rows.text = [&pFG, fresh, &longRow, &longCol, &longSize](int r, int c) {
        if (fresh) {
            if (r == 0)
                return QStringLiteral("F") + QString::number(c);
            --r;
        }
        QString t = CellText(pFG.Text(r, c));
        if (t.size() > MaxCellChars && longRow < 0) {
            longRow = r;
            longCol = c;
            longSize = t.size();
        }
        return t;
    };
    biff8::AppendResult res = biff8::AppendRows(workbook, SheetName, rows);
    if (res.refusal != biff8::Refusal::None)
        return Failed(why, Refuse(res, pFG.RowCount(), biff8::MaxRows - res.firstRow - (fresh ? 1 : 0), pFG.ColCount(), source));
    if (longRow >= 0) {
        const QString text = QStringLiteral("報表第 %1 列第 %2 欄共 %3 字元，超過 %4 字元，請改用「存檔CSV」。未寫入任何檔案。")
                                 .arg(longRow + 1).arg(longCol + 1).arg(longSize).arg(MaxCellChars);
        ShowMsg(text);
        return Failed(why, text);
    }
    workbook.clear();
    QByteArray file = xlsfile::WriteCompound(res.stream, compound);
    res.stream.clear();

    outputfile::OutputFile out(target);
    if (!out.Open())
        return CantOpen(target, out.Reason(), why);
    if (!out.Write(file) || !out.Commit())
        return WriteFailed(XlsLabel, target, out.Reason(), why);
    return true;
}

// Counts the characters of text that code page 950 cannot hold, one by one
// (the text held at least one), and keeps the first one met.
void CountUnmappable(QStringView text, qsizetype &count, QString &first)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString ch = text.mid(i, n).toString();
        i += n;
        if (ch.at(0).unicode() < 0x80)
            continue;
        bool exact = true;
        ToAnsi(ch, exact);
        if (exact)
            continue;
        if (count++ == 0)
            first = ch;
    }
}

bool WriteCSV(const ReportRows &pFG, const QString &psFileName, const QString &label, QString *why, QString *notice = nullptr)
{
    try {
        outputfile::OutputFile out(psFileName);
        if (!out.Open())
            return CantOpen(psFileName, out.Reason(), why);
        const int rows = pFG.RowCount(), cols = pFG.ColCount();
        QString chunk;
        // Characters code page 950 has no place for become "?": the file keeps
        // its code page, and the user learns how many and which came first.
        qsizetype replaced = 0;
        QString firstReplaced;
        auto flush = [&] {
            bool exact = true;
            const QByteArray bytes = ToAnsi(chunk, exact);
            if (!exact)
                CountUnmappable(chunk, replaced, firstReplaced);
            const bool ok = out.Write(bytes);
            chunk.clear();
            return ok;
        };
        const bool ok = AppendCsvLines(chunk, rows, cols, [&pFG](int r, int c) { return pFG.Text(r, c); }, flush);
        if (!ok || !out.Commit())
            return WriteFailed(label, psFileName, out.Reason(), why);
        if (replaced > 0) {
            const QString text = QStringLiteral("有 %1 個字元無法以 Big5 存放，已改為「?」，第一個是「%2」(U+%3)")
                                     .arg(replaced)
                                     .arg(firstReplaced)
                                     .arg(QString::number(firstReplaced.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
            ShowMsg(text);
            if (notice)
                *notice = text;
        }
        return true;
    } catch (const std::exception &e) {
        return Crashed(label, e, why);
    }
}

const QString XlsxLabel = QStringLiteral("frmVSPBlank_SaveXLSX");

// A save button: the dialog, the writer (given the chosen name and the
// outcome, whose reason and notice it fills), then the program folder as the
// current folder again.
SaveOutcome SaveDocAs(const QString &label, const QString &filter, const QString &fvHeader,
                      const std::function<bool(const QString &file, SaveOutcome &done)> &write)
{
    SaveOutcome done;
    try {
        done.file = AskSaveName(filter, fvHeader);
        if (!done.file.isEmpty())
            done.ok = write(done.file, done);
    } catch (const std::exception &e) {
        Crashed(label, e, &done.reason);
    }
    QDir::setCurrent(AppPath());
    return done;
}

} // namespace

QString ExportFileName(const QString &fvHeader)
{
    QString name = fvHeader.isEmpty() ? gExeName + QStringLiteral("報表輸出") : fvHeader;
    // A heading such as "2024/05/01 ~ 2024/05/31" would otherwise name folders.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name.remove(QChar(0));
    return name;
}

bool SaveCSV(const ReportRows &pFG, const QString &psFileName, QString *why)
{
    return WriteCSV(pFG, psFileName, QStringLiteral("SaveCSV"), why);
}

bool Save2XLS(const ReportRows &pFG, const QString &psFileName, QString *why)
{
    try {
        QCoreApplication::processEvents();
        return WriteWorkbook(pFG, psFileName, {}, {}, why);
    } catch (const std::exception &e) {
        return Crashed(XlsLabel, e, why);
    }
}

bool Save2SampleXLS(const ReportRows &pFG, const QString &psFileName, const QString &psTemplate, QString *why)
{
    try {
        QCoreApplication::processEvents();
        const QString source = psTemplate.isEmpty() ? psFileName : psTemplate;
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            if (psTemplate.isEmpty())
                return CantOpen(psFileName, in.errorString(), why);
            ShowMsg(QStringLiteral("無法開啟範本檔:") + source);
            return Failed(why, QStringLiteral("無法開啟範本檔:") + source);
        }
        QByteArray compound = in.readAll();
        in.close();
        if (compound.isEmpty())
            return NotAWorkbook(source, why);
        return WriteWorkbook(pFG, psFileName, compound, source, why);
    } catch (const std::exception &e) {
        return Crashed(XlsLabel, e, why);
    }
}

SaveOutcome SaveDocCSV(const QString &windowName, const ReportRows &rows, const QString &fvHeader)
{
    const QString label = windowName + QStringLiteral("_cmdSaveDoc_Click");
    return SaveDocAs(label, QStringLiteral("csv檔案(*.csv)|*.csv|所有檔案|*.*|"), fvHeader,
                     [&](const QString &file, SaveOutcome &done) { return WriteCSV(rows, file, label, &done.reason, &done.notice); });
}

SaveOutcome SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader)
{
    return SaveDocAs(windowName + QStringLiteral("_cmdSaveXLS_Click"), QStringLiteral("xls檔案(*.xls)|*.xls|所有檔案|*.*|"), fvHeader,
                     [&rows](const QString &file, SaveOutcome &done) {
                         // With the template, the target becomes a fresh copy of it with the rows added.
                         const QString sample = AppPath() + QLatin1Char('/') + TemplateName;
                         return FileExists(sample) ? Save2SampleXLS(rows, file, sample, &done.reason)
                                                   : Save2XLS(rows, file, &done.reason);
                     });
}

bool SaveXLSX(const ReportRows &pFG, const QString &psFileName, QString *why)
{
    try {
        outputfile::OutputFile out(psFileName);
        if (!out.Open())
            return CantOpen(psFileName, out.Reason(), why);
        QString reason;
        bool tooBig = false;
        if (!xlsx::WriteWorkbook(pFG, out.StagingPath(), reason, tooBig)) {
            if (tooBig) {
                ShowMsg(reason + QStringLiteral("，無法存成 XLSX 檔，未寫入任何檔案。\n請改用「存檔CSV」。"));
                return Failed(why, reason);
            }
            return WriteFailed(XlsxLabel, psFileName, reason, why);
        }
        if (!out.Commit(xlsx::Incomplete))
            return WriteFailed(XlsxLabel, psFileName, out.Reason(), why);
        return true;
    } catch (const std::exception &e) {
        return Crashed(XlsxLabel, e, why);
    }
}

SaveOutcome SaveDocXLSX(const QString &windowName, const ReportRows &rows, const QString &fvHeader)
{
    return SaveDocAs(windowName + QStringLiteral("_cmdSaveXLSX_Click"), QStringLiteral("xlsx檔案(*.xlsx)|*.xlsx|所有檔案|*.*|"),
                     fvHeader, [&rows](const QString &file, SaveOutcome &done) { return SaveXLSX(rows, file, &done.reason); });
}

SaveOutcome SaveDocPDF(const QString &windowName, PrintDocument &doc, const QString &fvHeader,
                       const std::function<bool(int, int)> &progress)
{
    const QString label = windowName + QStringLiteral("_cmdSavePDF_Click");
    return SaveDocAs(label, QStringLiteral("pdf檔案(*.pdf)|*.pdf|所有檔案|*.*|"), fvHeader,
                     [&](const QString &file, SaveOutcome &done) {
                         QString *why = &done.reason;
                         const QString refused = outputfile::TargetRefusal(file);
                         if (!refused.isEmpty())
                             return CantOpen(file, refused, why);
                         QString reason;
                         if (doc.SavePdf(file, 0, 0, &reason, progress))
                             return true;
                         // a stopped job is the user's choice, not a failure to tell
                         if (reason == QLatin1String("已取消"))
                             return Failed(why, reason);
                         return WriteFailed(label, file, reason, why);
                     });
}

namespace {

const QString DataLabel = QStringLiteral("frmVSPBlank_SaveData");

bool WriteDataCSV(const DataTable &table, const QString &psFileName, QString *why)
{
    outputfile::OutputFile out(psFileName);
    if (!out.Open())
        return CantOpen(psFileName, out.Reason(), why);
    QString chunk;
    const auto &columns = table.Columns();
    // the header is line 0, the records follow it
    auto cellAt = [&](int r, int c) {
        if (r == 0)
            return columns[size_t(c)].name;
        QString cell = table.Cell(r - 1, c);
        // the form every spreadsheet reads as a date, whatever its locale
        if (columns[size_t(c)].type == DataTable::Type::Date && cell.size() >= 10 && cell[4] == u'/' && cell[7] == u'/') {
            cell[4] = u'-';
            cell[7] = u'-';
        }
        return cell;
    };
    auto flush = [&] {
        const bool ok = out.Write(chunk.toUtf8());
        chunk.clear();
        return ok;
    };
    const bool ok = out.Write(QByteArray("\xEF\xBB\xBF"))
                    && AppendCsvLines(chunk, table.RowCount() + 1, table.ColCount(), cellAt, flush);
    if (!ok || !out.Commit())
        return WriteFailed(DataLabel, psFileName, out.Reason(), why);
    return true;
}

bool WriteDataXLSX(const DataTable &table, const QString &psFileName, QString *why)
{
    outputfile::OutputFile out(psFileName);
    if (!out.Open())
        return CantOpen(psFileName, out.Reason(), why);
    QString reason;
    bool tooBig = false;
    if (!xlsx::WriteDataWorkbook(table, out.StagingPath(), reason, tooBig)) {
        if (tooBig) {
            ShowMsg(reason + QStringLiteral("，無法存成 XLSX 檔，未寫入任何檔案。\n請改存成 CSV 檔。"));
            return Failed(why, reason);
        }
        return WriteFailed(DataLabel, psFileName, reason, why);
    }
    if (!out.Commit(xlsx::Incomplete))
        return WriteFailed(DataLabel, psFileName, out.Reason(), why);
    return true;
}

} // namespace

bool SaveData(const DataTable &table, const QString &psFileName, QString *why)
{
    try {
        if (!table.HasColumns()) {
            ShowMsg(QStringLiteral("此報表沒有資料匯出"));
            return Failed(why, QStringLiteral("此報表沒有資料匯出"));
        }
        return psFileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? WriteDataCSV(table, psFileName, why)
                                                                              : WriteDataXLSX(table, psFileName, why);
    } catch (const std::exception &e) {
        return Crashed(DataLabel, e, why);
    }
}

SaveOutcome SaveDocData(const QString &windowName, const DataTable &table, const QString &fvHeader)
{
    // beside the report's own workbook of the same heading, not over it
    const QString name = fvHeader.isEmpty() ? fvHeader : fvHeader + QStringLiteral("_資料");
    return SaveDocAs(windowName + QStringLiteral("_cmdSaveData_Click"),
                     QStringLiteral("xlsx檔案(*.xlsx)|*.xlsx|csv檔案 UTF-8(*.csv)|*.csv|所有檔案|*.*|"), name,
                     [&table](const QString &file, SaveOutcome &done) { return SaveData(table, file, &done.reason); });
}

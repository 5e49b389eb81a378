#include "reportoutput/export.h"
#include "db/conversions.h"
#include "reportoutput/biff8.h"
#include "reportoutput/outputfile.h"
#include "reportoutput/xlsfile.h"
#include "startup/bmZQ0102.h"
#include "startup/codepage.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "startup/modal.h"
#include "startup/qserror.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// The save dialog; "" when the user cancelled. The dialog hands back the bare
// proposed name when cancelled, so only a name with a folder counts.
QString AskSaveName(const QString &filter, const QString &fvHeader)
{
    QString name = modal().SaveFileName(QStringLiteral("另存新檔"), filter, ExportFileName(fvHeader));
    return name.contains(QLatin1Char('/')) ? name : QString();
}

const QString XlsLabel = QStringLiteral("frmVSPBlank_Save2XLS");

// rowRoom: the rows of the sheet left for report lines. Returns the message shown.
QString Refuse(const biff8::AppendResult &res, int rowCount, int rowRoom, int colCount, const QString &source)
{
    const QString notWritten = QStringLiteral("，無法存成 XLS 檔，未寫入任何檔案。");
    const QString useCsv = QStringLiteral("\n請改用「存檔CSV」。");
    QString book = source.isEmpty() ? QString() : QStringLiteral("活頁簿 ") + source;
    QString text;
    switch (res.refusal) {
    case biff8::Refusal::TooManyRows:
        text = QStringLiteral("報表共 %1 列，超過 XLS 工作表可存放的 %2 列 (每個工作表最多 %3 列)")
                   .arg(rowCount).arg(rowRoom).arg(biff8::MaxRows)
             + notWritten + useCsv;
        break;
    case biff8::Refusal::TooManyCols:
        text = QStringLiteral("報表共 %1 欄，超過 XLS 工作表可存放的 %2 欄 (每個工作表最多 %3 欄)")
                   .arg(colCount).arg(biff8::MaxCols - res.firstCol).arg(biff8::MaxCols)
             + notWritten + useCsv;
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
    rows.text = [&pFG, fresh](int r, int c) {
        if (fresh) {
            if (r == 0)
                return QStringLiteral("F") + QString::number(c);
            --r;
        }
        return CellText(pFG.Text(r, c));
    };
    biff8::AppendResult res = biff8::AppendRows(workbook, SheetName, rows);
    if (res.refusal != biff8::Refusal::None)
        return Failed(why, Refuse(res, pFG.RowCount(), biff8::MaxRows - res.firstRow - (fresh ? 1 : 0), pFG.ColCount(), source));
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

bool WriteCSV(const ReportRows &pFG, const QString &psFileName, const QString &label, QString *why)
{
    try {
        outputfile::OutputFile out(psFileName);
        if (!out.Open())
            return CantOpen(psFileName, out.Reason(), why);
        const int rows = pFG.RowCount(), cols = pFG.ColCount();
        QString chunk;
        auto flush = [&] {
            const bool ok = out.Write(ToAnsi(chunk));
            chunk.clear();
            return ok;
        };
        bool ok = true;
        for (int r = 0; r < rows && ok; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (c > 0)
                    chunk += QLatin1Char(',');
                QString cell = pFG.Text(r, c);
                if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\r'))
                    || cell.contains(QLatin1Char('\n'))) {
                    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    chunk += QLatin1Char('"') + cell + QLatin1Char('"');
                } else {
                    chunk += cell;
                }
            }
            chunk += QStringLiteral("\r\n");
            if (chunk.size() >= (1 << 16))
                ok = flush();
        }
        if (!ok || !flush() || !out.Commit())
            return WriteFailed(label, psFileName, out.Reason(), why);
        return true;
    } catch (const std::exception &e) {
        return Crashed(label, e, why);
    }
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
    SaveOutcome done;
    const QString label = windowName + QStringLiteral("_cmdSaveDoc_Click");
    try {
        done.file = AskSaveName(QStringLiteral("csv檔案(*.csv)|*.csv|所有檔案|*.*|"), fvHeader);
        if (!done.file.isEmpty())
            done.ok = WriteCSV(rows, done.file, label, &done.reason);
    } catch (const std::exception &e) {
        Crashed(label, e, &done.reason);
    }
    QDir::setCurrent(AppPath());
    return done;
}

SaveOutcome SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader)
{
    SaveOutcome done;
    const QString label = windowName + QStringLiteral("_cmdSaveXLS_Click");
    try {
        done.file = AskSaveName(QStringLiteral("xls檔案(*.xls)|*.xls|所有檔案|*.*|"), fvHeader);
        if (!done.file.isEmpty()) {
            // With the template, the target becomes a fresh copy of it with the rows added.
            QString sample = AppPath() + QLatin1Char('/') + TemplateName;
            done.ok = FileExists(sample) ? Save2SampleXLS(rows, done.file, sample, &done.reason)
                                         : Save2XLS(rows, done.file, &done.reason);
        }
    } catch (const std::exception &e) {
        Crashed(label, e, &done.reason);
    }
    QDir::setCurrent(AppPath());
    return done;
}

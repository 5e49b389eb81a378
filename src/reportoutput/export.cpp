#include "reportoutput/export.h"
#include "db/conversions.h"
#include "dialogs/frmSure.h"
#include "reportoutput/biff8.h"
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
#include <QSaveFile>

namespace {

const QString SheetName = QStringLiteral("REPORT");
const QString TemplateName = QStringLiteral("Report.xls");

void ShowMsg(const QString &text)
{
    gMsg = text;
    frmSure::instance().SHOWMSG(gMsg, QString(), QStringLiteral("N"));
}

void CantOpen(const QString &fileName)
{
    ShowMsg(QStringLiteral("無法開啟輸出檔:") + fileName);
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

// Writes the whole file or nothing: a failure leaves whatever was there.
void WriteWhole(const QString &fileName, const QByteArray &bytes, QSaveFile &out)
{
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw QsError(75, QStringLiteral("無法寫入輸出檔:") + fileName + QStringLiteral(" (") + out.errorString()
                              + QLatin1Char(')'));
}

bool OpenTarget(QSaveFile &out, const QString &fileName)
{
    QFileInfo fi(fileName);
    if ((fi.exists() && (fi.isDir() || !fi.isWritable())) || !out.open(QIODevice::WriteOnly)) {
        CantOpen(fileName);
        return false;
    }
    return true;
}

// rowRoom: the rows of the sheet left for report lines.
void Refuse(const biff8::AppendResult &res, int rowCount, int rowRoom, int colCount, const QString &source)
{
    const QString notWritten = QStringLiteral("，無法存成 XLS 檔，未寫入任何檔案。");
    const QString useCsv = QStringLiteral("\n請改用「存檔CSV」。");
    QString book = source.isEmpty() ? QString() : QStringLiteral("活頁簿 ") + source;
    switch (res.refusal) {
    case biff8::Refusal::TooManyRows:
        ShowMsg(QStringLiteral("報表共 %1 列，超過 XLS 工作表可存放的 %2 列 (每個工作表最多 %3 列)")
                    .arg(rowCount).arg(rowRoom).arg(biff8::MaxRows)
                + notWritten + useCsv);
        break;
    case biff8::Refusal::TooManyCols:
        ShowMsg(QStringLiteral("報表共 %1 欄，超過 XLS 工作表可存放的 %2 欄 (每個工作表最多 %3 欄)")
                    .arg(colCount).arg(biff8::MaxCols - res.firstCol).arg(biff8::MaxCols)
                + notWritten + useCsv);
        break;
    case biff8::Refusal::NoSheet:
        ShowMsg(book + QStringLiteral(" 中沒有名為 ") + SheetName + QStringLiteral(" 的工作表") + notWritten);
        break;
    case biff8::Refusal::NotBiff8:
        ShowMsg(book + QStringLiteral(" 不是 Excel 97-2003 活頁簿 (.xls)") + notWritten);
        break;
    case biff8::Refusal::Protected:
        ShowMsg(book + QStringLiteral(" 設有密碼保護") + notWritten);
        break;
    case biff8::Refusal::None:
        break;
    }
}

// The export grid into a workbook: a new one (`compound` empty, with the
// column-name row first) or the compound file `compound` read from `source`.
bool WriteWorkbook(const ReportRows &pFG, const QString &target, const QByteArray &compound, const QString &source)
{
    const bool fresh = compound.isEmpty();
    QByteArray workbook;
    if (fresh) {
        workbook = biff8::BlankWorkbook(SheetName);
    } else if (!xlsfile::ReadWorkbook(compound, workbook)) {
        biff8::AppendResult res;
        res.refusal = biff8::Refusal::NotBiff8;
        Refuse(res, 0, 0, 0, source);
        return false;
    }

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
    if (res.refusal != biff8::Refusal::None) {
        Refuse(res, pFG.RowCount(), biff8::MaxRows - res.firstRow - (fresh ? 1 : 0), pFG.ColCount(), source);
        return false;
    }
    workbook.clear();
    QByteArray file = xlsfile::WriteCompound(res.stream, compound);
    res.stream.clear();

    QSaveFile out(target);
    if (!OpenTarget(out, target))
        return false;
    WriteWhole(target, file, out);
    return true;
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

bool SaveCSV(const ReportRows &pFG, const QString &psFileName)
{
    QSaveFile out(psFileName);
    if (!OpenTarget(out, psFileName))
        return false;
    const int rows = pFG.RowCount(), cols = pFG.ColCount();
    QString chunk;
    auto flush = [&] {
        QByteArray bytes = ToAnsi(chunk);
        if (out.write(bytes) != bytes.size())
            throw QsError(75, QStringLiteral("無法寫入輸出檔:") + psFileName + QStringLiteral(" (") + out.errorString()
                                  + QLatin1Char(')'));
        chunk.clear();
    };
    for (int r = 0; r < rows; ++r) {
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
            flush();
    }
    flush();
    WriteWhole(psFileName, {}, out);
    return true;
}

bool Save2XLS(const ReportRows &pFG, const QString &psFileName)
{
    try {
        QCoreApplication::processEvents();
        return WriteWorkbook(pFG, psFileName, {}, {});
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmVSPBlank_Save2XLS"), e);
    }
    return false;
}

bool Save2SampleXLS(const ReportRows &pFG, const QString &psFileName, const QString &psTemplate)
{
    try {
        QCoreApplication::processEvents();
        const QString source = psTemplate.isEmpty() ? psFileName : psTemplate;
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            if (psTemplate.isEmpty())
                CantOpen(psFileName);
            else
                ShowMsg(QStringLiteral("無法開啟範本檔:") + source);
            return false;
        }
        QByteArray compound = in.readAll();
        in.close();
        if (compound.isEmpty()) {
            biff8::AppendResult res;
            res.refusal = biff8::Refusal::NotBiff8;
            Refuse(res, 0, 0, 0, source);
            return false;
        }
        return WriteWorkbook(pFG, psFileName, compound, source);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmVSPBlank_Save2XLS"), e);
    }
    return false;
}

void SaveDocCSV(const QString &windowName, const ReportRows &rows, const QString &fvHeader, QString *saved)
{
    if (saved)
        saved->clear();
    try {
        QString name = AskSaveName(QStringLiteral("csv檔案(*.csv)|*.csv|所有檔案|*.*|"), fvHeader);
        if (!name.isEmpty() && SaveCSV(rows, name) && saved)
            *saved = name;
    } catch (const std::exception &e) {
        ShowErrLog(windowName + QStringLiteral("_cmdSaveDoc_Click"), e);
    }
    QDir::setCurrent(AppPath());
}

void SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader, QString *saved)
{
    if (saved)
        saved->clear();
    try {
        QString name = AskSaveName(QStringLiteral("xls檔案(*.xls)|*.xls|所有檔案|*.*|"), fvHeader);
        if (!name.isEmpty()) {
            // With the template, the target becomes a fresh copy of it with the rows added.
            QString sample = AppPath() + QLatin1Char('/') + TemplateName;
            const bool written = FileExists(sample) ? Save2SampleXLS(rows, name, sample) : Save2XLS(rows, name);
            if (written && saved)
                *saved = name;
        }
    } catch (const std::exception &e) {
        ShowErrLog(windowName + QStringLiteral("_cmdSaveXLS_Click"), e);
    }
    QDir::setCurrent(AppPath());
}

// The bank's cancellation file: every ticket redeemed in the period as one
// 36-byte record in code page 950, for the bank's own program to read. The
// bank cancels what the file says, so a record is written only when every
// value fits its field, and the file on disk is either what it was or the
// whole transfer, never something in between.
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "dialogs/frmSure.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/periodreports.h"
#include "reportoutput/outputfile.h"
#include "startup/codepage.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "startup/modal.h"
#include "startup/qserror.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <memory>

namespace {
const QString CRLF = QStringLiteral("\r\n");
constexpr long FileAccessError = 75;

[[noreturn]] void cannotWrite(const QString &path, const QString &reason)
{
    throw QsError(FileAccessError, QStringLiteral("無法寫入輸出檔:") + path + QStringLiteral(" (") + reason + QLatin1Char(')'));
}

// Where the records go: the program's output file, so the target changes only
// once the whole transfer is written and checked. Appending starts the staged
// file with the old content, which keeps an appended file whole as well when a
// write fails.
class BankFile {
public:
    BankFile(const QString &path, bool append) : m_path(path), m_out(path)
    {
        if (!m_out.Open())
            cannotWrite(path, m_out.Reason());
        // a device or pipe is written in place and has nothing to read back
        if (append && QFileInfo(path).isFile()) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                cannotWrite(path, old.errorString());
            QByteArray chunk;
            while (!(chunk = old.read(1 << 16)).isEmpty())
                Write(chunk);
            if (old.error() != QFileDevice::NoError)
                cannotWrite(path, old.errorString());
        }
    }

    void Write(const QByteArray &record)
    {
        if (!m_out.Write(record))
            cannotWrite(m_path, m_out.Reason());
    }

    // The file becomes the whole transfer.
    void Commit()
    {
        if (!m_out.Commit())
            cannotWrite(m_path, m_out.Reason());
    }

private:
    QString m_path;
    outputfile::OutputFile m_out;
};

// A value that would be cut or replaced in its field: which ticket, which field.
struct Refusal {
    QString text;
};

QString checked(const QString &value, int width, const QString &field, const QString &ticket)
{
    switch (FitAnsiField(value, width)) {
    case AnsiFit::Fits: return value;
    case AnsiFit::TooLong:
        throw Refusal{QStringLiteral("票券 ") + ticket + QStringLiteral(" 的") + field + QStringLiteral("超過 ") +
                      QString::number(width) + QStringLiteral(" 個位元組: ") + value};
    case AnsiFit::NotInCodePage:
        throw Refusal{QStringLiteral("票券 ") + ticket + QStringLiteral(" 的") + field +
                      QStringLiteral("含有 Big5 無法表示的字: ") + value};
    }
    return value;
}
QString yyyymmdd(QDate d)
{
    return QStringLiteral("%1%2%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Records are mostly digits: those need no conversion table.
QByteArray ansi(const QString &record)
{
    for (QChar c : record)
        if (c.unicode() >= 0x80)
            return ToAnsi(record);
    return record.toLatin1();
}
} // namespace

void cmd2TaiShinFile_Click(fmQS412 &form)
{
    const QString label = QStringLiteral("fmQS412_cmd2TaiShinFile_Click");
    gTaiShinFileWritten = false;
    std::unique_ptr<BankFile> file;
    try {
        const QString dateB = form.textDateB->text();
        const QString dateE = form.textDateE->text();
        if (dateB.isEmpty() || dateE.isEmpty()) {
            frmSure::instance().SHOWMSG(QStringLiteral("請輸入日期期間"), QString(), QStringLiteral("N"));
            return;
        }

        QString taxNo;
        getParamValue(QStringLiteral("TaxNo"), taxNo);
        const bool asked = taxNo.isEmpty();
        if (asked)
            // blanks typed around the number are not part of it (the parameter
            // is stored trimmed, and would then fail this very check)
            taxNo = TrimBlanks(modal().InputBox(QStringLiteral("未設定統編參數(TaxNo)") + CRLF + QStringLiteral("請輸入統編(8碼)")));
        if (taxNo.size() != 8) {
            modal().MsgBox(QStringLiteral("報稅統編參數(TaxNo)設定錯誤") + CRLF + QStringLiteral("報稅統編(8碼)"), MsgIcon::Critical);
            return;
        }
        if (asked)
            SetParamValue(QStringLiteral("TaxNo"), taxNo);

        const QString folder = QDir::cleanPath(gAppPath + QStringLiteral("/../DAT"));
        const QString path = modal().SaveFileName(QStringLiteral("另存新檔"),
                                                  QStringLiteral("台新註銷檔(*.txt)|*.txt|所有檔案(*)|*.*"),
                                                  folder + QLatin1Char('/') + taxNo + QStringLiteral(".txt"));
        ResetMousePointer();
        if (path.isEmpty())
            return;

        // "確定" overwrites; "取消" appends, as the question says
        const bool existed = QFileInfo::exists(path);
        bool append = false;
        if (existed) {
            bool shortSize = false;
            append = !frmSure::instance().SHOWMSG(QStringLiteral("檔案已存在, 是否要複寫?(") + path + QStringLiteral(")") + CRLF +
                                                      QStringLiteral("選[否]會附加在原檔案後."),
                                                  QStringLiteral("訊息視窗"), QStringLiteral("Y"), nullptr, QStringLiteral("確定"),
                                                  QStringLiteral("取消"), shortSize, QString());
        }
        file = std::make_unique<BankFile>(path, append);

        // the records are written as the rows come, and the window answers
        // meanwhile; it waits disabled so that nothing starts a second transfer
        form.setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        gSQL = QStringLiteral("Select * ");
        gSQL += QStringLiteral(" From TK_I  ");
        gSQL += QStringLiteral(" where TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral(" And TKdateU <= ") + QuotDate(dateE);
        gSQL += QStringLiteral(" Order By TKNo") + gNullsFirst + QStringLiteral(" ");
        Recordset rs = gCN.OpenStream(gSQL);
        if (rs.EOF_()) {
            rs.Close();
            // a new file stays, empty; an existing one keeps its content
            if (!existed)
                file->Commit();
            file.reset();
            ResetMousePointer();
            form.setEnabled(true);
            frmSure::instance().SHOWMSG(QStringLiteral("沒有查到資料"), QString(), QStringLiteral("N"));
            return;
        }

        const int noField = rs.FieldIndex(QStringLiteral("TKNo"));
        const int priceField = rs.FieldIndex(QStringLiteral("TKPrice"));
        const int dateField = rs.FieldIndex(QStringLiteral("TKDateU"));
        long count = 0;
        double amount = 0;
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        QString record;
        record.reserve(40);
        for (; !rs.EOF_(); rs.MoveNext()) {
            const QString tkNo = rs.Text(noField);
            const QString price = rs.Text(priceField);
            const QDate used = ParseDate(rs.Value(dateField)).date();
            if (!used.isValid() || used.year() < 1000 || used.year() > 9999)
                throw Refusal{QStringLiteral("票券 ") + tkNo + QStringLiteral(" 的回收日期不是日期: ") + rs.Text(dateField)};
            record = PadRightB(checked(taxNo, 8, QStringLiteral("統編"), tkNo), 8);
            record += PadZeroB(checked(tkNo, 14, QStringLiteral("券號"), tkNo), 14);
            record += PadZeroB(checked(price, 6, QStringLiteral("面額"), tkNo), 6);
            record += PadRightB(yyyymmdd(used), 8);
            record += CRLF;
            file->Write(ansi(record));
            ++count;
            amount += Val(price);
            // 20 times a second is enough for a window that only has to stay alive
            if (sinceEvents.elapsed() >= 50) {
                QApplication::processEvents();
                sinceEvents.restart();
            }
        }
        rs.Close();
        file->Commit();
        file.reset();
        ResetMousePointer();
        form.setEnabled(true);
        frmSure::instance().SHOWMSG(QStringLiteral("合計轉出筆數:") + QString::number(count) + QStringLiteral("筆") + CRLF +
                                        QStringLiteral("    轉出金額:") + NumberText(amount) + CRLF + QStringLiteral("轉出檔名:") + path,
                                    QStringLiteral("訊息視窗"), QStringLiteral("N"));
        gTaiShinFileWritten = true;
    } catch (const Refusal &r) {
        file.reset();
        ResetMousePointer();
        form.setEnabled(true);
        frmSure::instance().SHOWMSG(r.text + CRLF + QStringLiteral("檔案未寫入任何資料"), QStringLiteral("訊息視窗"), QStringLiteral("N"));
    } catch (const std::exception &e) {
        file.reset();
        gTaiShinFileWritten = false;
        ShowErrLog(label, e);
    }
    form.setEnabled(true);
    ResetMousePointer();
}

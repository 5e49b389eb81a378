// The bank's cancellation file: every ticket redeemed in the period as one
// 36-byte record in code page 950, for the bank's own program to read. The
// bank cancels what the file says, so a transfer is written only when every
// value is a valid field and no ticket is in the file twice, and the file on
// disk is either what it was or the whole transfer, never something in
// between, also when two transfers go to one file at once.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/basParam.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/modal.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include "reportoutput/outputfile.h"
#include "base/codepage.h"
#include "base/settings.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <memory>
#include <optional>

namespace {
const QString CRLF = QStringLiteral("\r\n");
constexpr long FileAccessError = 75;

[[noreturn]] void cannotWrite(const QString &path, const QString &reason)
{
    throw QsError(FileAccessError, QStringLiteral("無法寫入輸出檔:") + path + QStringLiteral(" (") + reason + QLatin1Char(')'));
}

// A transfer that is not written, and why: which ticket, which field.
struct Refusal {
    QString text;
};

// Where a ticket's record sits in the file: ticket number and redemption
// date, the pair that must not be in one file twice.
QByteArray recordKey(const QByteArray &record) { return record.mid(8, 14) + record.mid(28, 8); }

// Where the records go: the program's output file, so the target changes only
// once the whole transfer is written and checked. Appending starts the staged
// file with the old content, which keeps an appended file whole as well when a
// write fails, and notes which tickets the file already holds.
class BankFile {
public:
    BankFile(const QString &path, bool append) : m_path(path), m_out(path)
    {
        m_block.reserve(BlockSize + 64);
        if (!m_out.Open())
            cannotWrite(path, m_out.Reason());
        // a device or pipe is written in place and has nothing to read back
        if (append && QFileInfo(path).isFile()) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                cannotWrite(path, old.errorString());
            QByteArray chunk, partial;
            while (!(chunk = old.read(1 << 16)).isEmpty()) {
                Write(chunk);
                note(partial + chunk, partial);
            }
            if (old.error() != QFileDevice::NoError)
                cannotWrite(path, old.errorString());
            // a last line without its line end (an editor's doing) is a line
            // as it is, and the first new record must not be glued onto it
            if (!partial.isEmpty()) {
                m_lineEnd = partial.endsWith('\r') ? QByteArray("\n") : QByteArray("\r\n");
                note(partial + "\n", partial);
            }
        }
    }

    // Appends a record of this transfer; false (and nothing written) when the
    // file already holds that ticket on that day.
    bool Add(const QByteArray &record)
    {
        if (!m_held.isEmpty() && m_held.contains(recordKey(record)))
            return false;
        if (!m_lineEnd.isEmpty()) {
            Write(m_lineEnd);
            m_lineEnd.clear();
        }
        Write(record);
        return true;
    }

    // The file becomes the whole transfer.
    void Commit()
    {
        flush();
        if (!m_out.Commit())
            cannotWrite(m_path, m_out.Reason());
    }

    // Lines the file held before this transfer.
    long OldLines() const { return m_oldLines; }

private:
    // Records are gathered into blocks: a system call per 38-byte record cost
    // more than making the record. A failed write still stops the transfer
    // before the file is replaced.
    void Write(const QByteArray &bytes)
    {
        m_block.append(bytes);
        if (m_block.size() >= BlockSize)
            flush();
    }
    void flush()
    {
        if (m_block.isEmpty())
            return;
        if (!m_out.Write(m_block))
            cannotWrite(m_path, m_out.Reason());
        m_block.resize(0);   // keeps its room for the next block
    }
    static constexpr qsizetype BlockSize = 1 << 16;
    // Counts the complete lines of `text` and notes the tickets of those that
    // are records; what follows the last line end is kept for the next chunk.
    void note(const QByteArray &text, QByteArray &rest)
    {
        qsizetype from = 0;
        for (qsizetype nl; (nl = text.indexOf('\n', from)) >= 0; from = nl + 1) {
            QByteArray line = text.mid(from, nl - from);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            ++m_oldLines;
            if (line.size() == 36)
                m_held.insert(recordKey(line));
        }
        rest = text.mid(from);
    }

    QString m_path;
    outputfile::OutputFile m_out;
    QSet<QByteArray> m_held;
    long m_oldLines = 0;
    QByteArray m_lineEnd;   // what the old content's last line lacks
    QByteArray m_block;     // written, not yet handed to the file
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

// A control character shown as what it is: a message names the ticket on one line.
QString visible(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

// The bank reads a ticket number as one field of one line: it must be there,
// without a character that ends or splits a line.
void checkTicketNo(const QString &tkNo, QDate used)
{
    if (tkNo.isEmpty())
        throw Refusal{QStringLiteral("回收日期 ") + used.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 的一張票券沒有券號")};
    for (QChar c : tkNo)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw Refusal{QStringLiteral("票券 ") + visible(tkNo) + QStringLiteral(" 的券號含有控制字元")};
}

// The bank's numeric fields take whole numbers from 0 up, digits only.
// Returns the value (a price is at most six digits once checked by its field).
qint64 checkPrice(const QString &price, const QString &tkNo)
{
    if (price.isEmpty())
        throw Refusal{QStringLiteral("票券 ") + tkNo + QStringLiteral(" 沒有面額")};
    qint64 value = 0;
    for (QChar c : price) {
        if (c < u'0' || c > u'9')
            throw Refusal{QStringLiteral("票券 ") + tkNo + QStringLiteral(" 的面額不是 0 以上的整數: ") + price};
        if (value < (qint64(1) << 50))
            value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The redemption day from the value's stored text ("YYYY/MM/DD", a time of
// day after it) as year, month and day: making a local date and time of every
// value asks the time zone each time. Anything else is read as a date as before.
struct Day {
    int year = 0, month = 0, day = 0;
    bool valid() const { return QDate::isValid(year, month, day) && year >= 1000 && year <= 9999; }
};
Day redemptionDay(const Recordset &rs, int field)
{
    Day d;
    if (StoredDay(rs.Text(field), d.year, d.month, d.day) && d.valid())
        return d;
    const QDate v = ParseDate(rs.Value(field)).date();
    return v.isValid() ? Day{v.year(), v.month(), v.day()} : Day{};
}

// An ASCII field, zeros in front (as PadZeroB), into its place in a record.
void putZeroPadded(char *at, int width, const QString &digits)
{
    const int pad = width - int(digits.size());
    std::memset(at, '0', size_t(pad));
    for (int i = 0; i < int(digits.size()); ++i)
        at[pad + i] = char(digits[i].unicode());
}

void putNumber(char *at, int width, int value)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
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

// A tax number is eight digits: anything else would shift every field of
// every record after it.
bool validTaxNo(const QString &taxNo)
{
    static const QRegularExpression eight(QStringLiteral("^[0-9]{8}$"));
    return eight.match(taxNo).hasMatch();
}
// A question closed without an answer leaves the status line saying so: an
// empty line would leave the user to wonder whether a file was written.
void NothingWritten()
{
    gMsg = QStringLiteral("未寫入檔案");
    ShowStatus(gMsg, 0);
}

QString GroupedAmount(double amount)
{
    const QString plain = NumberText(amount);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    const QString rest = point < 0 ? QString() : plain.mid(point);
    const qsizetype firstDigit = whole.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = whole.size() - 3; i > firstDigit; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return whole + rest;
}
} // namespace

// The bank file's own folder (where the bank's upload program picks it up),
// apart from the one the exports share.
static const QString BankFileFolder = QStringLiteral("BankFileDir");

QString BankFileName(const QString &periodStart)
{
    return QStringLiteral("TaiShin-") + Format(QVariant(ParseDate(periodStart).date()), QStringLiteral("YYYYMM")) +
           QStringLiteral(".txt");
}

void cmd2TaiShinFile_Click(const ReportCriteria &c, ReportContext &ctx)
{
    const QString label = QStringLiteral("fmQS412_cmd2TaiShinFile_Click");
    gTaiShinFileWritten = false;
    std::unique_ptr<BankFile> file;
    outputfile::TargetLock lock;
    try {
        const QString dateB = c.textDateB;
        const QString dateE = c.textDateE;
        if (dateB.isEmpty() || dateE.isEmpty()) {
            Tell(QStringLiteral("請輸入日期期間"), QString());
            return;
        }
        // a period field that holds no date would compare with NULL and find
        // nothing: the transfer stops before any query, with the field named
        if (!PeriodFieldsOK(c, ctx, QStringLiteral("textDateB"), QStringLiteral("textDateE")))
            return;

        // a standby behind its primary lacks the latest redemptions, which the
        // bank would then never cancel: refused before anything is asked
        if (const std::optional<double> lag = ReplayLagSeconds(*ctx.cn, &gCN); lag && *lag > gMaxReplayLagMinutes * 60)
            throw Refusal{QStringLiteral("報表資料庫為備援伺服器, ") + ReplayLagText(*lag) + QStringLiteral(", 超過 ") +
                          NumberText(gMaxReplayLagMinutes) + QStringLiteral(" 分鐘 (MaxReplayLag)") + CRLF +
                          QStringLiteral("註銷檔可能缺少最近的回收, 請稍後再轉")};

        QString taxNo;
        getParamValue(QStringLiteral("TaxNo"), taxNo);
        const bool asked = taxNo.isEmpty();
        if (asked)
            // blanks typed around the number are not part of it (the parameter
            // is stored trimmed, and would then fail this very check)
            taxNo = TrimBlanks(modal().InputBox(QStringLiteral("未設定統編參數(TaxNo)") + CRLF + QStringLiteral("請輸入統編(8碼)")));
        if (!validTaxNo(taxNo)) {
            modal().MsgBox(QStringLiteral("報稅統編參數(TaxNo)設定錯誤") + CRLF + QStringLiteral("報稅統編(8碼)"), MsgIcon::Critical);
            return;
        }
        // a tax number that was not stored would be asked for again next
        // time, maybe typed otherwise: no file goes out on a write that failed
        if (asked && !SetParamValue(QStringLiteral("TaxNo"), taxNo))
            throw Refusal{QStringLiteral("統編(TaxNo)無法儲存到資料庫")};

        // the question below is the only one about an existing file; the
        // dialog opens where the bank file went last (the bank's upload
        // folder, not where reports are exported; the documents folder the
        // first time), with the name the month-end job gives the month's file
        const QString path = modal().SaveFileName(QStringLiteral("另存新檔"),
                                                  QStringLiteral("台新註銷檔(*.txt)|*.txt|所有檔案(*)|*.*"),
                                                  QDir(RememberedFolder(BankFileFolder)).filePath(BankFileName(dateB)), false);
        ResetMousePointer();
        if (path.isEmpty()) {
            NothingWritten();
            return;
        }
        RememberFolder(BankFileFolder, path);

        // 是 overwrites and 否 appends, as the question says; a question closed
        // without an answer writes nothing: a file for the bank must not grow
        // by accident
        const outputfile::FileStamp asked_about = outputfile::Stamp(path);
        bool append = false;
        if (asked_about.exists) {
            const MsgAnswer a = modal().MsgBox(QStringLiteral("檔案已存在, 是否要複寫?(") + path + QStringLiteral(")") + CRLF +
                                                   QStringLiteral("選[否]會附加在原檔案後."),
                                               MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("訊息視窗"));
            if (a != MsgAnswer::Yes && a != MsgAnswer::No) {
                NothingWritten();
                return;
            }
            append = a == MsgAnswer::No;
        }

        // the window waits disabled, so that nothing starts a second transfer
        QApplication::setOverrideCursor(Qt::WaitCursor);

        // another transfer to the same file finishes first: its records are
        // then part of what this one reads, checks and keeps
        QString why;
        bool told = false;
        switch (lock.Acquire(path, gBankFileLockWaitMs, [&] {
                    if (!told) {
                        ShowStatus(QStringLiteral("等候其他程式寫完檔案:") + path);
                        told = true;
                    }
                    QApplication::processEvents();
                }, &why)) {
        case outputfile::TargetLock::Result::Locked:
        case outputfile::TargetLock::Result::NotAFile: break;
        case outputfile::TargetLock::Result::Busy:
            throw Refusal{QStringLiteral("檔案正由其他程式寫入中，等候 ") + QString::number(gBankFileLockWaitMs / 1000.0) +
                          QStringLiteral(" 秒後仍未完成:") + path};
        case outputfile::TargetLock::Result::Failed: cannotWrite(path, why);
        }
        // replacing the file, or writing a new one, that another transfer
        // wrote meanwhile would lose that transfer
        if (!append && !lock.Created()) {
            const outputfile::FileStamp now = outputfile::Stamp(path);
            if (asked_about.exists ? now != asked_about : now.size > 0)
                throw Refusal{QStringLiteral("檔案在選定後已被其他程式寫入:") + path};
        }
        file = std::make_unique<BankFile>(path, append);

        // the three columns a record holds: the period's redemptions come
        // from the redemption date's covering index, not the table
        gSQL = QStringLiteral("Select TKNo, TKPrice, TKDateU ");
        gSQL += QStringLiteral(" From TK_I  ");
        gSQL += QStringLiteral(" where TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral(" And TKdateU <= ") + QuotDate(dateE);
        gSQL += QStringLiteral(" Order By TKNo") + gNullsFirst + QStringLiteral(" ");
        Recordset rs = ctx.cn->OpenStream(gSQL);
        if (rs.EOF_()) {
            rs.Close();
            // a new file stays, empty; an existing one keeps its content
            file.reset();
            lock.Release();
            ResetMousePointer();
            Tell(QStringLiteral("沒有查到資料"), QString());
            return;
        }

        const int noField = rs.FieldIndex(QStringLiteral("TKNo"));
        const int priceField = rs.FieldIndex(QStringLiteral("TKPrice"));
        const int dateField = rs.FieldIndex(QStringLiteral("TKDateU"));
        long count = 0, twice = 0;
        QString firstTwice;
        double amount = 0;
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        // the tax number is checked once: every record starts with it
        const QByteArray taxField = ansi(PadRightB(taxNo, 8));
        QByteArray fast(38, '0');
        fast.replace(0, 8, taxField);
        fast[36] = '\r';
        fast[37] = '\n';
        QString record;
        record.reserve(40);
        for (; !rs.EOF_(); rs.MoveNext()) {
            const QString tkNo = rs.Text(noField);
            const QString price = rs.Text(priceField);
            const Day used = redemptionDay(rs, dateField);
            if (!used.valid())
                throw Refusal{QStringLiteral("票券 ") + visible(tkNo) + QStringLiteral(" 的回收日期不是日期: ") + rs.Text(dateField)};
            checkTicketNo(tkNo, QDate(used.year, used.month, used.day));
            const qint64 value = checkPrice(price, tkNo);
            bool ascii = tkNo.size() <= 14 && price.size() <= 6;
            for (QChar ch : tkNo)
                ascii = ascii && ch.unicode() < 0x80;
            const QByteArray *bytes = &fast;
            QByteArray converted;
            if (ascii) {
                // the common record (ASCII number, fields that fit) is laid out in place
                char *r = fast.data();
                putZeroPadded(r + 8, 14, tkNo);
                putZeroPadded(r + 22, 6, price);
                putNumber(r + 28, 4, used.year);
                putNumber(r + 32, 2, used.month);
                putNumber(r + 34, 2, used.day);
            } else {
                record = PadRightB(checked(taxNo, 8, QStringLiteral("統編"), tkNo), 8);
                record += PadZeroB(checked(tkNo, 14, QStringLiteral("券號"), tkNo), 14);
                record += PadZeroB(checked(price, 6, QStringLiteral("面額"), tkNo), 6);
                record += PadRightB(yyyymmdd(QDate(used.year, used.month, used.day)), 8);
                record += CRLF;
                converted = ansi(record);
                bytes = &converted;
            }
            if (!file->Add(*bytes) && twice++ == 0)
                firstTwice = tkNo;
            ++count;
            amount += double(value);
            // 20 times a second is enough for a window that only has to stay
            // alive; the clock is read every 256 records, not for each
            if ((count & 255) == 0 && sinceEvents.elapsed() >= 50) {
                QApplication::processEvents();
                sinceEvents.restart();
            }
        }
        rs.Close();
        if (twice > 0)
            throw Refusal{QStringLiteral("檔案中已有本次轉出的 ") + QString::number(twice) +
                          QStringLiteral(" 筆票券 (券號與回收日期相同)，第一筆:") + firstTwice};
        const long inFile = file->OldLines() + count;
        file->Commit();
        file.reset();
        lock.Release();
        ResetMousePointer();
        Tell(QStringLiteral("合計轉出筆數:") + QString::number(count) + QStringLiteral("筆") + CRLF + QStringLiteral("    轉出金額:") +
                 GroupedAmount(amount) + CRLF + QStringLiteral("轉出檔名:") + path + CRLF + QStringLiteral("檔案合計筆數:") +
                 QString::number(inFile) + QStringLiteral("筆"),
             QStringLiteral("訊息視窗"));
        gTaiShinFileWritten = true;
    } catch (const Refusal &r) {
        file.reset();
        lock.DropCreated();
        lock.Release();
        ResetMousePointer();
        Tell(r.text + CRLF + QStringLiteral("檔案未寫入任何資料"), QStringLiteral("訊息視窗"));
    } catch (const std::exception &e) {
        file.reset();
        lock.DropCreated();
        lock.Release();
        gTaiShinFileWritten = false;
        ResetMousePointer();
        ShowErrLog(label, e);
    }
    ResetMousePointer();
}

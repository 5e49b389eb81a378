#include "base/errlog.h"
#include "base/globals.h"
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {
const QString CRLF = QStringLiteral("\r\n");

// The activity log's size limit: start-up trims to it, and a run that logs
// more than that (a report logging every statement at headquarters scale)
// moves the log aside as soon as it passes it, so one run cannot grow it
// without bound. At most the limit twice over is kept: the log and its .Bak.
qint64 gLogLimitBytes = 1000 * 1024;

// One open-append-close per record, so concurrent writers interleave whole records only.
// sizeAfter receives the file's size once the record is in.
bool appendText(const QString &path, const QString &text, qint64 *sizeAfter = nullptr)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes = text.toUtf8();
    bool ok = f.write(bytes) == bytes.size();
    if (sizeAfter)
        *sizeAfter = f.size();
    f.close();
    return ok;
}

// The log becomes its .Bak (an older .Bak goes); the next record starts a new log.
void rollLog()
{
    const QString bak = gLogFile + QStringLiteral(".Bak");
    QFile::remove(bak);
    if (!QFile::rename(gLogFile, bak)) {
        QFile::copy(gLogFile, bak);
        QFile::remove(gLogFile);
    }
}

QString body(const QString &label, const PendingError &err)
{
    // a non-negative number carries one leading blank in place of the sign
    QString num = err.number < 0 ? QString::number(err.number) : QLatin1Char(' ') + QString::number(err.number);
    return QStringLiteral("處理程序: (") + label + QStringLiteral(")") + CRLF
         + QStringLiteral("執行錯誤, 代碼: ") + num + CRLF
         + QStringLiteral("訊息: ") + CRLF
         + QStringLiteral("     ") + err.description + CRLF
         + CRLF;
}

// A run the user stopped ends through its one quiet path: what fails on
// the way out (the stopped statement, an aborted transaction) is no error.
bool stoppedByUser(const PendingError &err)
{
    return err.number == qserr::Cancelled || progress().Cancelled();
}

// Appends the record and returns its body, the text the warning box shows.
QString appendRecord(const QString &label, const PendingError &err)
{
    appendText(gErrFile, ErrRecord(label, err, QDateTime::currentDateTime()));
    QString b = body(label, err);
    if (gErrRecordHook)
        gErrRecordHook(label, b);
    return b;
}

} // namespace

void ResetMousePointer()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QString ErrRecord(const QString &label, const PendingError &err, const QDateTime &when)
{
    return when.toString(QStringLiteral("'**記錄時間 - 'yy/MM/dd, HH:mm:ss ")) + CRLF + body(label, err);
}

void ShowErrLog(const QString &label, const PendingError &err)
{
    ShowErrLogRet(label, err);
}

MsgAnswer ShowErrLogRet(const QString &label, const PendingError &err)
{
    MsgAnswer answer = MsgAnswer::OK;
    if (stoppedByUser(err)) {
        ResetMousePointer();
        return answer;
    }
    try {
        modal().Beep();
        QString b = appendRecord(label, err);
        answer = modal().MsgBox(b, MsgIcon::Exclamation, MsgButtons::OK);
        ResetMousePointer();
    } catch (...) {
        // a reporter must never fail its caller
    }
    return answer;
}

void WriteErrLog(const QString &label, const PendingError &err)
{
    if (stoppedByUser(err))
        return;
    try {
        appendRecord(label, err);
    } catch (...) {
    }
}

void WriteLog(const QString &text, const QString &file)
{
    QString path = file.isEmpty() ? gLogFile : file;
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" => ") + text + CRLF;
    qint64 size = 0;
    if (!appendText(path, line, &size))
        WriteErrLog(QStringLiteral("WriteLog"), PendingError(qserr::PathNotFound, QStringLiteral("無法寫入記錄檔: ") + path));
    else if (path == gLogFile && size > gLogLimitBytes)
        rollLog();
}

void TrimLogFile(long limitKB)
{
    gLogLimitBytes = qint64(limitKB) * 1024;
    QFileInfo fi(gLogFile);
    if (fi.exists() && fi.size() > gLogLimitBytes)
        rollLog();
}

void TrimErrFile(long limitKB)
{
    QFileInfo fi(gErrFile);
    if (fi.exists() && fi.size() > limitKB * 1024)
        QFile::remove(gErrFile);
}

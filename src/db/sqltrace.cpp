/*
 * Appends each SQL statement to the trace file named by QS412_SQL_TRACE, opening it on first use
 * and counting every statement, traced or not. The open file is kept in a function-local static
 * for the rest of the program. Whenever the list of open database files changes, each one is
 * compared with the trace by device and inode. A trace that is one of them makes the statement
 * throw instead of being written.
 */
#include "db/sqltrace.h"
#include "db/basADODB.h"
#include "base/qserror.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Taken before main() runs, while the current folder is still the one the
// program was started in.
const QString startFolder = QDir::currentPath();

quint64 statementCount = 0;

std::unique_ptr<QFile> &traceFile()
{
    static std::unique_ptr<QFile> file;
    return file;
}

// The open database files last compared with the trace file.
QStringList &checkedDatabases()
{
    static QStringList list;
    return list;
}

// The same device and inode means the same file even when the two paths differ, as through a link
// or a relative name.
bool sameFile(int fd, const QString &path)
{
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void fail(const QString &why)
{
    throw QsError(qserr::FileNotFound, QStringLiteral("QS412_SQL_TRACE: ") + why);
}
} // namespace

QString StatementTracePath()
{
    // Worked out once, so later changes to the variable or to the current folder do not move the
    // trace.
    static const QString path = [] {
        const QString p = qEnvironmentVariable("QS412_SQL_TRACE");
        return p.isEmpty() ? p : QDir::cleanPath(QDir(startFolder).absoluteFilePath(p));
    }();
    return path;
}

QString OpenStatementTrace()
{
    const QString path = StatementTracePath();
    // Already open: nothing more to do, so repeated calls cost nothing.
    if (path.isEmpty() || traceFile())
        return {};
    auto file = std::make_unique<QFile>(path);
    // A folder gets its own message rather than the open call's error text.
    if (QFileInfo(path).isDir())
        return QStringLiteral("cannot write ") + path + QStringLiteral(": a folder");
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file->errorString();
    traceFile() = std::move(file);
    return {};
}

void TraceStatement(const QString &sql)
{
    ++statementCount;
    if (StatementTracePath().isEmpty())
        return;
    const QString why = OpenStatementTrace();
    if (!why.isEmpty())
        fail(why);
    QFile &file = *traceFile();
    const QStringList open = OpenDatabaseFiles();
    // The device and inode check runs only when the set of open databases differs from the last
    // one checked, not for every statement.
    if (open != checkedDatabases()) {
        for (const QString &db : open)
            if (sameFile(file.handle(), db))
                fail(StatementTracePath() + QStringLiteral(" is the open database ") + db);
        checkedDatabases() = open;
    }
    QByteArray rec = sql.trimmed().toUtf8();
    // Each record ends with a line holding only ";", so "select 1" is written as "select 1\n;\n".
    rec += "\n;\n";
    // Flushed after every statement, so the trace holds each statement before it runs.
    if (file.write(rec) != rec.size() || !file.flush())
        fail(QStringLiteral("cannot write ") + StatementTracePath() + QStringLiteral(": ") + file.errorString());
}

quint64 StatementsRun() { return statementCount; }

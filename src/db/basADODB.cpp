#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "db/sqltrace.h"
#include "db/statementstop.h"
#include "base/codepage.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QDateTime>
#include <QFile>
#include <QNetworkInterface>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

namespace {
const QString CRLF = QStringLiteral("\r\n");

// ---- connection strings ----

struct CsPart {
    QString key, value;
    // where the value stands, through to the end of its piece (the next ";"
    // outside braces and quotes, or the end): what masking replaces
    qsizetype valueStart, valueEnd;
};

struct ParsedCs {
    QList<CsPart> parts;
    QString error;   // empty when the whole string reads as key=value pairs
};

// A password key: PWD, Password, and keys ending in one of them
// ("Jet OLEDB:Database Password", "NewPWD"), in any case and with any blanks.
bool isPasswordWordAt(const QString &s, qsizetype at, qsizetype len)
{
    QStringView w = QStringView(s).mid(at, len);
    return w.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           w.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

bool isPasswordKey(const QString &key)
{
    QString k = key.trimmed();
    for (qsizetype len : {qsizetype(3), qsizetype(8)})
        if (k.size() >= len && isPasswordWordAt(k, k.size() - len, len))
            return true;
    return false;
}

// Where a password key followed by "=" starts its value, from `from` on; -1 when none.
qsizetype nextPasswordValue(const QString &s, qsizetype from)
{
    for (qsizetype i = from; i < s.size(); ++i) {
        for (qsizetype len : {qsizetype(3), qsizetype(8)}) {
            if (i + len > s.size() || !isPasswordWordAt(s, i, len))
                continue;
            qsizetype j = i + len;
            while (j < s.size() && s[j].isSpace())
                ++j;
            if (j < s.size() && s[j] == QLatin1Char('='))
                return j + 1;
        }
    }
    return -1;
}

// A value from `v` on, the way ODBC and ADO read it: {braced} with "}}" for
// a brace inside, "quoted" or 'quoted' with the quote doubled inside, or bare
// up to the next ";". Returns the end of its piece (the ";" or the end of the
// text); `value` gets the value, `error` why it is no well-formed value.
qsizetype readValue(const QString &cs, qsizetype v, QString &value, QString &error)
{
    const qsizetype n = cs.size();
    qsizetype i = v;
    while (i < n && cs[i].isSpace() && cs[i] != QLatin1Char(';'))
        ++i;
    QChar open = i < n ? cs[i] : QChar();
    if (open == QLatin1Char('{') || open == QLatin1Char('"') || open == QLatin1Char('\'')) {
        QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
        value.clear();
        qsizetype k = i + 1;
        bool closed = false;
        while (k < n) {
            if (cs[k] == close) {
                if (k + 1 < n && cs[k + 1] == close) {   // doubled: one of it inside the value
                    value += close;
                    k += 2;
                    continue;
                }
                closed = true;
                ++k;
                break;
            }
            value += cs[k++];
        }
        if (!closed) {
            error = QStringLiteral("a value opened with %1 is not closed").arg(open);
            return n;
        }
        qsizetype semi = cs.indexOf(QLatin1Char(';'), k);
        qsizetype end = semi < 0 ? n : semi;
        if (!QStringView(cs).mid(k, end - k).trimmed().isEmpty())
            error = QStringLiteral("text after a closed value");
        return end;
    }
    qsizetype semi = cs.indexOf(QLatin1Char(';'), v);
    qsizetype end = semi < 0 ? n : semi;
    value = cs.mid(v, end - v).trimmed();
    // "UID=probe PWD=secret": a missing ";" would hand the password on as a user name
    if (nextPasswordValue(value, 0) >= 0)
        error = QStringLiteral("a password key inside another value (a missing \";\"?)");
    return end;
}

// "k=v;k={v;v};k="v;v";" split the way ADO and ODBC read it. The pairs are
// read whatever the error; a string with an error is never opened.
ParsedCs parseConnectionString(const QString &cs)
{
    ParsedCs out;
    qsizetype i = 0, n = cs.size();
    while (i < n) {
        while (i < n && (cs[i] == QLatin1Char(';') || cs[i].isSpace()))
            ++i;
        if (i >= n)
            break;
        qsizetype eq = cs.indexOf(QLatin1Char('='), i);
        qsizetype semi0 = cs.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi0 >= 0 && semi0 < eq)) {   // a piece without "=" is no pair: skip it
            if (out.error.isEmpty())
                out.error = QStringLiteral("a piece without \"=\"");
            if (semi0 < 0)
                break;
            i = semi0 + 1;
            continue;
        }
        QString key = cs.mid(i, eq - i).trimmed();
        QString value, error;
        qsizetype end = readValue(cs, eq + 1, value, error);
        if (key.isEmpty() && error.isEmpty())
            error = QStringLiteral("a value without a key");
        if (out.error.isEmpty() && !error.isEmpty())
            out.error = error;
        out.parts.append({key, value, eq + 1, end});
        i = end + 1;
    }
    return out;
}

QString csValue(const QList<CsPart> &parts, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        for (const CsPart &p : parts)
            if (p.key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                return p.value;
    return {};
}

// ---- encrypted connections: psqlODBC's TLS keys, handed to libpq ----

// sslmode (disable, allow, prefer, require, verify-ca, verify-full) and the
// certificate files sslrootcert, sslcert, sslkey of a PostgreSQL string, as
// the QPSQL driver's connect options (";"-separated libpq key=value pairs);
// "" when the string names none, so libpq's defaults apply. A value libpq
// would read otherwise than written is refused: the driver turns every ";"
// into a blank, so a file name holding one would name another file, and an
// unknown mode must not silently become an unencrypted connection.
QString pgTlsOptions(const QList<CsPart> &parts)
{
    static const QStringList modes = {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    QString opts;
    for (const char *key : {"sslmode", "sslrootcert", "sslcert", "sslkey"}) {
        const bool given = std::any_of(parts.begin(), parts.end(), [key](const CsPart &p) {
            return p.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
        });
        if (!given)
            continue;
        QString value = csValue(parts, {key}).trimmed();
        if (qstrcmp(key, "sslmode") == 0) {
            value = value.toLower();
            if (!modes.contains(value))
                throw QsError(qserr::Database, QStringLiteral("連線字串的 sslmode 不正確 (sslmode takes %1: %2)")
                                                   .arg(modes.join(QStringLiteral(", ")), value));
        } else if (value.isEmpty() || value.contains(QLatin1Char(';'))) {
            throw QsError(qserr::Database, QStringLiteral("連線字串的 %1 不正確 (%1 wants a file name without \";\": %2)")
                                               .arg(QLatin1String(key), value));
        }
        // libpq's quoting: the value in single quotes, a quote or a backslash escaped
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        opts += QStringLiteral(";%1='%2'").arg(QLatin1String(key), value);
    }
    return opts;
}

bool isSQLiteFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.read(16);
    return head.size() == 0 || head == QByteArray("SQLite format 3\0", 16);
}

QAtomicInt connectionSerial;

int sqliteBusyTimeoutMs = 10000;

// Connections still open when the application object goes away are closed
// while the database drivers are still loaded; globals such as gCN would
// otherwise close theirs after the drivers are gone.
QSet<AdoConnection *> &openConnections()
{
    static QSet<AdoConnection *> set;
    return set;
}

void closeOpenConnections()
{
    const auto open = openConnections();
    for (AdoConnection *c : open)
        c->Close();
}

// The server's notices (a WARNING with its HINT) are no failure of the
// statement; the client library would print them on stderr, unlabelled.
// They arrive on whichever thread runs the statement: those of the statement
// worker wait here until its statement has ended, and the thread of the
// windows, which owns the logs and the runner's output, hands them on.
std::mutex noticeMutex;
QStringList pendingNotices;

bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

void deliverNotices()
{
    if (!onMainThread())
        return;
    QStringList notices;
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        notices.swap(pendingNotices);
    }
    for (const QString &text : notices) {
        if (gDbNotice)
            gDbNotice(text);
        else
            WriteLog(QStringLiteral("PostgreSQL: ") + text);
    }
}

void serverNotice(void *, const char *message)
{
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        pendingNotices << QString::fromUtf8(message).trimmed();
    }
    deliverNotices();
}

// A long SQLite statement lets the progress window react, and stops once the run is cancelled.
int sqliteProgress(void *)
{
    return progress().Tick() ? 1 : 0;
}

// SQLite reserves LEFT; rewrite left(x, n) calls into substr(x, 1, n), and nothing else.
QString rewriteLeftCalls(const QString &sql)
{
    if (!sql.contains(QLatin1String("left"), Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        QChar c = sql[i];
        if (c == QLatin1Char('\'')) {   // copy a string literal whole
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\''))
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        bool wordStart = i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_'));
        if (wordStart && i + 4 <= n && sql.mid(i, 4).compare(QLatin1String("left"), Qt::CaseInsensitive) == 0) {
            qsizetype j = i + 4;
            while (j < n && sql[j].isSpace())
                ++j;
            if (j < n && sql[j] == QLatin1Char('(')) {
                // find the matching parenthesis and the last comma at depth 1
                int depth = 0;
                qsizetype comma = -1, close = -1;
                for (qsizetype k = j; k < n; ++k) {
                    QChar d = sql[k];
                    if (d == QLatin1Char('\'')) {
                        ++k;
                        while (k < n && !(sql[k] == QLatin1Char('\'') && !(k + 1 < n && sql[k + 1] == QLatin1Char('\''))))
                            k += sql[k] == QLatin1Char('\'') ? 2 : 1;
                        continue;
                    }
                    if (d == QLatin1Char('('))
                        ++depth;
                    else if (d == QLatin1Char(')') && --depth == 0) {
                        close = k;
                        break;
                    } else if (d == QLatin1Char(',') && depth == 1)
                        comma = k;
                }
                if (close > 0 && comma > 0) {
                    QString x = rewriteLeftCalls(sql.mid(j + 1, comma - j - 1));
                    QString len = rewriteLeftCalls(sql.mid(comma + 1, close - comma - 1));
                    out += QStringLiteral("substr(") + x + QStringLiteral(", 1, ") + len.trimmed() + QLatin1Char(')');
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}
} // namespace

QString SQLiteDialectSql(const QString &sql) { return rewriteLeftCalls(sql); }

QString MaskPassword(const QString &cs)
{
    QString out = cs;
    const ParsedCs parsed = parseConnectionString(cs);
    // from the end, so earlier positions stay valid
    for (qsizetype k = parsed.parts.size() - 1; k >= 0; --k) {
        const CsPart &p = parsed.parts[k];
        if (isPasswordKey(p.key))
            out.replace(p.valueStart, p.valueEnd - p.valueStart, QStringLiteral("****"));
    }
    // A password key wherever else it stands: inside another value (a missing
    // ";"), in a piece the parser skipped, in a driver's message echoing the
    // string. Each value runs to the end of its piece, braces and quotes included.
    for (qsizetype v = nextPasswordValue(out, 0); v >= 0; v = nextPasswordValue(out, v)) {
        QString value, error;
        qsizetype end = readValue(out, v, value, error);
        if (QStringView(out).mid(v, end - v).trimmed() != QLatin1String("****"))
            out.replace(v, end - v, QStringLiteral("****"));
        v += 4;
    }
    return out;
}

void SetSQLiteBusyTimeout(int milliseconds) { sqliteBusyTimeoutMs = milliseconds; }

QString ConnectionStringError(const QString &cs) { return parseConnectionString(cs).error; }

AdoConnection::Backend BackendFor(const QString &cs)
{
    const QList<CsPart> parts = parseConnectionString(cs).parts;
    const QString provider = csValue(parts, {"Provider"});
    const QString driver = csValue(parts, {"DRIVER"});
    if (driver.contains(QLatin1String("SQLite3"), Qt::CaseInsensitive) || provider.contains(QLatin1String("SQLite3"), Qt::CaseInsensitive))
        return AdoConnection::Backend::SQLite;
    if (provider.startsWith(QLatin1String("Microsoft.Jet"), Qt::CaseInsensitive)) {
        QString file = csValue(parts, {"Data Source", "DBQ", "Database"});
        return !file.isEmpty() && isSQLiteFile(file) ? AdoConnection::Backend::SQLite : AdoConnection::Backend::None;
    }
    if (driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) || provider.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return AdoConnection::Backend::PostgreSQL;
    return AdoConnection::Backend::None;
}

// ---- AdoConnection ----

AdoConnection::~AdoConnection() { Close(); }

QString AdoConnection::FirstMissingTable(const QStringList &names)
{
    ensureOpen();
    QStringList present;
    // the driver asks the server for its catalogue: a statement like any other
    runStatement([&] {
        present = m_db.tables();
        return true;
    });
    for (const QString &name : names)
        if (!present.contains(name, Qt::CaseInsensitive))
            return name;
    return QString();
}

bool AdoConnection::IsOpen() const { return m_backend != Backend::None && m_db.isOpen(); }

void AdoConnection::Close()
{
    if (m_name.isEmpty())
        return;
    m_exec.reset();
    if (m_pgStop)
        m_pgStop->Closed();
    m_pgStop.reset();
    m_pg = nullptr;
    m_inTrans = false;
    m_pgUtf8 = false;
    m_sqlite = nullptr;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_backend = Backend::None;
    openConnections().remove(this);
}

void AdoConnection::Open(const QString &cs, int commandTimeoutSeconds)
{
    Close();
    m_cs = cs;
    m_timeout = commandTimeoutSeconds;
    const ParsedCs parsed = parseConnectionString(cs);
    // a string read otherwise than its writer meant could hand a password on
    // as a user or database name, into the server's log: it is not used at all
    if (!parsed.error.isEmpty())
        throw QsError(qserr::Database, QStringLiteral("連線字串格式錯誤 (connection string not well formed: %1)").arg(parsed.error));
    const QList<CsPart> &parts = parsed.parts;
    m_provider = ProviderName(cs);
    QString driver = csValue(parts, {"DRIVER"});
    QString file = csValue(parts, {"Database", "Data Source", "DBQ"});

    const Backend want = BackendFor(cs);
    if (want == Backend::None)
        throw QsError(qserr::ProviderMissing,
                      QStringLiteral("找不到提供者 (provider '%1' / driver '%2' is not available on this platform)").arg(m_provider, driver));

    m_name = QStringLiteral("qs412-cn-%1").arg(connectionSerial.fetchAndAddRelaxed(1));
    if (want == Backend::SQLite) {
        if (file.isEmpty() || !QFile::exists(file))
            throw QsError(qserr::Database, QStringLiteral("資料庫檔案不存在: ") + file);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(file);
        // The point-of-sale programs write the same file: a read meeting their
        // lock waits for it, as long as the servers wait for a connection.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyTimeoutMs));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setDatabaseName(csValue(parts, {"DATABASE", "DB"}));
        m_db.setHostName(csValue(parts, {"SERVER", "HOST", "SERVERNAME"}));
        QString port = csValue(parts, {"PORT"});
        m_db.setPort(port.isEmpty() ? 5432 : port.toInt());
        m_db.setUserName(csValue(parts, {"UID", "User ID", "USERNAME"}));
        m_db.setPassword(csValue(parts, {"PWD", "Password"}));
        // A server that stops answering (a frozen host, a dropped link) is
        // noticed without any time limit of the caller: TCP keepalives probe an
        // idle connection (a statement waiting for its result is one) after
        // 30 s, every 10 s, and give up after 3 unanswered probes; data the
        // server does not acknowledge within 60 s ends the connection too.
        // The README gives these values; change them together.
        QString opts = QStringLiteral("connect_timeout=9;keepalives=1;keepalives_idle=30;keepalives_interval=10;"
                                      "keepalives_count=3;tcp_user_timeout=60000");
        if (commandTimeoutSeconds > 0)
            opts += QStringLiteral(";options='-c statement_timeout=%1'").arg(commandTimeoutSeconds * 1000);
        opts += pgTlsOptions(parts);
        // a host list: libpq tries the hosts in order until one serves this use
        if (m_db.hostName().contains(QLatin1Char(',')))
            opts += m_use == Use::Primary ? QStringLiteral(";target_session_attrs=read-write")
                                          : QStringLiteral(";target_session_attrs=prefer-standby");
        m_db.setConnectOptions(opts);
    }
    if (!m_db.open()) {
        QString why = m_db.lastError().text();
        Close();
        // the driver's text may echo the connection parameters: never the password
        throw QsError(qserr::Database, MaskPassword(why));
    }
    if (want == Backend::PostgreSQL) {
        // (Run where the connection is opened, as the connection itself is:
        // on a server that has just answered the connect, bounded by the
        // keepalives should it fall silent in between.)
        // QuotStr doubles quotes and nothing else: that is the whole escape
        // only while backslashes are plain characters in string literals. A
        // server or database configured otherwise would let "\' OR 1=1 --"
        // out of its literal, so every session sets it for itself.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SET standard_conforming_strings = on")) ||
            (m_use == Use::Reports && !q.exec(QStringLiteral("SET default_transaction_read_only = on")))) {
            QString why = q.lastError().text();
            q = QSqlQuery();
            Close();
            throw QsError(qserr::Database, MaskPassword(why));
        }
    }
    m_backend = want;
    const QVariant h = m_db.driver()->handle();
    if (want == Backend::SQLite) {
        m_file = QFileInfo(file).absoluteFilePath();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            m_sqlite = *static_cast<sqlite3 *const *>(h.constData());
            sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqlite), 1000, sqliteProgress, nullptr);
        }
    } else {
        m_file.clear();
        if (h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0))
            if (PGconn *pg = *static_cast<PGconn *const *>(h.constData())) {
                PQsetNoticeProcessor(pg, serverNotice, nullptr);
                m_pg = pg;
                // the key of this session's cancel requests, kept by every request sent with it
                m_pgStop = std::make_shared<PgStatementStop>(pg);
                // the driver settles its text encoding when it connects, as this does
                m_pgUtf8 = qstrcmp(pg_encoding_to_char(PQclientEncoding(pg)), "UTF8") == 0;
            }
    }
    static bool routineAdded = false;
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(closeOpenConnections);
        routineAdded = true;
    }
    openConnections().insert(this);
}

QString AdoConnection::prepareSql(const QString &sql) const
{
    QString s = m_backend == Backend::SQLite ? rewriteLeftCalls(sql) : sql;
    TraceStatement(s);
    return s;
}

void AdoConnection::fail(const QSqlQuery &q, const QString &sql) const
{
    QSqlError e = q.lastError();
    long num = qserr::Database;
    bool ok = false;
    long native = e.nativeErrorCode().toLong(&ok);
    if (ok && native != 0)
        num = -native;
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    Q_UNUSED(sql);
    // the PostgreSQL driver hands the SQLSTATE over as its native code
    const QString state = m_backend == Backend::PostgreSQL ? e.nativeErrorCode() : QString();
    throw QsError(num, ServerFailureText(state, text.trimmed()), state);
}

void AdoConnection::stopStatement()
{
    if (m_pgStop)
        PgStatementStop::Stop(m_pgStop);
    else if (m_sqlite)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqlite));
}

void AdoConnection::ensureOpen()
{
    // an event handled while a statement of this connection waits must not touch it
    if (m_running)
        throw QsError(qserr::Database, QStringLiteral("資料庫忙碌中, 請稍後再試"));
    if (m_backend == Backend::PostgreSQL && m_pg && !m_inTrans) {
        // A connection the server ended while it was idle (a restart, an
        // administrator) has its farewell waiting on the socket: read it now,
        // so the statement goes to a new connection instead of into the void.
        // (its last message and the end of the stream may need a read each)
        auto *pg = static_cast<PGconn *>(m_pg);
        for (int reads = 0; reads < 4 && PQstatus(pg) == CONNECTION_OK && !PQisBusy(pg); ++reads) {
            pollfd fd{PQsocket(pg), POLLIN, 0};
            if (fd.fd < 0 || poll(&fd, 1, 0) <= 0 || !PQconsumeInput(pg))
                break;
        }
        if (PQstatus(pg) == CONNECTION_BAD)
            m_lost = true;
    }
    if (m_lost && !m_inTrans) {
        m_lost = false;
        const QString cs = m_cs;
        WriteLog(QStringLiteral("資料庫連線中斷, 重新連線"));
        try {
            Open(cs, m_timeout);
        } catch (const QsError &e) {
            // the next statement tries again
            m_lost = true;
            m_cs = cs;
            throw QsError(qserr::Database, QStringLiteral("無法連線到資料庫伺服器 (the database server cannot be reached): ")
                                               + QString::fromUtf8(e.what()));
        }
    }
    if (!IsOpen())
        throw QsError(qserr::Database, QStringLiteral("資料庫連線未開啟"));
}

bool AdoConnection::runStatement(const std::function<bool()> &exec)
{
    Progress &p = progress();
    p.Phase(QStringLiteral("查詢資料庫…"));
    bool ok = false;
    // PostgreSQL blocks inside the client library: the statement runs on a
    // worker while this thread keeps the window alive. SQLite runs here and
    // lets the window react from its progress callback.
    std::shared_ptr<PgStatementStop> pgStop = m_pgStop;
    if (pgStop)
        pgStop->Begin();
    m_running = true;
    struct Ended {
        std::shared_ptr<PgStatementStop> &s;
        bool &running;
        ~Ended()
        {
            running = false;
            if (s)
                s->End();
            deliverNotices();
        }
    } ended{pgStop, m_running};
    p.RunBlocking([&] { ok = exec(); }, [this] { stopStatement(); }, m_backend == Backend::PostgreSQL);
    // a connection lost meanwhile is opened again by the next statement
    if (!ok && m_pg && PQstatus(static_cast<PGconn *>(m_pg)) == CONNECTION_BAD)
        m_lost = true;
    // a statement that ended as the cancel came in still ends the run
    p.ThrowIfCancelled();
    return ok;
}

long AdoConnection::Execute(const QString &sql)
{
    ensureOpen();
    QString s = prepareSql(sql);
    // one statement object serves every write of the connection: a batch of
    // inserts would otherwise build and tear one down per row
    if (!m_exec)
        m_exec = std::make_unique<QSqlQuery>(m_db);
    QSqlQuery &q = *m_exec;
    if (!runStatement([&] { return q.exec(s); }))
        fail(q, s);
    long n = q.numRowsAffected();
    q.finish();
    return n;
}

namespace {
// The date kind of a PostgreSQL date or timestamp field, read from the
// server's text of the value (beside the SQLite kinds 1, 2 and -1).
constexpr int PgStoredDate = 3;
// A PostgreSQL text field (text, varchar, char) on a UTF-8 connection: its
// text is the server's bytes as UTF-8, which is all the driver's value is.
constexpr int PgText = 4;
// A PostgreSQL number (an integer, numeric or floating field): its text
// serves as it is where it is the plain form ValueText gives.
constexpr int PgNumber = 5;

// A text value as the server sent it (UTF-8). Most are short and plain
// ASCII: widened in one pass, without the decoder's set-up.
QString plainText(const char *text, int length)
{
    QString out(length, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (int k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x80)
            return QString::fromUtf8(text, length);
        o[k] = c;
    }
    return out;
}

// The server's text of a number in the form NumberText gives its value:
// digits, a point only before a fraction, no trailing zeros, no sign on
// zero. Only up to 15 digits, which the value keeps exactly; false for
// any other text (an exponent, NaN, more digits), which the value serves.
bool plainNumberText(const char *text, int length, QString &out)
{
    int at = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative)
        ++at;
    int point = -1, digits = 0, lastNonZero = -1, intEnd = length;
    bool nonZero = false;
    for (int k = at; k < length; ++k) {
        const char c = text[k];
        if (c == '.' && point < 0) {
            point = k;
            intEnd = k;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        ++digits;
        if (c != '0') {
            nonZero = true;
            if (point >= 0)
                lastNonZero = k;
        }
    }
    if (digits == 0 || digits > 15 || intEnd == at || (point >= 0 && point == length - 1))
        return false;
    if (!nonZero) {
        out = QStringLiteral("0");
        return true;
    }
    // the integer part as sent, the fraction up to its last significant digit
    out = QString::fromLatin1(text, lastNonZero >= 0 ? lastNonZero + 1 : intEnd);
    return true;
}

// 0 plain, 1 date, 2 timestamp, -1 decided by the text (SQLite expressions have no declared type)
int sqliteDateKind(const char *decl)
{
    if (!decl)
        return -1;
    QByteArray d = QByteArray(decl).toLower();
    if (d.contains("timestamp") || d.contains("datetime"))
        return 2;
    if (d.contains("date"))
        return 1;
    if (d.contains("time"))
        return 2;
    return 0;
}
} // namespace

namespace {
// The last reader of a PostgreSQL stream lets it go. The driver then reads
// what is left of the result before the connection serves anything else: a
// stream given up before its end (a cancelled run, a failing report) whose
// statement still runs on the server is stopped there first, or the window
// would wait for all of it. The request is answered before the connection
// goes on, so that it cannot reach the next statement (a cancel that finds
// the server idle is dropped), and a silent server is given up as a
// statement's would be.
void DropStream(const std::shared_ptr<PgStatementStop> &stop, QSqlQuery *query)
{
    // (rows already received say nothing of the statement: it runs until the server says it is done)
    PGconn *pg = stop->Connection();
    if (!pg || PQstatus(pg) != CONNECTION_OK || query->at() == QSql::AfterLastRow ||
        PQtransactionStatus(pg) != PQTRANS_ACTIVE) {
        delete query;
        return;
    }
    stop->Begin();
    PgStatementStop::Stop(stop);
    delete query;
    PgStatementStop::WaitForRequests(PgStatementStop::SeverAfterMs);
    stop->End();
}
} // namespace

Recordset AdoConnection::OpenRecordset(const QString &sql)
{
    return OpenPrepared(sql, {});
}

Recordset AdoConnection::OpenPrepared(const QString &sql, const QVariantList &params)
{
    return open(sql, params, false);
}

Recordset AdoConnection::OpenStream(const QString &sql)
{
    return open(sql, {}, true);
}

Recordset AdoConnection::open(const QString &sql, const QVariantList &params, bool stream)
{
    ensureOpen();
    QString s = prepareSql(sql);
    std::shared_ptr<QSqlQuery> q;
    if (stream && m_pgStop) {
        q = std::shared_ptr<QSqlQuery>(new QSqlQuery(m_db), [stop = m_pgStop](QSqlQuery *query) {
            DropStream(stop, query);
        });
    } else {
        q = std::make_shared<QSqlQuery>(m_db);
    }
    // PostgreSQL streams a forward-only result row by row, and a second query
    // started while it is read (a report's detail query inside its group loop)
    // would silently drop the rest: there the whole result is fetched at once,
    // unless the caller promised to read it alone.
    q->setForwardOnly(stream || m_backend == Backend::SQLite);
    bool ok;
    if (params.isEmpty()) {
        // SQLite computes the first row in here too: a grouped query's whole work
        ok = runStatement([&] { return q->exec(s); });
    } else {
        // PostgreSQL prepares on the server: a statement like any other
        ok = runStatement([&] { return q->prepare(s); });
        if (ok) {
            for (const QVariant &p : params)
                q->addBindValue(p);
            ok = runStatement([&] { return q->exec(); });
        }
    }
    if (!ok)
        fail(*q, s);
    Recordset rs;
    rs.m_q = q;
    rs.m_rec = std::make_shared<QSqlRecord>(q->record());
    rs.m_names = std::make_shared<std::vector<std::pair<QString, int>>>();
    int n = rs.m_rec->count();
    rs.m_dateKinds = std::make_shared<std::vector<int>>(n, 0);
    if (m_backend == Backend::PostgreSQL) {
        // Qt names the driver's handle by the struct behind libpq's typedef
        const char *result = q->result()->handle().typeName();
        rs.m_pgResult = result && (qstrcmp(result, "pg_result*") == 0 || qstrcmp(result, "PGresult*") == 0);
        for (int i = 0; i < n; ++i) {
            const int type = rs.m_rec->field(i).metaType().id();
            if (type == QMetaType::QDateTime || type == QMetaType::QDate)
                (*rs.m_dateKinds)[i] = PgStoredDate;
            else if (type == QMetaType::QString && m_pgUtf8)
                (*rs.m_dateKinds)[i] = PgText;
            else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double)
                (*rs.m_dateKinds)[i] = PgNumber;
        }
    } else if (m_backend == Backend::SQLite) {
        QVariant h = q->result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) {
            auto *stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
            for (int i = 0; i < n && stmt; ++i)
                (*rs.m_dateKinds)[i] = sqliteDateKind(sqlite3_column_decltype(stmt, i));
        } else {
            std::fill(rs.m_dateKinds->begin(), rs.m_dateKinds->end(), -1);
        }
    }
    rs.m_eof = !q->next();
    if (rs.m_eof && q->lastError().isValid())
        fail(*q, s);
    if (rs.m_pgResult) {
        rs.m_pgRow = std::make_shared<Recordset::PgRow>();
        rs.findPgRow();
    }
    if (stream && m_backend == Backend::PostgreSQL) {
        rs.m_pgStop = m_pgStop;
    }
    return rs;
}

void AdoConnection::BeginTrans()
{
    ensureOpen();
    if (!runStatement([this] { return m_db.transaction(); }))
        throw QsError(qserr::Database, m_db.lastError().text());
    m_inTrans = true;
    TraceStatement(QStringLiteral("BEGIN"));
}

void AdoConnection::BeginSerialTrans(int work)
{
    if (!IsOpen())
        throw QsError(qserr::Database, QStringLiteral("資料庫連線未開啟"));
    if (m_backend == Backend::SQLite) {
        // the driver's own BEGIN takes no lock until the first write: two
        // connections could both read before either writes
        Execute(QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    BeginTrans();
    try {
        // the program's number in the first key, the kind of work in the second
        Execute(QStringLiteral("SELECT pg_advisory_xact_lock(412, %1)").arg(work));
    } catch (...) {
        RollbackTrans();
        throw;
    }
}

void AdoConnection::CommitTrans()
{
    // a commit that fails or is stopped leaves the transaction to the caller's rollback
    if (!runStatement([this] { return m_db.commit(); }))
        throw QsError(qserr::Database, m_db.lastError().text());
    m_inTrans = false;
    TraceStatement(QStringLiteral("COMMIT"));
}

void AdoConnection::RollbackTrans()
{
    // The way out of a failure or a cancel, so it is no run's statement (a
    // cancelled run would refuse it) and never throws. It runs here: the
    // server has just answered the statement before it, a lost connection
    // (whose transaction the server has ended itself) is not asked, and the
    // keepalives end a wait on a server that dies in between.
    m_inTrans = false;
    if (m_running || (m_pg && PQstatus(static_cast<PGconn *>(m_pg)) == CONNECTION_BAD))
        return;
    m_db.rollback();
    TraceStatement(QStringLiteral("ROLLBACK"));
}

// ---- Recordset ----

void Recordset::MoveNext()
{
    // between rows the progress window reacts, and a cancel ends the reading
    progress().Poll();
    if (m_q && !m_eof) {
        PGconn *pg = m_pgStop ? m_pgStop->Connection() : nullptr;
        if (pg && PQstatus(pg) == CONNECTION_OK && PQisBusy(pg)) {
            // the rows received so far are used up: wait for the server as for a statement
            std::shared_ptr<PgStatementStop> stop = m_pgStop;
            stop->Begin();
            struct Ended {
                PgStatementStop &s;
                ~Ended() { s.End(); }
            } ended{*stop};
            progress().RunBlocking([this] { m_eof = !m_q->next(); }, [stop] { PgStatementStop::Stop(stop); }, true);
            progress().ThrowIfCancelled();
        } else {
            m_eof = !m_q->next();
        }
        findPgRow();
        // a streamed result that breaks off (a lost connection, a busy or
        // damaged file) must not read as its end
        if (m_eof && m_q->lastError().isValid()) {
            const QSqlError e = m_q->lastError();
            throw QsError(qserr::Database, (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed());
        }
    }
}

int Recordset::FieldCount() const { return m_rec ? m_rec->count() : 0; }
QString Recordset::FieldName(int i) const { return m_rec ? m_rec->fieldName(i) : QString(); }
int Recordset::FieldIndex(const QString &name) const
{
    if (!m_rec)
        return -1;
    if (m_names)
        for (const auto &[known, index] : *m_names)
            if (known == name)
                return index;
    const int index = m_rec->indexOf(name);
    if (m_names && m_names->size() < 64)
        m_names->emplace_back(name, index);
    return index;
}

QVariant Recordset::Value(int i) const
{
    if (!m_q || m_eof)
        throw QsError(3021, QStringLiteral("目前沒有記錄 (BOF 或 EOF)"));
    return m_q->value(i);
}

QVariant Recordset::Value(const QString &name) const
{
    int i = FieldIndex(name);
    if (i < 0)
        throw QsError(3265, QStringLiteral("在集合中找不到項目: ") + name);
    return Value(i);
}

namespace {
// The text of a stored date, 'YYYY-MM-DD' or 'YYYY-MM-DD HH:MM:SS' (SQLite's
// stored forms, PostgreSQL's output of date and timestamp(0)), as ValueText
// gives the date or timestamp: "YYYY/MM/DD", with " HH:MM:SS" unless at
// midnight. Read digit by digit, without a QDateTime, whose local time asks
// the system for the time zone on every value. False for any other text.
// SQLite's readers always took the first 19 characters of a longer text
// (its fraction of a second); PostgreSQL's driver keeps the fraction, so
// there a longer text is left to it.
bool storedDateText(QStringView s, QString &out, bool firstNineteen)
{
    if (firstNineteen && s.size() > 19)
        s = s.left(19);
    const qsizetype n = s.size();
    if (n != 10 && n != 19)
        return false;
    auto digits = [&](qsizetype at, qsizetype count, int &v) {
        v = 0;
        for (qsizetype k = at; k < at + count; ++k) {
            const char16_t c = s[k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (s[4] != u'-' || s[7] != u'-' || !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !QDate::isValid(y, mo, d))
        return false;
    if (n == 19 && ((s[10] != u' ' && s[10] != u'T') || s[13] != u':' || s[16] != u':' || !digits(11, 2, h) ||
                    !digits(14, 2, mi) || !digits(17, 2, sec) || h > 23 || mi > 59 || sec > 59))
        return false;
    const bool midnight = h == 0 && mi == 0 && sec == 0;
    out.resize(midnight ? 10 : 19);
    QChar *o = out.data();
    for (qsizetype k = 0; k < (midnight ? 10 : 19); ++k)
        o[k] = s[k];
    o[4] = o[7] = u'/';
    if (!midnight)
        o[10] = u' ';
    return true;
}
} // namespace

void Recordset::findPgRow()
{
    if (!m_pgRow)
        return;
    m_pgRow->result = nullptr;
    if (!m_q || m_eof)
        return;
    const QVariant h = m_q->result()->handle();
    auto *res = h.isValid() ? *static_cast<PGresult *const *>(h.constData()) : nullptr;
    // a stream's result holds its one row; a whole result all of them
    const int row = m_q->isForwardOnly() ? 0 : m_q->at();
    if (!res || row < 0 || row >= PQntuples(res))
        return;
    m_pgRow->result = res;
    m_pgRow->row = row;
}

const char *Recordset::serverText(int i, int &length) const
{
    if (!m_pgRow || !m_pgRow->result || m_eof)
        return nullptr;
    auto *res = static_cast<const PGresult *>(m_pgRow->result);
    const int row = m_pgRow->row;
    if (i < 0 || i >= PQnfields(res))
        return nullptr;
    if (PQgetisnull(res, row, i)) {
        length = -1;
        return "";
    }
    length = PQgetlength(res, row, i);
    return PQgetvalue(res, row, i);
}

QString Recordset::Text(int i) const
{
    const int kind = m_dateKinds && i >= 0 && i < int(m_dateKinds->size()) ? (*m_dateKinds)[i] : 0;
    if (kind == PgText || kind == PgNumber || kind == PgStoredDate) {
        // the server's text of the value, before the driver makes a value of it
        int length = 0;
        if (const char *text = serverText(i, length)) {
            if (length < 0)
                return {};
            if (kind == PgText)
                return plainText(text, length);
            QString out;
            if (kind == PgNumber ? plainNumberText(text, length, out)
                                 : storedDateText(QString::fromLatin1(text, length), out, false))
                return out;
        }
        return ValueText(Value(i));
    }
    QVariant v = Value(i);
    if (kind != 0 && v.typeId() == QMetaType::QString) {
        QString out;
        if (storedDateText(v.toString(), out, true))
            return out;
    }
    return ValueText(v);
}

QString Recordset::Text(const QString &name) const
{
    int i = FieldIndex(name);
    if (i < 0)
        throw QsError(3265, QStringLiteral("在集合中找不到項目: ") + name);
    return Text(i);
}

QString Recordset::Cell(const QString &name) const { return TableCell(Text(name)); }

bool Recordset::IsNull(const QString &name) const { return Value(name).isNull(); }

void Recordset::Close()
{
    // A PostgreSQL stream given up before its end is stopped on the server
    // by its last reader (DropStream). That is no statement of a run: a
    // cancelled run ends through here too.
    m_q.reset();
    m_rec.reset();
    m_eof = true;
}

// ---- value to text ----

QString NumberText(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return QString::number(d);
    if (d == 0)
        return QStringLiteral("0");
    // whole amounts, most of what reports read, need no decimal conversion
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(qint64(d));
    QString s = QString::number(d, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // plain decimal form: enough decimals for 15 significant digits
        int exp10 = int(std::floor(std::log10(std::fabs(d))));
        int decimals = std::max(0, 14 - exp10);
        s = QString::number(d, 'f', decimals);
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
    }
    return s;
}

QString ValueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        QDateTime t = v.toDateTime();
        // a timestamp at midnight reads as its date, as the product family always showed it
        if (t.time() == QTime(0, 0))
            return t.date().toString(QStringLiteral("yyyy/MM/dd"));
        return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// ---- the data module's routines ----

QStringList OpenDatabaseFiles()
{
    QStringList files;
    for (const AdoConnection *c : openConnections())
        if (!c->DatabaseFile().isEmpty())
            files << c->DatabaseFile();
    return files;
}

QString ServerFailureText(const QString &sqlState, const QString &serverText)
{
    if (sqlState == QLatin1String("25006"))
        return QStringLiteral("資料庫為唯讀 (") + serverText + QLatin1Char(')');
    // A standby cancels a query whose rows the primary's cleanup is about to
    // remove once the query has held replay up for max_standby_streaming_delay.
    if (sqlState == QLatin1String("40001") && serverText.contains(QLatin1String("recovery"), Qt::CaseInsensitive))
        return QStringLiteral("備援伺服器為套用主伺服器的更新而取消了這個查詢 (") + serverText +
               QStringLiteral("); 請資料庫管理人員在備援伺服器設定 hot_standby_feedback = on 後再執行");
    return serverText;
}

bool ConnectADO(const QString &connectionString, AdoConnection &cn, int commandTimeout)
{
    try {
        cn.Open(connectionString, commandTimeout);
        return true;
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("ConnectADO:") + MaskPassword(connectionString), e);
        return false;
    }
}

bool IsNetworkAlive()
{
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : ifaces) {
        auto f = i.flags();
        if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) && !(f & QNetworkInterface::IsLoopBack) &&
            !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

QString Encrypt(const QString &text, const QString &key)
{
    try {
        if (key.isEmpty())
            throw QsError(qserr::InvalidCall, QStringLiteral("Encrypt: 空白的金鑰"));
        // character codes as the ANSI code page has them (a double-byte character is one code)
        auto code = [](QChar c) -> uint {
            if (c.unicode() < 0x80)
                return c.unicode();
            QByteArray b = ToAnsi(QString(c));
            if (b.size() == 2 && b != "??")
                return (uchar(b[0]) << 8) | uchar(b[1]);
            return c.unicode();
        };
        auto character = [](uint x) -> QChar {
            if (x >= 0x8000) {
                QByteArray b;
                b.append(char(x >> 8));
                b.append(char(x & 0xFF));
                QString s = FromAnsi(b);
                if (s.size() == 1 && s[0] != QChar(0xFFFD))
                    return s[0];
            }
            return QChar(char16_t(x));
        };
        QString out = text;
        qsizetype k = 0;
        for (qsizetype i = 0; i < out.size(); ++i) {
            out[i] = character(code(out[i]) ^ code(key[k]));
            k = (k + 1) % key.size();
        }
        return out;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("Encrypt"), e);
        return {};
    }
}

void SetDialect(const QString &provider, const QString &connectionString)
{
    // The server is named by the driver or provider alone: a password or a
    // database name holding "SQLite3" or "PostgreSQL" names nothing.
    const QList<CsPart> parts = parseConnectionString(connectionString).parts;
    const QString named = csValue(parts, {"DRIVER"}) + QLatin1Char(';') + csValue(parts, {"Provider"});
    QString kind;
    if (named.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        kind = QStringLiteral("POSTGRE");
    else if (named.contains(QLatin1String("SQLite3"), Qt::CaseInsensitive))
        kind = QStringLiteral("SQLITE3");
    else
        kind = provider.left(7).toUpper();

    struct Dialect { const char *kind, *type, *now, *quote, *newRNo; };
    static const Dialect table[] = {
        {"SQLITE3", "SQLITE", "strftime('%Y-%m-%d %H:%M:%S' , 'now', 'localtime')", "'", " SELECT last_insert_rowid() AS NewRNo "},
        {"SQLOLED", "MS_SQL", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"MSDASQL", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
        {"MICROSO", "ACCESS", "now()", "#", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"POSTGRE", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
    };
    const Dialect other{"", "SQL_DB", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "};
    const Dialect *d = &other;
    for (const Dialect &row : table)
        if (kind == QLatin1String(row.kind)) {
            d = &row;
            break;
        }
    gDBType = QString::fromLatin1(d->type);
    gNowSQL = QString::fromLatin1(d->now);
    gLikeChar = QStringLiteral("%");
    gDateQuote = QString::fromLatin1(d->quote);
    gNewRNoSQL = QString::fromLatin1(d->newRNo);
    gNullsFirst = gDBType == QLatin1String("PG_SQL") ? QStringLiteral(" NULLS FIRST") : QString();
    gNoIndex = gDBType == QLatin1String("SQLITE") ? QStringLiteral("+") : QString();
}

QString ProviderName(const QString &connectionString)
{
    QString p = csValue(parseConnectionString(connectionString).parts, {"Provider"});
    return p.isEmpty() ? QStringLiteral("MSDASQL.1") : p;
}

void SetDBType(AdoConnection *cn, const QString &connectionText)
{
    try {
        AdoConnection &c = cn ? *cn : gCN;
        SetDialect(c.Provider(), connectionText.isEmpty() ? c.ConnectionString() : connectionText);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("basADODB_SetDBType"), e);
    }
}

bool InitGCNT(const QString &siteId, const QString &commandTimeout)
{
    bool result = false;
    try {
        QString site = siteId.isEmpty() ? GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID")) : siteId;
        gAPID = site;
        gGCNT = GetSetting(QStringLiteral("ZR_MEW"), QStringLiteral("ADOCntStr"), site);
        gDBPwd = GetSetting(QStringLiteral("ZR_MEW"), QStringLiteral("DBPWD"), site);
        gDBPwd = Encrypt(gDBPwd, QStringLiteral("ZR_MEW"));
        if (gGCNT.isEmpty()) {
            gMsg = QStringLiteral("未設定連線字串!") + CRLF + QStringLiteral("請系統管理人員檢查主選單系統設定");
            modal().MsgBox(gMsg, MsgIcon::Critical);
            EndProgram(1);
        }
        gGCNT = WithDatabasePassword(gGCNT);
        int timeout = commandTimeout.isEmpty() ? 0 : commandTimeout.trimmed().toInt();
        if (!ConnectADO(gGCNT, gCN, timeout)) {
            if (IsNetworkAlive()) {
                // the string is shown without its password
                gMsg = QStringLiteral("連線失敗!") + CRLF + MaskPassword(gGCNT) + CRLF;
                modal().MsgBox(gMsg, MsgIcon::Critical);
            } else {
                gMsg = QStringLiteral("連線失敗!") + CRLF + QStringLiteral("[原因]網路已斷線, 請檢查集線器/路由器!!");
                Tell(gMsg, QString());
            }
            EndProgram(1);
        }
        SetDBType(&gCN, gGCNT);
        OpenReportConnection(site, timeout);
        result = true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("basADODB_InitGCNT"), e);
    }
    return result;
}

QString WithDatabasePassword(const QString &cs)
{
    if (cs.contains(QLatin1String("Password="), Qt::CaseInsensitive))
        return cs;
    if (cs.indexOf(QLatin1String(".Jet."), 0, Qt::CaseInsensitive) > 0)
        return cs + QStringLiteral(";Jet OLEDB:Database Password=") + gDBPwd + QStringLiteral(";");
    return cs + QStringLiteral(";Password=") + gDBPwd + QStringLiteral(";");
}

AdoConnection &ReportConnection()
{
    return gReportCN.IsOpen() && gCN.IsOpen() && gReportCN.backend() == gCN.backend() ? gReportCN : gCN;
}

bool OpenReportConnection(const QString &siteId, int commandTimeout)
{
    gReportCN.Close();
    const QString stored = GetSetting(QStringLiteral("ZR_MEW"), QStringLiteral("ADOCntStrReports"), siteId);
    if (stored.isEmpty())
        return true;
    const QString cs = WithDatabasePassword(stored);
    gReportCN.SetUse(AdoConnection::Use::Reports);
    if (ConnectADO(cs, gReportCN, commandTimeout))
        return true;
    // the reports still run, on the one connection: slower for the stores, never wrong
    gMsg = QStringLiteral("無法連線到報表資料庫, 報表改由主資料庫讀取: ") + MaskPassword(cs);
    WriteLog(gMsg);
    return false;
}

std::optional<double> ReplayLagSeconds(AdoConnection &cn, AdoConnection *primary)
{
    if (!cn.IsOpen() || cn.backend() != AdoConnection::Backend::PostgreSQL)
        return std::nullopt;
    // what the primary has written to disk by now, the most a standby can
    // have (asked first: a standby that replays up to it is current), when
    // the primary is at hand
    QString written;
    if (primary && primary != &cn && primary->IsOpen() && primary->backend() == AdoConnection::Backend::PostgreSQL) {
        Recordset p = primary->OpenRecordset(QStringLiteral(
            "select case when pg_is_in_recovery() then '' else pg_current_wal_flush_lsn()::text end as written"));
        written = p.Text(0);
    }
    const QString sql = QStringLiteral("select case when pg_is_in_recovery() then 1 else 0 end as standby,"
                                       " coalesce(extract(epoch from now() - pg_last_xact_replay_timestamp()), 0) as lag") +
                        (written.isEmpty() ? QString()
                                           : QStringLiteral(", case when pg_last_wal_replay_lsn() >= ") + QuotStr(written) +
                                                 QStringLiteral("::pg_lsn then 1 else 0 end as current"));
    // A quiet primary writes nothing to replay: the last replayed transaction
    // grows old while the standby holds everything there is. A standby that
    // follows reaches what the primary had written within milliseconds; one
    // that does not within a second is as old as its last replayed transaction.
    for (int tries = 0;; ++tries) {
        Recordset rs = cn.OpenRecordset(sql);
        if (rs.Text(QStringLiteral("standby")) != QLatin1String("1"))
            return std::nullopt;
        if (!written.isEmpty() && rs.Text(QStringLiteral("current")) == QLatin1String("1"))
            return 0.0;
        if (written.isEmpty() || tries == 10)
            return std::max(0.0, rs.Value(QStringLiteral("lag")).toDouble());
        rs.Close();
        QThread::msleep(100);
    }
}

QString ReplayLagText(double seconds)
{
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s < 60)
        return QStringLiteral("資料延遲 %1 秒").arg(s);
    if (s < 3600)
        return QStringLiteral("資料延遲 %1 分 %2 秒").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("資料延遲 %1 小時 %2 分").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
}

#pragma once
// Connections, recordsets and the SQL dialect. Everything that reads or writes
// a database goes through AdoConnection; failures throw QsError (the pending
// error) for the caller's guard to report.
#include "base/qserror.h"
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class Recordset;
class PgStatementStop;

class AdoConnection {
public:
    enum class Backend { None, SQLite, PostgreSQL };
    // What the connection is for, set before Open. A PostgreSQL SERVER= list
    // of several hosts lets libpq pick one: the primary use must land on the
    // server that takes writes, the reports use prefers a standby; a reports
    // connection is also read-only in itself, whichever server it lands on.
    enum class Use { Primary, Reports };
    void SetUse(Use use) { m_use = use; }
    Use use() const { return m_use; }
    AdoConnection() = default;
    ~AdoConnection();
    AdoConnection(const AdoConnection &) = delete;
    AdoConnection &operator=(const AdoConnection &) = delete;

    // Opens on an ADO-style connection string; throws QsError when it cannot.
    void Open(const QString &connectionString, int commandTimeoutSeconds = 0);
    void Close();
    bool IsOpen() const;
    Backend backend() const { return m_backend; }
    QString ConnectionString() const { return m_cs; }   // as given: holds the password, never show it
    QString Provider() const { return m_provider; }     // "Provider=" value, else "MSDASQL.1"
    // The database file of an open SQLite connection, absolute; "" otherwise.
    QString DatabaseFile() const { return IsOpen() ? m_file : QString(); }
    QSqlDatabase &db() { return m_db; }
    // The first of these tables the database lacks (names in any case), "" when it has them all.
    QString FirstMissingTable(const QStringList &names);

    // Runs a statement without result rows; returns the rows affected.
    long Execute(const QString &sql);
    // Runs a query and returns its rows, forward only.
    Recordset OpenRecordset(const QString &sql);
    // Prepared form (the message catalogue's command); values bound in order.
    Recordset OpenPrepared(const QString &sql, const QVariantList &params);
    // A long result read once from start to end with nothing else run on the
    // connection meanwhile: PostgreSQL hands the rows over one at a time, so
    // memory does not grow with the result.
    Recordset OpenStream(const QString &sql);

    // Transactions serve the few writes that must be all-or-nothing.
    void BeginTrans();
    // A transaction that no other connection doing the same work (named by
    // `work`) can be in at the same time; the second one waits for the first
    // to end. SQLite: the database's write lock taken at the start (BEGIN
    // IMMEDIATE); PostgreSQL: an advisory lock on `work` held to the transaction's end.
    void BeginSerialTrans(int work);
    void CommitTrans();
    void RollbackTrans();

private:
    QString prepareSql(const QString &sql) const;
    Recordset open(const QString &sql, const QVariantList &params, bool stream);
    [[noreturn]] void fail(const QSqlQuery &q, const QString &sql) const;
    // Runs the driver's blocking call of one statement so that the user (or
    // the runner's limit) can stop it on the server; throws the cancelled
    // outcome when the run was stopped.
    bool runStatement(const std::function<bool()> &exec);
    // Stops the statement running now on the server; any thread, returns at once.
    void stopStatement();
    // Before a statement: a PostgreSQL connection that the server or the
    // network dropped is opened again, once, with the same settings (never
    // inside a transaction, whose work would be lost); throws when it is not
    // open and cannot be.
    void ensureOpen();
    QSqlDatabase m_db;
    std::shared_ptr<PgStatementStop> m_pgStop;   // the statements of a PostgreSQL connection
    void *m_pg = nullptr;         // PGconn* of a PostgreSQL connection
    bool m_inTrans = false;       // a transaction begun and not yet ended
    bool m_lost = false;          // a PostgreSQL connection dropped and not yet opened again
    bool m_running = false;       // a statement of this connection is under way
    bool m_pgUtf8 = false;        // a PostgreSQL connection whose client encoding is UTF-8
    void *m_sqlite = nullptr;     // sqlite3* of an SQLite connection
    std::unique_ptr<QSqlQuery> m_exec;
    QString m_name, m_cs, m_provider, m_file;
    Backend m_backend = Backend::None;
    Use m_use = Use::Primary;
    int m_timeout = 0;
};

class Recordset {
public:
    Recordset() = default;
    bool EOF_() const { return m_eof; }
    void MoveNext();
    int FieldCount() const;
    QString FieldName(int i) const;
    // Field index by name without regard to case; -1 when absent.
    int FieldIndex(const QString &name) const;
    QVariant Value(int i) const;
    QVariant Value(const QString &name) const;      // throws QsError for an unknown field
    // The value as text, the way every reader of the program shows it (ValueText).
    QString Text(int i) const;
    QString Text(const QString &name) const;
    // The value as one table cell of a report (TableCell of its text): every
    // database value that goes into a printed or exported line goes through it.
    QString Cell(const QString &name) const;
    bool IsNull(const QString &name) const;
    void Close();

private:
    friend class AdoConnection;
    // A PostgreSQL value's text as the server sent it (length -1: NULL);
    // nullptr where there is no such result to read.
    const char *serverText(int i, int &length) const;
    // Where a PostgreSQL row's values stand: the driver's result and the
    // row in it, found once a row, since asking the driver for them costs
    // more than many a value. Shared, as the query is, by the copies.
    struct PgRow {
        const void *result = nullptr;   // PGresult*, none past the end
        int row = 0;
    };
    void findPgRow();
    std::shared_ptr<PgRow> m_pgRow;
    std::shared_ptr<QSqlQuery> m_q;
    // The result's fields, read once: asking the driver for them per value costs more than the value.
    std::shared_ptr<QSqlRecord> m_rec;
    std::shared_ptr<std::vector<int>> m_dateKinds;   // per field: 0 none, 1 date, 2 timestamp, -1 decide by content
    // The names a reader asked for and their fields: a report names the same
    // few fields on every row, and the record's own search compares each
    // field name without regard to case.
    std::shared_ptr<std::vector<std::pair<QString, int>>> m_names;
    bool m_eof = true;
    bool m_pgResult = false;   // the driver's result is libpq's, to read values from
    // A PostgreSQL stream: the next row may have to wait for the server, so
    // it is read as a statement is, where it can be stopped.
    std::shared_ptr<PgStatementStop> m_pgStop;
};

// NULL -> "", a date "YYYY/MM/DD", a timestamp "YYYY/MM/DD HH:MM:SS", a number
// in plain decimal form without trailing zeros (up to 15 significant digits).
QString ValueText(const QVariant &v);

// Plain decimal form of a number, up to 15 significant digits, no trailing zeros.
QString NumberText(double d);

// The database files of every open SQLite connection (gCN, the message
// catalogue...), absolute: files no export may overwrite.
QStringList OpenDatabaseFiles();

// Where the PostgreSQL server's notices and warnings go (they would otherwise
// be printed on stderr by the client library); unset: the activity log.
inline std::function<void(const QString &notice)> gDbNotice;

// The connection string (or any text holding one) with every value of a
// password key replaced by ****, wherever it stands.
QString MaskPassword(const QString &connectionString);
// Why a connection string does not read as key=value pairs; "" when it does.
// Such a string is never opened.
QString ConnectionStringError(const QString &connectionString);
// The backend a connection string opens, from its DRIVER= or Provider= value
// (and a Jet string's data source); None when no backend here serves it.
AdoConnection::Backend BackendFor(const QString &connectionString);

// How long an SQLite connection opened from now on waits for a lock another
// program holds before its statement fails: 10 s; tests shorten it.
void SetSQLiteBusyTimeout(int milliseconds);

// The one rewrite the SQLite backend applies: left(x, n) -> substr(x, 1, n).
QString SQLiteDialectSql(const QString &sql);

// The one global connection: every write, and every read but the reports'.
inline AdoConnection gCN;
// The site's connection for reports (a read-only standby, say), open only
// when the site names one.
inline AdoConnection gReportCN;
// Where report, query and grid buttons read: gReportCN when it is open on the
// same kind of server as gCN (the dialect is gCN's), else gCN.
AdoConnection &ReportConnection();
// Opens gReportCN on the site's reports connection string (settings store,
// section ADOCntStrReports, the site id as key; its password added as for
// ADOCntStr). True when there is none (all reads stay on gCN) or it opened.
bool OpenReportConnection(const QString &siteId, int commandTimeout = 0);
// The connection string with the site's database password added where it
// has none, as the store's own string is completed.
QString WithDatabasePassword(const QString &connectionString);

// How far a standby's data is behind its primary, in seconds; none when the
// connection is no PostgreSQL standby. A standby that replays, within a
// second, all that the primary (`primary`, when given) has written by now is
// 0 behind however long ago that was; otherwise it is as old as the last
// transaction it replayed.
std::optional<double> ReplayLagSeconds(AdoConnection &cn, AdoConnection *primary = nullptr);
// "資料延遲 1分05秒" and the like, for the status bar and the runner.
QString ReplayLagText(double seconds);

// What a failed statement says: the server's text, with the reason in the
// user's words where its SQLSTATE tells one (a read-only server, a query a
// standby cancelled to go on replaying).
QString ServerFailureText(const QString &sqlState, const QString &serverText);
// The recordset the pickers of the main window's fields share.
inline Recordset gRS;

// ---- the routines of the product family's data module ----
bool ConnectADO(const QString &connectionString, AdoConnection &cn, int commandTimeout = 0);
bool InitGCNT(const QString &siteId = {}, const QString &commandTimeout = {});
void SetDBType(AdoConnection *cn = nullptr, const QString &connectionText = {});
// The dialect table itself, for a provider name and connection string.
void SetDialect(const QString &provider, const QString &connectionString);
// The "Provider=" value of a connection string, "MSDASQL.1" (ODBC) without one.
QString ProviderName(const QString &connectionString);
QString Encrypt(const QString &text, const QString &key);
bool IsNetworkAlive();

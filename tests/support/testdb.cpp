/*
 * Builds the databases the tests run against. Each data-driven case gets a fresh database: either
 * an SQLite file in the test folder, or a newly created database on the PostgreSQL cluster named
 * by the QS412_PG_* variables. PostgreSQL connection strings here come from PgConnectionString,
 * and the standby helpers derive theirs from it by swapping only the server. The standby helpers
 * compare write-ahead-log positions between primary and standby and run statements on the standby.
 * PartitionTickets hands a script to the psql client, while ExecAll and WriteFromSecondConnection
 * work on the global connection gCN, which the caller must have opened first.
 */
#include "testdb.h"
#include "db/basADODB.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

void AddBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("pg") << QStringLiteral("pg");
}

// PostgreSQL counts as present whenever QS412_PG_HOST is set and non-empty; no connection is tried
// here.
bool PgConfigured() { return !qEnvironmentVariable("QS412_PG_HOST").isEmpty(); }

QString PgConnectionString(const QString &database, const QString &password)
{
    // A null password falls back to QS412_PG_PASSWORD, while an empty but non-null one is passed
    // as given; port and user default to 5432 and postgres.
    return QStringLiteral("DRIVER={PostgreSQL Unicode};DATABASE=%1;SERVER=%2;PORT=%3;UID=%4;PWD=%5;")
        .arg(database, qEnvironmentVariable("QS412_PG_HOST"), qEnvironmentVariable("QS412_PG_PORT", QStringLiteral("5432")),
             qEnvironmentVariable("QS412_PG_USER", QStringLiteral("postgres")),
             password.isNull() ? qEnvironmentVariable("QS412_PG_PASSWORD") : password);
}

QString FreshDatabase(const QString &backend, const QString &dir)
{
    static QAtomicInt serial;
    // The per-process counter keeps names apart within a run; e.g. the third call yields test2.db
    // or a database name ending in _2.
    int n = serial.fetchAndAddRelaxed(1);
    if (backend == QLatin1String("sqlite")) {
        QString path = dir + QStringLiteral("/test%1.db").arg(n);
        // A leftover file of the same name from an earlier run is removed so the database starts
        // empty.
        QFile::remove(path);
        QFile f(path);
        f.open(QIODevice::WriteOnly);   // an empty file is a valid, empty SQLite database
        f.close();
        return QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + path + QStringLiteral(";");
    }
    // The empty string tells the caller to skip or fail the case.
    if (!PgConfigured())
        return {};
    // one database per test run and case: suites may run in parallel
    QString name = QStringLiteral("t_%1_%2_%3").arg(QCoreApplication::applicationName().toLower()).arg(QCoreApplication::applicationPid()).arg(n);
    // Dashes are not valid in the unquoted identifier the statements below use, so they become
    // underscores.
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    // A database cannot be created or dropped from inside itself, so these statements go through
    // the maintenance database postgres.
    AdoConnection admin;
    if (!ConnectADO(PgConnectionString(QStringLiteral("postgres")), admin))
        return {};
    try {
        admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        admin.Execute(QStringLiteral("CREATE DATABASE ") + name);
    } catch (...) {
        return {};
    }
    return PgConnectionString(name);
}

QString PgStandbyConnectionString(const QString &database)
{
    const QString host = qEnvironmentVariable("QS412_PG_STANDBY_HOST");
    if (host.isEmpty())
        return {};
    // Port, user and password stay those of the primary; only the SERVER=host; part is replaced by
    // the standby host.
    return PgConnectionString(database).replace(QStringLiteral("SERVER=") + qEnvironmentVariable("QS412_PG_HOST") + ';',
                                                QStringLiteral("SERVER=") + host + ';');
}

bool WaitForStandby(int ms)
{
    AdoConnection primary, standby;
    if (!ConnectADO(PgConnectionString(QStringLiteral("postgres")), primary) ||
        !ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), standby))
        return false;
    try {
        // The primary's insert position is read once, so writes made after this point are not
        // waited for.
        const QString lsn = primary.OpenRecordset(QStringLiteral("select pg_current_wal_insert_lsn()::text")).Text(0);
        QElapsedTimer t;
        t.start();
        // Polls every 50 ms until the standby's replay position reaches that value or ms
        // milliseconds have passed; the check runs at least once even when ms is zero.
        do {
            if (standby.OpenRecordset(QStringLiteral("select case when pg_last_wal_replay_lsn() >= '") + lsn +
                                      QStringLiteral("'::pg_lsn then 1 else 0 end")).Text(0) == QLatin1String("1"))
                return true;
            QThread::msleep(50);
        } while (t.elapsed() < ms);
    } catch (const QsError &e) {
        qWarning("WaitForStandby: %s", qPrintable(e.description));
    }
    return false;
}

bool OnStandby(const QString &sql)
{
    AdoConnection standby;
    if (!ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), standby))
        return false;
    try {
        // The result rows are discarded; only whether the statement ran matters.
        standby.OpenRecordset(sql).Close();
        return true;
    } catch (const QsError &e) {
        qWarning("OnStandby: %s", qPrintable(e.description));
        return false;
    }
}

bool PartitionTickets(const QString &cs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql reads its password from PGPASSWORD; the rest of the environment is inherited.
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("QS412_PG_PASSWORD"));
    p.setProcessEnvironment(env);
    // The database name is cut from the connection string between DATABASE= and the next
    // semicolon. -X skips the user's psqlrc, and ON_ERROR_STOP=1 makes the first failing statement
    // end psql with a non-zero code.
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-h"), qEnvironmentVariable("QS412_PG_HOST"), QStringLiteral("-p"),
                                     qEnvironmentVariable("QS412_PG_PORT", QStringLiteral("5432")), QStringLiteral("-U"),
                                     qEnvironmentVariable("QS412_PG_USER", QStringLiteral("postgres")), QStringLiteral("-d"),
                                     cs.section(QStringLiteral("DATABASE="), 1).section(QLatin1Char(';'), 0, 0), QStringLiteral("-f"),
                                     QStringLiteral(QS412_SOURCE_DIR "/scripts/data/partition-pg.sql")});
    // A run longer than five minutes, a crash or a non-zero exit all count as failure, and
    // standard error is logged.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("partition-pg.sql: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

void ExecAll(const QStringList &statements)
{
    for (const QString &s : statements) {
        try {
            // Statements run in list order. QFAIL returns from this function, so statements after
            // the first failing one are not run.
            gCN.Execute(s);
        } catch (const QsError &e) {
            QFAIL(qPrintable(QStringLiteral("fixture statement failed: ") + s + QStringLiteral(" -> ") + e.description));
        }
    }
}

QString WriteFromSecondConnection()
{
    const QString name = QStringLiteral("second writer");
    QString error;
    {
        // A separate Qt SQLite connection under its own name opens the same file gCN uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(gCN.db().databaseName());
        // a writer that waited would hide a lock held on the other side
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open()) {
            error = QStringLiteral("open: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            // A lock held by gCN makes one of these fail at once, and the driver's text is
            // returned with a prefix naming the step.
            if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pos_note (n INTEGER)")) ||
                !q.exec(QStringLiteral("INSERT INTO pos_note VALUES (1)")))
                error = QStringLiteral("write: ") + q.lastError().text();
        }
        db.close();
    }
    // removeDatabase has to come after db has left scope, which the inner block ensures; otherwise
    // Qt reports the connection as still in use.
    QSqlDatabase::removeDatabase(name);
    return error;
}

#pragma once
// Real databases for the tests: a fresh SQLite file, or a fresh database on
// the private PostgreSQL cluster of scripts/pg-start (QS412_PG_* variables).
#include <QString>
#include <QStringList>

class AdoConnection;

// Adds the backend column ("sqlite", "pg") as rows of a data-driven test.
void AddBackendRows();
// Connection string of a fresh, empty database of the backend; empty (and
// the test skipped or failed, as QS412_REQUIRE_PG says) when PostgreSQL is not there.
// Use through the macro, which returns from the test when there is none.
QString FreshDatabase(const QString &backend, const QString &dir);
bool PgConfigured();
QString PgConnectionString(const QString &database, const QString &password = {});

// The hot standby of that cluster (scripts/pg-standby-start, QS412_PG_STANDBY_HOST):
// its connection string for a database of the primary, "" when there is none.
QString PgStandbyConnectionString(const QString &database);
// Waits until the standby has replayed everything the primary has written so
// far; false when it has not after `ms`.
bool WaitForStandby(int ms = 120000);
// Runs a statement on the standby as its administrator (pausing replay...).
bool OnStandby(const QString &sql);

// Runs scripts/data/partition-pg.sql on the PostgreSQL database of the
// connection string: TK_I partitioned by month. False (with a warning) when it fails.
bool PartitionTickets(const QString &connectionString);

// Skips the test without a standby, or fails it when the run promised one.
#define QS412_REQUIRE_STANDBY()                                                                          \
    do {                                                                                                 \
        if (!PgConfigured() || PgStandbyConnectionString(QStringLiteral("postgres")).isEmpty()) {        \
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_STANDBY"))                                   \
                QFAIL("a PostgreSQL standby is required (QS412_REQUIRE_STANDBY=1) but not configured");  \
            QSKIP("no PostgreSQL standby (run scripts/pg-standby-start)");                              \
        }                                                                                                \
    } while (0)

// Opens gCN on a fresh database of the current row's backend and sets the dialect.
#define QS412_OPEN_BACKEND(backend, dir)                                                  \
    do {                                                                                  \
        QString cs__ = FreshDatabase(backend, dir);                                       \
        if (cs__.isEmpty()) {                                                             \
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))                          \
                QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not reachable");    \
            QSKIP("PostgreSQL not configured (run scripts/pg-start)");                     \
        }                                                                                 \
        QVERIFY2(ConnectADO(cs__, gCN), qPrintable(cs__));                                \
        SetDBType(&gCN, cs__);                                                            \
    } while (0)

// Runs statements on gCN (fixture tables), failing the test on error.
void ExecAll(const QStringList &statements);

// Writes to gCN's SQLite file from a second connection of its own, as a
// point-of-sale program would while this one shows a window, and waits for
// no lock. Returns "" when the write went through, else the driver's error.
QString WriteFromSecondConnection();

// A store database locked by a point-of-sale program: reads wait for the lock,
// and a read that still fails reports the failure instead of passing it by.
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/dbglobals.h"
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {
// Another program's write transaction: an exclusive lock on the file for holdMs.
class LockHolder {
public:
    LockHolder(const QString &file, int holdMs)
    {
        m_thread = std::thread([this, file, holdMs] {
            sqlite3 *db = nullptr;
            if (sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                m_locked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            m_done = true;
            sqlite3_close(db);
        });
        while (!m_locked && !m_done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LockHolder() { m_thread.join(); }
    bool locked() const { return m_locked; }

private:
    std::atomic<bool> m_locked{false}, m_done{false};
    std::thread m_thread;
};
} // namespace

class TestLocks : public QObject {
    Q_OBJECT
    QString m_file;

    void openStore(TempInstall &inst)
    {
        QString cs = FreshDatabase("sqlite", inst.dat);
        m_file = cs.section("Database=", 1).section(';', 0, 0);
        QVERIFY(ConnectADO(cs, gCN));
        SetDBType(&gCN, cs);
        ExecAll({"CREATE TABLE xxPARAM (ParamID varchar(20), ParamValue varchar(255), FileDate timestamp, UpdDate timestamp)",
                 "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('StoreID', 'S001')"});
    }

private slots:
    void cleanup()
    {
        gCN.Close();
        SetSQLiteBusyTimeout(10000);
    }

    // A lock held for two seconds: the read waits and gets its value.
    void readWaitsForShortLock()
    {
        TempInstall inst;
        openStore(inst);
        QElapsedTimer t;
        LockHolder lock(m_file, 2000);
        QVERIFY(lock.locked());
        t.start();
        QString store;
        QVERIFY(getParamValue("StoreID", store));
        QCOMPARE(store, QStringLiteral("S001"));
        QVERIFY2(t.elapsed() >= 1500, qPrintable(QString::number(t.elapsed())));
    }

    // A lock held longer than the time-out: the read fails with the server's
    // reason, and the caller's error path runs (the silent reporter of the
    // parameter read writes its record).
    void readFailsClearlyOnLongLock()
    {
        SetSQLiteBusyTimeout(500);
        TempInstall inst;
        openStore(inst);
        {
            LockHolder lock(m_file, 2500);
            QVERIFY(lock.locked());
            try {
                gCN.OpenRecordset("select ParamValue from xxPARAM");
                QFAIL("a locked read succeeded");
            } catch (const QsError &e) {
                QVERIFY2(e.description.contains("locked"), qPrintable(e.description));
            }
            QString store = "unchanged";
            QVERIFY(!getParamValue("StoreID", store));
            QCOMPARE(store, QStringLiteral("unchanged"));
            QVERIFY(inst.readErr().contains("getParamValue"));
            QVERIFY(inst.readErr().contains("locked"));
        }
        // once the lock is gone the same connection reads again
        QString store;
        QVERIFY(getParamValue("StoreID", store));
        QCOMPARE(store, QStringLiteral("S001"));
    }
};

QTEST_MAIN(TestLocks)
#include "tst_locks.moc"

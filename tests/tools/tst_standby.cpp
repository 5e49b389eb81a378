// Headquarters with a hot standby for the reports: the buttons read the
// standby and give what they give on the primary; what writes (the ticket
// generation, the bank file's tax number) goes to the primary; a read-only
// server and a standby left behind stop the bank file before it writes.
// Needs the standby of scripts/pg-standby-start (QS412_PG_STANDBY_HOST).
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/dbglobals.h"
#include "base/settings.h"
#include "mainwindow/fmQS412.h"
#include "reports/core/buttons.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

struct Run {
    int code;
    QString err;
};

// Each button once, with the fields its page needs, writing what it writes.
QByteArray jobFile(const QString &ticket, const QString &type, const QString &store)
{
    QByteArray job;
    for (const ReportButton &b : ReportButtons()) {
        if (b.kind == ButtonKind::Generation)
            continue;
        QStringList lines{"button = " + b.name};
        switch (b.page) {
        case CriteriaPage::Reports: lines << "field = textDateB=2024/05/01" << "field = textDateE=2024/05/31"; break;
        case CriteriaPage::Queries: lines << "field = txtTKNo=" + ticket << "field = txtTKType2=" + type; break;
        case CriteriaPage::Checks:
            lines << "field = txtCUDateB=2024/05/01" << "field = txtCUDateE=2024/05/31" << "field = txtUStoreID2=" + store;
            break;
        case CriteriaPage::Monthly:
            lines << "field = txtMonthB=202404" << "field = txtMonthE=202405" << "field = txtEndDate=2024/06/30"
                  << "field = txtDayRange(0)=30" << "field = txtDayRange(2)=60" << "field = txtUStoreID3=" + store;
            break;
        default: break;
        }
        // the grid print prints what the analysis before it left in the grid
        if (b.name == QLatin1String("cmdPrintFG"))
            lines.prepend("button = cmdStoreChk01");
        if (b.kind == ButtonKind::Bank)
            lines << "save = " + b.name + ".txt" << "answer = yes";
        else
            lines << "csv = " + b.name + ".csv";
        job += ("[" + b.name + "]\n" + lines.join('\n') + "\n\n").toUtf8();
    }
    return job;
}
} // namespace

class TestStandby : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString primary, standby;   // connection strings of one database

    Run run(const QStringList &args, const QString &subdir = {})
    {
        QProcess p;
        p.setWorkingDirectory(dir.filePath(subdir));
        p.start(Tool, QStringList{"--hq"} + args);
        p.waitForFinished(300000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    // --connect-reports from a file only its owner reads, as a schedule keeps it
    QStringList onStandby()
    {
        QFile f(dir.filePath("standby.cs"));
        if (!f.exists()) {
            f.open(QIODevice::WriteOnly);
            f.write(standby.toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        return {"--connect", primary, "--connect-reports-file", f.fileName()};
    }
    void openPrimary()
    {
        QVERIFY(ConnectADO(primary, gCN));
        SetDBType(&gCN, primary);
    }
    // The window's generation of a batch of store S01, confirmed; what it told.
    QString generate(const QString &batch)
    {
        fmQS412 form;
        form.textTKBatch->setText(batch);
        form.txtUStoreID4->setText("S01");
        ScriptedModal &m = Scripted();
        m.answers.enqueue(QStringLiteral("cmdOK"));
        form.cmdGenDetail->click();
        return m.Messages().join('\n');
    }

private slots:
    void initTestCase()
    {
        QS412_REQUIRE_STANDBY();
        TempInstall inst;
        primary = FreshDatabase(QStringLiteral("pg"), dir.path());
        QVERIFY(!primary.isEmpty());
        standby = PgStandbyConnectionString(primary.section("DATABASE=", 1).section(';', 0, 0));
        QProcess gen;
        gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
                  {"--pg", primary, "--replace", "--stores", "6", "--tickets", "3000", "--months", "14", "--end", "2024-06-30",
                   "--redeemed-in", "2024-05=600", "--seed", "7"});
        QVERIFY(gen.waitForFinished(300000));
        QCOMPARE(gen.exitCode(), 0);
        openPrimary();
        // a batch sold and not yet generated, for the generation
        QVERIFY(LoadTable("TK_H", R"(
            StoreID | TKBatch | TKType | TKDscp  | TKNoB   | TKNoE   | TKDateS    | TKCount | TKPrice | TKAmt
            S01     | SB1     | A      | 禮券500 | SB00001 | SB00003 | 2024/06/01 | 3       | 500     | 1500
            S01     | SB2     | A      | 禮券500 | SC00001 | SC00003 | 2024/06/01 | 3       | 500     | 1500
        )"));
        gCN.Execute("DELETE FROM xxPARAM WHERE upper(ParamID) = 'TAXNO'");
        gCN.Close();
        QVERIFY(WaitForStandby());
    }
    void cleanup()
    {
        gReportCN.Close();
        gCN.Close();
    }

    // A SERVER= list lands the primary use on the server that takes writes
    // and the reports on a standby, whichever comes first; a reports session
    // writes nothing, also on the primary.
    void hostListsAndReadOnlyReports()
    {
        const QString p = qEnvironmentVariable("QS412_PG_HOST"), s = qEnvironmentVariable("QS412_PG_STANDBY_HOST");
        const struct {
            AdoConnection::Use use;
            QString hosts;
            const char *standby;
        } cases[] = {
            {AdoConnection::Use::Primary, s + ',' + p, "0"},
            {AdoConnection::Use::Reports, p + ',' + s, "1"},
            {AdoConnection::Use::Reports, p, "0"},
        };
        for (const auto &c : cases) {
            AdoConnection cn;
            cn.SetUse(c.use);
            QVERIFY(ConnectADO(QString(primary).replace("SERVER=" + p + ';', "SERVER=" + c.hosts + ';'), cn));
            QCOMPARE(cn.OpenRecordset("select case when pg_is_in_recovery() then 1 else 0 end").Text(0), QLatin1String(c.standby));
            if (c.use == AdoConnection::Use::Primary)
                continue;
            try {
                cn.Execute("UPDATE xxPARAM SET ParamValue = ParamValue WHERE 1 = 0");
                QFAIL("a reports session wrote");
            } catch (const QsError &e) {
                QCOMPARE(e.sqlState, QStringLiteral("25006"));
                QVERIFY2(e.description.startsWith(QStringLiteral("資料庫為唯讀 (")), qPrintable(e.description));
            }
        }
    }

    // The tax number typed for the bank file is stored on the primary while
    // the tickets are read on the standby; generation writes to the primary.
    void writesGoToThePrimary()
    {
        QVERIFY(QDir(dir.path()).mkpath("w"));
        Run r = run(onStandby() + QStringList{"--button", "cmd2TaiShinFile", "--field", "textDateB=2024/05/01", "--field",
                                              "textDateE=2024/05/31", "--input", "12345678", "--save", "bank.txt"},
                    "w");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("message: 報表讀取備援伺服器, 資料延遲"), qPrintable(r.err));
        QVERIFY(ReadFileBytes(dir.filePath("w/bank.txt")).startsWith("12345678"));
        openPrimary();
        QCOMPARE(FirstText("SELECT ParamValue FROM xxPARAM WHERE upper(ParamID) = 'TAXNO'"), QStringLiteral("12345678"));

        // the window's reports connection: the site's second string in the settings store
        TempInstall inst;
        SaveSetting("ZR_MEW", "ADOCntStrReports", "ZHQ", standby);
        QVERIFY(OpenReportConnection("ZHQ"));
        QCOMPARE(&ReportConnection(), &gReportCN);
        QCOMPARE(gReportCN.use(), AdoConnection::Use::Reports);
        const QString told = generate("SB1");
        QVERIFY2(told.contains(QStringLiteral("作業完成, 共產生 3 張票券")), qPrintable(told));
        QCOMPARE(CountRows("SELECT TKNo FROM TK_I WHERE TKBatch = 'SB1'"), 3);
    }

    // Every button the runner presses gives on the standby, byte for byte,
    // what it gives on the primary.
    void everyButtonOnTheStandby()
    {
        QVERIFY(WaitForStandby());
        openPrimary();
        const QString ticket = FirstText("SELECT min(TKNo) FROM TK_I WHERE TKDateU >= '2024-05-01'");
        const QString type = FirstText("SELECT TKType FROM TK_I WHERE TKNo = '" + ticket + "'");
        const QString store = FirstText("SELECT min(UStoreID) FROM TK_I WHERE UStoreID <> ''");
        gCN.Close();
        QFile job(dir.filePath("all.ini"));
        QVERIFY(job.open(QIODevice::WriteOnly));
        job.write(jobFile(ticket, type, store));
        job.close();
        // the same outcome per button (a query may find nothing: it stops on both), the same files
        QMap<QString, QStringList> results, outputs;
        for (const QString where : {"p", "s"}) {
            QVERIFY(QDir(dir.path()).mkpath(where));
            const Run r = run((where == QLatin1String("p") ? QStringList{"--connect", primary} : onStandby()) +
                                  QStringList{"--job", job.fileName()},
                              where);
            QVERIFY2(r.code <= 1, qPrintable(r.err));
            QCOMPARE(r.err.contains("message: 報表讀取備援伺服器"), where == QLatin1String("s"));
            results[where] = QString(r.err).replace(dir.filePath(where), QStringLiteral("DIR")).split('\n').filter("result:");
            outputs[where] = QDir(dir.filePath(where)).entryList(QDir::Files, QDir::Name);
        }
        QCOMPARE(results["s"], results["p"]);
        QCOMPARE(results["p"].size(), int(ReportButtons().size()) - 1);
        QCOMPARE(outputs["s"], outputs["p"]);
        QVERIFY2(outputs["p"].size() >= results["p"].size() - 2, qPrintable(results["p"].join('\n')));
        for (const QString &f : outputs["p"])
            QVERIFY2(ReadFileBytes(dir.filePath("p/" + f)) == ReadFileBytes(dir.filePath("s/" + f)), qPrintable(f));
    }

    // On a read-only server the tax number cannot be stored: the bank file
    // stops before its file is chosen; the generation says why it failed.
    void readOnlyServer()
    {
        openPrimary();
        gCN.Execute("DELETE FROM xxPARAM WHERE upper(ParamID) = 'TAXNO'");
        gCN.Close();
        QVERIFY(WaitForStandby());
        QVERIFY(QDir(dir.path()).mkpath("ro"));
        Run r = run({"--connect", standby, "--button", "cmd2TaiShinFile", "--field", "textDateB=2024/05/01", "--field",
                     "textDateE=2024/05/31", "--input", "12345678", "--save", "bank.txt", "--answer", "yes"},
                    "ro");
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("資料庫為唯讀"), qPrintable(r.err));
        QVERIFY2(r.err.contains("message: 統編(TaxNo)無法儲存到資料庫 檔案未寫入任何資料"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("ro/bank.txt")));

        TempInstall inst;
        QVERIFY(ConnectADO(standby, gCN));
        SetDBType(&gCN, standby);
        const QString told = generate("SB2");
        QVERIFY2(told.contains(QStringLiteral("資料庫為唯讀")), qPrintable(told));
        QVERIFY(inst.readErr().contains("資料庫為唯讀"));
    }

    // A standby whose replay stands still is refused the bank file once it
    // is further behind than MaxReplayLag; caught up, it writes, however
    // long ago the primary last wrote.
    void lagGuard()
    {
        QVERIFY(QDir(dir.path()).mkpath("lag"));
        QFile ini(dir.filePath("lag/IDPARAM.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[PARAM]\nMaxReplayLag=0.05\n");   // 3 s
        ini.close();
        const QStringList bank = onStandby() + QStringList{"--ini", ini.fileName(), "--button", "cmd2TaiShinFile", "--field",
                                                           "textDateB=2024/05/01", "--field", "textDateE=2024/05/31",
                                                           "--input", "12345678", "--save", "bank.txt", "--answer", "yes"};
        QVERIFY(OnStandby("select pg_wal_replay_pause()"));
        openPrimary();
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKNo        | TKPrice | TKDateU
            S01     | LAG00000001 | 100     | 2024/05/20
        )"));
        gCN.Close();
        QTest::qWait(4000);
        Run r = run(bank, "lag");
        QVERIFY(OnStandby("select pg_wal_replay_resume()"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("超過 0.05 分鐘 (MaxReplayLag)") && r.err.contains("檔案未寫入任何資料"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("lag/bank.txt")));

        QVERIFY(WaitForStandby());
        QTest::qWait(4000);   // the last transaction replayed is older than the limit now
        r = run(bank, "lag");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(ReadFileBytes(dir.filePath("lag/bank.txt")).contains("LAG00000001"));
    }

    // A report whose statement still needs rows that the primary's cleanup
    // removes is cancelled by the standby (SQLSTATE 40001) once replay has
    // waited max_standby_streaming_delay for it: the run fails and says that
    // the standby cancelled it, with the setting that prevents it.
    void recoveryConflict()
    {
        // The standby cancels at once and sends no feedback that would keep
        // the rows; its settings as they were come back whatever happens.
        QVERIFY(WaitForStandby());
        const QString keep = QStringLiteral(
            "select name , setting from pg_file_settings where sourcefile like '%postgresql.auto.conf' "
            "and name in ('max_standby_streaming_delay' , 'hot_standby_feedback') and applied");
        QStringList restore;
        {
            AdoConnection sb;
            QVERIFY(ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), sb));
            QHash<QString, QString> before;
            for (Recordset rs = sb.OpenRecordset(keep); !rs.EOF_(); rs.MoveNext())
                before.insert(rs.Text(0), rs.Text(1));
            for (const char *name : {"max_standby_streaming_delay", "hot_standby_feedback"})
                restore << (before.contains(name) ? QStringLiteral("ALTER SYSTEM SET %1 = '%2'").arg(name, before[name])
                                                  : QStringLiteral("ALTER SYSTEM RESET %1").arg(name));
        }
        auto restoreSettings = qScopeGuard([&] {
            AdoConnection sb;
            if (!ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), sb))
                return;
            for (const QString &sql : restore)
                sb.Execute(sql);
            sb.OpenRecordset(QStringLiteral("select pg_reload_conf()")).Close();
        });
        for (const char *sql : {"ALTER SYSTEM SET max_standby_streaming_delay = 0", "ALTER SYSTEM SET hot_standby_feedback = off"}) {
            AdoConnection sb;
            QVERIFY(ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), sb));
            sb.Execute(QString::fromLatin1(sql));
        }
        QVERIFY(OnStandby("select pg_reload_conf()"));

        // The report's statement is held on the standby, its snapshot taken,
        // by a view of the tickets that sleeps once per statement (long
        // enough that even the default delay of 30 s would cancel it).
        openPrimary();
        gCN.Execute("CREATE TABLE conflict_rows (n int)");
        gCN.Execute("INSERT INTO conflict_rows SELECT generate_series(1, 100)");
        gCN.Execute("ALTER TABLE TK_I RENAME TO tk_i_rows");
        gCN.Execute("CREATE VIEW TK_I AS SELECT * FROM tk_i_rows WHERE (SELECT 1 FROM pg_sleep(300)) = 1");
        gCN.Close();
        auto restoreTable = qScopeGuard([&] {
            openPrimary();
            gCN.Execute("DROP VIEW IF EXISTS TK_I");
            gCN.Execute("ALTER TABLE tk_i_rows RENAME TO TK_I");
            gCN.Execute("DROP TABLE IF EXISTS conflict_rows");
            gCN.Close();
            WaitForStandby();
        });
        QVERIFY(WaitForStandby());

        QVERIFY(QDir(dir.path()).mkpath("conflict"));
        QProcess p;
        p.setWorkingDirectory(dir.filePath("conflict"));
        p.start(Tool, QStringList{"--hq"} + onStandby() +
                          QStringList{"--button", "cmdPrintVoid", "--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31",
                                      "--csv", "void.csv"});
        auto stop = qScopeGuard([&] {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
        });
        // the statement asleep on the standby, its snapshot taken
        AdoConnection sb;
        QVERIFY(ConnectADO(PgStandbyConnectionString(QStringLiteral("postgres")), sb));
        QElapsedTimer waited;
        waited.start();
        const QString asleep = QStringLiteral("select count(*) from pg_stat_activity where wait_event = 'PgSleep' and state = 'active' "
                                              "and datname = '%1'").arg(primary.section("DATABASE=", 1).section(';', 0, 0));
        while (sb.OpenRecordset(asleep).Text(0) == QLatin1String("0")) {
            QVERIFY2(p.state() != QProcess::NotRunning, p.readAllStandardError().constData());
            QVERIFY2(waited.elapsed() < 120000, "the report's statement never reached the standby");
            QThread::msleep(100);
        }
        // the primary removes rows the standby's statement could still see
        openPrimary();
        gCN.Execute("UPDATE conflict_rows SET n = n + 1");
        gCN.Execute("VACUUM conflict_rows");
        gCN.Close();

        QVERIFY(p.waitForFinished(400000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("備援伺服器為套用主伺服器的更新而取消了這個查詢")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("conflict with recovery")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("hot_standby_feedback = on")), qPrintable(err));
        QVERIFY(!QFile::exists(dir.filePath("conflict/void.csv")));
    }
};

QS412_TEST_MAIN(TestStandby)
#include "tst_standby.moc"

/*
 * Tests what fmQS412::Form_Load and start-up do to the main window: which database gCN ends on,
 * the header and date fields the load fills, the manager panel, and the stops when headquarters
 * cannot be reached or the menu hand-over is missing. Each test builds a TempInstall and installs
 * the ScriptedModal from Scripted(), so message boxes are recorded and answered rather than shown.
 * It then opens a store backend with QS412_OPEN_BACKEND, seeds xxPARAM through storeParams and
 * loads a fresh form. Tests that need PostgreSQL first prepare the ZHQ database and its login
 * settings through headquartersOnTestCluster, and skip when no cluster is configured.
 */
#include "testdb.h"
#include "testsupport.h"
#include "startupfixture.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "startup/basMsg.h"
#include "startup/bmZQ0102.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {
// Text the unreachable-headquarters test expects twice: in the single recorded message window, and
// at the end of the log line, where it is followed by ";" and the server name.
const QString StopHQ = QStringLiteral("無法連線到總部票券資料庫,票券作業不能作業");

// The store database with its parameters; gCN is left open on it.
void storeParams(const QStringList &rows)
{
    // ParamID is the primary key, so a ParamID repeated in rows would break the key on the second
    // INSERT.
    QStringList sql = {"CREATE TABLE xxPARAM (ParamID varchar(30) PRIMARY KEY, ParamValue varchar(255), FileDate timestamp, UpdDate timestamp)"};
    // Each row is a ready-made SQL value list such as 'TKHost','host' and is pasted in as it
    // stands, so callers quote the values themselves; an empty list leaves the table empty.
    for (const QString &r : rows)
        sql << "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES (" + r + ")";
    ExecAll(sql);
}

// The headquarters ticket database "ZHQ" on the test cluster, reached with the
// cluster's user through the settings that replace the built-in one.
bool headquartersOnTestCluster()
{
    // Returns false when no cluster is configured, so callers can skip or fail.
    if (!PgConfigured())
        return false;
    AdoConnection admin;
    // Connects to the maintenance database postgres, because ZHQ may not exist yet.
    if (!ConnectADO(PgConnectionString("postgres"), admin))
        return false;
    try {
        // pg_database lists every database on the cluster, so a count of "0" means ZHQ is created
        // here; the double quotes keep the upper-case name instead of letting it fold to lower
        // case.
        Recordset rs = admin.OpenRecordset("SELECT count(*) AS n FROM pg_database WHERE datname = 'ZHQ'");
        if (rs.Text("n") == "0")
            admin.Execute("CREATE DATABASE \"ZHQ\"");
    } catch (const QsError &) {
        // another suite created it at the same moment
    }
    // The user falls back to postgres when QS412_PG_USER is unset; the password is stored through
    // Encrypt keyed by ZR_MEW, and menuHandover recovers a stored password by passing it through
    // Encrypt again.
    SaveSetting("ZR_MEW", "ZHQ", "UID", qEnvironmentVariable("QS412_PG_USER", "postgres"));
    SaveSetting("ZR_MEW", "ZHQ", "PWD", Encrypt(qEnvironmentVariable("QS412_PG_PASSWORD"), "ZR_MEW"));
    return true;
}
} // namespace

// Qt Test case: each private slot is a test, and each slot ending in _data supplies the rows of
// the test with the same name.
class TestLoad : public QObject {
    Q_OBJECT
private slots:
    void headquartersSwitch_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("tkHost");     // "<none>": no row; "<pg>": the test cluster
        // Whether tab index 3 is enabled after the load.
        QTest::addColumn<bool>("tab3");
        QTest::addColumn<QString>("dbType");
        QTest::newRow("no TKHost") << "sqlite" << "<none>" << false << "SQLITE";
        QTest::newRow("TKHost S") << "sqlite" << "S" << false << "SQLITE";
        QTest::newRow("TKHost empty") << "sqlite" << "" << false << "SQLITE";
        QTest::newRow("store on PostgreSQL, no TKHost") << "pg" << "<none>" << false << "PG_SQL";
        // Only this row points TKHost at a real server, so only here does gCN move to headquarters
        // and gDBType become PG_SQL, even though the store is SQLite.
        QTest::newRow("TKHost names the server") << "sqlite" << "<pg>" << true << "PG_SQL";
    }
    void headquartersSwitch()
    {
        QFETCH(QString, store);
        QFETCH(QString, tkHost);
        QFETCH(bool, tab3);
        QFETCH(QString, dbType);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        // The cluster is checked before the backend is opened, so a skipped row touches nothing;
        // with QS412_REQUIRE_PG=1 the skip becomes a failure.
        if (tkHost == "<pg>" && !headquartersOnTestCluster()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))
                QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not reachable");
            QSKIP("PostgreSQL not configured (run scripts/pg-start)");
        }
        QS412_OPEN_BACKEND(store, inst.dat);
        const QString server = tkHost == "<pg>" ? qEnvironmentVariable("QS412_PG_HOST") : tkHost == "<none>" ? QString() : tkHost;
        storeParams(tkHost == "<none>" ? QStringList() : QStringList{"'TKHost','" + server + "'"});
        // Captured before Form_Load, because in the tab3 case gCN is switched to ZHQ and no longer
        // reports the store: a SQLite store gives its file path, a PostgreSQL store its host.
        const QString storeSource = store == "sqlite" ? gCN.db().databaseName() : gCN.db().hostName();
        gUserID = "U1";

        fmQS412 f;
        f.Form_Load();
        // On failure, the recorded messages joined with '|' explain why something was shown.
        QVERIFY2(m.shown.isEmpty(), qPrintable(m.Messages().join('|')));
        QCOMPARE(f.TKHost(), server);
        QCOMPARE(f.tabPage->isTabEnabled(3), tab3);
        QCOMPARE(gDBType, dbType);
        if (tab3) {
            QCOMPARE(gCN.backend(), AdoConnection::Backend::PostgreSQL);
            QCOMPARE(gCN.db().databaseName(), QStringLiteral("ZHQ"));
            QCOMPARE(gCN.db().hostName(), server);
        }
        // the status label names the store database read before the switch
        QCOMPARE(f.lblStatus->text(), QStringLiteral("U1"));
        QCOMPARE(f.lblStatus->toolTip(), storeSource);
        QCOMPARE(f.lblMode->text(), QString());
        QCOMPARE(f.tabPage->currentIndex(), 0);
        // which database the window reads is always on the status bar, without a password
        const QString dbName = tab3 ? QStringLiteral("ZHQ") : store == "sqlite" ? QFileInfo(storeSource).fileName() : gCN.db().databaseName();
        QVERIFY2(f.lblDatabase->text().startsWith(tab3 ? "總部 " : "分店 "), qPrintable(f.lblDatabase->text()));
        QVERIFY2(f.lblDatabase->toolTip().startsWith(tab3 ? "總部票券資料庫: " : "分店資料庫: ") && f.lblDatabase->toolTip().endsWith(dbName),
                 qPrintable(f.lblDatabase->toolTip()));
        const QString password = qEnvironmentVariable("QS412_PG_PASSWORD");
        // An empty password is skipped, because every string contains the empty string.
        QVERIFY(password.isEmpty() || !(f.lblDatabase->text() + f.lblDatabase->toolTip()).contains(password));
        // headquarters has no sales tables: their reports are not offered there, and say why
        for (QPushButton *b : {f.cmdPrintOrderI, f.cmdPrintS, f.cmdPrintU}) {
            QCOMPARE(b->isEnabled(), !tab3);
            QCOMPARE(b->toolTip().startsWith(QStringLiteral("總部票券資料庫沒有銷售資料表 ")), tab3);
        }
        gCN.Close();
    }

    void fieldsAtLoad_data()
    {
        QTest::addColumn<QString>("apid");
        QTest::addColumn<QString>("storeFields");
        // APID ZHQ means running at headquarters, where the store code fields stay empty even
        // though xxPARAM and gStoreID name S009.
        QTest::newRow("headquarters") << "ZHQ" << "";
        QTest::newRow("store") << "001" << "S009";
    }
    void fieldsAtLoad()
    {
        QFETCH(QString, apid);
        QFETCH(QString, storeFields);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        // StoreID S009 matches the Store row, so the load can look up the store's name.
        storeParams({"'StoreID','S009'"});
        gCN.Execute("CREATE TABLE Store (StoreID varchar(10), StoreName varchar(40))");
        gCN.Execute("INSERT INTO Store VALUES ('S009', '南港店')");
        gAPID = apid;
        gStoreID = "S009";
        // the program file gives the header its date
        QFile exe(inst.bin + "/QS412");
        // The empty program file is created first and then reopened, because setFileTime works on
        // an open file.
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        // A fixed modification time makes the header tooltip text known to the second.
        const QDateTime stamp(QDate(2024, 5, 1), QTime(13, 45, 10));
        QVERIFY(exe.open(QIODevice::ReadWrite) && exe.setFileTime(stamp, QFileDevice::FileModificationTime));
        exe.close();

        fmQS412 f;
        f.Form_Load();
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(f.lblHead[0]->toolTip(), QStringLiteral("檔案日期:2024/5/1 13:45:10"));
        // The status panel opens showing the same file-date text as the header tooltip.
        QCOMPARE(f.elaMsg->Caption(), f.lblHead[0]->toolTip());
        // The version tooltip must be V followed by three dot-separated numbers.
        QVERIFY(f.lblHead[1]->toolTip().contains(QRegularExpression("^V\\d+\\.\\d+\\.\\d+$")));
        const QDate today = QDate::currentDate();
        QCOMPARE(f.lblHead[2]->text(), today.toString("yyyy/MM/dd"));
        // Last day of the month: the first of next month minus one day, e.g. day 30 for a 30-day
        // month.
        const QDate first(today.year(), today.month(), 1), last = first.addMonths(1).addDays(-1);
        QCOMPARE(f.textDateB->text(), first.toString("yyyy/MM/dd"));
        // The end date is written without zero padding, so month 5 reads "5", unlike the padded
        // start date.
        QCOMPARE(f.textDateE->text(), QStringLiteral("%1/%2/%3").arg(last.year()).arg(last.month()).arg(last.day()));
        QCOMPARE(f.txtCUDateB->text(), f.textDateB->text());
        QCOMPARE(f.txtCUDateE->text(), f.textDateE->text());
        QCOMPARE(f.txtChkTKCount->text(), QString());
        QCOMPARE(f.txtUStoreID->text(), storeFields);
        QCOMPARE(f.txtUStoreID2->text(), storeFields);
        // the store's own code comes with its name, as if typed
        const QString name = storeFields.isEmpty() ? QString() : QStringLiteral("南港店");
        QCOMPARE(f.txtUStoreIDName->text(), name);
        QCOMPARE(f.txtUStoreID2Name->text(), name);
        // A single row, the header only, since the load fills no data into fgCU.
        QCOMPARE(f.fgCU->grid().Rows(), 1);
        gCN.Close();
    }

    void headquartersUnreachableEndsTheProgram_data()
    {
        QTest::addColumn<QString>("server");
        // An address that is not expected to answer, so the connect attempt has to time out.
        QTest::newRow("server down") << "127.0.0.254";
        // a name that smuggles further keys into the connection string is no
        // server, even when the string it makes would open
        QTest::newRow("not a server name") << "<pg>;PORT=5432";
    }
    void headquartersUnreachableEndsTheProgram()
    {
        QFETCH(QString, server);
        TempInstall inst;
        // The cluster host is put in only after the cluster check, so the second row's
        // ";PORT=5432" tail still follows a reachable host and only the extra key can make the
        // load refuse it.
        if (server.contains("<pg>")) {
            if (!headquartersOnTestCluster())
                QSKIP("PostgreSQL not configured (run scripts/pg-start)");
            server.replace("<pg>", qEnvironmentVariable("QS412_PG_HOST"));
        }
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        storeParams({"'TKHost','" + server + "'"});
        fmQS412 f;
        QElapsedTimer t;
        t.start();
        bool ended = false;
        try {
            f.Form_Load();
        } catch (const ProgramEnd &) {
            ended = true;
        }
        QVERIFY(ended);
        // The failed connect must give up in under 10 seconds.
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, QStringLiteral("window"));
        QCOMPARE(m.shown[0].title, QStringLiteral("訊息視窗"));
        QCOMPARE(m.shown[0].text, StopHQ);
        // The log's last line ends with " => ", the message, ";" and the server as given, then CR
        // LF.
        QVERIFY(inst.readLog().endsWith((" => " + StopHQ + ";" + server + "\r\n").toUtf8()));
    }

    void managerPanelOnlyForTheConfirmedManager_data()
    {
        QTest::addColumn<QString>("provisional");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("manager") << "RWXN" << "RWXN" << true;
        // The user read at load is only provisional; the menu's confirmed user decides.
        QTest::newRow("IDPARAM.INI says RWXN, menu a clerk") << "RWXN" << "CLERK" << false;
        QTest::newRow("menu hands over the manager") << "clerk" << "RWXN" << true;
        // User IDs are compared case-sensitively, so rwxn is not RWXN.
        QTest::newRow("lower case is another user") << "rwxn" << "rwxn" << false;
    }
    void managerPanelOnlyForTheConfirmedManager()
    {
        QFETCH(QString, provisional);
        QFETCH(QString, confirmed);
        QFETCH(bool, shown);
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        storeParams({});
        gUserID = provisional;
        fmQS412 f;
        f.Form_Load();
        // The panel stays hidden after the load for every row; only ApplyConfirmedUser may show
        // it.
        QVERIFY(f.elaManager->isHidden());
        gUserID = confirmed;
        // Re-applies the user after gUserID changes, which updates both the manager panel and the
        // status label.
        f.ApplyConfirmedUser();
        QCOMPARE(!f.elaManager->isHidden(), shown);
        QCOMPARE(f.lblStatus->text(), confirmed);
        gCN.Close();
    }

    // Start-up as a whole, from the menu's hand-over to the shown window or the stop.
    void startUp_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("handover");
        QTest::addColumn<QString>("stop");       // "": the window is shown
        QTest::newRow("manager") << "RWXN" << "MGR" << true << "";
        QTest::newRow("clerk") << "CLERK" << "CLK" << true << "";
        QTest::newRow("unknown user") << "NOBODY" << "MGR" << true << "ErrorNoUserRec";
        QTest::newRow("group without rights") << "CLERK" << "XXX" << true << "ErrorNoRightRec";
        QTest::newRow("started again without the menu") << "" << "" << false << "請由選單程式啟動";
    }
    void startUp()
    {
        QFETCH(QString, user);
        QFETCH(QString, group);
        QFETCH(bool, handover);
        QFETCH(QString, stop);
        TempInstall inst(false);
        // CustName S001 is what later appears in txtUStoreID; DefUserID names the manager.
        inst.writeIni("[PARAM]\r\nCustName=S001\r\nDefUserID=RWXN\r\n");
        MakeCatalogue(inst.bin);
        const QString storeCs = SqliteFromScript(inst.dat + "/store.db", "idmsg.sql");   // any SQLite file
        {
            AdoConnection cn;
            QVERIFY(ConnectADO(storeCs, cn));
            cn.Execute("CREATE TABLE xxPARAM (ParamID varchar(30) PRIMARY KEY, ParamValue varchar(255), FileDate timestamp, UpdDate timestamp)");
            cn.Execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/05/01')");
        }
        // APID 001 selects the ADOCntStr entry under the same key, so start-up opens store.db.
        SaveSetting("SYS", "ID", "APID", "001");
        SaveSetting("ZR_MEW", "ADOCntStr", "001", storeCs);
        const QString rightsCs = SqliteFromScript(inst.dat + "/rights.db", "rights.sql");
        // Without a hand-over the rights connection string is empty, as when the program is
        // started from a shell.
        WriteHandover(user, group, handover ? rightsCs : QString());

        ScriptedModal &m = Scripted();
        int exitCode = -1;
        // Main reports whether the window is left running and sets exitCode when it stops.
        const bool running = Main(exitCode);
        // The form is created even when start-up stops, so it can be checked for being hidden.
        auto *form = qobject_cast<fmQS412 *>(gMainForm);
        QVERIFY(form);
        if (stop.isEmpty()) {
            QVERIFY2(running, qPrintable(m.Messages().join('|')));
            QVERIFY(m.shown.isEmpty());
            QVERIFY(form->isVisible());
            QCOMPARE(form->lblStatus->text(), user);
            QCOMPARE(!form->elaManager->isHidden(), user == "RWXN");
            // The clerk's group hides the query button; the other users keep it.
            QCOMPARE(form->cmdQuery->isHidden(), user == "CLERK");
            QCOMPARE(form->txtUStoreID->text(), QStringLiteral("S001"));
        } else {
            QVERIFY(!running);
            QCOMPARE(exitCode, 1);
            QVERIFY(!form->isVisible());
            // Stop values starting with Error are message keys looked up through LocalMsg; any
            // other value is the literal text.
            const QString reason = stop.startsWith("Error") ? LocalMsg(stop) : stop;
            const QString stopText = reason + "\r\n" + LocalMsg("ProgStopRun");
            QCOMPARE(m.shown.last().text, stopText);
            QCOMPARE(m.shown.last().icon, MsgIcon::Critical);
            // Guards the comparison above against matching only because both message texts were
            // empty.
            QVERIFY(!LocalMsg("ProgStopRun").isEmpty());
            if (!handover)
                QCOMPARE(inst.readErr(), QByteArray());   // a start from a shell is no fault to record
        }
        // Start-up leaves its form in the global gMainForm, so the test deletes it and resets the
        // pointer, and closes both global connections for the next test.
        delete form;
        gMainForm = nullptr;
        gCN.Close();
        gMsgCN().Close();
    }
    // The menu program's stand-in writes what start-up reads.
    void menuHandover()
    {
        TempInstall inst;
        // The tool is built beside the tests; without it the test is skipped rather than failed.
        const QString tool = qEnvironmentVariable("QS412_TEST_BINARY_DIR") + "/tools/menu-handover/menu-handover";
        if (!QFileInfo(tool).isExecutable())
            QSKIP("menu-handover not built");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the tool at the temporary install's settings directory, so its writes land where
        // GetSetting reads.
        env.insert("POS_SETTINGS_DIR", inst.settings);
        env.insert("QS412_STORE_PASSWORD", "s3cret");
        env.insert("QS412_HQ_PASSWORD", "hq-pw");
        p.setProcessEnvironment(env);
        // --no-start makes the tool only write settings; the user ID with an apostrophe checks
        // that quoting survives the round trip.
        p.start(tool, {"--no-start", "--apid", "001", "--store", "DRIVER={SQLite3 ODBC Driver};Database=/x/store.db;",
                       "--rights", "DRIVER={SQLite3 ODBC Driver};Database=/x/rights.db;", "--user", "O'Neil", "--group", "MGR",
                       "--hq-uid", "hq"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(GetSetting("SYS", "ID", "APID"), QStringLiteral("001"));
        QCOMPARE(GetSetting("ZR_MEW", "ADOCntStr", "001"), QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=/x/store.db;"));
        QCOMPARE(Encrypt(GetSetting("ZR_MEW", "DBPWD", "001"), "ZR_MEW"), QStringLiteral("s3cret"));
        QCOMPARE(Encrypt(GetSetting("ZR_MEW", "ZHQ", "PWD"), "ZR_MEW"), QStringLiteral("hq-pw"));
        QCOMPARE(GetSetting("ZR_MEW", "ZHQ", "UID"), QStringLiteral("hq"));
        QCOMPARE(GetSetting("SYS", "ID", "UserID"), QStringLiteral("O'Neil"));
        QCOMPARE(GetSetting("SYS", "ID", "GrpID"), QStringLiteral("MGR"));
        QCOMPARE(GetSetting("SYS", "ID", "IDMENUCNTSTR"), QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=/x/rights.db;"));
        const QByteArray files = ReadFileBytes(inst.settings + "/ZR_MEW.ini") + ReadFileBytes(inst.settings + "/SYS.ini");
        // Neither password may appear in plain text in the two settings files.
        QVERIFY(!files.contains("s3cret") && !files.contains("hq-pw"));

        // a hand-over without its user is refused, nothing started
        p.start(tool, {"--no-start", "--apid", "001", "--store", "x", "--rights", "y", "--group", "MGR"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }
};

QS412_TEST_MAIN(TestLoad)
#include "tst_load.moc"

#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include <QApplication>
#include <QProcess>
#include <QtTest>

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    void dialectTable_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("newRNo");
        QTest::newRow("sqlite odbc") << "DRIVER={SQLite3 ODBC Driver};Database=/x.db;" << "SQLITE" << "'" << " SELECT last_insert_rowid() AS NewRNo ";
        QTest::newRow("postgres odbc") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=h;" << "PG_SQL" << "'" << " SELECT lastval() AS NewRNo ";
        // at position 1 the test does not see it; the ODBC provider decides, which is PG_SQL too
        QTest::newRow("PostgreSQL at position 1, ODBC") << "PostgreSQL;SERVER=h" << "PG_SQL" << "'" << " SELECT lastval() AS NewRNo ";
        QTest::newRow("PostgreSQL at position 1, Jet") << "PostgreSQL;Provider=Microsoft.Jet.OLEDB.4.0;" << "ACCESS" << "#" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("SQLOLEDB with version") << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=ZHQ;" << "MS_SQL" << "'" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("MSDASQL with suffix, any driver") << "Provider=MSDASQL.1;DRIVER={SQL Server};" << "PG_SQL" << "'" << " SELECT lastval() AS NewRNo ";
        QTest::newRow("oracle") << "Provider=MSDAORA;Data Source=orcl;" << "ORACLE" << "TO_DATE" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("jet, any case") << "provider=microsoft.jet.oledb.4.0;Data Source=a.mdb;" << "ACCESS" << "#" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("other provider") << "Provider=IBMDADB2;" << "SQL_DB" << "'" << " SELECT @@IDENTITY AS 'NewRNo' ";
    }
    void dialectTable()
    {
        QFETCH(QString, cs);
        QFETCH(QString, type);
        QFETCH(QString, quote);
        QFETCH(QString, newRNo);
        SetDialect(ProviderName(cs), cs);
        QCOMPARE(gDBType, type);
        QCOMPARE(gDateQuote, quote);
        QCOMPARE(gNewRNoSQL, newRNo);
        QCOMPARE(gLikeChar, QStringLiteral("%"));
    }

    void encrypt()
    {
        QCOMPARE(Encrypt(Encrypt("7593", "ZR_MEW"), "ZR_MEW"), QStringLiteral("7593"));
        QCOMPARE(Encrypt(Encrypt("密碼Ab9", "ZR_MEW"), "ZR_MEW"), QStringLiteral("密碼Ab9"));
        // a one-character key combines every character with that character
        QCOMPARE(Encrypt("ABC", "\x01"), QStringLiteral("@CB"));
        Scripted();
        QCOMPARE(Encrypt("x", ""), QString());
    }

    void leftRewrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("call") << "select left(CodeType,6) from x" << "select substr(CodeType, 1, 6) from x";
        QTest::newRow("nested and spaced") << "where LEFT (upper(left(a, 3)), 2) = 'AB'" << "where substr(upper(substr(a, 1, 3)), 1, 2) = 'AB'";
        QTest::newRow("left join untouched") << "from a left join b on a.x = b.x" << "from a left join b on a.x = b.x";
        QTest::newRow("inside a literal untouched") << "where x = 'left(a,1)'" << "where x = 'left(a,1)'";
        QTest::newRow("column named leftover") << "select leftover(a, 1)" << "select leftover(a, 1)";
    }
    void leftRewrite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sqlite);
        QCOMPARE(SQLiteDialectSql(sql), sqlite);
    }

    void maskPassword()
    {
        QCOMPARE(MaskPassword("DRIVER={PostgreSQL Unicode};UID=a;PWD=S3cr3tPw;"), QStringLiteral("DRIVER={PostgreSQL Unicode};UID=a;PWD=****;"));
        QCOMPARE(MaskPassword("Provider=X;password={a;b};Jet OLEDB:Database Password=zz;"),
                 QStringLiteral("Provider=X;password=****;Jet OLEDB:Database Password=****;"));
    }

    // The password-append rules, seen in gGCNT; failing strings end start-up with ProgramEnd.
    void initGcntAppend_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("opens");
        QTest::newRow("sqlite, appended") << "DRIVER={SQLite3 ODBC Driver};Database=@DB@" << "pw" << ";Password=pw;" << true;
        QTest::newRow("Password= in any case: nothing") << "DRIVER={SQLite3 ODBC Driver};Database=@DB@;pAsSwOrD=x;" << "pw" << ";pAsSwOrD=x;" << true;
        QTest::newRow("jet form") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=@DB@" << "pw" << ";Jet OLEDB:Database Password=pw;" << true;
        QTest::newRow("sql server form, empty password") << "Provider=SQLOLEDB;Data Source=nohost;" << "" << ";Password=;" << false;
    }
    void initGcntAppend()
    {
        QFETCH(QString, stored);
        QFETCH(QString, password);
        QFETCH(QString, suffix);
        QFETCH(bool, opens);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QString db = FreshDatabase("sqlite", inst.dat);
        db = db.mid(db.indexOf('=', db.indexOf("Database")) + 1).chopped(1);
        stored.replace("@DB@", db);
        SaveSetting("SYS", "ID", "APID", "001");
        SaveSetting("ZR_MEW", "ADOCntStr", "001", stored);
        SaveSetting("ZR_MEW", "DBPWD", "001", Encrypt(password, "ZR_MEW"));
        bool ended = false;
        try {
            QCOMPARE(InitGCNT(), true);
        } catch (const ProgramEnd &) {
            ended = true;
        }
        QCOMPARE(ended, !opens);
        QCOMPARE(gAPID, QStringLiteral("001"));
        QVERIFY2(gGCNT.endsWith(suffix), qPrintable(gGCNT));
        if (opens) {
            QVERIFY(gCN.IsOpen());
        } else {
            QCOMPARE(m.shown.size(), 1);
            QVERIFY(m.shown[0].text.startsWith(QStringLiteral("連線失敗!\r\n")));
            QCOMPARE(m.shown[0].icon, MsgIcon::Critical);
        }
        gCN.Close();
    }

    void initGcntWithoutString()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        SaveSetting("SYS", "ID", "APID", "009");
        QVERIFY_THROWS_EXCEPTION(ProgramEnd, InitGCNT());
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].text, QStringLiteral("未設定連線字串!\r\n請系統管理人員檢查主選單系統設定"));
    }

    // A refused connection never shows or logs the password.
    void failuresKeepThePasswordSecret_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::newRow("refusing server") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=127.0.0.1;PORT=1;UID=u;";
        QTest::newRow("wrong password") << "@PG@";
        QTest::newRow("missing sqlite file") << "DRIVER={SQLite3 ODBC Driver};Database=/nonexistent/store.db;";
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=x;";
        QTest::newRow("malformed") << "garbage without pairs";
    }
    void failuresKeepThePasswordSecret()
    {
        QFETCH(QString, cs);
        if (cs == "@PG@") {
            if (!PgConfigured())
                QSKIP("PostgreSQL not configured");
            cs = PgConnectionString("postgres", "S3cr3tPw");
            cs.remove(";PWD=S3cr3tPw;");
        }
        TempInstall inst;
        ScriptedModal &m = Scripted();
        SaveSetting("SYS", "ID", "APID", "001");
        SaveSetting("ZR_MEW", "ADOCntStr", "001", cs);
        SaveSetting("ZR_MEW", "DBPWD", "001", Encrypt("S3cr3tPw", "ZR_MEW"));
        QVERIFY_THROWS_EXCEPTION(ProgramEnd, InitGCNT());
        WriteLog(gMsg);   // even a caller that logs the message leaks nothing
        QVERIFY(inst.readErr().contains("ConnectADO:"));
        QVERIFY(!inst.readErr().contains("S3cr3tPw"));
        QVERIFY(!inst.readLog().contains("S3cr3tPw"));
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(!m.shown[0].text.contains("S3cr3tPw"));
        QVERIFY(m.shown[0].text.contains("****"));
        if (cs.startsWith("Provider=SQLOLEDB"))
            QVERIFY(inst.readErr().contains("not available on this platform"));
    }

    // The command time-out reaches the server: a statement that runs longer fails.
    void commandTimeout()
    {
        if (!PgConfigured())
            QSKIP("PostgreSQL not configured");
        TempInstall inst;
        AdoConnection cn;
        QVERIFY(ConnectADO(PgConnectionString("postgres"), cn, 1));
        QVERIFY_THROWS_EXCEPTION(QsError, cn.Execute("select pg_sleep(3)"));
        cn.Execute("select 1");   // the connection stays usable
    }

    // The same row reads as the same texts on both servers.
    void valueText_data() { AddBackendRows(); }
    void valueText()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        ExecAll({"CREATE TABLE T (d date, ts timestamp, n numeric(12,2), r double precision, i integer, s varchar(20), z varchar(20))",
                 "INSERT INTO T VALUES ('2024-05-01', '2024-05-01 13:45:10', 1234.50, 0.1, 42, 'O''Neil', NULL)",
                 "INSERT INTO T VALUES ('2024-12-31', '2024-12-31 00:00:00', 100, 1e20, -7, '', NULL)"});
        Recordset rs = gCN.OpenRecordset("select d, TS, n, r, i, s, z, i + 1 AS plus from T order by i desc");
        QStringList row1, row2;
        for (int i = 0; i < rs.FieldCount(); ++i)
            row1 << rs.Text(i);
        QCOMPARE(rs.Text("ts"), QStringLiteral("2024/05/01 13:45:10"));   // any case finds the field
        rs.MoveNext();
        for (int i = 0; i < rs.FieldCount(); ++i)
            row2 << rs.Text(i);
        rs.MoveNext();
        QVERIFY(rs.EOF_());
        QCOMPARE(row1, QStringList({"2024/05/01", "2024/05/01 13:45:10", "1234.5", "0.1", "42", "O'Neil", "", "43"}));
        QCOMPARE(row2, QStringList({"2024/12/31", "2024/12/31", "100", "100000000000000000000", "-7", "", "", "-6"}));
        QVERIFY_THROWS_EXCEPTION(QsError, rs.Text("nosuchfield"));

        // a query read inside the loop of another leaves the outer rows intact
        QStringList seen;
        for (Recordset outer = gCN.OpenRecordset("select i from T order by i"); !outer.EOF_(); outer.MoveNext()) {
            Recordset inner = gCN.OpenRecordset("select count(*) from T where i <= " + outer.Text("i"));
            seen << outer.Text("i") + ":" + inner.Text(0);
        }
        QCOMPARE(seen, QStringList({"-7:1", "42:2"}));
        gCN.Close();
    }

    // Every statement run is traced in a form psql -f and sqlite3 replay.
    void traceReplays_data() { AddBackendRows(); }
    void traceReplays()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        // the database to replay into, made before the trace is emptied
        QString replayDb = backend == "pg" ? FreshDatabase("pg", inst.dat).section("DATABASE=", 1).section(';', 0, 0)
                                           : inst.dat + "/replay.db";
        // the trace file is chosen once per process: replay what this case adds
        QS412_OPEN_BACKEND(backend, inst.dat);
        QString tracePath = qEnvironmentVariable("QS412_SQL_TRACE");
        QVERIFY(!tracePath.isEmpty());
        QFile::resize(tracePath, 0);
        gCN.Execute("CREATE TABLE R (k integer, v varchar(30))");
        gCN.Execute("INSERT INTO R VALUES (1, 'a;b''c')");
        gCN.Execute("INSERT INTO R SELECT k + 1, left(v, 2) FROM R");
        gCN.OpenRecordset("SELECT count(*) FROM R").Close();
        gCN.Close();

        // replay into a fresh database of the same kind
        QProcess p;
        if (backend == "sqlite") {
            QString db = replayDb;
            p.setStandardInputFile(tracePath);
            p.start("sqlite3", {db});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            QProcess q;
            q.start("sqlite3", {db, "select group_concat(v, '|') from R"});
            QVERIFY(q.waitForFinished(30000));
            QCOMPARE(q.readAllStandardOutput().trimmed(), QByteArray("a;b'c|a;"));
        } else {
            QString dbname = replayDb;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PGPASSWORD", qEnvironmentVariable("QS412_PG_PASSWORD"));
            p.setProcessEnvironment(env);
            QStringList conn = {"-h", qEnvironmentVariable("QS412_PG_HOST"), "-p", qEnvironmentVariable("QS412_PG_PORT", "5432"),
                                "-U", qEnvironmentVariable("QS412_PG_USER", "postgres"), "-d", dbname, "-v", "ON_ERROR_STOP=1"};
            p.start("psql", conn + QStringList{"-q", "-f", tracePath});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            QProcess q;
            q.setProcessEnvironment(env);
            q.start("psql", conn + QStringList{"-At", "-c", "select string_agg(v, '|' order by k) from R"});
            QVERIFY(q.waitForFinished(30000));
            QCOMPARE(q.readAllStandardOutput().trimmed(), QByteArray("a;b'c|a;"));
        }
    }
};

int main(int argc, char **argv)
{
    // the trace is switched on for the whole process, as a user would run it
    QTemporaryDir traceDir;
    qputenv("QS412_SQL_TRACE", (traceDir.path() + "/trace.sql").toUtf8());
    QApplication app(argc, argv);
    InitTestProgram();
    TestConnections tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_connections.moc"

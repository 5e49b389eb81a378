/*
 * Tests the database layer: how a connection string sets the dialect globals and picks a backend,
 * how passwords are encrypted for settings and masked in every message, how malformed strings are
 * refused, how InitGCNT builds the global connection from settings, and how quoting, value text,
 * time-outs and the SQL trace behave on SQLite and, when configured, PostgreSQL. Cases that need a
 * live PostgreSQL server skip when PgConfigured is false. main switches the trace on through the
 * environment before the application starts, so every case shares one trace file.
 */
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the expected gDBType, the date quote and the statement that fetches the last
    // inserted key; gLikeChar is % for every row, so it is checked in the test alone.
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
        // The same leading word with a Jet provider gives ACCESS, so the provider decides, not the
        // word.
        QTest::newRow("PostgreSQL at position 1, Jet") << "PostgreSQL;Provider=Microsoft.Jet.OLEDB.4.0;" << "ACCESS" << "#" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("SQLOLEDB with version") << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=ZHQ;" << "MS_SQL" << "'" << " SELECT @@IDENTITY AS 'NewRNo' ";
        // MSDASQL with a version suffix maps to PG_SQL whatever DRIVER= names.
        QTest::newRow("MSDASQL with suffix, any driver") << "Provider=MSDASQL.1;DRIVER={SQL Server};" << "PG_SQL" << "'" << " SELECT lastval() AS NewRNo ";
        // ORACLE is the one row whose date quote is a function name rather than a character.
        QTest::newRow("oracle") << "Provider=MSDAORA;Data Source=orcl;" << "ORACLE" << "TO_DATE" << " SELECT @@IDENTITY AS 'NewRNo' ";
        QTest::newRow("jet, any case") << "provider=microsoft.jet.oledb.4.0;Data Source=a.mdb;" << "ACCESS" << "#" << " SELECT @@IDENTITY AS 'NewRNo' ";
        // An unknown provider falls back to SQL_DB with the @@IDENTITY statement.
        QTest::newRow("other provider") << "Provider=IBMDADB2;" << "SQL_DB" << "'" << " SELECT @@IDENTITY AS 'NewRNo' ";
        // the server is named by the driver or provider, never by a password or a database name
        QTest::newRow("PostgreSQL, SQLite3 in the password") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;PWD=xSQLite3x;" << "PG_SQL" << "'" << " SELECT lastval() AS NewRNo ";
        QTest::newRow("SQLite, PostgreSQL in the file name") << "DRIVER={SQLite3 ODBC Driver};Database=/x/PostgreSQL.db;" << "SQLITE" << "'" << " SELECT last_insert_rowid() AS NewRNo ";
        QTest::newRow("SQL Server, PostgreSQL as database") << "Provider=SQLOLEDB.1;Initial Catalog=PostgreSQL;" << "MS_SQL" << "'" << " SELECT @@IDENTITY AS 'NewRNo' ";
    }
    void dialectTable()
    {
        QFETCH(QString, cs);
        QFETCH(QString, type);
        QFETCH(QString, quote);
        QFETCH(QString, newRNo);
        // SetDialect takes the provider name and the whole string and sets the globals read back
        // below.
        SetDialect(ProviderName(cs), cs);
        QCOMPARE(gDBType, type);
        QCOMPARE(gDateQuote, quote);
        QCOMPARE(gNewRNoSQL, newRNo);
        QCOMPARE(gLikeChar, QStringLiteral("%"));
    }

    void encrypt()
    {
        // Applying Encrypt twice with one key gives the input back, for digits and for CJK text
        // mixed with letters.
        QCOMPARE(Encrypt(Encrypt("7593", "ZR_MEW"), "ZR_MEW"), QStringLiteral("7593"));
        QCOMPARE(Encrypt(Encrypt("密碼Ab9", "ZR_MEW"), "ZR_MEW"), QStringLiteral("密碼Ab9"));
        // a one-character key combines every character with that character
        QCOMPARE(Encrypt("ABC", "\x01"), QStringLiteral("@CB"));
        // The scripted modal, whose beeps and boxes other cases read, is in place before the
        // empty-key call; that call gives an empty text.
        Scripted();
        QCOMPARE(Encrypt("x", ""), QString());
    }

    // SQLite has no left function, so SQLiteDialectSql turns each left(x,n) call into substr(x, 1,
    // n), in any case and with a blank before the parenthesis, and normalises the comma spacing.
    void leftRewrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("call") << "select left(CodeType,6) from x" << "select substr(CodeType, 1, 6) from x";
        // Nested calls are rewritten inside and out: left(a, 3) first, then the outer LEFT around
        // upper.
        QTest::newRow("nested and spaced") << "where LEFT (upper(left(a, 3)), 2) = 'AB'" << "where substr(upper(substr(a, 1, 3)), 1, 2) = 'AB'";
        // A join, a quoted literal and a longer name that starts with left are each left as they
        // are.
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

    // Every value of a password key is masked wherever it stands, so that
    // nothing shown or logged keeps a piece of it.
    void maskPassword_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<QString>("masked");
        QTest::newRow("plain") << "DRIVER={PostgreSQL Unicode};UID=a;PWD=S3cr3tPw;" << "DRIVER={PostgreSQL Unicode};UID=a;PWD=****;";
        QTest::newRow("braced and Jet") << "Provider=X;password={a;b};Jet OLEDB:Database Password=zz;" << "Provider=X;password=****;Jet OLEDB:Database Password=****;";
        // Without a ; before PWD the key is still found, and the mask runs to the next ; or to the
        // end.
        QTest::newRow("missing ; before PWD") << "UID=probe PWD=S3cr3tPw" << "UID=probe PWD=****";
        QTest::newRow("missing ;, more pairs after") << "UID=probe PWD=S3cr3tPw;SERVER=h" << "UID=probe PWD=****;SERVER=h";
        // Inside braces, }} is a literal brace and ; does not end the value, so the whole braced
        // value is replaced.
        QTest::newRow("}} inside braces") << "PWD={S3cr}}3t;Pw};UID=u" << "PWD=****;UID=u";
        QTest::newRow("}} at the end of braces") << "PWD={S3cr3tPw}}};UID=u" << "PWD=****;UID=u";
        // Text after the closing brace goes with it, up to the ;.
        QTest::newRow("text after the braces") << "PWD={S3cr}3tPw;UID=u" << "PWD=****;UID=u";
        QTest::newRow("unclosed brace") << "UID=u;PWD={S3cr3t;Pw" << "UID=u;PWD=****";
        // The blanks after = and before the ; are replaced too, while those before = stay.
        QTest::newRow("any case, blanks") << "uid = u ; pAsSwOrD  =  S3cr3tPw ; x=1" << "uid = u ; pAsSwOrD  =****; x=1";
        QTest::newRow("blank before =") << "UID=u;PWD =S3cr3tPw" << "UID=u;PWD =****";
        QTest::newRow("quoted, quote doubled") << "Password=\"S3c\"\"r3t;Pw\";UID=u" << "Password=****;UID=u";
        QTest::newRow("Jet, single quotes") << "Jet OLEDB:Database Password='S3cr;3tPw'" << "Jet OLEDB:Database Password=****";
        QTest::newRow("two passwords") << "PWD=a1;Password=b2;" << "PWD=****;Password=****;";
        // The mask runs to the first ; after PWD=, so the enclosing value's closing brace goes
        // with it.
        QTest::newRow("inside another braced value") << "DATABASE={db;PWD=S3cr3tPw};UID=u" << "DATABASE={db;PWD=****;UID=u";
        // In a driver's message the value runs to the end of the text, closing quote included.
        QTest::newRow("echoed in a driver's message") << "FATAL: role \"probe PWD=S3cr3tPw\" does not exist" << "FATAL: role \"probe PWD=****";
        // An empty value still becomes ****.
        QTest::newRow("empty password") << "UID=u;PWD=;" << "UID=u;PWD=****;";
        QTest::newRow("no password") << "DRIVER={SQLite3 ODBC Driver};Database=/x/a b.db;" << "DRIVER={SQLite3 ODBC Driver};Database=/x/a b.db;";
        QTest::newRow("the word without =") << "password authentication failed for user \"u\"" << "password authentication failed for user \"u\"";
    }
    void maskPassword()
    {
        QFETCH(QString, cs);
        QFETCH(QString, masked);
        QCOMPARE(MaskPassword(cs), masked);
        // Masking the masked text changes nothing, so a text masked twice reads the same.
        QCOMPARE(MaskPassword(masked), masked);
    }

    // A string that does not read as key=value pairs is never opened: read
    // otherwise than its writer meant, it would hand the password on as a
    // user name into the server's log.
    void malformedStrings_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<bool>("wellFormed");
        // }} is a literal brace and the ; inside braces does not split, so this string is well
        // formed.
        QTest::newRow("good") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=h;PORT=5432;UID=u;PWD={a}}b;c};" << true;
        // A double-quoted value may hold ;, and a doubled ' inside single quotes is one quote.
        QTest::newRow("quoted") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/x/a;b.db\";Jet OLEDB:Database Password='p''q'" << true;
        QTest::newRow("missing ; before PWD") << "DRIVER={PostgreSQL Unicode};UID=probe PWD=S3cr3tPw" << false;
        QTest::newRow("unclosed brace") << "DRIVER={PostgreSQL Unicode};PWD={S3cr3tPw" << false;
        QTest::newRow("text after the braces") << "DRIVER={PostgreSQL Unicode};PWD={S3cr}3tPw;" << false;
        QTest::newRow("piece without =") << "DRIVER={PostgreSQL Unicode};S3cr3tPw;UID=u" << false;
        QTest::newRow("value without key") << "DRIVER={PostgreSQL Unicode};=S3cr3tPw" << false;
    }
    void malformedStrings()
    {
        QFETCH(QString, cs);
        QFETCH(bool, wellFormed);
        // ConnectionStringError gives an empty text for a well-formed string and a description
        // otherwise.
        QCOMPARE(ConnectionStringError(cs).isEmpty(), wellFormed);
        if (!wellFormed) {
            // A malformed string makes Open throw QsError instead of opening, and the error's text
            // holds no piece of the password.
            AdoConnection cn;
            try {
                cn.Open(cs);
                QFAIL("a malformed string was opened");
            } catch (const QsError &e) {
                QVERIFY2(e.description.contains("not well formed"), qPrintable(e.description));
                QVERIFY(!e.description.contains("S3cr"));
            }
        }
    }

    // The backend comes from the DRIVER= or Provider= value (and a Jet
    // string's data source), never from the text as a whole.
    void backendChoice_data()
    {
        using B = AdoConnection::Backend;
        QTest::addColumn<QString>("cs");
        QTest::addColumn<int>("backend");
        QTest::newRow("SQLite driver") << "DRIVER={SQLite3 ODBC Driver};Database=/x/store.db;" << int(B::SQLite);
        QTest::newRow("PostgreSQL driver") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;" << int(B::PostgreSQL);
        QTest::newRow("PostgreSQL, any case and blanks") << " driver = {postgresql ansi} ;database=ZHQ" << int(B::PostgreSQL);
        QTest::newRow("PostgreSQL, SQLite3 in the password") << "DRIVER={PostgreSQL Unicode};PWD=SQLite3;" << int(B::PostgreSQL);
        QTest::newRow("PostgreSQL, SQLite3 as database") << "DRIVER={PostgreSQL Unicode};DATABASE=SQLite3;" << int(B::PostgreSQL);
        QTest::newRow("PostgreSQL, SQLite3 as a key") << "DRIVER={PostgreSQL Unicode};SQLite3=1;" << int(B::PostgreSQL);
        QTest::newRow("SQL Server, PostgreSQL in the password") << "Provider=SQLOLEDB;Password=PostgreSQL;" << int(B::None);
        // A SQLite3 database name under another server's driver gives no backend.
        QTest::newRow("SQL Server driver, SQLite3 database") << "DRIVER={SQL Server};DATABASE=SQLite3;" << int(B::None);
        QTest::newRow("SQLite3 provider") << "Provider=SQLite3;Data Source=/x/store.db;" << int(B::SQLite);
        // For a Jet provider the data source file decides: a real SQLite file gives SQLite, while
        // a text file named .mdb gives None, whatever the password says.
        QTest::newRow("Jet on an SQLite file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=@SQLITE@;" << int(B::SQLite);
        QTest::newRow("Jet on another file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=@TEXT@;" << int(B::None);
        QTest::newRow("Jet, SQLite3 only in the password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=@TEXT@;Jet OLEDB:Database Password=SQLite3" << int(B::None);
    }
    void backendChoice()
    {
        QFETCH(QString, cs);
        QFETCH(int, backend);
        // The placeholders are filled with a text file under an .mdb name and a real SQLite
        // database made by the sqlite3 tool, which must be on the path.
        QTemporaryDir dir;
        QFile text(dir.filePath("notes.mdb"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Standard Jet DB, or anything else");
        text.close();
        QString db = dir.filePath("store.db");
        QVERIFY(QProcess::execute("sqlite3", {db, "create table t (a)"}) == 0);
        cs.replace("@SQLITE@", db).replace("@TEXT@", text.fileName());
        // The backend is compared as an int because the data column holds the enum that way.
        QCOMPARE(int(BackendFor(cs)), backend);
    }

    // On the real server: a PostgreSQL string naming SQLite3 elsewhere opens PostgreSQL.
    void postgresStringNamingSQLite()
    {
        if (!PgConfigured())
            QSKIP("PostgreSQL not configured");
        TempInstall inst;
        AdoConnection cn;
        // A braced Description naming SQLite3 is appended to a working PostgreSQL string.
        QString cs = PgConnectionString("postgres") + "Description={store SQLite3 copy};";
        QVERIFY(ConnectADO(cs, cn));
        QCOMPARE(cn.backend(), AdoConnection::Backend::PostgreSQL);
        SetDBType(&cn, cs);
        QCOMPARE(gDBType, QStringLiteral("PG_SQL"));
    }

    // The password-append rules, seen in gGCNT; failing strings end start-up with ProgramEnd.
    void initGcntAppend_data()
    {
        // stored is the ADOCntStr setting and password the clear DBPWD; suffix is how gGCNT must
        // end once InitGCNT has added the password: Password= for an ODBC string, the Jet key for
        // a Jet one, and nothing new when a password key is there already in any case.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("opens");
        QTest::newRow("sqlite, appended") << "DRIVER={SQLite3 ODBC Driver};Database=@DB@" << "pw" << ";Password=pw;" << true;
        QTest::newRow("Password= in any case: nothing") << "DRIVER={SQLite3 ODBC Driver};Database=@DB@;pAsSwOrD=x;" << "pw" << ";pAsSwOrD=x;" << true;
        QTest::newRow("jet form") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=@DB@" << "pw" << ";Jet OLEDB:Database Password=pw;" << true;
        // An empty password is still appended as Password=, and the nohost source cannot open, so
        // this row ends start-up.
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
        // FreshDatabase gives a connection string; the file path after Database= is cut out, minus
        // its last character, to fill @DB@.
        db = db.mid(db.indexOf('=', db.indexOf("Database")) + 1).chopped(1);
        stored.replace("@DB@", db);
        // APID 001 chooses which ADOCntStr and DBPWD keys are read; the password is stored in its
        // encrypted form.
        SaveSetting("SYS", "ID", "APID", "001");
        SaveSetting("ZR_MEW", "ADOCntStr", "001", stored);
        SaveSetting("ZR_MEW", "DBPWD", "001", Encrypt(password, "ZR_MEW"));
        bool ended = false;
        // A failed open ends start-up by throwing ProgramEnd, caught here so the state after it
        // can still be checked.
        try {
            QCOMPARE(InitGCNT(), true);
        } catch (const ProgramEnd &) {
            ended = true;
        }
        QCOMPARE(ended, !opens);
        QCOMPARE(gAPID, QStringLiteral("001"));
        // gGCNT ends with the suffix whether or not the open succeeded.
        QVERIFY2(gGCNT.endsWith(suffix), qPrintable(gGCNT));
        if (opens) {
            QVERIFY(gCN.IsOpen());
        } else {
            QCOMPARE(m.shown.size(), 1);
            QVERIFY(m.shown[0].text.startsWith(QStringLiteral("連線失敗!\r\n")));
            QCOMPARE(m.shown[0].icon, MsgIcon::Critical);
        }
        // Closed so the next row starts without an open gCN.
        gCN.Close();
    }

    void initGcntWithoutString()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        SaveSetting("SYS", "ID", "APID", "009");
        // With no ADOCntStr saved for APID 009, InitGCNT ends start-up after one box.
        QVERIFY_THROWS_EXCEPTION(ProgramEnd, InitGCNT());
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].text, QStringLiteral("未設定連線字串!\r\n請系統管理人員檢查主選單系統設定"));
    }

    // A refused connection never shows or logs the password.
    void failuresKeepThePasswordSecret_data()
    {
        QTest::addColumn<QString>("cs");
        // The @PG@ rows start from the configured server's string with its PWD pair removed, so
        // the password gets in only through DBPWD or through the malformed tail a row adds.
        QTest::newRow("refusing server") << "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=127.0.0.1;PORT=1;UID=u;";
        QTest::newRow("wrong password") << "@PG@";
        QTest::newRow("missing sqlite file") << "DRIVER={SQLite3 ODBC Driver};Database=/nonexistent/store.db;";
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=x;";
        QTest::newRow("malformed") << "garbage without pairs";
        QTest::newRow("missing ; before PWD") << "@PG@ PWD=S3cr3tPw";
        QTest::newRow("}} inside braces") << "@PG@;PWD={S3c}}r3tPw}x};";
        QTest::newRow("unclosed brace") << "@PG@;PWD={S3cr3tPw";
    }
    void failuresKeepThePasswordSecret()
    {
        QFETCH(QString, cs);
        if (cs.startsWith("@PG@")) {
            if (!PgConfigured())
                QSKIP("PostgreSQL not configured");
            QString pg = PgConnectionString("postgres", "S3cr3tPw");
            pg.remove(";PWD=S3cr3tPw;");
            cs.replace("@PG@", pg);
        }
        TempInstall inst;
        ScriptedModal &m = Scripted();
        SaveSetting("SYS", "ID", "APID", "001");
        SaveSetting("ZR_MEW", "ADOCntStr", "001", cs);
        // Every row gets this password appended from DBPWD, so each failure has a password it
        // could leak.
        SaveSetting("ZR_MEW", "DBPWD", "001", Encrypt("S3cr3tPw", "ZR_MEW"));
        QVERIFY_THROWS_EXCEPTION(ProgramEnd, InitGCNT());
        WriteLog(gMsg);   // even a caller that logs the message leaks nothing
        // The error file names ConnectADO as the failing procedure.
        QVERIFY(inst.readErr().contains("ConnectADO:"));
        // The tail r3tPw is searched for as well as the whole password, which catches a mask that
        // stopped at a brace or a doubled }} inside the value.
        for (const char *piece : {"S3cr3tPw", "r3tPw"}) {
            QVERIFY(!inst.readErr().contains(piece));
            QVERIFY(!inst.readLog().contains(piece));
        }
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(!m.shown[0].text.contains("r3tPw"));
        // The box shows the masked string, not a text with the connection string left out.
        QVERIFY(m.shown[0].text.contains("****"));
        // The SQLOLEDB row fails because that provider is not available here, and the error file
        // says so.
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
        // The third argument sets a one-second command time-out, so pg_sleep(3) outlasts it and
        // must throw.
        QVERIFY(ConnectADO(PgConnectionString("postgres"), cn, 1));
        QVERIFY_THROWS_EXCEPTION(QsError, cn.Execute("select pg_sleep(3)"));
        cn.Execute("select 1");   // the connection stays usable
    }

    // QuotStr's doubled quote is the whole escape on every server, also on a
    // PostgreSQL database whose default takes backslashes as escapes.
    void quotingCorpus_data() { AddBackendRows(); }
    void quotingCorpus()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        // FreshDatabase gives an empty string when PostgreSQL is not configured.
        QString cs = FreshDatabase(backend, inst.dat);
        if (cs.isEmpty())
            QSKIP("PostgreSQL not configured");
        if (backend == "pg") {
            const QString name = cs.section("DATABASE=", 1).section(';', 0, 0);
            {
                AdoConnection admin;
                QVERIFY(ConnectADO(PgConnectionString("postgres"), admin));
                // With standard_conforming_strings off, a backslash inside a quoted literal is
                // read as an escape; QuotStr's doubled quote must hold even then.
                admin.Execute("ALTER DATABASE " + name + " SET standard_conforming_strings = off");
            }
            {   // the database's own default, as a plain client meets it
                // A separate plain QPSQL session shows that the database default is off, since
                // ALTER DATABASE settings reach only new sessions.
                QSqlDatabase raw = QSqlDatabase::addDatabase("QPSQL", "raw-scs");
                raw.setHostName(qEnvironmentVariable("QS412_PG_HOST"));
                raw.setPort(qEnvironmentVariableIntValue("QS412_PG_PORT"));
                raw.setUserName(qEnvironmentVariable("QS412_PG_USER", "postgres"));
                raw.setPassword(qEnvironmentVariable("QS412_PG_PASSWORD"));
                raw.setDatabaseName(name);
                QVERIFY(raw.open());
                QSqlQuery q(raw);
                QVERIFY(q.exec("SHOW standard_conforming_strings") && q.next());
                QCOMPARE(q.value(0).toString(), QStringLiteral("off"));
                // The query and every handle are dropped before removeDatabase, because Qt keeps
                // the connection and warns while a copy is still alive.
                q = QSqlQuery();
                raw.close();
                raw = QSqlDatabase();
                QSqlDatabase::removeDatabase("raw-scs");
            }
        }
        QVERIFY(ConnectADO(cs, gCN));
        // SetDBType sets the dialect globals for this connection before any statement runs.
        SetDBType(&gCN, cs);
        ExecAll({"CREATE TABLE T (s varchar(60))", "INSERT INTO T VALUES ('a')", "INSERT INTO T VALUES ('b')"});
        // Values mix quotes, backslashes and comment markers; read wrongly, one would match the
        // rows a and b or run a DELETE.
        const QStringList corpus = {"\\' OR 1=1 --", "\\'' OR 1=1 --", "x\\", "\\", "a\\' OR s <> \\'",
                                    "a' OR 'a'='a", "'; DELETE FROM T; --", "\\\\'; DELETE FROM T; --", "O'Neil"};
        for (const QString &v : corpus) {
            // T holds only a and b, so each count must be 0.
            Recordset rs = gCN.OpenRecordset("SELECT count(*) AS n FROM T WHERE s = " + QuotStr(v));
            QCOMPARE(rs.Text("n"), QStringLiteral("0"));
        }
        // every value goes in and comes back as itself
        for (const QString &v : corpus)
            gCN.Execute("INSERT INTO T VALUES (" + QuotStr(v) + ")");
        for (const QString &v : corpus) {
            Recordset rs = gCN.OpenRecordset("SELECT s FROM T WHERE s = " + QuotStr(v));
            QVERIFY2(!rs.EOF_(), qPrintable(v));
            QCOMPARE(rs.Text("s"), v);
            rs.MoveNext();
            QVERIFY(rs.EOF_());
        }
        // The count of corpus plus the two first rows shows that no statement removed anything.
        QCOMPARE(gCN.OpenRecordset("SELECT count(*) AS n FROM T").Text("n"), QString::number(corpus.size() + 2));
        gCN.Close();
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
        // order by i desc puts the row with 42 first; plus is a computed column.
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
        // Dates read as yyyy/MM/dd, a timestamp at midnight drops its time (row two), 1234.50
        // reads 1234.5, 1e20 is written out in full, and NULL reads as an empty text.
        QCOMPARE(row1, QStringList({"2024/05/01", "2024/05/01 13:45:10", "1234.5", "0.1", "42", "O'Neil", "", "43"}));
        QCOMPARE(row2, QStringList({"2024/12/31", "2024/12/31", "100", "100000000000000000000", "-7", "", "", "-6"}));
        QVERIFY_THROWS_EXCEPTION(QsError, rs.Text("nosuchfield"));

        // Dates read from their stored text: what no plain date or timestamp
        // reads as still reads as before (SQLite keeps any text in a date
        // column; a PostgreSQL timestamp may carry a fraction of a second).
        // The streamed form reads the same.
        const QList<QPair<QString, QString>> stored =
            backend == "sqlite"
                ? QList<QPair<QString, QString>>{{"2024-05-01T13:45:10", "2024/05/01 13:45:10"},
                                                 {"2024-05-01 13:45:10.250", "2024/05/01 13:45:10"},
                                                 {"2024-05-01 00:00:00.000", "2024/05/01"},
                                                 {"2024-02-30", "2024-02-30"},
                                                 {"2024-05-01 24:00:00", "2024-05-01 24:00:00"},
                                                 {"2024/05/01", "2024/05/01"},
                                                 {"", ""}}
                : QList<QPair<QString, QString>>{{"2024-05-01 13:45:10.25", "2024/05/01 13:45:10"},
                                                 {"2024-05-01 00:00:00.5", "2024/05/01 00:00:00"}};
        // ts is timestamp(3) so PostgreSQL keeps the fraction of a second from the stored rows.
        ExecAll({"CREATE TABLE D (k integer, ts timestamp(3), d date)"});
        for (int k = 0; k < stored.size(); ++k)
            ExecAll({QStringLiteral("INSERT INTO D VALUES (%1, '%2', NULL)").arg(k).arg(stored[k].first)});
        for (bool stream : {false, true}) {
            QStringList got, want;
            const QString sql = "select ts, d from D order by k";
            for (Recordset d = stream ? gCN.OpenStream(sql) : gCN.OpenRecordset(sql); !d.EOF_(); d.MoveNext())
                got << d.Text(0) + "|" + d.Text(1);
            // d is NULL in every row, so each expected line ends with an empty field after the
            // bar.
            for (const auto &s : stored)
                want << s.second + "|";
            QCOMPARE(got, want);
        }

        // A number reads as its value's text, whichever way the value is
        // found: whole or in a fraction, signed, zero, past 15 digits, an
        // exponent, not a number; in a whole result and in a stream.
        ExecAll({"CREATE TABLE N (k integer, n numeric(25,5), r double precision, b bigint)"});
        const QStringList numbers = {"1.5", "-0", "0", "123456789012345", "1234567890123456", "0.00001", "-0.5",
                                     "100.1", "-12345.678", "99999999999.99999"};
        // PostgreSQL gets a NaN; SQLite gets 0 in its place.
        const QStringList reals = {"1e20", "0.1", "-3.25", "1e-7", "123456.75", backend == "pg" ? "'NaN'" : "0", "-0", "2", "0", "1"};
        for (int k = 0; k < numbers.size(); ++k)
            ExecAll({QStringLiteral("INSERT INTO N VALUES (%1, %2, %3, %4)").arg(k).arg(numbers[k], reals[k],
                                                                                     k % 2 ? "9007199254740993" : "-42")});
        // A row of NULLs checks empty values as well.
        ExecAll({"INSERT INTO N VALUES (99, NULL, NULL, NULL)"});
        for (bool stream : {false, true}) {
            const QString sql = "select k, n, r, b, n * 2 AS twice from N order by k";
            int rows = 0;
            for (Recordset n = stream ? gCN.OpenStream(sql) : gCN.OpenRecordset(sql); !n.EOF_(); n.MoveNext(), ++rows)
                for (int i = 0; i < n.FieldCount(); ++i)
                    QCOMPARE(n.Text(i), ValueText(n.Value(i)));
            // The numbers plus the NULL row, in either reading.
            QCOMPARE(rows, numbers.size() + 1);
        }

        // a query read inside the loop of another leaves the outer rows intact
        QStringList seen;
        for (Recordset outer = gCN.OpenRecordset("select i from T order by i"); !outer.EOF_(); outer.MoveNext()) {
            // The inner query runs while the outer one is still being read; its count is taken at
            // each outer row.
            Recordset inner = gCN.OpenRecordset("select count(*) from T where i <= " + outer.Text("i"));
            seen << outer.Text("i") + ":" + inner.Text(0);
        }
        // T holds -7 and 42, so the counts at or below them are 1 and 2.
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
        // The path is the one main put in the environment before start-up.
        QString tracePath = qEnvironmentVariable("QS412_SQL_TRACE");
        QVERIFY(!tracePath.isEmpty());
        // Truncated after the connection opened, so the file holds only the statements below.
        QFile::resize(tracePath, 0);
        gCN.Execute("CREATE TABLE R (k integer, v varchar(30))");
        gCN.Execute("INSERT INTO R VALUES (1, 'a;b''c')");
        // left runs here as well; the replay must give back the same first two characters, a;.
        gCN.Execute("INSERT INTO R SELECT k + 1, left(v, 2) FROM R");
        // A query is traced as well and must replay without error.
        gCN.OpenRecordset("SELECT count(*) FROM R").Close();
        gCN.Close();

        // replay into a fresh database of the same kind
        QProcess p;
        if (backend == "sqlite") {
            QString db = replayDb;
            // sqlite3 reads the trace on its standard input and runs it against the replay file.
            p.setStandardInputFile(tracePath);
            p.start("sqlite3", {db});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            QProcess q;
            q.start("sqlite3", {db, "select group_concat(v, '|') from R"});
            QVERIFY(q.waitForFinished(30000));
            // The value with a ; and a doubled quote comes back whole, and its copy cut to two
            // characters reads a;.
            QCOMPARE(q.readAllStandardOutput().trimmed(), QByteArray("a;b'c|a;"));
        } else {
            QString dbname = replayDb;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // psql takes the password from PGPASSWORD, so it does not ask for one.
            env.insert("PGPASSWORD", qEnvironmentVariable("QS412_PG_PASSWORD"));
            p.setProcessEnvironment(env);
            QStringList conn = {"-h", qEnvironmentVariable("QS412_PG_HOST"), "-p", qEnvironmentVariable("QS412_PG_PORT", "5432"),
                                "-U", qEnvironmentVariable("QS412_PG_USER", "postgres"), "-d", dbname, "-v", "ON_ERROR_STOP=1"};
            p.start("psql", conn + QStringList{"-q", "-f", tracePath});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            QProcess q;
            q.setProcessEnvironment(env);
            // -At prints bare unaligned values, so the output compares as plain bytes.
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
    // Set before QApplication and InitTestProgram, since the trace file is chosen once per
    // process; traceDir lives until main returns.
    qputenv("QS412_SQL_TRACE", (traceDir.path() + "/trace.sql").toUtf8());
    QApplication app(argc, argv);
    InitTestProgram();
    TestConnections tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_connections.moc"

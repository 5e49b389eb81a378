// The ticket tables on both backends: how rows are written and read back,
// the three join forms and the reading of cancelled redemptions.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "tickets/tickets.h"
#include "tickets/tkschema.h"
#include <QApplication>
#include <QtTest>

class TestTicketSchema : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void cleanup() { gCN.Close(); }

    // The writer's own statement (the generation's column list): RNo comes
    // back through the dialect's query, the table supplies UpdDate and texts.
    void insertAndReadBack_data() { AddBackendRows(); }
    void insertAndReadBack()
    {
        QFETCH(QString, backend);
        QS412_OPEN_BACKEND(backend, dir.path());
        QVERIFY(CreateFixtureSchema());
        for (int n = 1; n <= 2; ++n) {
            gCN.Execute(QStringLiteral("INSERT INTO TK_I (  CSNO ,  TKBatch,  TKType,  TKNo,  TKPrice,  TKDateS,  TKDateU,  TKDateE,  CheckNo , "
                                       " StoreID,  DelMark ,  UStoreID ,  EStoreID ,  TKRemark,  FileDate  ) VALUES ( 'CS1', 'B1', 'A', ") +
                        QuotStr(QStringLiteral("A0000%1").arg(n)) + QStringLiteral(", 12.5, ") + QuotDate(QStringLiteral("2024/04/01")) +
                        QStringLiteral(", NULL, NULL, '', 'S01', '', '', '', '', ") + gNowSQL + QStringLiteral(") "));
            Recordset id = gCN.OpenRecordset(gNewRNoSQL);
            QCOMPARE(id.Text(QStringLiteral("NewRNo")), QString::number(n));
        }
        Recordset rs = gCN.OpenRecordset(QStringLiteral("select * from tk_i where tkno = 'A00002'"));
        QVERIFY(!rs.EOF_());
        QCOMPARE(rs.Text(QStringLiteral("TKPrice")), QStringLiteral("12.5"));
        QCOMPARE(rs.Text(QStringLiteral("tkdates")), QStringLiteral("2024/04/01"));
        QVERIFY(rs.IsNull(QStringLiteral("TKDateU")));
        QVERIFY(IsDate(rs.Text(QStringLiteral("FileDate"))));
        QCOMPARE(rs.Text(QStringLiteral("UpdDate")).size(), 19);   // the table's default: the time of the insert
        rs.Close();
        QCOMPARE(FirstText(QStringLiteral("select sum(tkprice) as amt from tk_i")), QStringLiteral("25"));

        // a parameter inserted without UpdDate gets it from the table; xxCODE by left() on both dialects
        gCN.Execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate)  VALUES ( 'TaxNo' , '12345678' , ") + gNowSQL + QLatin1Char(')'));
        QVERIFY(IsDate(FirstText(QStringLiteral("select UpdDate from xxparam where ParamID = 'TaxNo'"))));
        QVERIFY(LoadTable(QStringLiteral("xxCODE"), QStringLiteral(R"(
            CodeType   | Code | Dscp
            TKType1    | A    | 禮券
            TKType2    | E    | 電子券
            TKSaleDept | S01  | 一店
        )")));
        QCOMPARE(CountRows(QStringLiteral("SELECT  Code, Dscp From xxCODE Where left(CodeType,6) = 'TKType' ORDER BY RNo ")), 2);
    }

    // Dates compare as the reports write them: bounds at 00:00:00, so a
    // redemption booked at 10:00 on the end date is outside the period.
    void dateBounds_data() { AddBackendRows(); }
    void dateBounds()
    {
        QFETCH(QString, backend);
        QS412_OPEN_BACKEND(backend, dir.path());
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable(QStringLiteral("TK_I"), QStringLiteral(R"(
            TKType | TKNo | TKPrice | TKDateU
            A      | 1    | 100     | 2024/4/30
            A      | 2    | 100     | 2024/05/01
            A      | 3    | 100     | 2024-05-31
            A      | 4    | 100     | 2024/05/31 10:00:00
            A      | 5    | 100     |
        )")));
        const QString period = QStringLiteral("select tkno from tk_i where TKDateU >= ") + QuotDate(QStringLiteral("2024/05/01")) +
                               QStringLiteral(" And TKDateU <= ") + QuotDate(QStringLiteral("2024/05/31")) + QStringLiteral(" order by tkno");
        Recordset rs = gCN.OpenRecordset(period);
        QStringList got;
        for (; !rs.EOF_(); rs.MoveNext())
            got << rs.Text(0);
        QCOMPARE(got, QStringList({"2", "3"}));
        QCOMPARE(FirstText(QStringLiteral("select TKDateU from tk_i where tkno = '4'")), QStringLiteral("2024/05/31 10:00:00"));
        QCOMPARE(FirstText(QStringLiteral("select TKDateU from tk_i where tkno = '3'")), QStringLiteral("2024/05/31"));
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where TKDateU Is Null")), 1);
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where UStoreID = '' and CheckNo = '' and DelMark = ''")), 5);
    }

    // Batch S01/B1 and S02/B1 share a batch number for type A; ticket A9 has no
    // batch; ticket A3 carries an issue date its batch does not have.
    void joinForms_data() { AddBackendRows(); }
    void joinForms()
    {
        QFETCH(QString, backend);
        QS412_OPEN_BACKEND(backend, dir.path());
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable(QStringLiteral("TK_H"), QStringLiteral(R"(
            StoreID | TKBatch | TKType | TKDscp | TKNoB | TKNoE | TKDateS    | TKCount | TKPrice | TKAmt | TKCust
            S01     | B1      | A      | 禮券   | A1    | A3    | 2024/04/01 | 3       | 500     | 1500  | O'Neil
            S02     | B1      | A      | 禮券   | A4    | A5    | 2024/04/02 | 2       | 100     | 200   | 散客
        )")));
        QVERIFY(LoadTable(QStringLiteral("TK_I"), QStringLiteral(R"(
            StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS    | TKDateU
            S01     | B1      | A      | A1   | 500     | 2024/04/01 | 2024/05/01
            S01     | B1      | A      | A3   | 500     | 2024/04/03 | 2024/05/01
            S02     | B1      | A      | A4   | 100     | 2024/04/02 | 2024/05/02
            S01     | B7      | A      | A9   | 500     | 2024/04/01 | 2024/05/03
        )")));
        auto rowsOf = [](const QString &join, const QString &where) {
            QStringList out;
            Recordset rs = gCN.OpenRecordset(QStringLiteral("Select i.TKNo , h.StoreID , h.TKCust , h.TKCount From ") + join + where +
                                             QStringLiteral(" Order By i.TKNo , h.StoreID"));
            for (; !rs.EOF_(); rs.MoveNext())
                out << rs.Text(QStringLiteral("TKNo")) + QLatin1Char('/') + rs.Text(QStringLiteral("StoreID")) + QLatin1Char('/') +
                           rs.Text(QStringLiteral("TKCust")) + QLatin1Char('/') + NumberText(Val(rs.Text(QStringLiteral("TKCount"))));
            return out;
        };
        // the batch join: each ticket meets its own store's batch; no batch reads empty and 0
        QCOMPARE(rowsOf(TK_JOIN_BATCH, {}), QStringList({"A1/S01/O'Neil/3", "A3/S01/O'Neil/3", "A4/S02/散客/2", "A9///0"}));
        // type and batch only: a batch number two stores use joins every ticket to both
        QCOMPARE(rowsOf(TK_JOIN_TYPEBATCH, {}),
                 QStringList({"A1/S01/O'Neil/3", "A1/S02/散客/2", "A3/S01/O'Neil/3", "A3/S02/散客/2", "A4/S01/O'Neil/3",
                              "A4/S02/散客/2", "A9///0"}));
        // the issue-date join finds the tickets of no batch
        QCOMPARE(rowsOf(TK_JOIN_ISSUEDATE, QStringLiteral(" where h.storeid is null")), QStringList({"A3///0", "A9///0"}));
    }

    // The index scripts a site runs are the ones the program builds in: they
    // only add indexes, run again without harm, and the headquarters script
    // is the store's less the store's own sales tables.
    void indexScripts_data() { AddBackendRows(); }
    void indexScripts()
    {
        QFETCH(QString, backend);
        QS412_OPEN_BACKEND(backend, dir.path());
        QVERIFY(CreateFixtureSchema());
        const QStringList all = TicketIndexStatements(gCN.backend());
        QVERIFY(all.size() >= 12);
        // PostgreSQL's covering indexes carry their other columns in INCLUDE;
        // a partial index names the one value of a column it keeps
        const QRegularExpression onlyIndex(QStringLiteral(
            "^CREATE INDEX IF NOT EXISTS \\w+ ON \\w+ \\([\\w, ]+\\)( INCLUDE \\([\\w, ]+\\))?( WHERE \\w+ = '\\w+')?$"));
        // the trigram index of the log messages is PostgreSQL's alone, with its extension
        const QStringList pgOnly = {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
                                    QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xxaplog_logmsg_trgm ON xxAPLOG USING gin (LogMsg gin_trgm_ops)")};
        int indexes = 0;
        for (const QString &s : all) {
            if (gCN.backend() == AdoConnection::Backend::PostgreSQL && pgOnly.contains(s)) {
                indexes += s.startsWith(QStringLiteral("CREATE INDEX"));
                continue;
            }
            QVERIFY2(onlyIndex.match(s).hasMatch(), qPrintable(s));
            ++indexes;
        }
        CreateTicketIndexes(gCN);   // a second run changes nothing and fails nowhere
        const QString count = gCN.backend() == AdoConnection::Backend::PostgreSQL
                                  ? QStringLiteral("select count(*) from pg_indexes where indexname like 'ix\\_%'")
                                  : QStringLiteral("select count(*) from sqlite_master where type = 'index' and name like 'ix%'");
        QCOMPARE(FirstText(count), QString::number(indexes));

        // no sales tables, none of their indexes
        const QStringList hq = TicketIndexStatements(gCN.backend(), TkSchemaScope::WithoutSales);
        for (const QString &s : hq)
            QVERIFY2(!s.contains(QStringLiteral(" OCHECK ")) && !s.contains(QStringLiteral(" ORDERI ")) &&
                         !s.contains(QStringLiteral(" INVOICE ")),
                     qPrintable(s));
        QStringList pgHq = TicketIndexStatements(AdoConnection::Backend::PostgreSQL, TkSchemaScope::WithoutSales);
        for (const QString &s : pgOnly)
            QVERIFY(pgHq.removeOne(s));
        // the same indexes on both, a covering one with all its columns as keys on SQLite
        for (QString &s : pgHq)
            s.replace(QStringLiteral(") INCLUDE ("), QStringLiteral(", "));
        QCOMPARE(pgHq, TicketIndexStatements(AdoConnection::Backend::SQLite, TkSchemaScope::WithoutSales));
    }

    void logMsg_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("no");
        QTest::addColumn<int>("error");   // 0: readable
        QTest::newRow("written form") << CancelLogMsg("禮券500元", "A500100123") << "禮券500元" << "A500100123" << 0;
        QTest::newRow("blanks trimmed") << "取消回收: A500 券號: X01 " << "A500" << "X01" << 0;
        QTest::newRow("label only") << "x:券號:9" << "" << "9" << 0;
        QTest::newRow("empty number") << "x:A券號:" << "A" << "" << 0;
        QTest::newRow("two fields") << "取消回收:A500券號" << "A500" << "" << 9;
        QTest::newRow("no separator") << "取消回收" << "" << "" << 9;
        QTest::newRow("second field short") << "取消回收:A:X01" << "" << "X01" << 5;
        QTest::newRow("empty") << "" << "" << "" << 9;
    }
    void logMsg()
    {
        QFETCH(QString, msg);
        QFETCH(QString, type);
        QFETCH(QString, no);
        QFETCH(int, error);
        QString t = QStringLiteral("unchanged"), n = QStringLiteral("unchanged");
        try {
            ReadCancelLogMsg(msg, t, n);
            QCOMPARE(error, 0);
            QCOMPARE(t, type);
            QCOMPARE(n, no);
        } catch (const QsError &e) {
            QCOMPARE(e.number, long(error));
            QVERIFY(e.description.contains(msg));
            QCOMPARE(t, QStringLiteral("unchanged"));   // nothing half-read reaches the caller
            QCOMPARE(n, QStringLiteral("unchanged"));
        }
        // the type alone needs the second field only
        if (msg.count(QLatin1Char(':')) >= 1 && msg.split(QLatin1Char(':'))[1].size() >= 2)
            QCOMPARE(LogMsgTKType(msg), type);
    }

    // Reading the log as the reports do: entries in time order up to the one
    // that cannot be read, which stops the reader with the pending error.
    void cancelledRedemptions_data() { AddBackendRows(); }
    void cancelledRedemptions()
    {
        QFETCH(QString, backend);
        QS412_OPEN_BACKEND(backend, dir.path());
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable(QStringLiteral("xxAPLOG"), {"LoginWS", "ActionID", "LogMsg", "FileDate"},
                          {{"POS01", TK_CANCEL_ACTION, CancelLogMsg("禮券500", "A00001"), "2024/05/01 09:00:00"},
                           {"POS02", TK_CANCEL_ACTION, CancelLogMsg("禮券100", "B00002"), "2024/05/01 23:30:00"},
                           {"POS01", "登入", "不是取消回收", "2024/05/01 23:40:00"},
                           {"POS03", TK_CANCEL_ACTION, "取消回收:B00003", "2024/05/02 08:00:00"},
                           {"POS01", TK_CANCEL_ACTION, CancelLogMsg("禮券500", "A00004"), "2024/05/03 08:00:00"}}));
        Recordset rs = gCN.OpenRecordset(QStringLiteral("select loginws , logmsg , filedate from xxaplog Where filedate >= ") +
                                         QuotDate(QStringLiteral("2024/05/01")) + QStringLiteral("   and filedate <= ") +
                                         QuotDate(QStringLiteral("2024/05/03 23:59:59")) +
                                         QStringLiteral("   and actionid  = '票券取消回收'  order by filedate "));
        QStringList read;
        long failure = 0;
        try {
            for (; !rs.EOF_(); rs.MoveNext()) {
                QString type, no;
                ReadCancelLogMsg(rs.Text(QStringLiteral("LogMsg")), type, no);
                read << rs.Text(QStringLiteral("FileDate")) + QLatin1Char(' ') + no + QLatin1Char(' ') + type + QLatin1Char(' ') +
                            rs.Text(QStringLiteral("loginws"));
            }
        } catch (const QsError &e) {
            failure = e.number;
        }
        QCOMPARE(read, QStringList({"2024/05/01 09:00:00 A00001 禮券500 POS01", "2024/05/01 23:30:00 B00002 禮券100 POS02"}));
        QCOMPARE(failure, 9L);
    }
};

QS412_TEST_MAIN(TestTicketSchema)
#include "tst_schema.moc"

/*
 * Checks the parameter and code lookups on each backend against tables built fresh in a temporary
 * install: getParamValue and SetParamValue on xxPARAM, and getCodeDscp on xxCODE. Each test opens
 * the backend and creates both tables with paramTables. It then asserts the return values, what
 * happens to the out-arguments, and the rows stored. Scripted() captures modal messages so error
 * reports can be counted. In codes the order matters: the lookups run while the tables exist, and
 * the message count is taken before the second table is dropped.
 */
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/dbglobals.h"
#include <QApplication>
#include <QtTest>

namespace {
// Builds the two tables both tests read. UpdDate defaults to a fixed 2000-01-01 stamp, so an
// insert (default kept) can be told from an update (stamp changed). The Blank row holds an empty
// value for the empty-value case.
void paramTables()
{
    ExecAll({"CREATE TABLE xxPARAM (ParamID varchar(30) PRIMARY KEY, ParamValue varchar(255), "
             "FileDate timestamp, UpdDate timestamp DEFAULT '2000-01-01 00:00:00')",
             "CREATE TABLE xxCODE (CodeType varchar(20), Code varchar(20), Dscp varchar(60), Remark varchar(60))",
             "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('TKHost', 'hq.example')",
             "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('Blank', '')",
             "INSERT INTO xxCODE VALUES ('TKType1', 'A1', '禮券500', 'r1')"});
}
} // namespace

class TestParams : public QObject {
    Q_OBJECT
private slots:
    void parameters_data() { AddBackendRows(); }
    void parameters()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        paramTables();

        // Starting the out-value at a sentinel shows whether each call wrote to it.
        QString v = "keep";
        QVERIFY(getParamValue("TKHost", v));
        QCOMPARE(v, QStringLiteral("hq.example"));
        // PostgreSQL compares the id in upper case; others follow their collation
        v = "keep";
        QCOMPARE(getParamValue("tkhost", v), backend == "pg");
        QCOMPARE(v, backend == "pg" ? QStringLiteral("hq.example") : QStringLiteral("keep"));
        // an empty value: false, and the out-value emptied
        v = "keep";
        QVERIFY(!getParamValue("Blank", v));
        QCOMPARE(v, QString());
        // no row: false, out-value untouched
        v = "keep";
        QVERIFY(!getParamValue("Missing", v));
        QCOMPARE(v, QStringLiteral("keep"));

        // insert with FileDate from the server, UpdDate left to the table's default; quotes and blanks
        QVERIFY(SetParamValue("TaxNo", "  O'Neil  "));
        // The stored value is trimmed of its two leading and two trailing blanks, and the quote
        // survives inside the statement.
        Recordset rs = gCN.OpenRecordset("SELECT ParamValue, FileDate, UpdDate FROM xxPARAM WHERE ParamID = 'TaxNo'");
        QCOMPARE(rs.Text("ParamValue"), QStringLiteral("O'Neil"));
        QVERIFY(!rs.Text("FileDate").isEmpty());
        // Read back as YYYY/MM/DD text, the default stamp shows that the insert left UpdDate
        // alone.
        QCOMPARE(rs.Text("UpdDate"), QStringLiteral("2000/01/01"));
        rs.Close();
        // update: one row, UpdDate set
        QVERIFY(SetParamValue("TaxNo", "12345678"));
        // Aggregates show the second call updated the existing key rather than adding a duplicate:
        // one row, the new value, and an UpdDate other than the default.
        rs = gCN.OpenRecordset("SELECT count(*) AS n, max(ParamValue) AS v, max(UpdDate) AS u FROM xxPARAM WHERE ParamID = 'TaxNo'");
        QCOMPARE(rs.Text("n"), QStringLiteral("1"));
        QCOMPARE(rs.Text("v"), QStringLiteral("12345678"));
        QVERIFY(rs.Text("u") != QStringLiteral("2000/01/01"));
        rs.Close();
        gCN.Close();
    }

    void codes_data() { AddBackendRows(); }
    void codes()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        // The returned script is kept so message boxes can be counted after the tables are
        // dropped.
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        paramTables();
        QString d = "x", r = "y";
        QVERIFY(getCodeDscp("TKType1", "A1", d, &r));
        QCOMPARE(d, QStringLiteral("禮券500"));
        QCOMPARE(r, QStringLiteral("r1"));
        // Only PostgreSQL matches the differently cased code type, the same split as for the
        // parameter ids.
        QCOMPARE(getCodeDscp("TKTYPE1", "A1", d), backend == "pg");
        d = "x";
        QVERIFY(!getCodeDscp("TKType1", "Z9", d));
        QCOMPARE(d, QStringLiteral("x"));
        // a missing table is reported and gives false
        gCN.Execute("DROP TABLE xxCODE");
        QVERIFY(!getCodeDscp("TKType1", "A1", d));
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.shown[0].text.contains("處理程序: (getCodeDscp)"));
        // getParamValue fails silently into the error log
        gCN.Execute("DROP TABLE xxPARAM");
        QVERIFY(!getParamValue("TKHost", d));
        // The count stays at one: the failed parameter lookup shows no box and shows up only in
        // the error log file.
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(inst.readErr().contains("處理程序: (getParamValue)"));
        gCN.Close();
    }
};

QS412_TEST_MAIN(TestParams)
#include "tst_params.moc"

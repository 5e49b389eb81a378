/*
 * Checks that FGLoad and FGLoad_NoRedraw fill a FlexGrid from an SQL query, once for each backend
 * row that AddBackendRows supplies. Each test opens a temporary install's database, builds a
 * three-row table with fixture, and takes the scripted modal so it can read the messages the user
 * was shown. workGrid shows FGLoad taking its column count from the query. picker shows
 * FGLoad_NoRedraw keeping the grid's own two columns. Both show that an empty result leaves only
 * the caption row and returns false, and that a bad statement shows one message naming the
 * function and its SQL.
 */
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/basADOFG.h"
#include <QApplication>
#include <QtTest>

class TestFGLoad : public QObject {
    Q_OBJECT
    void fixture()
    {
        // Row 'a' has a NULL note, row 'b' has a tab inside d and row 'c' has an empty note, so
        // ordering by k puts them in grid rows 1, 2 and 3.
        ExecAll({"CREATE TABLE t (k varchar(10), n integer, d varchar(20), note varchar(20))",
                 "INSERT INTO t VALUES ('a', 1, 'x', NULL)",
                 "INSERT INTO t VALUES ('b', 20, 'tab\there', 'y')",
                 "INSERT INTO t VALUES ('c', 300, 'z', '')"});
    }

private slots:
    // the global connection must not outlive the suite's database driver
    void cleanup() { gCN.Close(); }

    void workGrid_data() { AddBackendRows(); }
    void workGrid()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        fixture();
        ScriptedModal &m = Scripted();

        FlexGrid g;
        g.SetFormatString(QStringLiteral("one|two"));
        g.SetFixedRows(1);
        g.AddItem(u"old\trow");
        // Starting at -1 shows whether a call wrote the count or left it alone.
        int count = -1;
        QVERIFY(FGLoad(g, "select k, n, d, note from t order by k", &count));
        QCOMPARE(count, 4);
        // The format string gave two columns, but the query's four columns replace them.
        QCOMPARE(g.Cols(), 4);
        // The earlier "old\trow" item is dropped: one caption row plus three data rows, the same
        // as count.
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(g.TextMatrix(0, 0), QStringLiteral("one"));   // the caption row stays
        QCOMPARE(g.TextMatrix(1, 1), QStringLiteral("1"));
        QCOMPARE(g.TextMatrix(1, 3), QString());               // NULL reads empty
        // a value holding a tab stays in its own cell
        QCOMPARE(g.TextMatrix(2, 2), QStringLiteral("tab\there"));
        QCOMPARE(g.TextMatrix(2, 3), QStringLiteral("y"));
        // The current row lands on the first data row.
        QCOMPARE(g.Row(), 1);
        QVERIFY(g.Redraw());

        // nothing found: only the caption rows, false, the count untouched
        count = -1;
        QVERIFY(!FGLoad(g, "select k from t where 1 = 0", &count));
        QCOMPARE(g.Rows(), 1);
        QCOMPARE(count, -1);
        QVERIFY(m.shown.isEmpty());

        // a bad statement: the user sees it, the grid keeps what it had
        FGLoad(g, "select k, n, d, note from t order by k");
        QVERIFY(!FGLoad(g, "select nosuch from t", &count));
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(count, -1);
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.shown[0].text.contains("FGLoad\r\npvSQL:select nosuch from t"));
        QVERIFY(QString::fromUtf8(inst.readErr()).contains("pvSQL:select nosuch from t"));
        QVERIFY(g.Redraw());
    }

    void picker_data() { AddBackendRows(); }
    void picker()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        fixture();
        ScriptedModal &m = Scripted();

        FlexGrid g;
        g.SetFormatString(QStringLiteral("代碼|說明"));
        g.AddItem(u"old\trow");
        int count = 0;
        // the picker keeps its two columns whatever the query returns
        QVERIFY(FGLoad_NoRedraw(g, "select k, d, n from t order by k", &count));
        QCOMPARE(count, 4);
        // The query's third column, n, has no column in the grid and is dropped.
        QCOMPARE(g.Cols(), 2);
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(g.TextMatrix(0, 1), QStringLiteral("說明"));
        QCOMPARE(g.TextMatrix(3, 0), QStringLiteral("c"));
        QCOMPARE(g.TextMatrix(3, 1), QStringLiteral("z"));

        QVERIFY(!FGLoad_NoRedraw(g, "select k, d from t where k = 'none'", &count));
        QCOMPARE(g.Rows(), 1);
        // The count still holds the 4 from the last successful load.
        QCOMPARE(count, 4);

        // No count pointer is passed; the failure still shows its message.
        QVERIFY(!FGLoad_NoRedraw(g, "select from nowhere"));
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.shown[0].text.contains("FGLoad_NoRedraw\r\npvSQL:select from nowhere"));
        QVERIFY(g.Redraw());
    }
};

QS412_TEST_MAIN(TestFGLoad)
#include "tst_fgload.moc"

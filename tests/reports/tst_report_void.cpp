// 報廢統計表: the tickets voided in a period, by store, void date and number.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The report title: the first export row, and expected exactly once in each page's text because
// the page frame draws it rather than the body.
const QString Title = QStringLiteral("報廢統計表");
// The column caption, joined with "|" as in the export; it opens the expected rows whenever any
// void is found.
const QString Caption = QStringLiteral("作廢券號|作廢日期|作廢店別");

// Voids at two stores in and around May, a redemption and an outstanding
// ticket, a void at 10:00 on the end date, and a mark that is not 'V'.
bool loadTickets()
{
    // Worked example for S02 in May: V0002 (05/02), V0001 and V0003 (05/10) are in, while V0020
    // (06/01), V0022 (04/30), V0021 (10:00 on 05/31) and X0001 (mark X) are out, and R0001 has no
    // mark, giving the "one store" total of 3.
    return LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo  | TKPrice | TKDateS    | TKDateU             | UStoreID | CheckNo | DelMark
        S01     | B1      | A      | V0003 | 500     | 2024/04/01 | 2024/05/10          | S02      |         | V
        S01     | B1      | A      | V0001 | 500     | 2024/04/01 | 2024/05/10          | S02      |         | V
        S01     | B1      | A      | V0002 | 500     | 2024/04/01 | 2024/05/02          | S02      |         | V
        S01     | B1      | A      | V0010 | 500     | 2024/04/01 | 2024/05/31          | S01      |         | V
        S01     | B1      | A      | V0011 | 500     | 2024/04/01 | 2024/05/01          | S01      |         | V
        S01     | B1      | A      | R0001 | 500     | 2024/04/01 | 2024/05/05          | S02      | R1      |
        S01     | B1      | A      | R0002 | 500     | 2024/04/01 | NULL                |          |         |
        S01     | B1      | A      | V0020 | 500     | 2024/04/01 | 2024/06/01          | S02      |         | V
        S01     | B1      | A      | V0021 | 500     | 2024/04/01 | 2024/05/31 10:00:00 | S02      |         | V
        S01     | B1      | A      | V0022 | 500     | 2024/04/01 | 2024/04/30          | S02      |         | V
        S01     | B1      | A      | X0001 | 500     | 2024/04/01 | 2024/05/10          | S02      |         | X
    )");
}

// Fills both period boxes, which the report reads as yyyy/MM/dd; errors() passes an empty and a
// word value here to reach the format messages.
void setPeriod(fmQS412 &form, const char *from, const char *to)
{
    form.textDateB->setText(from);
    form.textDateE->setText(to);
}
} // namespace

class TestReportVoid : public QObject {
    Q_OBJECT
private slots:
    // Closes the shared connection after every test function, so the next one opens its own
    // backend on a fresh install.
    void cleanup() { gCN.Close(); }

    // Both backends get the same five cases; an empty store means every store.
    void cases_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QStringList>("period");
        QTest::addColumn<QStringList>("expected");   // rows after the title and period lines
        for (const char *backend : {"sqlite", "pg"}) {
            // Adds a row named "backend: name" and streams the backend into it; the caller then
            // streams store, period and expected, in the order the columns were declared.
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // only 'V' marks; the end bound is the end date at 00:00, so 10:00 on it is out
            row("every store") << QString() << QStringList{"2024/05/01", "2024/05/31"}
                               << QStringList{Caption, "V0011|2024/05/01|S01", "V0010|2024/05/31|S01", "V0002|2024/05/02|S02",
                                              "V0001|2024/05/10|S02", "V0003|2024/05/10|S02", "|合計張數|5"};
            // one store: by void date, then number
            row("one store") << QStringLiteral("S02") << QStringList{"2024/05/01", "2024/05/31"}
                             << QStringList{Caption, "V0002|2024/05/02|S02", "V0001|2024/05/10|S02", "V0003|2024/05/10|S02",
                                            "|合計張數|3"};
            // The whole text, quote included, must match as one store ID, which no ticket has, so
            // the report finds nothing.
            row("store with a quote") << QStringLiteral("S0' or '1'='1") << QStringList{"2024/05/01", "2024/05/31"}
                                      << QStringList{"查無資料"};
            // none found: the page says so
            row("no voids") << QString() << QStringList{"2023/01/01", "2023/12/31"} << QStringList{"查無資料"};
            // no check of the order: a reversed period finds nothing
            row("reversed period") << QString() << QStringList{"2024/05/31", "2024/05/01"} << QStringList{"查無資料"};
        }
    }
    // Each case builds a fresh schema in a temporary install, loads the tickets, fills the form
    // and runs the void report, then checks export rows, status and page text.
    void cases()
    {
        QFETCH(QString, backend);
        QFETCH(QString, store);
        QFETCH(QStringList, period);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        form.textDateB->setText(period[0]);
        form.textDateE->setText(period[1]);
        // An empty store selects all stores, which is why "every store" lists both S01 and S02.
        form.txtUStoreID->setText(store);
        ReportOutput out = RunReport(form, form.cmdPrintVoid);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 10);
        QCOMPARE(out.rows.value(0), Title);
        // The period line drops leading zeros, so 2024/05/01 prints as 2024/5/1; the expected text
        // is therefore rebuilt with QDate, not copied from the input.
        QCOMPARE(out.rows.value(1), "統計期間:" + QDate::fromString(period[0], "yyyy/MM/dd").toString("yyyy/M/d") + "-" +
                                        QDate::fromString(period[1], "yyyy/MM/dd").toString("yyyy/M/d"));
        QCOMPARE(out.rows.mid(2), expected);
        const bool none = expected == QStringList{"查無資料"};
        // A run that finds nothing reports 查無資料; otherwise the status carries the page count, for
        // example "完成 (1 頁)".
        QCOMPARE(out.status, none ? QStringLiteral("查無資料") : QStringLiteral("完成 (%1 頁)").arg(out.pages));
        // the heading comes from the frame of every page
        for (const QString &page : out.pageText)
            QCOMPARE(page.count(Title), 1);
        // The count line appears in the page text exactly when some void was listed.
        QCOMPARE(out.pageText.join('\n').contains(QStringLiteral("合計張數")), !none);
        // The busy cursor must be restored after the run, whether or not anything was found.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Many voids run onto further pages: each page has the heading and its page number.
    void pages()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QList<QStringList> rows;
        // 150 voids at S01 on one date, numbered V0001 to V0150, enough to run past a single page.
        for (int i = 1; i <= 150; ++i)
            rows.append({"S01", "B1", "A", QStringLiteral("V%1").arg(i, 4, 10, QLatin1Char('0')), "2024/05/10", "S01", "V"});
        QVERIFY(LoadTable("TK_I", {"StoreID", "TKBatch", "TKType", "TKNo", "TKDateU", "UStoreID", "DelMark"}, rows));
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        ReportOutput out = RunReport(form, form.cmdPrintVoid);
        QVERIFY(out.pages > 1);
        // Title and period (2), caption (1), one row per void (150) and the count line (1): 154
        // rows.
        QCOMPARE(out.rows.size(), 2 + 1 + 150 + 1);
        QCOMPARE(out.rows.last(), QStringLiteral("|合計張數|150"));
        for (int p = 0; p < out.pages; ++p) {
            QCOMPARE(out.pageText[p].count(Title), 1);
            // Page numbers read "頁次:p/total", with p counted from 1.
            QVERIFY(out.pageText[p].contains(QStringLiteral("頁次:%1/%2").arg(p + 1).arg(out.pages)));
            // the caption row heads the table again on every page
            QVERIFY(out.pageText[p].contains(QStringLiteral("作廢券號")));
        }
    }

    void errors()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        // A bad period stops the run before any query: no preview, window re-enabled, the status
        // names the bad box, and no message box; the end box is checked too when the start is
        // valid.
        for (auto [from, to, status] : {std::tuple{"2024/05/01", "", "統計日期(迄):日期格式錯誤"}, {"yesterday", "2024/05/31", "統計日期(起):日期格式錯誤"}}) {
            setPeriod(form, from, to);
            ReportOutput out = RunReport(form, form.cmdPrintVoid);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QCOMPARE(out.status, QString::fromUtf8(status));
            QVERIFY(out.messages.isEmpty());
        }
        // Without TK_I the query fails: exactly one message is shown, the window stays enabled and
        // the cursor is restored.
        gCN.Execute("DROP TABLE TK_I");
        setPeriod(form, "2024/05/01", "2024/05/31");
        ReportOutput out = RunReport(form, form.cmdPrintVoid);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QS412_TEST_MAIN(TestReportVoid)
#include "tst_report_void.moc"

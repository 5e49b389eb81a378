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
// Stores listed S02, S01, S03 (zone, then list number); two "TKType1" codes;
// type Z without a code; a redemption under S99, which is no store; a voided
// ticket redeemed at S02; a leap-day redemption; an outstanding ticket sold in May.
bool loadTickets()
{
    return LoadTable("Store", R"(
        StoreID | StoreName | ZoneNo | ListNo
        S01     | 一店      | 1      | 2
        S02     | 二店      | 1      | 1
        S03     | 三店      | 2      | 1
    )") && LoadTable("xxCODE", R"(
        CodeType | Code | Dscp
        TKType1  | A    | 禮券500
        TKType1  | B    | 禮券100
        TKSaleDept | Z  | 網購
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS    | TKDateU    | UStoreID | DelMark
        S01     | B1      | A      | A1   | 500     | 2024/04/01 | 2024/05/01 | S01      |
        S01     | B1      | A      | A2   | 500     | 2024/04/01 | 2024/05/01 | S01      |
        S01     | B1      | A      | A3   | 500     | 2024/04/01 | 2024/05/20 | S02      | V
        S02     | B2      | A      | A4   | 500     | 2024/05/05 | 2024/05/10 | S99      |
        S02     | B3      | B      | B1   | 100     | 2024/05/02 | 2024/05/02 | S01      |
        S01     | B4      | Z      | Z1   | 50      | 2024/04/01 | 2024/05/03 | S03      |
        S03     | B5      | B      | B2   | 1234    | 2024/07/01 | 2024/07/15 | S03      |
        S01     | B6      | A      | L1   | 500     | 2024/01/10 | 2024/02/29 | S01      |
        S01     | B7      | A      | O1   | 500     | 2024/05/06 | NULL       |          |
    )");
}

#define OPEN_FIXTURE(fx, backend)             \
    ReportForm fx;                            \
    QS412_OPEN_BACKEND(backend, fx.inst.dat); \
    QVERIFY(CreateFixtureSchema());           \
    QVERIFY(loadTickets());                   \
    fx.form = std::make_unique<fmQS412>()

QStringList days(int from, int to)
{
    QStringList out;
    for (int d = from; d <= to; ++d)
        out << QStringLiteral("%1|0|0|0|0").arg(d);
    return out;
}
} // namespace

class TestMonthly : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    void reports_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");   // every export row
        const QString storesI = "|S02|S01|S03|合計";
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name, const char *button) -> QTestData & {
                return QTest::addRow("%s: %s", backend, name) << QString(backend) << QString(button);
            };
            // S99 is no store: its redemption counts nowhere, not in the totals either;
            // the voided ticket counts at S02; type Z has no code and is labelled Z;
            // June had no redemption: its caption row alone
            row("I three months", "cmdPrintI") << QStringList{"txtMonthB=202405", "txtMonthE=202407"} << QStringList{
                "分店票券回收統計表", "統計期間:2024年05月-2024年07月",
                "2024/05" + storesI, "禮券500|1|2|0|3", "金額小計|500|1,000|0|1,500", "禮券100|0|1|0|1",
                "金額小計|0|100|0|100", "Z|0|0|1|1", "金額小計|0|0|50|50", "合計|1|3|1|5", "金額合計|500|1,100|50|1,650", "",
                "2024/06" + storesI, "",
                "2024/07" + storesI, "禮券100|0|0|1|1", "金額小計|0|0|1,234|1,234", "合計|0|0|1|1", "金額合計|0|0|1,234|1,234", ""};
            // a month of no redemption: the page says so
            row("I one month", "cmdPrintI") << QStringList{"txtMonthB=202406"} << QStringList{
                "分店票券回收統計表", "統計期間:2024年06月", "查無資料"};
            // Z counts nowhere, S99 is counted (no store list here); the end month is ignored
            QStringList may = QStringList{"1|2|0|2|1,000", "2|0|1|1|100"} + days(3, 9) + QStringList{"10|1|0|1|500"} +
                              days(11, 19) + QStringList{"20|1|0|1|500"} + days(21, 31);
            row("J all stores", "cmdPrintJ") << QStringList{"txtMonthB=202405", "txtMonthE=202401"} << QStringList{
                "分店票券單月回收表", "統計期間:2024年05月", "日期|禮券500|禮券100|張數合計|金額合計"} + may +
                QStringList{"合計|4|1|5|2,100"};
            QStringList mayS01 = QStringList{"1|2|0|2|1,000", "2|0|1|1|100"} + days(3, 31);
            row("J one store", "cmdPrintJ") << QStringList{"txtMonthB=202405", "txtUStoreID3=S01"} << QStringList{
                "分店票券單月回收表", "統計期間:2024年05月", "分店別:S01", "日期|禮券500|禮券100|張數合計|金額合計"} + mayS01 +
                QStringList{"合計|2|1|3|1,100"};
            const QString captionP = "月份|禮券500|禮券100|回收金額合計|禮券500|禮券100|銷售金額合計";
            row("P all stores", "cmdPrintP") << QStringList{"txtMonthB=202404", "txtMonthE=202406"} << QStringList{
                "票券統計表", "統計期間:2024/04 - 2024/06", "|回收票券|||銷售票券", captionP,
                "2024/04|||-|3||1,500", "2024/05|4|1|2,100|2|1|1,100", "2024/06|||-|||-", "合計|4|1|2,100|5|1|2,600"};
            // ten years and more: the months go to the server in more than one
            // statement (120 months each), the boundary within the months of tickets
            QStringList decade{"票券統計表", "統計期間:2014/04 - 2024/06", "|回收票券|||銷售票券", captionP};
            for (QDate m(2014, 4, 1); m < QDate(2024, 1, 1); m = m.addMonths(1))
                decade << m.toString("yyyy/MM") + "|||-|||-";
            row("P over 123 months", "cmdPrintP") << QStringList{"txtMonthB=201404", "txtMonthE=202406"} << decade + QStringList{
                "2024/01|||-|1||500", "2024/02|1||500|||-", "2024/03|||-|||-", "2024/04|||-|3||1,500",
                "2024/05|4|1|2,100|2|1|1,100", "2024/06|||-|||-", "合計|5|1|2,600|6|1|3,100"};
            row("P one store, one month", "cmdPrintP") << QStringList{"txtMonthB=202405", "txtUStoreID3=S01"} << QStringList{
                "S01票券統計表", "統計期間:2024/05 - 2024/05", "|回收票券|||銷售票券", captionP,
                "2024/05|2|1|1,100|1||500", "合計|2|1|1,100|1||500"};
        }
    }
    void reports()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        OPEN_FIXTURE(fx, backend);
        fx.set(fields);
        ReportOutput out = RunReport(*fx.form, fx.button(button));
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.rows, expected);
        QVERIFY(out.messages.isEmpty());
        // the rows were printed too: the title and the last printed row's label
        const QString printed = out.pageText.join('\n');
        QVERIFY(printed.contains('"' + expected.first() + '"'));
        QString last = expected.last();
        for (int i = expected.size() - 1; last.isEmpty() && i > 0; --i)
            last = expected[i - 1];
        QVERIFY(printed.contains('"' + last.section('|', 0, 0) + '"'));
        if (button == "cmdPrintP") {
            // the group captions stand in print above the two halves
            QVERIFY(printed.contains("\"回收票券\""));
            QVERIFY(printed.contains("\"銷售票券\""));
        }
    }

    // A type code read back from a fixed-width column ("B ") finds its own
    // tickets: each report prints what it prints for the tidy code.
    void paddedTypeCode_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        for (const char *backend : {"sqlite", "pg"})
            for (const char *button : {"cmdPrintI", "cmdPrintJ", "cmdPrintP", "cmdPrintN", "cmdPrintM"})
                QTest::addRow("%s: %s", backend, button) << QString(backend) << QString(button);
    }
    void paddedTypeCode()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        OPEN_FIXTURE(fx, backend);
        fx.set({"txtMonthB=202405", "txtMonthE=202405"});
        const ReportOutput tidy = RunReport(*fx.form, fx.button(button));
        QVERIFY(tidy.previewShown);
        gCN.Execute("UPDATE xxCODE SET Code = 'B ' WHERE Code = 'B'");
        gCN.Execute("UPDATE TK_I SET TKType = 'B ' WHERE TKType = 'B'");
        const ReportOutput padded = RunReport(*fx.form, fx.button(button));
        QVERIFY(padded.previewShown);
        QCOMPARE(padded.rows, tidy.rows);
    }

    void monthsOfJ_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("days");
        QTest::newRow("February") << "202302" << 28;
        QTest::newRow("leap February") << "202402" << 29;
        QTest::newRow("April") << "202404" << 30;
        QTest::newRow("May") << "202405" << 31;
    }
    void monthsOfJ()
    {
        QFETCH(QString, month);
        QFETCH(int, days);
        OPEN_FIXTURE(fx, QStringLiteral("sqlite"));
        // one redemption on the month's first day, so that the month has a table
        const QString first = month.left(4) + "/" + month.mid(4) + "/01";
        QVERIFY(LoadTable("TK_I", "StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS | TKDateU | UStoreID\n"
                                  "S01 | B1 | A | J1 | 500 | " + first + " | " + first + " | S01"));
        fx.set({"txtMonthB=" + month});
        ReportOutput out = RunReport(*fx.form, fx.form->cmdPrintJ);
        QVERIFY(out.previewShown);
        // title, period, caption, the days, 合計
        QCOMPARE(out.rows.size(), 3 + days + 1);
        QCOMPARE(out.rows[3 + days - 1].section('|', 0, 0), QString::number(days));
        if (month == "202402")
            QCOMPARE(out.rows[3 + 28], QStringLiteral("29|1|0|1|500"));
    }

    // Refusals on the status line, failures through the error path: no preview, the window back.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("setup");      // SQL run first
        QTest::addColumn<QString>("status");     // expected status line, or "error" for the error path
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name, const char *button) -> QTestData & {
                return QTest::addRow("%s: %s: %s", backend, button, name) << QString(backend) << QString(button);
            };
            for (const char *b : {"cmdPrintI", "cmdPrintJ", "cmdPrintP"}) {
                row("no month", b) << QStringList{} << "" << "請輸入查詢月份";
                row("a month that is none", b) << QStringList{"txtMonthB=202413"} << "" << "error";
                row("lost table", b) << QStringList{"txtMonthB=202405"} << "DROP TABLE TK_I" << "error";
            }
            for (const char *b : {"cmdPrintI", "cmdPrintP"})
                row("end before start", b) << QStringList{"txtMonthB=202405", "txtMonthE=202404"} << "" << "查詢結束月份小於起始月份";
            // J asks for the codes first, P after the months
            row("no codes", "cmdPrintJ") << QStringList{} << "DELETE FROM xxCODE" << "未設定票券類別";
            row("no codes", "cmdPrintP") << QStringList{"txtMonthB=202405"} << "DELETE FROM xxCODE" << "未設定票券類別";
            row("no codes, no month", "cmdPrintP") << QStringList{} << "DELETE FROM xxCODE" << "請輸入查詢月份";
        }
    }
    void refusals()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(QString, setup);
        QFETCH(QString, status);
        OPEN_FIXTURE(fx, backend);
        if (!setup.isEmpty())
            ExecAll({setup});
        fx.set(fields);
        ReportOutput out = RunReport(*fx.form, fx.button(button));
        VerifyStopped(out, fx, button, status);
    }
};

QS412_TEST_MAIN(TestMonthly)
#include "tst_monthly.moc"

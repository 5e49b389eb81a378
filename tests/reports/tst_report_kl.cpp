#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/DayRanges.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Sales of May and June 2024 at S01, S02 and S03 in types A and B. Among S02's
// May tickets: one redeemed before its sale month (a4), one after the cut-off
// dates used below (a5), one outstanding (a6); a9 carries a redemption date
// without a redeeming store. Type Z is sold in August only.
bool loadTickets()
{
    return LoadTable("xxCODE", R"(
        CodeType | Code | Dscp
        TKType1  | A    | 禮券500
        TKType1  | B    | 禮券100
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS    | TKDateU    | UStoreID
        S02     | B1      | A      | a1   | 500     | 2024/05/03 | 2024/05/10 | S01
        S02     | B1      | A      | a2   | 500     | 2024/05/20 | 2024/06/15 | S02
        S02     | B1      | A      | a3   | 500     | 2024/05/31 | 2024/07/31 | S03
        S02     | B1      | A      | a4   | 500     | 2024/05/15 | 2024/04/30 | S01
        S02     | B1      | A      | a5   | 500     | 2024/05/15 | 2024/08/05 | S01
        S02     | B1      | A      | a6   | 500     | 2024/05/15 | NULL       |
        S02     | B1      | A      | a10  | 500     | 2024/05/08 | 2024/05/25 | S01
        S01     | B2      | A      | a7   | 500     | 2024/05/02 | 2024/07/05 | S01
        S01     | B2      | A      | a9   | 500     | 2024/05/02 | 2024/05/05 |
        S01     | B3      | A      | a8   | 500     | 2024/06/10 | 2024/07/01 | S02
        S03     | B4      | B      | b1   | 100     | 2024/05/05 | 2024/06/10 | S03
        S02     | B5      | B      | b2   | 100     | 2024/05/07 | 2024/05/20 | S01
        S01     | B6      | Z      | z1   | 50      | 2024/08/01 | NULL       |
    )");
}

#define OPEN_FIXTURE(fx, backend)             \
    ReportForm fx;                            \
    QS412_OPEN_BACKEND(backend, fx.inst.dat); \
    QVERIFY(CreateFixtureSchema());           \
    QVERIFY(loadTickets());                   \
    fx.form = std::make_unique<fmQS412>()

// The fields hold exactly what is set: the day ranges first, as the user typed them.
QStringList ranges(const QStringList &texts)
{
    QStringList fields;
    for (int i = 0; i < 5; ++i)
        fields << QStringLiteral("txtDayRange(%1)=%2").arg(i).arg(i < texts.size() ? texts[i] : QString());
    return fields;
}

const QString capK5 = "出售日期|出售店別|銷售天數|已售張數|銷售0-30天|銷售31-60天|銷售61-90天|銷售>91天|已回收張數|未回收張數";
const QString capK1 = "出售日期|出售店別|銷售天數|已售張數|銷售0-30天|銷售>31天|已回收張數|未回收張數";
const QString capL5 = "回收店別|銷售0-30天|銷售31-60天|銷售61-90天|銷售>91天|合計已回收張數";
const QString capTotK = "出售日期|出售店別|銷售金額合計|回收金額合計";
} // namespace

class TestReportKL : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    // The bounds, captions and windows of the day ranges on their own.
    void dayRanges_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("windows");   // from-to per range, for May 2024 cut off on 2024/07/31
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("30, empty, 60, 0, 90") << QStringList{"30", "", "60", "0", "90"}
            << QStringList{"銷售0-30天", "銷售31-60天", "銷售61-90天", "銷售>91天"}
            << QStringList{"0501-0531", "0601-0630", "0701-0730", "0731-0731"} << QStringList{"V", "", "V", "", "V"};
        QTest::newRow("one range") << QStringList{"", "", "", "", "30"} << QStringList{"銷售0-30天", "銷售>31天"}
            << QStringList{"0501-0531", "0601-0731"} << QStringList{"", "", "", "", "V"};
        // used as entered: the second range ends before it starts and counts nothing
        QTest::newRow("not ascending") << QStringList{"60", "30", "-5", " 7.5", "abc"}
            << QStringList{"銷售0-60天", "銷售61-30天", "銷售31-7天", "銷售>8天"}
            << QStringList{"0501-0630", "0701-0531", "0601-0508", "0509-0731"} << QStringList{"V", "V", "", "V", ""};
        QTest::newRow("none") << QStringList{"", "0", "-1", "x", " "} << QStringList{"銷售>0天"}
            << QStringList{"0501-0731"} << QStringList{"", "", "", "", ""};
    }
    void dayRanges()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, tags);
        std::array<QString, 5> t;
        QStringList gotTags;
        for (int i = 0; i < 5; ++i) {
            t[i] = texts[i];
            gotTags << DayRanges::Tag(texts[i]);
        }
        const DayRanges r = DayRanges::FromTexts(t);
        QCOMPARE(r.Count(), captions.size() - 1);
        QCOMPARE(r.Captions(), captions);
        QStringList got;
        for (const auto &w : r.Windows(QDate(2024, 5, 1), QDate(2024, 7, 31)))
            got << w.from.toString("MMdd") + "-" + w.to.toString("MMdd");
        QCOMPARE(got, windows);
        QCOMPARE(gotTags, tags);
        QCOMPARE(DayRanges::DaysCounted(QDate(2024, 5, 1), QDate(2024, 7, 31)), qint64(92));
        QCOMPARE(DayRanges::DaysCounted(QDate(2024, 5, 1), QDate(2024, 4, 20)), qint64(-10));
    }

    void reports_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");   // every export row
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name, const char *button) -> QTestData & {
                return QTest::addRow("%s: %s", backend, name) << QString(backend) << QString(button);
            };
            // a4 came back before May: sold, not redeemed, outstanding; a5 after the
            // cut-off; a9 without a redeeming store; a3 on the cut-off day in the last
            // range. B's S03 row of May comes after June's S01 row in fgTotal, the sort
            // puts it back. Z sold in August has no block.
            row("K two months, five fields", "cmdPrintK")
                << QStringList{"txtMonthB=202405", "txtMonthE=202406", "txtEndDate=2024/07/31"} +
                       ranges({"30", "", "60", "0", "90"})
                << QStringList{"已回收票券統計分析表", "統計期間:2024年05月-2024年06月",
                               "票券類型:禮券500", "", capK5,
                               "2024/05|S01|92|2|0|0|1|0|1|1",
                               "2024/05|S02|92|7|2|1|0|1|4|3",
                               "2024/06|S01|61|1|1|0|0|0|1|0",
                               "合計|||10|3|1|1|1|6|4", "",
                               "票券類型:禮券100", "", capK5,
                               "2024/05|S02|92|1|1|0|0|0|1|0",
                               "2024/05|S03|92|1|0|1|0|0|1|0",
                               "合計|||2|1|1|0|0|2|0", "",
                               "", capTotK,
                               "2024/05|S01|1,000|500", "2024/05|S02|3,600|2,100", "2024/05|S03|100|100",
                               "2024/06|S01|500|500"};
            // no sales in the months: the closing table's caption alone
            row("K nothing sold", "cmdPrintK")
                << QStringList{"txtMonthB=202401", "txtEndDate=2024/07/31"} + ranges({"30"})
                << QStringList{"已回收票券統計分析表", "統計期間:2024年01月", "", "查無資料"};

            // the end month has no effect; S01 received types A and B: one closing row
            row("L five fields", "cmdPrintL")
                << QStringList{"txtUStoreID3=S02", "txtMonthB=202405", "txtMonthE=202401", "txtEndDate=2024/07/31"} +
                       ranges({"30", "", "60", "0", "90"})
                << QStringList{"已回收票券來源分析表", "統計月份:2024年05月", "銷售店別:S02",
                               "票券類型:禮券500", "", capL5,
                               "S01|2|0|0|0|2", "S02|0|1|0|0|1", "S03|0|0|0|1|1", "合計|2|1|0|1|4", "",
                               "票券類型:禮券100", "", capL5, "S01|1|0|0|0|1", "合計|1|0|0|0|1", "",
                               "", "回收店別|回收金額合計", "S01|1,100", "S02|500", "S03|500"};
            // a cut-off inside the month: a1 alone counts; type B came back later and has no block
            row("L cut-off in the month", "cmdPrintL")
                << QStringList{"txtUStoreID3=S02", "txtMonthB=202405", "txtEndDate=2024/05/15"} + ranges({"7"})
                << QStringList{"已回收票券來源分析表", "統計月份:2024年05月", "銷售店別:S02",
                               "票券類型:禮券500", "", "回收店別|銷售0-7天|銷售>8天|合計已回收張數",
                               "S01|0|1|1", "合計|0|1|1", "",
                               "", "回收店別|回收金額合計", "S01|500"};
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
        QVERIFY(out.messages.isEmpty());
        QCOMPARE(out.rows, expected);
        // printed too: the title, the period line and the last row
        const QString printed = out.pageText.join('\n');
        for (const QString &line : {expected[0], expected[1], expected.last().section('|', 0, 0)})
            QVERIFY2(printed.contains('"' + line + '"'), qPrintable(line));
        // The statements they count with went to the activity log, each with
        // its redeemed count and every range: K one per sale month, L one.
        const QString log = QString::fromUtf8(fx.inst.readLog());
        const QStringList lines = log.split('\n').filter(" => select tktype , ");
        auto field = [&](const QString &name) {
            const QStringList f = fields.filter(QRegularExpression('^' + name + '='));
            return f.isEmpty() ? QString() : f.first().section('=', 1);
        };
        const QString monthB = field("txtMonthB"), monthE = field("txtMonthE").isEmpty() ? monthB : field("txtMonthE");
        const int months = button == "cmdPrintK"
                               ? monthE.left(4).toInt() * 12 + monthE.right(2).toInt() - monthB.left(4).toInt() * 12 - monthB.right(2).toInt() + 1
                               : 1;
        QCOMPARE(lines.size(), months);
        // the export is as wide as the work grid: the ranges' columns and the fixed ones
        const int rangeCols = out.exportCols - (button == "cmdPrintK" ? 6 : 2);
        for (const QString &l : lines)
            QCOMPARE(l.count(" then 1 else 0 end)"), 1 + rangeCols);
    }

    // The checks in their order, with their messages; a cut-off that is no date
    // through the error path. Nothing laid out, the window back.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("status");   // expected status line, or "error"
        const QStringList all = QStringList{"txtMonthB=202405", "txtEndDate=2024/07/31"} + ranges({"30"});
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name, const char *button) -> QTestData & {
                return QTest::addRow("%s: %s: %s", backend, button, name) << QString(backend) << QString(button);
            };
            // K: cut-off date, day ranges, months
            row("nothing", "cmdPrintK") << QStringList{} << "請輸入統計截止日期";
            row("no cut-off", "cmdPrintK") << QStringList{"txtMonthB=202405"} + ranges({"30"}) << "請輸入統計截止日期";
            row("no range", "cmdPrintK") << QStringList{"txtEndDate=2024/07/31"} + ranges({"0", "", "-3"}) << "請輸入回收天數區間";
            row("no month", "cmdPrintK") << QStringList{"txtEndDate=2024/07/31"} + ranges({"30"}) << "請輸入查詢月份";
            row("end before start", "cmdPrintK") << all + QStringList{"txtMonthE=202404"} << "查詢結束月份小於起始月份";
            row("cut-off no date", "cmdPrintK") << QStringList{"txtEndDate=2024/02/30"} + ranges({"30"}) << "error";
            // ranges that overlap would count a ticket twice, a cut-off before the months negative days
            row("ranges not growing", "cmdPrintK") << QStringList{"txtMonthB=202405", "txtEndDate=2024/07/31"} + ranges({"90", "60", "30", "20", "10"})
                                                   << "區間(2)須大於區間(1)";
            row("cut-off before the months", "cmdPrintK") << QStringList{"txtMonthB=202405", "txtEndDate=2024/04/30"} + ranges({"30"})
                                                          << "回收截止日期不可早於起始月份的第一天(2024/05/01)";
            // L: store, month, cut-off date, day ranges
            row("no store", "cmdPrintL") << all << "請輸入分店別";
            row("no month", "cmdPrintL") << QStringList{"txtUStoreID3=S02"} << "請輸入查詢月份";
            row("no cut-off", "cmdPrintL") << QStringList{"txtUStoreID3=S02", "txtMonthB=202405"} + ranges({"30"}) << "請輸入統計截止日期";
            row("no range", "cmdPrintL") << QStringList{"txtUStoreID3=S02", "txtMonthB=202405", "txtEndDate=2024/07/31"} << "請輸入回收天數區間";
            row("cut-off no date", "cmdPrintL") << QStringList{"txtUStoreID3=S02", "txtMonthB=202405", "txtEndDate=31/07/2024"} + ranges({"30"}) << "error";
            row("equal ranges", "cmdPrintL") << QStringList{"txtUStoreID3=S02", "txtMonthB=202405", "txtEndDate=2024/07/31"} + ranges({"30", "", "30"})
                                             << "區間(3)須大於區間(1)";
        }
    }
    void refusals()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(QString, status);
        OPEN_FIXTURE(fx, backend);
        fx.set(fields);
        ReportOutput out = RunReport(*fx.form, fx.button(button));
        VerifyStopped(out, fx, button, status);
        // a missing criterion sends the cursor to where it is typed, not to the button
        const QHash<QString, QString> fieldOf = {{"請輸入統計截止日期", "txtEndDate"}, {"請輸入回收天數區間", "txtDayRange(0)"},
                                                 {"請輸入查詢月份", "txtMonthB"}, {"查詢結束月份小於起始月份", "txtMonthE"}};
        if (fieldOf.contains(status)) {
            QWidget *focus = fx.form->focusWidget();
            QCOMPARE(focus ? focus->objectName() : QString(), fieldOf[status]);
        }
    }
};

QS412_TEST_MAIN(TestReportKL)
#include "tst_report_kl.moc"

// The two monthly sales reports: N (month rows, one store or all) and M (one
// table per month, a row per selling store).
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Two "TKType1" codes; Z is a code of another list, so its sales count nowhere.
// March has no sale, May only one of type Z, April and June several stores and
// types; S04 sold only Z. Sales on 2024/02/29 and 2024/07/01 lie just outside
// the range March to June; the one on 2024/06/30 inside it.
bool loadSales()
{
    return LoadTable("xxCODE", R"(
        CodeType   | Code | Dscp
        TKType1    | A    | 禮券500
        TKType1    | B    | 禮券100
        TKSaleDept | Z    | 網購
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS    | TKDateU    | UStoreID | DelMark
        S01     | B0      | A      | P1   | 500     | 2024/02/29 | NULL       |          |
        S01     | B1      | A      | A1   | 500     | 2024/04/01 | 2024/05/01 | S01      |
        S01     | B1      | A      | A2   | 500     | 2024/04/01 | NULL       |          |
        S02     | B2      | A      | A3   | 500     | 2024/04/15 | 2024/04/20 | S01      | V
        S02     | B3      | B      | B1   | 100     | 2024/04/30 | NULL       |          |
        S01     | B4      | Z      | Z1   | 50      | 2024/04/02 | NULL       |          |
        S04     | B5      | Z      | Z2   | 50      | 2024/04/03 | NULL       |          |
        S01     | B6      | Z      | Z3   | 50      | 2024/05/03 | NULL       |          |
        S03     | B7      | B      | B2   | 1234    | 2024/06/30 | NULL       |          |
        S01     | B8      | B      | B3   | 100     | 2024/06/01 | NULL       |          |
        S01     | B9      | A      | N1   | 500     | 2024/07/01 | NULL       |          |
    )");
}

#define OPEN_FIXTURE(fx, backend)             \
    ReportForm fx;                            \
    QS412_OPEN_BACKEND(backend, fx.inst.dat); \
    QVERIFY(CreateFixtureSchema());           \
    QVERIFY(loadSales());                     \
    fx.form = std::make_unique<fmQS412>()

// The drawing operations of a page dump: texts and cell frames with their boxes.
struct Op {
    QChar kind;
    int y = 0, h = 0;
    QString text;
};
QList<Op> pageOps(const QString &page)
{
    QList<Op> ops;
    static const QRegularExpression re(QStringLiteral("^([TR]) -?\\d+,(-?\\d+) \\d+x(\\d+)(?: .* \"(.*)\")?"));
    for (const QString &line : page.split('\n'))
        if (const auto m = re.match(line); m.hasMatch())
            ops << Op{m.captured(1)[0], m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4)};
    return ops;
}
} // namespace

class TestMonthlySales : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    void reports_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");   // every export row
        const QString captionN = "日期|禮券500|禮券100|銷售張數合計|銷售金額合計";
        const QString captionM = "日期|店別|禮券500|禮券100|銷售金額合計";
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name, const char *button) -> QTestData & {
                return QTest::addRow("%s: %s", backend, name) << QString(backend) << QString(button);
            };
            // March and May (type Z alone) get no row; Z is in no total
            row("N all stores", "cmdPrintN") << QStringList{"txtMonthB=202403", "txtMonthE=202406"} << QStringList{
                "票券銷售統計表-依店別", captionN, "2024/04|3|1|4|1,600", "2024/06|0|2|2|1,334", "合計|3|3|6|2,934"};
            row("N one store", "cmdPrintN") << QStringList{"txtMonthB=202403", "txtMonthE=202406", "txtUStoreID3= S01 "}
                                            << QStringList{"票券銷售統計表-依店別", "分店別:S01", captionN,
                                                           "2024/04|2|0|2|1,000", "2024/06|0|1|1|100", "合計|2|1|3|1,100"};
            // no sale of a listed type: the page names the months and says so
            row("N no sale", "cmdPrintN") << QStringList{"txtMonthB=202405"} << QStringList{
                "票券銷售統計表-依店別", "統計期間:2024年05月", "查無資料"};
            row("N store without sales", "cmdPrintN") << QStringList{"txtMonthB=202403", "txtMonthE=202406", "txtUStoreID3=S04"}
                                                      << QStringList{"票券銷售統計表-依店別", "統計期間:2024年03月-2024年06月",
                                                                     "分店別:S04", "查無資料"};
            // S04 sold only Z: no row; S01's Z sale is not in its amount
            const QStringList m = {
                "票券銷售統計表-依日期",
                captionM, "2024/04|S01|2|0|1,000", "|S02|1|1|600", "|合計|3|1|1,600", "",
                captionM, "2024/06|S01|0|1|100", "|S03|0|1|1,234", "|合計|0|2|1,334"};
            row("M", "cmdPrintM") << QStringList{"txtMonthB=202403", "txtMonthE=202406"} << m;
            row("M ignores the store field", "cmdPrintM")
                << QStringList{"txtMonthB=202403", "txtMonthE=202406", "txtUStoreID3=S03"} << m;
            row("M no sale", "cmdPrintM") << QStringList{"txtMonthB=202405"}
                                          << QStringList{"票券銷售統計表-依日期", "統計期間:2024年05月", "查無資料"};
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
        // M's stores in the order of their codes on every server, whatever the plan
        QCOMPARE(out.rows, expected);
        QCOMPARE(out.exportCols, 5);
        // printed as well: the title and the last row's label
        const QString printed = out.pageText.join('\n');
        QVERIFY(printed.contains('"' + expected.first() + '"'));
        const QString label = expected.last().split('|', Qt::SkipEmptyParts).value(0);
        QVERIFY2(printed.contains('"' + label + '"'), qPrintable(label));
    }

    // M's tables stand 300 twips apart, but the first one printed never gets
    // that gap, even when the months before it printed nothing: it stands 500
    // and 100 twips under the title.
    void gapOfM()
    {
        OPEN_FIXTURE(fx, QStringLiteral("sqlite"));
        for (const QString &from : QStringList{"202404", "202403"}) {
            fx.set({"txtMonthB=" + from, "txtMonthE=202406"});
            const ReportOutput out = RunReport(*fx.form, fx.form->cmdPrintM);
            QVERIFY(out.previewShown);
            const QList<Op> ops = pageOps(out.pageText.value(0));
            QVERIFY(!ops.isEmpty() && ops[0].text == "票券銷售統計表-依日期");
            // the frame of each table's first caption cell, and the frame drawn before it
            QList<int> captions;
            for (int i = 1; i < ops.size(); ++i)
                if (ops[i].kind == 'T' && ops[i].text == "日期" && ops[i - 1].kind == 'R')
                    captions << i - 1;
            QCOMPARE(captions.size(), 2);
            QCOMPARE(ops[captions[0]].y, ops[0].y + ops[0].h + 500 + 100);
            int above = captions[1] - 1;
            while (ops[above].kind != 'R')
                --above;
            QCOMPARE(ops[captions[1]].y, ops[above].y + ops[above].h + 300 + 100);
        }
    }

    // Refusals on the status line, in the order the months come before the
    // codes; failures through the error path. No preview, the window back.
    void refusals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("setup");      // SQL run first
        QTest::addColumn<QString>("status");     // expected status line, or "error" for the error path
        for (const char *backend : {"sqlite", "pg"})
            for (const char *b : {"cmdPrintN", "cmdPrintM"}) {
                auto row = [&](const char *name) -> QTestData & {
                    return QTest::addRow("%s: %s: %s", backend, b, name) << QString(backend) << QString(b);
                };
                row("no month") << QStringList{"txtMonthE=202405"} << "" << "請輸入查詢月份";
                row("end before start") << QStringList{"txtMonthB=202405", "txtMonthE=202404"} << "" << "查詢結束月份小於起始月份";
                row("no codes") << QStringList{"txtMonthB=202405"} << "DELETE FROM xxCODE" << "未設定票券類別";
                row("no codes, no month") << QStringList{} << "DELETE FROM xxCODE" << "請輸入查詢月份";
                row("no codes, end before start") << QStringList{"txtMonthB=202405", "txtMonthE=202404"}
                                                  << "DELETE FROM xxCODE" << "查詢結束月份小於起始月份";
                row("a month that is none") << QStringList{"txtMonthB=202413"} << "" << "error";
                row("an end month that is none") << QStringList{"txtMonthB=202405", "txtMonthE=2024x6"} << "" << "error";
                row("lost table") << QStringList{"txtMonthB=202405"} << "DROP TABLE TK_I" << "error";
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

QS412_TEST_MAIN(TestMonthlySales)
#include "tst_monthly_sales.moc"

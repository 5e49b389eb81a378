// 本店銷售明細表: the tickets the store sold over its counter, from its own sales tables.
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
const QString Title = QStringLiteral("本店銷售明細表");
const QString Caption = QStringLiteral("售出日期|票券名|售出票號|金額|帳單號|發票號");

// Two ticket items (one named with a quote), two ordinary items, one of them
// with "TS" inside its flag but not at its start.
bool loadMenu()
{
    return LoadTable("MENUITEM", R"(
        ItemNo | ItemName       | TypeNo | CtrlFlag
        9012   | Baker's 提貨券 | 90     | TS2
        9011   | 禮券500        | 90     | TS1
        0101   | 美式咖啡       | 01     |
        0102   | 特調咖啡       | 01     | XTS
    )");
}

// Bills: C001 with a voided and a valid invoice, C002 whose only invoice is
// voided, C003 voided, C404 never written, C005 without invoice.
bool loadSales()
{
    return LoadTable("ORDERI", R"(
        OrderDate  | RefCheckNo | ItemNo | ItemName       | Qty | Amt  | Remark
        2024/05/31 | C005       | 9011   | 禮券500        | 3   | 1500 | A00005,A00006,A00007
        2024/05/01 | C001       | 0101   | 美式咖啡       | 1   | 60   |
        2024/05/01 | C001       | 9011   | 禮券500        | 2   | 1000 | A00001,A00002
        2024/05/02 | C002       | 9012   | Baker's 提貨券 | 1   | 120  | P00001
        2024/05/03 | C003       | 9011   | 禮券500        | 1   | 500  | A00003
        2024/05/04 | C404       | 9011   | 禮券500        | 1   | 500  | A00004
        2024/05/05 | C007       | 0102   | 特調咖啡       | 1   | 90   |
        2024/06/01 | C006       | 9011   | 禮券500        | 1   | 500  | A00008
        2024/04/30 | C008       | 9011   | 禮券500        | 1   | 500  | A00000
    )") && LoadTable("OCHECK", R"(
        CheckNo | StoreID | CheckDate  | CheckAmt | DelMark
        C001    | 001     | 2024/05/01 | 1060     |
        C002    | 001     | 2024/05/02 | 120      |
        C003    | 001     | 2024/05/03 | 500      | X
        C005    | 001     | 2024/05/31 | 1500     |
        C006    | 001     | 2024/06/01 | 500      |
        C007    | 001     | 2024/05/05 | 90       |
        C008    | 001     | 2024/04/30 | 500      |
    )") && LoadTable("INVOICE", R"(
        InvNo      | CheckNo | InvDate    | InvAmt | DelMark
        AB10000001 | C001    | 2024/05/01 | 1060   | X
        AB10000002 | C001    | 2024/05/01 | 1060   |
        AB10000003 | C002    | 2024/05/02 | 120    | X
        AB10000004 | C003    | 2024/05/03 | 500    | X
    )");
}

void setPeriod(fmQS412 &form, const char *from, const char *to)
{
    form.textDateB->setText(from);
    form.textDateE->setText(to);
}
} // namespace

class TestReportOrderI : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    void sales_data() { AddBackendRows(); }
    void sales()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadMenu());
        QVERIFY(loadSales());
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        // the voided bill C003 and the missing C404 are neither listed nor summed; ordinary items never appear
        ReportOutput out = RunReport(form, form.cmdPrintOrderI);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 10);
        QCOMPARE(out.rows, QStringList({Title, "統計期間:2024/5/1-2024/5/31", Caption,
                                        "2024/05/01|禮券500|A00001,A00002|1,000|C001|AB10000002",
                                        "2024/05/02|Baker's 提貨券|P00001|120|C002",
                                        "2024/05/31|禮券500|A00005,A00006,A00007|1,500|C005",
                                        "合計|||2,620"}));
        QCOMPARE(out.status, QStringLiteral("完成 (%1 頁)").arg(out.pages));
        // the title is the page heading of the frame, not a line of the body
        QCOMPARE(out.pages, 1);
        const QString page = out.pageText.value(0);
        QCOMPARE(page.count(Title), 1);
        QVERIFY(page.contains(QStringLiteral("頁次:1/1")));
        QVERIFY(page.contains(QStringLiteral("2,620")));
        QVERIFY(!QApplication::overrideCursor());

        // names and bill numbers read from fixed-width columns, trailing blanks and all, find their own rows
        gCN.Execute("UPDATE MENUITEM SET ItemName = ItemName || ' '");
        gCN.Execute("UPDATE ORDERI SET ItemName = ItemName || ' ', RefCheckNo = RefCheckNo || ' '");
        gCN.Execute("UPDATE OCHECK SET CheckNo = CheckNo || ' '");
        gCN.Execute("UPDATE INVOICE SET CheckNo = CheckNo || ' '");
        const ReportOutput padded = RunReport(form, form.cmdPrintOrderI);
        QCOMPARE(padded.rows.size(), out.rows.size());
        QCOMPARE(padded.rows.last(), out.rows.last());
        QVERIFY(padded.rows.contains("2024/05/01|禮券500 |A00001,A00002|1,000|C001 |AB10000002"));

        // no ticket item on the menu: a status message and nothing else
        gCN.Execute("UPDATE MENUITEM SET CtrlFlag = 'X' WHERE CtrlFlag LIKE 'TS%'");
        out = RunReport(form, form.cmdPrintOrderI);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.status, QStringLiteral("MENU中無可以銷售的票券"));
        QVERIFY(out.messages.isEmpty());
    }

    // A period without sales: the heading lines and 查無資料, no caption or zero total.
    void noSales()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadMenu());
        QVERIFY(loadSales());
        fmQS412 form;
        setPeriod(form, "2023/05/01", "2023/05/31");
        ReportOutput out = RunReport(form, form.cmdPrintOrderI);
        QCOMPARE(out.rows, QStringList({Title, "統計期間:2023/5/1-2023/5/31", "查無資料"}));
    }

    // At headquarters the ticket database has no sales tables: the error path names the missing one.
    void missingTables_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("dropped");
        for (const char *backend : {"sqlite", "pg"}) {
            QTest::addRow("%s: all", backend) << QString(backend) << "MENUITEM,ORDERI,OCHECK,INVOICE";
            QTest::addRow("%s: invoices", backend) << QString(backend) << "INVOICE";
        }
    }
    void missingTables()
    {
        QFETCH(QString, backend);
        QFETCH(QString, dropped);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadMenu());
        for (const QString &t : dropped.split(','))
            gCN.Execute("DROP TABLE " + t);
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        ReportOutput out = RunReport(form, form.cmdPrintOrderI);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY2(out.messages[0].contains("處理程序: (fmQS412_cmdPrintOrderI_Click)"), qPrintable(out.messages[0]));
        QVERIFY2(out.messages[0].contains(dropped.section(',', 0, 0)), qPrintable(out.messages[0]));
        QVERIFY(QString::fromUtf8(inst.readErr()).contains("fmQS412_cmdPrintOrderI_Click"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void periodErrors()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadMenu());
        fmQS412 form;
        for (auto [from, to, status] : {std::tuple{"", "2024/05/31", "統計日期(起):日期格式錯誤"}, {"2024/05/01", "31/05/2024", "統計日期(迄):日期格式錯誤"}}) {
            setPeriod(form, from, to);
            ReportOutput out = RunReport(form, form.cmdPrintOrderI);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QCOMPARE(out.status, QString::fromUtf8(status));
            QVERIFY(out.messages.isEmpty());
        }
    }
};

QS412_TEST_MAIN(TestReportOrderI)
#include "tst_report_orderi.moc"

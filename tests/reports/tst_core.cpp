// Every report, query and analysis runs on criteria alone: no window is
// built for it, its document goes to whatever sink is installed, and the
// grids it fills are the context's. This is what lets the batch runner press
// every button without a main window.
#include "fixtures.h"
#include "testdb.h"
#include "reportrun.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/ReportDocument.h"
#include "reports/core/buttons.h"
#include "base/modal.h"
#include <QApplication>
#include <QtTest>

namespace {
bool loadTickets()
{
    return LoadTable("Store", R"(
        StoreID | StoreName | ZoneNo | ListNo
        S01     | 一店      | 1      | 1
        S02     | 二店      | 1      | 2
    )") && LoadTable("xxCODE", R"(
        CodeType | Code | Dscp
        TKType1  | A    | 禮券500
    )") && LoadTable("TK_H", R"(
        StoreID | TKBatch | TKType | TKDscp  | TKNoB | TKNoE | TKDateS    | TKCount | TKPrice | TKAmt | TKCust
        S01     | B1      | A      | 禮券500 | A1    | A3    | 2024/04/01 | 3       | 500     | 1500  | C1
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateS    | TKDateU    | UStoreID | CheckNo | TKRemark
        S01     | B1      | A      | A1   | 500     | 2024/04/01 | 2024/05/01 | S02      | R1      | I1
        S01     | B1      | A      | A2   | 500     | 2024/04/01 | 2024/05/20 | S02      | R2      | I1
        S01     | B1      | A      | A3   | 500     | 2024/04/01 | NULL       |          |         | I1
    )");
}

// Records what reaches it, and whether any window existed at that moment.
struct RecordingSink : ReportSink {
    QStringList titles;
    int windowsSeen = 0;
    void Show(std::unique_ptr<ReportDocument> doc) override
    {
        windowsSeen += int(QApplication::topLevelWidgets().size());
        titles << doc->fvHeader;
        last = std::move(doc);
    }
    std::unique_ptr<ReportDocument> last;
};

// Every report goes to a recording sink; the boxes are scripted.
RecordingSink &installSink()
{
    UseScriptedModal();
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink &seen = *sink;
    SetReportSink(std::move(sink));
    return seen;
}

// Criteria for the buttons of every page: a period (also the analyses'),
// months, a cut-off with one day range, ticket type A.
ReportCriteria criteria(const QString &from, const QString &to, const QString &month, const QString &endDate)
{
    ReportCriteria c;
    c.textDateB = c.txtCUDateB = from;
    c.textDateE = c.txtCUDateE = to;
    c.txtMonthB = c.txtMonthE = month;
    c.txtEndDate = endDate;
    c.txtDayRange[0] = QStringLiteral("30");
    c.txtTKType2 = QStringLiteral("A");
    return c;
}
} // namespace

class TestCore : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        SetReportSink(nullptr);
        gCN.Close();
    }

    void everyButtonRunsWithoutAWindow_data() { AddBackendRows(); }
    void everyButtonRunsWithoutAWindow()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        RecordingSink &seen = installSink();
        ReportCriteria c = criteria(QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31"), QStringLiteral("202404"),
                                    QStringLiteral("2024/06/30"));
        c.txtUStoreID2 = QStringLiteral("S02");
        c.txtUStoreID3 = QStringLiteral("S01");
        c.txtTKTypeName2 = QStringLiteral("禮券500");
        c.txtTKNo = QStringLiteral("A1");
        FlexGrid list, analysis;
        ReportContext ctx{list, analysis, {}, {}};

        QStringList ran;
        for (const ReportButton &b : ReportButtons()) {
            // the two that write (a file the user names, the ticket table) are not for this table
            if (b.kind == ButtonKind::Bank || b.kind == ButtonKind::Generation)
                continue;
            QVERIFY2(!RunButton(b, c, ctx), qPrintable(b.name));
            QVERIFY2(QApplication::topLevelWidgets().isEmpty(), qPrintable(b.name));
            ran << b.name;
        }
        QCOMPARE(seen.windowsSeen, 0);
        // the reports that list this fixture's tickets made their documents
        for (const char *title : {"回收期間統計表(A)", "分店票券回收統計表", "已回收票券統計分析表"})
            QVERIFY2(seen.titles.contains(QString::fromUtf8(title)), qPrintable(seen.titles.join(',')));
        // the analyses filled the context's grid, which the grid print then printed
        QVERIFY(analysis.Rows() > 1);
        QVERIFY(seen.titles.contains(ctx.fgCUCaption) || seen.titles.contains(QStringLiteral("票券回收統計表")));
        QVERIFY(list.Rows() >= 1);
    }

    // A report that lists no record shows one page: its heading lines (title,
    // period, criteria) and 查無資料, with 查無資料 on the status line; no
    // caption rows, type headings, 共0筆 or zero totals. The criteria name a
    // month, a period, stores and a ticket with nothing in them. The two
    // lists by ticket number make no report when their query found nothing.
    void reportWithoutRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("head");   // the page's export rows before 查無資料; none: no report
        QTest::addColumn<QString>("status");
        const QString period = QStringLiteral("期間: 2023/1/1-2023/1/31"), longPeriod = QStringLiteral("統計期間:2023/1/1-2023/1/31");
        const QString bills = QStringLiteral("統計日期:2023/01/01 ～ 2023/01/31"), month = QStringLiteral("統計期間:2023年01月");
        const QString store = QStringLiteral("分店別:S01");
        const QList<std::pair<QString, QStringList>> reports = {
            {"cmdPrint1", {"回收期間統計表(A)", period}},
            {"cmdPrintH", {"回收分店期間表(H)", period}},
            {"cmdPrint3", {"客戶銷售回收報表(A4)", longPeriod}},
            {"cmdPrint2", {"客戶銷售回收報表(TM88)", "統計區間", "票券別:", "券  號:-", "發行日:-", "有效期:-", "批  號:", "客  戶:", "售出單位:"}},
            {"cmdPrintD", {"票券銷售統計表(D)", longPeriod}},
            {"cmdPrintE", {"取消回收明細表-依日期", period}},
            {"cmdPrintOrderI", {"本店銷售明細表", longPeriod}},
            {"cmdPrintVoid", {"報廢統計表", longPeriod}},
            {"cmdPrintS", {"票券發行明細表", bills, store}},
            {"cmdPrintU", {"票券回收明細表", bills, store}},
            {"cmdPrintI", {"分店票券回收統計表", month}},
            {"cmdPrintJ", {"分店票券單月回收表", month, store}},
            {"cmdPrintP", {"S01票券統計表", "統計期間:2023/01 - 2023/01"}},
            // N and M print their months in the table only: the page names the period
            {"cmdPrintN", {"票券銷售統計表-依店別", month, store}},
            {"cmdPrintM", {"票券銷售統計表-依日期", month}},
            {"cmdPrintK", {"已回收票券統計分析表", month, ""}},
            {"cmdPrintL", {"已回收票券來源分析表", "統計月份:2023年01月", "銷售店別:S01", ""}},
            // the grid print of an analysis that found nothing
            {"cmdPrintFG", {"回收張數統計", "統計日期:2023/01/01 - 2023/01/31", "回收分店:S01"}},
            {"cmdPrintG", {}},
            {"cmdPrintF", {}},
        };
        for (const char *backend : {"sqlite", "pg"})
            for (const auto &[button, head] : reports)
                QTest::addRow("%s: %s", backend, qPrintable(button))
                    << QString(backend) << button << head
                    << (button == "cmdPrintG" ? QStringLiteral("查無此票券")
                                              : button == "cmdPrintF" ? QStringLiteral("沒有取消回收的記錄! 票號:A9") : QStringLiteral("查無資料"));
    }
    void reportWithoutRows()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, head);
        QFETCH(QString, status);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        // the counter sales list needs a ticket item on the menu to run at all
        QVERIFY(LoadTable("MENUITEM", {"ItemNo", "ItemName", "TypeNo", "CtrlFlag"}, {{"9011", "禮券500", "90", "TS1"}}));
        RecordingSink &seen = installSink();
        ReportCriteria c = criteria(QStringLiteral("2023/01/01"), QStringLiteral("2023/01/31"), QStringLiteral("202301"),
                                    QStringLiteral("2023/02/28"));
        c.txtUStoreID2 = c.txtUStoreID3 = QStringLiteral("S01");
        c.txtTKNo = QStringLiteral("A9");
        FlexGrid list, analysis;
        ReportContext ctx{list, analysis, {}, {}};
        const ReportButton *b = FindReportButton(button);
        QVERIFY(b);
        if (button == "cmdPrintFG")
            QVERIFY(!RunButton(*FindReportButton(QStringLiteral("cmdStoreChk03")), c, ctx));
        QVERIFY(!RunButton(*b, c, ctx));
        QCOMPARE(StatusText(), status);
        if (head.isEmpty()) {
            QVERIFY(!seen.last);
            return;
        }
        QVERIFY2(seen.last, qPrintable(StatusText()));
        const ReportDocument &doc = *seen.last;
        QCOMPARE(ExportRows(doc.fgList), head + QStringList{NoRowsText});
        QCOMPARE(doc.vsp.PageCount(), 1);
        const QStringList page = doc.vsp.PageLines(1);
        QVERIFY2(page.contains(NoRowsText), qPrintable(page.join('\n')));
        for (const QString &line : head)
            QVERIFY2(line.isEmpty() || page.contains(line), qPrintable(line + " not in:\n" + page.join('\n')));
        // the data export keeps its columns, with no record
        QVERIFY(doc.data.HasColumns());
        QCOMPARE(doc.data.RowCount(), 0);
    }
};

QTEST_MAIN(TestCore)
#include "tst_core.moc"

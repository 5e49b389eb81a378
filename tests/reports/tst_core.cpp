// Every report, query and analysis runs on criteria alone: no window is
// built for it, its document goes to whatever sink is installed, and the
// grids it fills are the context's. This is what lets the batch runner press
// every button without a main window.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/ReportDocument.h"
#include "reports/core/buttons.h"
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
    }
};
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
        UseScriptedModal();
        auto sink = std::make_unique<RecordingSink>();
        RecordingSink &seen = *sink;
        SetReportSink(std::move(sink));

        ReportCriteria c;
        c.textDateB = c.txtCUDateB = QStringLiteral("2024/05/01");
        c.textDateE = c.txtCUDateE = QStringLiteral("2024/05/31");
        c.txtMonthB = c.txtMonthE = QStringLiteral("202404");
        c.txtEndDate = QStringLiteral("2024/06/30");
        c.txtDayRange[0] = QStringLiteral("30");
        c.txtUStoreID2 = QStringLiteral("S02");
        c.txtUStoreID3 = QStringLiteral("S01");
        c.txtTKType2 = QStringLiteral("A");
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
};

QTEST_MAIN(TestCore)
#include "tst_core.moc"

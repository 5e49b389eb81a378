// The "分店回收統計" page: the three analyses in fgCU with their colours, the
// issue and redemption lists, and the print of the grid.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "reportoutput/frmPrint.h"
#include "reportoutput/PreviewWindow.h"
#include "reports/checks/checks.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Redemption bills in May: R5 at S02 holds 5 tickets from two issue bills of
// S01 on 4/1; R3 at S02 holds 3 from two issue bills of S01 on 4/1; R4 at S02
// holds 4 from S03 and S04 on 4/2; R1 at S03 one ticket of P4 (whose bill so
// holds three tickets); R2 at S03 one ticket without an issue bill. T15 comes
// back in June, T16 not at all.
bool loadTickets()
{
    return LoadTable("TK_I", R"(
        StoreID | TKNo | TKDateS    | TKRemark | TKDateU    | UStoreID | CheckNo
        S01     | T01  | 2024/04/01 | P1       | 2024/05/03 | S02      | R5
        S01     | T02  | 2024/04/01 | P1       | 2024/05/03 | S02      | R5
        S01     | T03  | 2024/04/01 | P2       | 2024/05/03 | S02      | R5
        S01     | T04  | 2024/04/01 | P2       | 2024/05/03 | S02      | R5
        S01     | T05  | 2024/04/01 | P2       | 2024/05/03 | S02      | R5
        S01     | T06  | 2024/04/01 | P3       | 2024/05/04 | S02      | R3
        S01     | T07  | 2024/04/01 | P4       | 2024/05/04 | S02      | R3
        S01     | T08  | 2024/04/01 | P4       | 2024/05/04 | S02      | R3
        S03     | T09  | 2024/04/02 | Q2       | 2024/05/04 | S02      | R4
        S03     | T10  | 2024/04/02 | Q2       | 2024/05/04 | S02      | R4
        S04     | T11  | 2024/04/02 | Q3       | 2024/05/04 | S02      | R4
        S04     | T12  | 2024/04/02 | Q3       | 2024/05/04 | S02      | R4
        S01     | T13  | 2024/04/01 | P4       | 2024/05/10 | S03      | R1
        S01     | T14  | 2024/04/01 |          | 2024/05/10 | S03      | R2
        S01     | T15  | 2024/04/01 | P1       | 2024/06/01 | S02      | R9
        S01     | T16  | 2024/04/01 | P1       | NULL       |          |
    )") && LoadTable("OCHECK", R"(
        CheckNo | StoreID | CheckDate  | CheckAmt
        P1      | S01     | 2024/04/01 | 1500
        P2      | S09     | 2024/04/01 | 2000
        P4      | S01     | 2024/04/01 | 12345
        R5      | S02     | 2024/05/03 | 2500
    )");
}

// The grid as the user sees it, each row with its colour (the first cell's; "-" none).
QStringList shown(fmQS412 &form)
{
    const FlexGrid &g = form.fgCU->grid();
    QStringList out;
    for (int r = 0; r < g.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.Cols(); ++c)
            cells << g.TextMatrix(r, c);
        const QColor colour = g.CellBackColor(r, 0);
        out << cells.join('|') + (r ? " " + (colour.isValid() ? colour.name() : QStringLiteral("-")) : QString());
    }
    return out;
}

void setPage(fmQS412 &form, const QString &from, const QString &to, const QString &store, const QString &count = {})
{
    form.txtCUDateB->setText(from);
    form.txtCUDateE->setText(to);
    form.txtUStoreID2->setText(store);
    form.txtChkTKCount->setText(count);
}

// The fill of the rectangle under each cell text of a page: text -> colour.
QMap<QString, QString> cellFills(const QString &page)
{
    QMap<QString, QString> out;
    QString fill;
    static const QRegularExpression rect(QStringLiteral("^R \\S+ \\S+(?: fill=(#\\w+))?"));
    static const QRegularExpression text(QStringLiteral("^T .*\"(.*)\"$"));
    for (const QString &line : page.split('\n')) {
        if (auto m = rect.match(line); m.hasMatch())
            fill = m.captured(1);
        else if (auto t = text.match(line); t.hasMatch())
            out[t.captured(1)] = fill.isEmpty() ? QStringLiteral("-") : fill;
    }
    return out;
}

const QString Yellow = "#ffff00", Green = "#c0ffc0", Cyan = "#c0ffff";
const QString QtyCaption = " 分 店| 抵用日期 | 抵用單號 |抵用數量";
const QStringList QtyAll = {"S02|2024/05/03|R5|5 " + Yellow, "S02|2024/05/04|R3|3 -", "S02|2024/05/04|R4|4 -",
                            "S03|2024/05/10|R1|1 -", "S03|2024/05/10|R2|1 -"};
} // namespace

class TestChecks : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    void analyses_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("expected");   // caption row, then rows with their colour
        const QString srcCaption = "發出店別| 發出日期 | 發出單號 |抵用店別| 抵用日期 | 抵用單號 |抵用數量";
        const QString cntCaption = "回收日期|回收店別|回收單號|回收數|發出日期|贈券店別|單號|張數";
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // the minimum count selects; the colour stays at five tickets
            row("quantity, at least 5") << "cmdStoreChk01" << "" << "5" << QStringList{QtyCaption, QtyAll[0]};
            row("quantity, at least 3") << "cmdStoreChk01" << "" << "3" << (QStringList{QtyCaption} << QtyAll.mid(0, 3));
            row("quantity, no count") << "cmdStoreChk01" << "" << "" << (QStringList{QtyCaption} << QtyAll);
            row("quantity, count 0") << "cmdStoreChk01" << "" << "0" << (QStringList{QtyCaption} << QtyAll);
            row("quantity, count text") << "cmdStoreChk01" << "" << "abc" << (QStringList{QtyCaption} << QtyAll);
            row("quantity, one store") << "cmdStoreChk01" << " S03 " << "" << (QStringList{QtyCaption} << QtyAll.mid(3));
            row("quantity, quoted store") << "cmdStoreChk01" << "S0' or '1'='1" << "" << QStringList{QtyCaption};
            // the count does not apply to the source analysis
            row("source") << "cmdStoreChk02" << "" << "5"
                          << QStringList{srcCaption,
                                         "S01|2024/04/01||S03|2024/05/10|R2|1 -",
                                         "S01|2024/04/01|P1|S02|2024/05/03|R5|2 -",
                                         "S01|2024/04/01|P2|S02|2024/05/03|R5|3 -",
                                         "S01|2024/04/01|P3|S02|2024/05/04|R3|1 -",
                                         "S01|2024/04/01|P4|S02|2024/05/04|R3|2 -",
                                         "S01|2024/04/01|P4|S03|2024/05/10|R1|1 -",
                                         "S03|2024/04/02|Q2|S02|2024/05/04|R4|2 -",
                                         "S04|2024/04/02|Q3|S02|2024/05/04|R4|2 -"};
            // two issue bills of one store and day: painted, green from five
            // tickets on; two stores: not painted
            row("count") << "cmdStoreChk03" << "" << "5"
                         << QStringList{cntCaption,
                                        "2024/05/03|S02|R5|5|2024/04/01|S01|P1|2 " + Green,
                                        "||||2024/04/01|S01|P2|3 " + Green,
                                        "2024/05/04|S02|R3|3|2024/04/01|S01|P3|1 " + Cyan,
                                        "||||2024/04/01|S01|P4|2 " + Cyan,
                                        "2024/05/04|S02|R4|4|2024/04/02|S03|Q2|2 -",
                                        "||||2024/04/02|S04|Q3|2 -",
                                        "2024/05/10|S03|R1|1|2024/04/01|S01|P4|1 -",
                                        "2024/05/10|S03|R2|1|2024/04/01|S01||1 -"};
            row("count, empty period") << "cmdStoreChk03" << "" << "" << QStringList{cntCaption};
        }
    }
    void analyses()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QString, store);
        QFETCH(QString, count);
        QFETCH(QStringList, expected);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        const bool empty = QString(QTest::currentDataTag()).endsWith("empty period");
        setPage(form, empty ? "2023/05/01" : "2024/05/01", empty ? "2023/05/31" : "2024/05/31", store, count);
        // a longer earlier result goes away
        form.cmdStoreChk03->click();
        auto *b = form.findChild<QPushButton *>(button);
        b->click();
        QCOMPARE(shown(form), expected);
        QCOMPARE(form.Context().fgCUCaption, b->text());
        QVERIFY(m.shown.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // An invalid date and a database failure: the error box with the
    // button's label; the grid keeps what was added before the failure.
    void analysisErrors()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        for (const char *button : {"cmdStoreChk01", "cmdStoreChk02", "cmdStoreChk03"}) {
            setPage(form, "2024/05/01", "someday", "");
            m.shown.clear();
            form.findChild<QPushButton *>(button)->click();
            // a period field that holds no date is named; nothing runs
            QVERIFY(m.shown.isEmpty());
            QCOMPARE(form.elaMsg->Caption(), QStringLiteral("統計日期(迄):日期格式錯誤"));
            QCOMPARE(form.fgCU->grid().Rows(), 1);
        }
        // a database failure after a good run: the error box, and the window stays usable
        setPage(form, "2024/05/01", "2024/05/31", "");
        form.cmdStoreChk02->click();
        QCOMPARE(form.fgCU->grid().Rows(), 9);
        gCN.Execute("ALTER TABLE TK_I RENAME COLUMN TKRemark TO TKRemark2");
        m.shown.clear();
        form.cmdStoreChk02->click();
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.shown[0].text.contains("(fmQS412_cmdStoreChk02_Click)"));
        QCOMPARE(form.fgCU->grid().Rows(), 1);
        QVERIFY(form.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void lists_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("page");       // from, to, store
        QTest::addColumn<QStringList>("expected");   // rows after the caption
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // P2's bill belongs to another store and P3 has none: amount 0; T14 has no issue bill
            row("issue") << "cmdPrintS" << QStringList{"2024/4/1", "2024/04/30", "S01"}
                         << QStringList{"2024/04/01|P1|1,500|T01,T02,T15,T16", "2024/04/01|P2|0|T03,T04,T05",
                                        "2024/04/01|P3|0|T06", "2024/04/01|P4|12,345|T07,T08,T13"};
            row("redemption") << "cmdPrintU" << QStringList{"2024/05/01", "2024/05/31", "S02"}
                              << QStringList{"2024/05/04|R3|0|T06,T07,T08", "2024/05/04|R4|0|T09,T10,T11,T12",
                                             "2024/05/03|R5|2,500|T01,T02,T03,T04,T05"};
            // R2's only ticket has no issue bill: one bill of one ticket is left
            row("redemption, one ticket") << "cmdPrintU" << QStringList{"2024/05/01", "2024/05/31", " S03 "}
                                          << QStringList{"2024/05/10|R1|0|T13"};
            // no bill: the heading lines and 查無資料, no caption
            row("no bills") << "cmdPrintS" << QStringList{"2024/05/01", "2024/05/31", "S01"} << QStringList{"查無資料"};
        }
    }
    void lists()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, page);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        setPage(form, page[0], page[1], page[2]);
        auto *b = form.findChild<QPushButton *>(button);
        ReportOutput out = RunReport(form, b);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 20);
        const QString from = page[0] == "2024/4/1" ? "2024/04/01" : page[0];
        const bool none = expected == QStringList{"查無資料"};
        QCOMPARE(out.rows, (QStringList{b->text(), "統計日期:" + from + " ～ " + page[1], "分店別:" + page[2].trimmed()} +
                            (none ? QStringList{} : QStringList{"日期|帳單號|金額|票券號"}) + expected));
        // bill and tickets side by side on the page: the table is not sliced
        QCOMPARE(out.pages, 1);
        QCOMPARE(out.pageText[0].count("\"日期\""), none ? 0 : 1);
        QCOMPARE(form.Context().fgCUCaption, b->text());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The two input checks stop before any preview; a date that is no date is a failure.
    void listInputs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("message");
        for (const char *button : {"cmdPrintS", "cmdPrintU"}) {
            QTest::addRow("%s: reversed", button) << button << QStringList{"2024/05/31", "2024/05/01", "S01"}
                                                  << "結束日期比開始日期大, 請檢查";
            QTest::addRow("%s: no store", button) << button << QStringList{"2024/05/01", "2024/05/31", "  "} << "請指定分店代號";
            QTest::addRow("%s: no date", button) << button << QStringList{"2024/05/01", "", "S01"}
                                                 << QStringLiteral("status:統計日期(迄):日期格式錯誤");
        }
    }
    void listInputs()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, page);
        QFETCH(QString, message);
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        setPage(form, page[0], page[1], page[2]);
        ReportOutput out = RunReport(form, form.findChild<QPushButton *>(button));
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        if (message.startsWith("status:")) {
            QCOMPARE(out.status, message.mid(7));
            QVERIFY(out.messages.isEmpty());
        } else {
            QCOMPARE(out.messages.size(), 1);
            QVERIFY2(out.messages[0].contains(message), qPrintable(out.messages[0]));
        }
        QVERIFY(form.Context().fgCUCaption.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A headquarters database has no bill table: the lists say which table is missing.
    void listsWithoutBillTable_data() { AddBackendRows(); }
    void listsWithoutBillTable()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        gCN.Execute("DROP TABLE OCHECK");
        fmQS412 form;
        setPage(form, "2024/05/01", "2024/05/31", "S02");
        ReportOutput out = RunReport(form, form.cmdPrintU);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY2(out.messages[0].contains("資料庫中沒有帳單資料表 OCHECK,無法列印票券回收明細表"), qPrintable(out.messages[0]));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The grid print after an analysis: the analysis's caption as heading,
    // the dates as typed, the grid's rows and their colours on the page.
    void gridPrint_data() { AddBackendRows(); }
    void gridPrint()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        setPage(form, "2024/5/1", "2024-05-31", "S02");
        form.cmdStoreChk03->click();
        ReportOutput out = RunReport(form, form.cmdPrintFG);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 8);
        QStringList expected{"回收張數統計", "統計日期:2024/5/1 - 2024-05-31", "回收分店:S02",
                             "回收日期|回收店別|回收單號|回收數|發出日期|贈券店別|單號|張數"};
        for (const QString &r : shown(form).mid(1))
            expected << r.section(' ', 0, 0);
        QCOMPARE(out.rows, expected);
        QCOMPARE(out.pages, 1);
        const QString page = out.pageText[0];
        QCOMPARE(page.count("回收張數統計"), 1);   // the frame's heading, not a paragraph as well
        const QMap<QString, QString> fills = cellFills(page);
        QCOMPARE(fills.value("P1"), Green);
        QCOMPARE(fills.value("P2"), Green);
        QCOMPARE(fills.value("P3"), Cyan);
        QCOMPARE(fills.value("Q2"), QStringLiteral("-"));
        QCOMPARE(fills.value("R5"), Green);

        // the quantity analysis's yellow, the same way
        form.cmdStoreChk01->click();
        out = RunReport(form, form.cmdPrintFG);
        QCOMPARE(out.rows.value(0), QStringLiteral("回收數量分析"));
        QCOMPARE(cellFills(out.pageText[0]).value("R5"), Yellow);
        QCOMPARE(cellFills(out.pageText[0]).value("R3"), QStringLiteral("-"));
    }

    // Before any analysis the grid prints as it is under the default heading;
    // a hidden column and a hidden row are neither printed nor exported.
    void gridPrintAsShown()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        setPage(form, "2024/05/01", "2024/05/31", "");
        ReportOutput out = RunReport(form, form.cmdPrintFG);
        QVERIFY(out.previewShown);
        // a new grid: one column without caption
        QCOMPARE(out.rows, (QStringList{"票券回收統計表", "統計日期:2024/05/01 - 2024/05/31", ""}));
        QCOMPARE(out.pageText[0].count("票券回收統計表"), 1);

        form.cmdStoreChk01->click();
        FlexGrid &g = form.fgCU->grid();
        g.SetColHidden(1, true);
        g.SetRowHidden(2, true);
        out = RunReport(form, form.cmdPrintFG);
        QCOMPARE(out.exportCols, 3);
        QCOMPARE(out.rows.mid(2), (QStringList{" 分 店| 抵用單號 |抵用數量", "S02|R5|5", "S02|R4|4", "S03|R1|1", "S03|R2|1"}));
        QVERIFY(!out.pageText[0].contains("抵用日期"));
        QVERIFY(!out.pageText[0].contains("2024/05/03"));
        QVERIFY(!out.pageText[0].contains("\"R3\""));
    }

    // Portrait while the table fits between the margins, to the twip;
    // landscape beyond; wider than the landscape page, sliced by whole columns.
    void gridPrintOrientation_data()
    {
        QTest::addColumn<int>("extra");   // twips beyond the portrait printable width
        QTest::addColumn<bool>("landscape");
        QTest::newRow("exactly as wide") << 0 << false;
        QTest::newRow("one twip wider") << 1 << true;
        QTest::newRow("wider than landscape") << 12000 << true;
    }
    void gridPrintOrientation()
    {
        QFETCH(int, extra);
        QFETCH(bool, landscape);
        TempInstall inst;
        fmQS412 form;
        frmPrint probe;
        probe.ResetPage(4);
        const int printable = probe.vsp.PageWidth() - probe.vsp.MarginLeft() - probe.vsp.MarginRight();
        FlexGrid &g = form.fgCU->grid();
        g.SetRows(1);
        g.SetFormatString("A|^B|>C|D");
        const int w = (printable + extra) / 4;
        for (int c = 0; c < 4; ++c)
            g.SetColWidth(c, c < 3 ? w : printable + extra - 3 * w);
        g.AddRow({"a1", "b1", "c1", "d1"});
        PrintDocument::Orientation orientation{};
        QStringList cells;
        Scripted().answers.enqueue(std::function<void(QWidget &)>([&](QWidget &w) {
            auto *pv = qobject_cast<PreviewWindow *>(&w);
            QVERIFY(pv);
            orientation = pv->vsp.PageOrientationOf(1);
            for (int p = 1; p <= pv->vsp.PageCount(); ++p)
                for (const PageText &t : pv->vsp.PageTexts(p))
                    cells << t.text;
            QCOMPARE(pv->fgList.TextMatrix(3, 3), QStringLiteral("d1"));
        }));
        form.cmdPrintFG->click();
        QCOMPARE(orientation, landscape ? PrintDocument::Orientation::Landscape : PrintDocument::Orientation::Portrait);
        // every cell is on paper, however many slices it takes
        for (const char *cell : {"a1", "b1", "c1", "d1", "D"})
            QVERIFY2(cells.contains(cell), cell);
    }
};

QS412_TEST_MAIN(TestChecks)
#include "tst_checks.moc"

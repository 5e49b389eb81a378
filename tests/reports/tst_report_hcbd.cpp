// Reports H, C, B and D of the "統計報表" page on one small chain: their
// export rows (every printed line is mirrored there) and, where the paper
// matters, their pages.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/PreviewWindow.h"
#include "reportoutput/PrintDocument.h"
#include "base/settings.h"
#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {
// Store S01 sells batch B1 of type A (ten tickets) and, under the same batch
// number, type E; B0 is a batch of no tickets; S02 and S03 both use batch
// number B2 for type A. A0002 is voided, A0004 outstanding, A0006 and A0007
// redeemed outside May; X0002 carries an issue date its batch does not have,
// X0001 has no batch at all. Type Z is no "TKType1" code.
bool loadChain()
{
    return LoadTable("xxCODE", R"(
        CodeType | Code | Dscp    | ProgCode
        TKType1  | A    | 禮券500 | P1
        TKType1  | E    | 電子券  | P2
        TKType2  | Z    | 其他    | P9
    )") && LoadTable("TK_H", R"(
        StoreID | TKBatch | TKType | TKDscp  | TKNoB | TKNoE | TKDateS    | TKValidDate | TKCount | TKPrice | TKAmt | TKCust
        S01     | B1      | A      | 禮券500 | A0001 | A0010 | 2024/04/01 | 2025/12/31  | 10      | 500     | 4500  | 大同公司
        S01     | B1      | E      | 電子券  | E0001 | E0005 | 2024/04/01 | 2025/12/31  | 5       | 100     | 500   | 散客
        S02     | B2      | A      | 禮券500 | A0101 | A0104 | 2024/04/02 | 2025/12/31  | 4       | 500     | 2000  | O'Neil
        S03     | B2      | A      | 禮券500 | A0301 | A0302 | 2024/04/03 | 2025/12/31  | 2       | 500     | 1000  | O'Neil
        S01     | B0      | A      | 禮券500 | A0201 | A0201 | 2024/04/01 | 2025/12/31  | 0       | 500     | 0     | 大同公司
        S01     | Z1      | Z      | 其他    | Z0001 | Z0002 | 2024/04/05 | 2025/12/31  | 2       | 10      | 20    | 散客
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo  | TKPrice | TKDateS    | TKDateU    | UStoreID | DelMark
        S01     | B1      | A      | A0001 | 500     | 2024/04/01 | 2024/05/02 | S05      |
        S01     | B1      | A      | A0002 | 500     | 2024/04/01 | 2024/05/02 | S06      | V
        S01     | B1      | A      | A0003 | 500     | 2024/04/01 | 2024/05/02 | S05      |
        S01     | B1      | A      | A0004 | 500     | 2024/04/01 | NULL       |          |
        S01     | B1      | A      | A0005 | 500     | 2024/04/01 | 2024/05/02 | S05      |
        S01     | B1      | A      | A0006 | 500     | 2024/04/01 | 2024/06/10 | S05      |
        S01     | B1      | A      | A0007 | 500     | 2024/04/01 | 2024/04/20 | S05      |
        S01     | B1      | E      | E0001 | 100     | 2024/04/01 | 2024/05/02 | S05      |
        S02     | B2      | A      | A0101 | 500     | 2024/04/02 | 2024/05/05 | S06      |
        S02     | B2      | A      | A0102 | 500     | 2024/04/02 | 2024/05/04 | S05      |
        S02     | B2      | A      | A0103 | 500     | 2024/04/02 | 2024/05/03 | S05      |
        S01     | B0      | A      | A0201 | 500     | 2024/04/01 | 2024/05/06 | S05      |
        S01     | B1      | A      | X0002 | 500     | 2024/04/09 | 2024/05/08 | S05      |
        S09     | X9      | C      | X0001 | 50      | 2024/04/01 | 2024/05/07 | S05      |
    )");
}

void setFields(fmQS412 &form, const QStringList &fields)
{
    for (const QString &f : fields)
        form.findChild<QLineEdit *>(f.section('=', 0, 0))->setText(f.section('=', 1));
}

// Rows of a group query whose order among equal sort keys is the server's:
// the runs between the given separator rows are compared sorted.
QStringList sortedBetween(QStringList rows, const std::function<bool(const QString &)> &separator)
{
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j < rows.size() && !separator(rows[j]))
            ++j;
        std::sort(rows.begin() + i, rows.begin() + j);
        i = j + 1;
    }
    return rows;
}

const QString CaptionH = QStringLiteral("店別|日期|券號");
const QString CaptionC = QStringLiteral("券別|券名|發行批次|回收日期|客戶名稱|券號|總數/回收|面額|回收額|售價");
const QString CaptionOdd = QStringLiteral("券別|券名|發行批次|回收日期|券號|面額|售出店別|回收店別");
const QString CaptionB = QStringLiteral("券別|券號|回收日期|作廢");
const QString CaptionD = QStringLiteral("券類|券別|券名|發行批次|發行日期|客戶名稱|起號|迄號|張數|面額|售價");
const QStringList BlockB = {"統計區間", "票券別:", "券  號:-", "發行日:-", "有效期:-", "批  號:", "客  戶:", "售出單位:"};

// The test's CUPS queues: the sheet printer, and the receipt printer (80 mm roll) when there is one.
QString SheetQueue()
{
    const QString q = qEnvironmentVariable("QS412_TEST_PRINTER", QStringLiteral("QS412-PDF"));
    return PrintDocument::InstalledPrinters().contains(q) ? q : QString();
}
QString ReceiptQueue()
{
    const QString q = qEnvironmentVariable("QS412_RECEIPT_PRINTER", QStringLiteral("QS412-Receipt"));
    return PrintDocument::InstalledPrinters().contains(q) ? q : QString();
}
// Runs a report; in its preview the user picks `printer` in the print
// dialog (which prints there). The preview's printer before the pick.
QString pickPrinter(QPushButton *button, const QString &printer)
{
    ScriptedModal &m = Scripted();
    QString before = QStringLiteral("(no preview)");
    m.answers.enqueue(std::function<void(QWidget &)>([&](QWidget &w) {
        auto *pv = qobject_cast<PreviewWindow *>(&w);
        if (!pv)
            return;
        before = pv->vsp.Device();
        m.answers.enqueue(QStringLiteral("OK"));
        m.printerChoice = [&](QPrinter &p) {
            p.setPrinterName(printer);
            p.setDocName(QStringLiteral("qs412remembered%1").arg(QCoreApplication::applicationPid()));
        };
        pv->cmdSetupPrinter->click();
        m.printerChoice = {};
    }));
    button->click();
    return before;
}
} // namespace

class TestReportsHCBD : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    // H: type by type in redemption-date order, then by number; either end open.
    void reportH_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");   // export rows
        const QStringList may = {"S05|2024/05/02|A0001", "S06|2024/05/02|A0002", "S05|2024/05/02|A0003", "S05|2024/05/02|A0005",
                                 "S05|2024/05/03|A0103", "S05|2024/05/04|A0102", "S06|2024/05/05|A0101", "S05|2024/05/06|A0201",
                                 "S05|2024/05/08|X0002"};
        const QStringList head = {"回收分店期間表(H)"};
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            row("May") << QStringList{"txtTKType=A", "textDateB=2024/05/01", "textDateE=2024/05/31"}
                       << head + QStringList{"期間: 2024/5/1-2024/5/31", "A 禮券500", CaptionH} + may + QStringList{"合計|共9筆|4500"};
            row("both ends open") << QStringList{"txtTKType=A"}
                                  << head + QStringList{"期間: -", "A 禮券500", CaptionH, "S05|2024/04/20|A0007"} + may +
                                         QStringList{"S05|2024/06/10|A0006", "合計|共11筆|5500"};
            row("start only") << QStringList{"txtTKType=A", "textDateB=2024/05/01"}
                              << head + QStringList{"期間: 2024/05/01-", "A 禮券500", CaptionH} + may +
                                     QStringList{"S05|2024/06/10|A0006", "合計|共10筆|5000"};
            // the batch narrows the types; the redeeming store narrows the tickets
            row("batch and redeeming store") << QStringList{"txtTKBatch=B1", "txtUStoreID=S06", "textDateE=2024/05/31"}
                                             << head + QStringList{"期間: -2024/05/31", "A 禮券500", CaptionH, "S06|2024/05/02|A0002",
                                                                   "S06|2024/05/05|A0101", "合計|共2筆|1000", "E 電子券", CaptionH,
                                                                   "合計|共0筆|0"};
        }
    }
    void reportH()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        fmQS412 form;
        setFields(form, fields);
        const ReportOutput out = RunReport(form, form.cmdPrintH);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.rows, expected);
        QCOMPARE(out.status, QStringLiteral("完成 (%1 頁)").arg(out.pages));
        QVERIFY(out.pageText.join('\n').contains(QStringLiteral("\"期間: ")));
    }

    // H's period: a reversed filled period stops it; a filled field that is
    // not a date is a failure, not an empty list.
    void reportHPeriod_data() { AddBackendRows(); }
    void reportHPeriod()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        setFields(form, {"textDateB=2024/05/31", "textDateE=2024/05/01"});
        ReportOutput out = RunReport(form, form.cmdPrintH);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.status, QStringLiteral("日期設定錯誤"));
        QVERIFY(out.messages.isEmpty());
        // an open end is no date to check; a filled one that is no date stops the report
        setFields(form, {"textDateB=2024/02/30", "textDateE="});
        out = RunReport(form, form.cmdPrintH);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.status, QStringLiteral("統計日期(起):日期格式錯誤"));
        QVERIFY(out.messages.isEmpty());
    }

    // C: groups per store of sale, numbers in runs, the abnormal tickets.
    void reportC_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
        const QStringList head = {"客戶銷售回收報表(A4)", "統計期間:2024/5/1-2024/5/31"};
        // A's group of 2 May is A0001..A0003 and A0005; E0001 shares batch,
        // store and day but is a ticket of its own type and its own row.
        // B2 redeemed on three days adds its count of 4 three times; B0 (a
        // count of 0) and X0001 (no batch) are no rows.
        const QStringList s01 = {"售出店別：S01", CaptionC,
                                 "A|禮券500|B1|2024/05/02|大同公司|A0001 -> A0003\r\nA0005|10/4|500|2000|1800",
                                 "E|電子券|B1|2024/05/02|散客|E0001|5/1|100|100|100",
                                 "A|禮券500|B1|2024/05/08|大同公司|X0002|10/1|500|500|450"};
        const QStringList s02 = {"售出店別：S02", CaptionC, "A|禮券500|B2|2024/05/03|O'Neil|A0103|4/1|500|500|500",
                                 "A|禮券500|B2|2024/05/04|O'Neil|A0102|4/1|500|500|500",
                                 "A|禮券500|B2|2024/05/05|O'Neil|A0101|4/1|500|500|500"};
        const QStringList odd = {"異常票券", CaptionOdd, "C||X9|2024/05/07|X0001|50|S09|S05",
                                 "A|禮券500|B1|2024/05/08|X0002|500|S01|S05", "異常票券張數:2/ 總面額:550"};
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            row("May") << QStringList{} << head + s01 + s02 + QStringList{"|||||合計|37/9"} + odd;
            // the criteria lines; the abnormal tickets ignore the criteria
            row("type and selling store") << QStringList{"txtTKType=E", "txtStoreID=S01", "txtTKDateS=2024/04/01"}
                                          << head + QStringList{"票券別:E\t售出單位:S01", "發行日:2024/04/01-\t", "售出店別：S01",
                                                                CaptionC, "E|電子券|B1|2024/05/02|散客|E0001|5/1|100|100|100",
                                                                "|||||合計|5/1"} +
                                                 odd;
            // the redeeming store narrows the numbers too
            row("redeeming store") << QStringList{"txtUStoreID=S06"}
                                   << head + QStringList{"售出店別：S01", CaptionC,
                                                         "A|禮券500|B1|2024/05/02|大同公司|A0002|10/1|500|500|450",
                                                         "售出店別：S02", CaptionC,
                                                         "A|禮券500|B2|2024/05/05|O'Neil|A0101|4/1|500|500|500", "|||||合計|14/2"} +
                                          odd;
            // no check of the order: a reversed period selects nothing, so the page says so
            row("reversed period") << QStringList{"textDateB=2024/05/31", "textDateE=2024/05/01"}
                                   << QStringList{"客戶銷售回收報表(A4)", "統計期間:2024/5/31-2024/5/1", "查無資料"};
        }
    }
    void reportC()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        fmQS412 form;
        setFields(form, {"textDateB=2024/05/01", "textDateE=2024/05/31"});
        setFields(form, fields);
        const ReportOutput out = RunReport(form, form.cmdPrint3);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        const bool none = expected.last() == QStringLiteral("查無資料");
        QCOMPARE(out.status, none ? QStringLiteral("查無資料") : QStringLiteral("完成 (%1 頁)").arg(out.pages));
        // within a store and batch the server orders the groups
        auto bound = [](const QString &r) { return r.startsWith(QStringLiteral("售出店別")) || r == CaptionC || r.startsWith('|'); };
        QCOMPARE(sortedBetween(out.rows, bound), sortedBetween(expected, bound));
        // A4 and its heading: the 16 pt title, the caption under a yellow shade
        const QString page1 = out.pageText.value(0);
        QVERIFY(page1.contains(none ? QStringLiteral("B \"客戶銷售回收報表(A4)\"") : QStringLiteral("細明體 16 B \"客戶銷售回收報表(A4)\"")));
        if (out.rows.contains(CaptionC))
            QVERIFY(page1.contains(QStringLiteral("fill=#ffff00")));
        // each run of numbers on a line of its own within the cell
        if (out.rows.join('\n').contains(QStringLiteral("A0001 -> A0003\r\nA0005"))) {
            QVERIFY(page1.contains(QStringLiteral(" \"A0001 -> A0003\"")));
            QVERIFY(page1.contains(QStringLiteral(" \"A0005\"")));
        }
    }

    void reportCFailures_data() { AddBackendRows(); }
    void reportCFailures()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        // an empty end is no date: the field named, nothing run
        setFields(form, {"textDateB=2024/05/01", "textDateE="});
        ReportOutput out = RunReport(form, form.cmdPrint3);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.status, QStringLiteral("統計日期(迄):日期格式錯誤"));
        QVERIFY(out.messages.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        gCN.Execute("DROP TABLE TK_I");
        setFields(form, {"textDateE=2024/05/31"});
        out = RunReport(form, form.cmdPrint3);
        QVERIFY(!out.previewShown);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    // B: heading, the criteria block, one line per ticket.
    void reportB_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // each ticket once, though S02 and S03 share batch number B2; "V" for the voided one
            row("May") << QStringList{}
                       << QStringList{"客戶銷售回收報表(TM88)"} + BlockB +
                              QStringList{CaptionB, "A|A0001|2024/05/02", "A|A0002|2024/05/02|V", "A|A0003|2024/05/02",
                                          "A|A0005|2024/05/02", "A|A0101|2024/05/05", "A|A0102|2024/05/04", "A|A0103|2024/05/03",
                                          "A|A0201|2024/05/06", "A|X0002|2024/05/08", "C|X0001|2024/05/07", "E|E0001|2024/05/02"};
            row("criteria") << QStringList{"txtTKType=A", "txtTKNoB=A0002", "txtTKNoE=A0101", "txtTKBatch=B2", "txtTKCust=O'Neil"}
                            << QStringList{"客戶銷售回收報表(TM88)", "統計區間", "票券別:A", "券  號:A0002-A0101", "發行日:-", "有效期:-",
                                           "批  號:B2", "客  戶:O'Neil", "售出單位:", CaptionB, "A|A0101|2024/05/05"};
            // no ticket: the heading lines and the no-rows line, no table
            row("reversed period") << QStringList{"textDateB=2024/05/31", "textDateE=2024/05/01"}
                                   << QStringList{"客戶銷售回收報表(TM88)"} + BlockB + QStringList{"查無資料"};
        }
    }
    void reportB()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        const QString sheet = SheetQueue();
        SaveSetting("ZQ7", "KP", "CPrinter", sheet);
        fmQS412 form;
        setFields(form, {"textDateB=2024/05/01", "textDateE=2024/05/31"});
        setFields(form, fields);
        const ReportOutput out = RunReport(form, form.cmdPrint2);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.rows, expected);
        // the criteria lines are printed indented by two blanks, the title has no page heading
        QVERIFY(out.pageText.value(0).contains(expected.last() == "查無資料" ? QStringLiteral("\"券  號:") : QStringLiteral("\"  券  號:")));
        QCOMPARE(out.messages, sheet.isEmpty() ? QStringList{"帳單印表機未安裝:"} : QStringList{});
    }

    // The printer picked in the print dialog is where the next report of the
    // same paper starts: across reports, and through the user's settings
    // file in the next run. A printer field given for the run still wins;
    // the one picked for receipts goes before the store's bill printer; a
    // picked printer that is gone leaves the default.
    void printerRemembered()
    {
        const QString sheet = SheetQueue(), receipt = ReceiptQueue();
        if (sheet.isEmpty() || receipt.isEmpty()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_CUPS"))
                QFAIL("both test queues are required (QS412_REQUIRE_CUPS=1)");
            QSKIP("no CUPS queues (scripts/cups-start adds them)");
        }
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        SaveSetting("ZQ7", "KP", "CPrinter", receipt);
        const QString systemDefault = PrintDocument().Device();
        const QStringList may = {"textDateB=2024/05/01", "textDateE=2024/05/31"};
        {
            fmQS412 form;
            setFields(form, may);
            // D picks no printer of its own; the user prints it on the sheet queue
            QCOMPARE(pickPrinter(form.cmdPrintD, sheet), systemDefault);
            // C, another sheet report, starts there
            QCOMPARE(RunReport(form, form.cmdPrint3).printer, sheet);
            // B is laid out on the bill printer's roll; the user prints it on the sheet queue instead
            QCOMPARE(pickPrinter(form.cmdPrint2, sheet), receipt);
        }
        // what the next run reads: the user's settings file
        QSettings ini(SettingsDir() + QStringLiteral("/ZQ7.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("QS412/SheetPrinter")).toString(), sheet);
        QCOMPARE(ini.value(QStringLiteral("QS412/ReceiptPrinter")).toString(), sheet);

        fmQS412 next;
        setFields(next, may);
        const ReportOutput b = RunReport(next, next.cmdPrint2);
        QCOMPARE(b.printer, sheet);            // the pick goes before the bill printer
        QVERIFY(b.messages.isEmpty());
        QCOMPARE(RunReport(next, next.cmdPrintD).printer, sheet);
        setFields(next, {"txtPrinter=" + receipt});
        QCOMPARE(RunReport(next, next.cmdPrint1).printer, receipt);   // the run's own printer wins

        SaveSetting("ZQ7", "QS412", "SheetPrinter", "NoSuchPrinter");
        QCOMPARE(RunReport(next, next.cmdPrintD).printer, systemDefault);
    }

    // B's paper is the bill printer's: without one installed it says so and
    // still gives the preview; on a receipt roll the margin is the narrow one.
    void reportBPrinter()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        fmQS412 form;
        setFields(form, {"textDateB=2024/05/01", "textDateE=2024/05/31", "txtPrinter=" + SheetQueue()});
        SaveSetting("ZQ7", "KP", "CPrinter", "NoSuchPrinter");
        ReportOutput out = RunReport(form, form.cmdPrint2);
        QVERIFY(out.previewShown);
        QCOMPARE(out.messages, QStringList{"帳單印表機未安裝:NoSuchPrinter"});
        QCOMPARE(out.rows.size(), 21);
        // the default paper is A4: the wide margin
        QVERIFY2(out.pageText.value(0).contains(QStringLiteral("T 300,")), qPrintable(out.pageText.value(0)));

        const QString receipt = ReceiptQueue();
        if (receipt.isEmpty()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_CUPS"))
                QFAIL("the receipt queue is required (QS412_REQUIRE_CUPS=1) but not installed");
            QSKIP("no receipt printer queue (scripts/cups-start adds QS412-Receipt)");
        }
        SaveSetting("ZQ7", "KP", "CPrinter", receipt);
        out = RunReport(form, form.cmdPrint2);
        QVERIFY(out.previewShown);
        QVERIFY(out.messages.isEmpty());
        const QString page = out.pageText.value(0);
        QVERIFY2(page.contains(QStringLiteral("T 250,")) && !page.contains(QStringLiteral("T 300,")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("細明體 12 B \"客戶銷售回收報表(TM88)\"")));
    }

    // D: issue batches by type in code-list order, subtotals and the total.
    void reportD_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
        const QStringList head = {"票券銷售統計表(D)", "統計期間:2024/4/1-2024/4/30", CaptionD};
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            row("April") << QStringList{}
                         << head + QStringList{"P1|A|禮券500|B0|2024/04/01|大同公司|A0201|A0201|0|500|0",
                                               "P1|A|禮券500|B1|2024/04/01|大同公司|A0001|A0010|10|500|4500",
                                               "P1|A|禮券500|B2|2024/04/02|O'Neil|A0101|A0104|4|500|2000",
                                               "P1|A|禮券500|B2|2024/04/03|O'Neil|A0301|A0302|2|500|1000",
                                               "|合計|||||||16||7500", "", CaptionD,
                                               "P2|E|電子券|B1|2024/04/01|散客|E0001|E0005|5|100|500", "|合計|||||||5||500",
                                               "|總計|||||||21||8000"};
            row("customer and store") << QStringList{"txtTKCust=O'Neil", "txtStoreID=S03"}
                                      << head + QStringList{"P1|A|禮券500|B2|2024/04/03|O'Neil|A0301|A0302|2|500|1000",
                                                            "|合計|||||||2||1000", "|總計|||||||2||1000"};
            row("no batch in the period") << QStringList{"textDateB=2023/01/01", "textDateE=2023/12/31"}
                                          << QStringList{"票券銷售統計表(D)", "統計期間:2023/1/1-2023/12/31", "查無資料"};
        }
    }
    void reportD()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadChain());
        fmQS412 form;
        setFields(form, {"textDateB=2024/04/01", "textDateE=2024/04/30"});
        setFields(form, fields);
        const ReportOutput out = RunReport(form, form.cmdPrintD);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 11);   // every column of the table reaches the export
        QCOMPARE(out.rows, expected);
        if (expected.last() == "查無資料")
            QVERIFY(out.pageText.value(0).contains(QStringLiteral("\"查無資料\"")) && out.status == QStringLiteral("查無資料"));
        else
            QVERIFY(out.pageText.value(0).contains(QStringLiteral("細明體 16 B \"票券銷售統計表(D)\"")));
    }

    void reportDFailure()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        gCN.Execute("DROP TABLE TK_H");
        setFields(form, {"textDateB=2024/04/01", "textDateE=2024/04/30"});
        const ReportOutput out = RunReport(form, form.cmdPrintD);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY(out.messages[0].contains("處理程序: (fmQS412_cmdPrintD_Click)"));
        QVERIFY(inst.readErr().contains("fmQS412_cmdPrintD_Click"));
    }
};

QS412_TEST_MAIN(TestReportsHCBD)
#include "tst_report_hcbd.moc"

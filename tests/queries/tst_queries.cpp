#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "reportoutput/PrintDocument.h"
#include "base/settings.h"
#include "tickets/tickets.h"
#include <QApplication>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

namespace {
// Ticket A00001 (type A, 禮券500) was cancelled twice on 5/1, once on the day
// it was redeemed (after the booking's day starts), and a longer number that
// ends in it (ZA00001) was cancelled on 5/2; a 禮券100 ticket of the same
// number on 5/4. A00002 is outstanding, A00003 is in the table twice, A'01
// has an apostrophe, and A00009's second cancellation cannot be read.
bool loadTickets()
{
    return LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo    | TKPrice | TKDateS    | TKDateU    | UStoreID | CheckNo | UpdDate
        S01     | B1      | A      | A00001  | 500     | 2024/04/01 | 2024/05/03 | S02      | R1      | 2024/05/03 14:00:00
        S01     | B1      | A      | A00002  | 500     | 2024/04/01 | NULL       |          |         | 2024/04/01 08:00:00
        S01     | B1      | A      | A00003  | 500     | 2024/04/01 | 2024/05/07 | S03      | R3      | 2024/05/07 10:00:00
        S02     | B2      | A      | A00003  | 500     | 2024/04/01 | 2024/05/08 | S04      | R4      | 2024/05/08 10:00:00
        S01     | B1      | A      | A'01    | 500     | 2024/04/01 | 2024/05/05 | S05      | R5      | 2024/05/05 12:00:00
        S01     | B9      | B      | A00001  | 100     | 2024/04/01 | NULL       |          |         | 2024/04/01 08:00:00
    )") && LoadTable("xxCODE", R"(
        CodeType | Code | Dscp
        TKType1  | A    | 禮券500
        TKType1  | B    | 禮券100
    )") && LoadTable("xxAPLOG", R"(
        LoginWS | ActionID     | LogMsg                        | FileDate
        WS5     | 票券取消回收 | 取消回收:禮券500券號:A00001   | 2024/05/01 15:00:00
        WS1     | 票券取消回收 | 取消回收:禮券500券號:A00001   | 2024/05/01 10:00:00
        WS9     | 票券取消回收 | 取消回收:禮券500券號:ZA00001  | 2024/05/02 08:00:00
        WS2     | 票券取消回收 | 取消回收:禮券500券號:A00001   | 2024/05/03 09:30:00
        WS4     | 票券取消回收 | 取消回收:禮券100券號:A00001   | 2024/05/04 11:00:00
        WS6     | 列印報表     | 列印:禮券500券號:A00001       | 2024/05/04 12:00:00
        WS3     | 票券取消回收 | 取消回收:禮券500券號:A00002   | 2024/06/01 10:00:00
        WS7     | 票券取消回收 | 取消回收:禮券500券號:A'01     | 2024/05/04 10:00:00
        WS8     | 票券取消回收 | 取消回收:禮券500券號:A00009   | 2024/05/01 10:00:00
        WS8     | 票券取消回收 | 券號A00009                    | 2024/05/02 10:00:00
        WSP     | 票券取消回收 | 取消回收:禮券500券號:Y%       | 2024/05/06 10:00:00
        WSU     | 票券取消回收 | 取消回收:禮券500券號:Y_       | 2024/05/06 11:00:00
        WSE     | 票券取消回收 | 取消回收:禮券500券號:Y!       | 2024/05/06 12:00:00
    )");
}

// The list as the user sees it: visible columns, caption row first.
QStringList listed(fmQS412 &form)
{
    VisibleGridRows v(form.fgList->grid());
    QStringList out;
    for (int r = 0; r < v.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < v.ColCount(); ++c)
            cells << v.Text(r, c);
        out << cells.join('|');
    }
    return out;
}

void setFields(fmQS412 &form, const QString &type, const QString &name, const QString &no)
{
    form.txtTKType2->setText(type);
    form.txtTKTypeName2->setText(name);
    form.txtTKNo->setText(no);
}

const QString GCaption = QStringLiteral("日期|交易類型|工作站/分店|備註|登錄時間");
const QString FCaption = QStringLiteral("券別|日期|工作站");
} // namespace

class TestQueries : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    // The ticket record query: its rows, its sort and its messages.
    void ticketHistory_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");   // type, name, number
        QTest::addColumn<QStringList>("rows");     // after the caption row
        QTest::addColumn<QString>("status");
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // the state row comes before the same day's cancellation; the tail
            // match lists ZA00001's; other actions and other type names are left out
            row("redeemed, cancelled before and after")
                << QStringList{"A", "禮券500", " A00001 "}
                << QStringList{"2024/05/01|取消回收|WS1||2024/05/01 10:00:00", "2024/05/01|取消回收|WS5||2024/05/01 15:00:00",
                               "2024/05/02|取消回收|WS9||2024/05/02 08:00:00", "2024/05/03|回收|S02||2024/05/03 14:00:00",
                               "2024/05/03|取消回收|WS2||2024/05/03 09:30:00"}
                << "查詢完成，共5筆";
            row("outstanding: last, no date")
                << QStringList{"A", "禮券500", "A00002"}
                << QStringList{"2024/06/01|取消回收|WS3||2024/06/01 10:00:00", "|未回收|||2024/04/01 08:00:00"}
                << "查詢完成，共2筆";
            row("an apostrophe in the number")
                << QStringList{"A", "禮券500", "A'01"}
                << QStringList{"2024/05/04|取消回收|WS7||2024/05/04 10:00:00", "2024/05/05|回收|S05||2024/05/05 12:00:00"}
                << "查詢完成，共2筆";
            row("an underscore matches itself")
                << QStringList{"A", "禮券500", "Y_"} << QStringList{"2024/05/06|取消回收|WSU||2024/05/06 11:00:00"}
                << "查詢完成，共1筆";
            row("two ticket rows: one listed") << QStringList{"A", "禮券500", "A00003"} << QStringList{} << "查詢完成，共1筆";
            row("no such ticket") << QStringList{"A", "禮券500", "Z99999"} << QStringList{} << "查無此票券";
            row("no number") << QStringList{"A", "禮券500", "  "} << QStringList{} << "請輸入票券號碼";
            // a code typed by hand, its name not looked up yet, is named now and the query runs on it
            row("a code without a name")
                << QStringList{"A", "", "A00002"}
                << QStringList{"2024/06/01|取消回收|WS3||2024/06/01 10:00:00", "|未回收|||2024/04/01 08:00:00"}
                << "查詢完成，共2筆";
            row("a code nobody knows") << QStringList{"G500", "", "A00001"} << QStringList{} << "查無此券別";
            row("a code named unknown") << QStringList{"G500", "查無此券別", "A00001"} << QStringList{} << "查無此券別";
            row("a name without a code") << QStringList{"", "禮券500", "A00001"} << QStringList{} << "請先指定券別";
        }
    }
    void ticketHistory()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        // an earlier list goes, whatever the new query finds
        setFields(form, "A", "禮券500", "A00002");
        form.cmdQueryB->click();
        QCOMPARE(form.fgList->grid().Rows(), 3);

        setFields(form, fields[0], fields[1], fields[2]);
        form.cmdQueryB->click();
        const QStringList list = listed(form);
        QCOMPARE(list.value(0), GCaption);
        if (QTest::currentDataTag() == QString(backend) + ": two ticket rows: one listed") {
            QCOMPARE(list.size(), 2);
            QVERIFY(list[1].contains("|回收|"));
        } else {
            QCOMPARE(list.mid(1), rows);
        }
        QCOMPARE(form.elaMsg->Caption(), status);
        QVERIFY(m.Messages().isEmpty());
        FlexGrid &g = form.fgList->grid();
        QVERIFY(g.ColHidden(0));
        QCOMPARE(g.Row(), 0);
        for (int c = 1; c < g.Cols(); ++c)
            QCOMPARE(g.ColAlignment(c), ColAlign::LeftCenter);
        if (status.startsWith("查詢完成"))
            QCOMPARE(g.Tag(), fields[2].trimmed());
    }

    // The cancelled-redemption query: grouped by the type read from each
    // message, with or without a type name.
    void cancellations_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("rows");
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            const QStringList of500 = {"禮券500|2024/05/01|WS1", "禮券500|2024/05/01|WS5", "禮券500|2024/05/02|WS9",
                                       "禮券500|2024/05/03|WS2"};
            row("every type") << "" << "A00001" << QStringList{"禮券100|2024/05/04|WS4"} + of500;
            row("one type name") << "禮券500" << "A00001" << of500;
            row("the type name narrows") << "禮券100" << "A00001" << QStringList{"禮券100|2024/05/04|WS4"};
            // what the user types matches as typed, wildcard characters and the escape character too
            row("a percent sign") << "" << "%" << QStringList{"禮券500|2024/05/06|WSP"};
            row("an underscore") << "" << "_" << QStringList{"禮券500|2024/05/06|WSU"};
            row("the escape character") << "禮券500" << "Y!" << QStringList{"禮券500|2024/05/06|WSE"};
        }
    }
    void cancellations()
    {
        QFETCH(QString, backend);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QStringList, rows);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        // the ticket record query before leaves no column of its own behind
        setFields(form, "A", "禮券500", "A00001");
        form.cmdQueryB->click();
        setFields(form, "", name, number);
        form.cmdQuery->click();
        QCOMPARE(listed(form), QStringList{FCaption} + rows);
        QCOMPARE(form.fgList->grid().Cols(), 5);
        QCOMPARE(form.fgList->grid().Tag(), number);
        QCOMPARE(form.elaMsg->Caption(), QStringLiteral("查詢完成，共%1筆").arg(rows.size()));
        QVERIFY(m.Messages().isEmpty());
    }

    // Nothing found, no number, an unreadable message, a lost table.
    void cancellationStops_data() { AddBackendRows(); }
    void cancellationStops()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        ScriptedModal *m = &Scripted();
        setFields(form, "", "", "A00001");
        form.cmdQuery->click();
        QCOMPARE(form.fgList->grid().Tag(), QStringLiteral("A00001"));

        setFields(form, "", "", "Z99999");
        form.cmdQuery->click();
        QCOMPARE(m->shown.size(), 1);
        QCOMPARE(m->shown[0].kind, QStringLiteral("window"));
        QCOMPARE(m->shown[0].title, QStringLiteral("訊息視窗"));
        QCOMPARE(m->shown[0].text, QStringLiteral("沒有取消回收的記錄!\r\n票號:Z99999"));
        QCOMPARE(listed(form), QStringList{FCaption});
        QCOMPARE(form.fgList->grid().Tag(), QString());
        // report F then shows no preview and gives the window back
        ReportOutput out = RunReport(form, form.cmdPrintF);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages, QStringList{"沒有取消回收的記錄!\r\n票號:Z99999"});

        setFields(form, "", "", "");
        out = RunReport(form, form.cmdPrintF);
        QVERIFY(!out.previewShown);
        QCOMPARE(out.status, QStringLiteral("請輸入票券號碼"));
        QVERIFY(out.messages.isEmpty());

        // the unreadable message ends the listing; what came before stays, sorted
        m = &Scripted();   // RunReport installed its own
        setFields(form, "", "", "A00009");
        form.elaMsg->setCaption(QString());
        form.cmdQuery->click();
        QCOMPARE(listed(form), (QStringList{FCaption, "禮券500|2024/05/01|WS8"}));
        QCOMPARE(m->Messages().size(), 1);
        QVERIFY(m->Messages()[0].contains("處理程序: (fmQS412_cmdQuery_Click)"));
        // the status line tells the error, not a count
        QVERIFY(form.elaMsg->Caption().contains("(fmQS412_cmdQuery_Click)"));
        QVERIFY(inst.readErr().contains("fmQS412_cmdQuery_Click"));

        // the ticket record query and both reports after a lost log
        gCN.Execute("DROP TABLE xxAPLOG");
        for (QPushButton *b : {form.cmdQueryB, form.cmdPrintG, form.cmdPrintF}) {
            setFields(form, "A", "禮券500", "A00001");
            out = RunReport(form, b);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QCOMPARE(out.messages.size(), 1);
            QVERIFY(out.messages[0].contains(b == form.cmdPrintF ? "(fmQS412_cmdQuery_Click)" : "(fmQS412_cmdQueryB_Click)"));
            QCOMPARE(listed(form), QStringList{b == form.cmdPrintF ? FCaption : GCaption});
        }
    }

    // Report G: the list queried afresh, printed with its captions.
    void reportG_data() { AddBackendRows(); }
    void reportG()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        setFields(form, "A", "禮券500", "A00002 ");
        ReportOutput out = RunReport(form, form.cmdPrintG);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 6);
        QCOMPARE(out.rows, (QStringList{"票券記錄-指定票號", "券別:A-禮券500", "票號:A00002 ", GCaption,
                                        "2024/06/01|取消回收|WS3||2024/06/01 10:00:00", "|未回收|||2024/04/01 08:00:00"}));
        QCOMPARE(out.status, QStringLiteral("完成 (%1 頁)").arg(out.pages));
        QCOMPARE(out.pages, 1);
        const QString page = out.pageText.value(0);
        QVERIFY(page.contains("細明體 14 B \"票券記錄-指定票號\""));
        QVERIFY(page.contains("細明體 12 B \"券別:A-禮券500\""));
        QVERIFY(page.contains("細明體 10 B \"未回收\""));
        QVERIFY(page.contains("fill=#ffff00"));

        // no such ticket: the answer says so, no preview
        setFields(form, "A", "禮券500", "Z99999");
        out = RunReport(form, form.cmdPrintG);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.status, QStringLiteral("查無此票券"));
    }

    // Report F: one group per type, each headed by the number and the type;
    // two text columns on a sheet printer's page.
    void reportF_data() { AddBackendRows(); }
    void reportF()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        setFields(form, "", "", "A00001");
        ReportOutput out = RunReport(form, form.cmdPrintF);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 10);
        QCOMPARE(out.rows, (QStringList{"取消回收明細表-指定票號", "", "票號:A00001", "券別:禮券100", "日期|工作站", "2024/05/04|WS4",
                                        "", "票號:A00001", "券別:禮券500", "日期|工作站", "2024/05/01|WS1", "2024/05/01|WS5",
                                        "2024/05/02|WS9", "2024/05/03|WS2"}));
        QVERIFY(out.pageText.value(0).contains("細明體 12 B \"取消回收明細表-指定票號\""));

        // a long list flows into the second column of the A4 page, the
        // caption heading it again; the group lines start at the 350 margin
        QList<QStringList> many;
        for (int i = 0; i < 80; ++i)
            many << QStringList{QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0')), "票券取消回收", "取消回收:禮券500券號:M00001",
                                QStringLiteral("2024/03/01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))};
        QVERIFY(LoadTable("xxAPLOG", {"LoginWS", "ActionID", "LogMsg", "FileDate"}, many));
        setFields(form, "", "", "M00001");
        out = RunReport(form, form.cmdPrintF);
        QVERIFY(out.previewShown);
        QCOMPARE(out.rows.size(), 1 + 4 + 80);
        const QStringList ops = out.pageText.value(0).split('\n');
        int rightColumn = 0, captions = 0;
        for (const QString &op : ops) {
            const int x = op.section(' ', 1, 1).section(',', 0, 0).toInt();
            if (op.contains("\"W") && x > 11906 / 2)
                ++rightColumn;
            if (op.endsWith("\"工作站\""))
                ++captions;
        }
        QVERIFY(rightColumn > 0);
        QVERIFY(captions >= 2);
        QVERIFY(ops.filter("\"票號:M00001\"").value(0).startsWith("T 350,"));
    }

    // Both reports print on the bill printer of the store system unless the
    // page's printer field names an installed one.
    void printers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("billPrinter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString q = qEnvironmentVariable("QS412_TEST_PRINTER", "QS412-PDF");
        for (const char *button : {"cmdPrintG", "cmdPrintF"}) {
            QTest::addRow("%s: bill printer", button) << button << q << "" << q;
            QTest::addRow("%s: not installed", button) << button << "NoSuchPrinter" << "" << "";
            QTest::addRow("%s: the field", button) << button << "" << q << q;
            QTest::addRow("%s: the field not installed", button) << button << q << "NoSuchPrinter" << q;
        }
    }
    void printers()
    {
        QFETCH(QString, button);
        QFETCH(QString, billPrinter);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        if (!PrintDocument::InstalledPrinters().contains(qEnvironmentVariable("QS412_TEST_PRINTER", "QS412-PDF"))) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_CUPS"))
                QFAIL("the CUPS queue is required (QS412_REQUIRE_CUPS=1) but not installed");
            QSKIP("no CUPS queue (run scripts/cups-start)");
        }
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        SaveSetting("ZQ7", "KP", "CPrinter", billPrinter);
        fmQS412 form;
        form.txtPrinter->setText(field);
        setFields(form, "A", "禮券500", "A00001");
        ReportOutput out = RunReport(form, form.findChild<QPushButton *>(button));
        QVERIFY(out.previewShown);
        QCOMPARE(out.printer, expected.isEmpty() ? QPrinterInfo::defaultPrinterName() : expected);
    }
};

QS412_TEST_MAIN(TestQueries)
#include "tst_queries.moc"

// Report E: cancelled redemptions of a period, day by day, from the activity log.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/PrintDocument.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const QString Title = QStringLiteral("取消回收明細表-依日期");

// Three days of cancellations around the period's edges, one entry of another
// kind, and a message with blanks around its fields.
bool loadLog()
{
    // The first and last cancellations (one second before the start, midnight after the end) must
    // fall outside; A00001 at 00:00 is loaded after A00002 yet listed before it, and the B00001
    // message must come out trimmed as "B00001|禮券100".
    return LoadTable("xxAPLOG", R"(
        UserID | LoginWS  | ProgID | ActionID     | LogMsg                          | FileDate
        C001   | 001-WS01 | ZQ101  | 票券取消回收 | 取消回收:禮券500券號:A00009     | 2024/04/30 23:59:59
        C001   | 001-WS02 | ZQ101  | 票券取消回收 | 取消回收:禮券500券號:A00002     | 2024/05/01 14:00:00
        C001   | 001-WS01 | ZQ101  | 票券取消回收 | 取消回收:禮券500券號:A00001     | 2024/05/01 00:00:00
        C002   | 002-WS01 | ZQ101  | 登入系統     | 使用者登入                      | 2024/05/02 09:00:00
        C002   | 002-WS01 | ZQ101  | 票券取消回收 | 取消回收: 禮券100 券號: B00001  | 2024/05/15 10:00:00
        C003   | 003-WS03 | ZQ101  | 票券取消回收 | 取消回收:Baker's 提貨券號:P0001 | 2024/05/31 23:30:00
        C003   | 003-WS03 | ZQ101  | 票券取消回收 | 取消回收:禮券500券號:A00003     | 2024/06/01 00:00:00
    )");
}

// What a sheet printer's page (two text columns, workstation column) lists.
const QStringList WideRows = {
    Title, "期間: 2024/5/1-2024/5/31",
    "", "日期:2024/05/01", "票號|券別|工作站", "A00001|禮券500|001-WS01", "A00002|禮券500|001-WS02",
    "", "日期:2024/05/15", "票號|券別|工作站", "B00001|禮券100|002-WS01",
    "", "日期:2024/05/31", "票號|券別|工作站", "P0001|Baker's 提貨|003-WS03",
    "共4筆"};

// Sets both period fields as plain text; nothing is checked here, since the dates are only
// validated when a report button runs.
void setPeriod(fmQS412 &form, const char *from, const char *to)
{
    form.textDateB->setText(from);
    form.textDateE->setText(to);
}
} // namespace

class TestReportE : public QObject {
    Q_OBJECT
private slots:
    // Runs after every slot and row, closing the global connection so that the next TempInstall
    // opens its backend afresh.
    void cleanup() { gCN.Close(); }

    // Each row carries only the backend name that the test reads through QFETCH.
    void days_data() { AddBackendRows(); }
    void days()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadLog());
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        // 23:30 on the end date is in, midnight after it and the second before the start are out
        ReportOutput out = RunReport(form, form.cmdPrintE);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        // The export is ten columns wide although the widest row here has only three fields.
        QCOMPARE(out.exportCols, 10);
        // The rows are compared whole and unsorted, so the order of the days and of the entries
        // within a day is checked too; 共4筆 counts the four entries that fall inside the period out
        // of the seven loaded.
        QCOMPARE(out.rows, WideRows);
        QCOMPARE(out.status, QStringLiteral("完成 (%1 頁)").arg(out.pages));
        QVERIFY(out.pageText.join('\n').contains(QStringLiteral("P0001")));

        // one day: its own entries only
        setPeriod(form, "2024/05/15", "2024/05/15");
        out = RunReport(form, form.cmdPrintE);
        QCOMPARE(out.rows, QStringList({Title, "期間: 2024/5/15-2024/5/15", "", "日期:2024/05/15", "票號|券別|工作站",
                                        "B00001|禮券100|002-WS01", "共1筆"}));
        // a period without cancellations: the page says so, no count line
        setPeriod(form, "2024/03/01", "2024/03/31");
        out = RunReport(form, form.cmdPrintE);
        QCOMPARE(out.rows, QStringList({Title, "期間: 2024/3/1-2024/3/31", "查無資料"}));
    }

    // On a receipt printer's page the workstation is left out and the text runs in one column.
    void receiptPrinter()
    {
        // The queue name can be changed through the environment; the default is the receipt queue
        // that the test setup installs.
        const QString receipt = qEnvironmentVariable("QS412_RECEIPT_PRINTER", QStringLiteral("QS412-Receipt"));
        if (!PrintDocument::InstalledPrinters().contains(receipt)) {
            // A nonzero QS412_REQUIRE_CUPS turns the missing queue into a failure instead of a
            // skip.
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_CUPS"))
                QFAIL("the receipt queue of scripts/cups-start is required (QS412_REQUIRE_CUPS=1) but not installed");
            QSKIP("no receipt printer queue (scripts/cups-start adds one)");
        }
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadLog());
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        // Printing on the receipt queue is what selects the one-column layout checked below.
        form.txtPrinter->setText(receipt);
        Scripted();
        ReportOutput out = RunReport(form, form.cmdPrintE);
        QVERIFY(out.previewShown);
        QStringList narrow;
        // Each three-field row keeps its first two fields, e.g. "A00001|禮券500|001-WS01" becomes
        // "A00001|禮券500" and the caption loses 工作站; rows without '|' pass through unchanged.
        for (QString row : WideRows) {
            if (row.count('|') == 2)
                row = row.section('|', 0, 1);
            narrow << row;
        }
        QCOMPARE(out.rows, narrow);
        // Besides the export, the printed page itself must not carry the workstation caption.
        QVERIFY(!out.pageText.join('\n').contains(QStringLiteral("工作站")));
    }

    // An entry that cannot be read stops the report with its text in the error record.
    void unreadableEntry_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("logMsg");
        for (const char *backend : {"sqlite", "pg"}) {
            // Each message lacks the fields the report needs to split a cancellation into ticket
            // type and number.
            QTest::addRow("%s: two fields", backend) << QString(backend) << QStringLiteral("取消回收:禮券500券號");
            QTest::addRow("%s: short type field", backend) << QString(backend) << QStringLiteral("取消回收:X:A00001");
            QTest::addRow("%s: no field", backend) << QString(backend) << QStringLiteral("取消回收");
        }
    }
    void unreadableEntry()
    {
        QFETCH(QString, backend);
        QFETCH(QString, logMsg);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadLog());
        // One extra entry is added inside the period alongside the readable ones, so the bad text
        // alone must stop the whole run.
        QVERIFY(LoadTable("xxAPLOG", {"ActionID", "LoginWS", "LogMsg", "FileDate"},
                          {{"票券取消回收", "001-WS01", logMsg, "2024/05/20 12:00:00"}}));
        fmQS412 form;
        setPeriod(form, "2024/05/01", "2024/05/31");
        ReportOutput out = RunReport(form, form.cmdPrintE);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        // Exactly one message names the handler and quotes the unreadable text, and the error file
        // records the same pair.
        QCOMPARE(out.messages.size(), 1);
        QVERIFY2(out.messages[0].contains("處理程序: (fmQS412_cmdPrintE_Click)"), qPrintable(out.messages[0]));
        QVERIFY2(out.messages[0].contains(logMsg), qPrintable(out.messages[0]));
        const QString err = QString::fromUtf8(inst.readErr());
        QVERIFY(err.contains("fmQS412_cmdPrintE_Click") && err.contains(logMsg));
        // The busy cursor must also be restored on this error path.
        QVERIFY(!QApplication::overrideCursor());
    }

    void periodErrors()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        // A reversed period only sets a status line, with no message box and no error record.
        setPeriod(form, "2024/05/31", "2024/05/01");
        ReportOutput out = RunReport(form, form.cmdPrintE);
        QVERIFY(!out.previewShown);
        QCOMPARE(out.status, QStringLiteral("日期設定錯誤"));
        QVERIFY(out.messages.isEmpty());
        QVERIFY(out.windowEnabled);
        // Both an empty end date and month 13 give the same end-date status.
        for (const char *bad : {"", "2024/13/01"}) {
            setPeriod(form, "2024/05/01", bad);
            out = RunReport(form, form.cmdPrintE);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QCOMPARE(out.status, QStringLiteral("統計日期(迄):日期格式錯誤"));
            QVERIFY(out.messages.isEmpty());
        }
        // the log table lost: the same error path
        gCN.Execute("DROP TABLE xxAPLOG");
        setPeriod(form, "2024/05/01", "2024/05/31");
        out = RunReport(form, form.cmdPrintE);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QS412_TEST_MAIN(TestReportE)
#include "tst_report_e.moc"

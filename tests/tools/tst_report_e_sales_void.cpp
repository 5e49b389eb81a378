// The batch runner on the cancelled-redemption, own-store sales and void
// reports of a generated store database: every file read back by an
// independent reader, and the framed reports' heading on every PDF page.
#include "testsupport.h"
#include "base/codepage.h"
#include <QApplication>
#include <QProcess>
#include <QtTest>

namespace {
// Path of the built runner. Every row of everyFile starts it with this path.
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

// Runs a program and returns its standard output, decoded as UTF-8. The process may run in dir and
// gets up to 300000 ms (five minutes). A program that crashes reports -1 as its code. Standard
// error is read only when err is given.
QString output(const QString &program, const QStringList &args, const QString &dir = {}, int *code = nullptr,
               QString *err = nullptr)
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(300000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the page count from the "Pages:" line of pdfinfo's output. mid(6) skips the six characters
// of "Pages:", so "Pages:          3" gives 3. With no such line it returns -1, which fails the
// check pages >= 1 below.
int pdfPages(const QString &pdf)
{
    for (const QString &l : output("pdfinfo", {pdf}).split('\n'))
        if (l.startsWith("Pages:"))
            return l.mid(6).trimmed().toInt();
    return -1;
}
} // namespace

// dir is shared by initTestCase and every row. It holds store.db and each row's three output
// files.
class TestReportFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
private slots:
    // Builds the database once, with seed 7, so every row reads the same data. Its six months end
    // on 2024-06-30, so they cover the April to June window the rows ask for.
    void initTestCase()
    {
        int code = -1;
        QString err;
        output(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
               {"--sqlite", dir.path() + "/store.db", "--stores", "12", "--tickets", "4000", "--months", "6", "--end",
                "2024-06-30", "--seed", "7"},
               {}, &code, &err);
        QVERIFY2(code == 0, qPrintable(err));
    }

    void everyFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        // Each prefix ends with the start of the first data date, "2024/04/", where the rows have
        // data, so the first data row must fall in April.
        QTest::addColumn<QString>("firstRows");   // the export rows before the data, CSV form
        QTest::addColumn<QString>("lastRow");     // how the last row begins
        QTest::addColumn<bool>("framed");
        // The E row is not framed: only its first PDF page is checked, and only for the title.
        QTest::newRow("E") << "cmdPrintE" << QStringLiteral("取消回收明細表-依日期")
                           << QStringLiteral("取消回收明細表-依日期,,,,,,,,,\r\n期間: 2024/4/1-2024/6/30,,,,,,,,,\r\n,,,,,,,,,\r\n日期:2024/04/")
                           << QStringLiteral("共") << false;
        QTest::newRow("own-store sales") << "cmdPrintOrderI" << QStringLiteral("本店銷售明細表")
                                         << QStringLiteral("本店銷售明細表,,,,,,,,,\r\n統計期間:2024/4/1-2024/6/30,,,,,,,,,\r\n"
                                                           "售出日期,票券名,售出票號,金額,帳單號,發票號,,,,\r\n2024/04/")
                                         << QStringLiteral("合計,,,") << true;
        QTest::newRow("voids") << "cmdPrintVoid" << QStringLiteral("報廢統計表")
                               << QStringLiteral("報廢統計表,,,,,,,,,\r\n統計期間:2024/4/1-2024/6/30,,,,,,,,,\r\n作廢券號,作廢日期,作廢店別,,,,,,,\r\n")
                               << QStringLiteral(",合計張數,") << true;
    }
    void everyFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, firstRows);
        QFETCH(QString, lastRow);
        QFETCH(bool, framed);
        int code = -1;
        QString err;
        // The connection names store.db relative to the working directory. That directory is dir,
        // where initTestCase wrote the database.
        output(Tool,
               {"--connect", "DRIVER={SQLite3 ODBC Driver};Database=store.db;", "--button", button, "--field",
                "textDateB=2024/04/01", "--field", "textDateE=2024/06/30", "--csv", button + ".csv", "--xls", button + ".xls",
                "--pdf", button + ".pdf"},
               dir.path(), &code, &err);
        QVERIFY2(code == 0, qPrintable(err));

        const QString csv = FromAnsi(ReadFileBytes(dir.filePath(button + ".csv")));
        QVERIFY2(csv.startsWith(firstRows), qPrintable(csv.left(400)));
        // SkipEmptyParts drops the empty piece after the final CRLF, so lines.last() is the last
        // real row.
        const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 10, qPrintable(csv.left(400)));   // three months of a small chain
        QVERIFY2(lines.last().startsWith(lastRow), qPrintable(lines.last()));

        // the workbook holds the same rows, under its column-name row
        const QString xls = output("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                              "print(s.nrows); print(s.cell_value(1,0)); print(s.cell_value(s.nrows-1,0)+'|'+str(s.cell_value(s.nrows-1,1)))",
                                                        dir.filePath(button + ".xls")});
        const QStringList x = xls.split('\n');
        // The sheet has one row per CSV line plus the column-name row. A CSV of 20 lines, each
        // ending in CRLF, holds 20 CRLFs, so the sheet has 21 rows.
        QCOMPARE(x.value(0).toInt(), csv.count("\r\n") + 1);
        QCOMPARE(x.value(1), title);
        // Only the first cell of the sheet's last row is compared, taken from before the '|'. The
        // second cell is printed but not checked.
        QCOMPARE(x.value(2).section('|', 0, 0), lines.last().section(',', 0, 0));

        // the PDF: on the framed preview every page carries the heading and its page number
        const QString pdf = dir.filePath(button + ".pdf");
        const int pages = pdfPages(pdf);
        QVERIFY(pages >= 1);
        if (framed) {
            // Only the sales report must span pages, so that the loop below checks more than one
            // page number.
            if (button == QLatin1String("cmdPrintOrderI"))
                QVERIFY2(pages > 1, "three months of counter sales should fill more than one page");
            for (int p = 1; p <= pages; ++p) {
                // "-f p -l p" limits the text to page p, and "-" sends it to standard output.
                const QString text = output("pdftotext", {"-layout", "-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
                QVERIFY2(text.contains(title), qPrintable(QString::number(p) + ": " + text.left(300)));
                // On page 2 of 3, for example, the page must contain "頁次:2/3".
                QVERIFY2(text.contains(QStringLiteral("頁次:%1/%2").arg(p).arg(pages)), qPrintable(text.right(300)));
            }
        } else {
            QVERIFY(output("pdftotext", {"-f", "1", "-l", "1", pdf, "-"}).contains(title));
        }
    }
};

QS412_TEST_MAIN(TestReportFiles)
#include "tst_report_e_sales_void.moc"

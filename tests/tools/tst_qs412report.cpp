/*
 * Runs the qs412-report tool as a child process, first against a store chain made by the demo
 * generator and then against small fixture databases, and checks its exit status, its stderr lines
 * and the files it writes. Each test goes through run(), which starts the tool in the temporary
 * directory, waits for it and splits stderr into non-empty lines, while toolOutput() collects what
 * python3 with xlrd or pdftotext print about a written workbook or PDF. initTestCase has to come
 * first: it puts store.db into dir and sets cs, whose relative Database path resolves only because
 * run() starts the tool in dir. The statuses checked are 0 for a finished run, 1 for a button that
 * stopped with a message, 2 for a recorded failure and 3 for a command line refused before
 * anything ran.
 */
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "base/codepage.h"
#include <QApplication>
#include <QProcess>
#include <QtTest>

namespace {
// The path is fixed at compile time from the build directory, so the tool must be built before
// these tests run.
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

// The result of one tool run: its exit code and its stderr.
struct Run {
    int code;
    // Whole stderr lines, so QStringList::contains() below matches a complete line such as
    // "status: 查無資料", while join('\n').contains() is used where only part of a line is known.
    QStringList err;
};

// An empty env leaves QProcess with the inherited environment; a non-empty one replaces it
// completely, so callers build it from systemEnvironment() and add to it, as ticketQueries does.
Run run(const QStringList &args, const QString &dir, const QProcessEnvironment &env = {})
{
    QProcess p;
    // Relative output names like "a.csv" and the relative Database path in cs both resolve against
    // this directory.
    p.setWorkingDirectory(dir);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(Tool, args);
    // Two minutes at most. The wait's result is not checked here, so a run that overstays shows up
    // only through the code and stderr returned below.
    p.waitForFinished(120000);
    // Decoded as UTF-8, which the Chinese status and message lines compared throughout depend on.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
}

// No working directory is set here, so every path passed to the helper programs is absolute. Only
// stdout is returned, decoded as UTF-8; stderr is dropped.
QString toolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The test slots run in declaration order and share dir, so names such as c3.csv and bad.csv may
// still hold a file an earlier run wrote; the tests that rely on this say so in their checks.
class TestQs412Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Connection string for the generated chain, set once by initTestCase and passed with
    // --connect.
    QString cs;
private slots:
    // Seed 7 with 12 stores, 3000 tickets and a last day of 2024-06-30 makes the chain repeatable,
    // so the tests read April to June 2024 for data and January 2020 for an empty result.
    void initTestCase()
    {
        // a small chain from the demo generator, with a known last day
        QProcess gen;
        gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
                  {"--sqlite", dir.path() + "/store.db", "--stores", "12", "--tickets", "3000", "--end", "2024-06-30", "--seed", "7"});
        // Fails the whole test case if the generator does not end within two minutes.
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        // Relative on purpose: only a child started in dir finds store.db, which every run() call
        // and the environment run in connectionSourcesAndButtons arrange.
        cs = "DRIVER={SQLite3 ODBC Driver};Database=store.db;";   // relative to where the tool is started
    }

    // One button with all three report outputs at once, checking that they agree on title, period
    // and row count.
    void reportAToEveryFile()
    {
        Run r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=2024/05/01", "--field",
                     "textDateE=2024/05/31", "--csv", "a.csv", "--xls", "a.xls", "--pdf", "a.pdf"},
                    dir.path());
        // A clean run that writes every requested file is status 0.
        QCOMPARE(r.code, 0);
        // No error or timing line may appear; each stderr line is a status or a message.
        for (const QString &line : r.err)
            QVERIFY2(line.startsWith("status: ") || line.startsWith("message: "), qPrintable(line));
        // Exact line match, including the trailing ellipsis character.
        QVERIFY(r.err.contains("status: 產生報表…"));

        // The report CSV is in the ANSI code page, so FromAnsi decodes it; CRLF separates rows and
        // blank rows are dropped.
        QString csv = FromAnsi(ReadFileBytes(dir.path() + "/a.csv"));
        QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
        // The title cell is padded with nine commas, so even the heading row spans ten columns.
        QCOMPARE(lines.value(0), QStringLiteral("回收期間統計表(A),,,,,,,,,"));
        // The period is shown without leading zeros: 2024/05/01 typed on the command line becomes
        // 2024/5/1.
        QCOMPARE(lines.value(1), QStringLiteral("期間: 2024/5/1-2024/5/31,,,,,,,,,"));
        QVERIFY(csv.contains(QStringLiteral("合計,共")));

        // The Python snippet opens the sheet named REPORT and prints its row count and the cell in
        // row 1, column 0.
        QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                            "print(s.nrows); print(s.cell_value(1,0))",
                                                      dir.path() + "/a.xls"});
        // The workbook has one more row than the CSV has non-empty lines because a column-name row
        // sits on top; a CSV of 30 lines, for example, means 31 sheet rows.
        QCOMPARE(xls.split('\n').value(0).toInt(), lines.size() + 1);   // the column-name row on top
        // The column-name row pushes the title down to row 1.
        QCOMPARE(xls.split('\n').value(1), QStringLiteral("回收期間統計表(A)"));

        // The "-" argument makes pdftotext write the text to stdout.
        QString pdf = toolOutput("pdftotext", {dir.path() + "/a.pdf", "-"});
        QVERIFY(pdf.contains(QStringLiteral("回收期間統計表(A)")));
        QVERIFY(pdf.contains(QStringLiteral("期間: 2024/5/1-2024/5/31")));
    }

    // A report that lists nothing still writes every file asked for, each with
    // the one page of its heading lines and 查無資料, and the run succeeds:
    // a period report, a framed one and a monthly table, on a month before
    // the chain's first ticket.
    void emptyReportWritesItsFiles_data()
    {
        // Each row pairs a button and its fields with the title expected as the first CSV cell.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        // A plain period report over January 2020, before the chain has any ticket.
        QTest::newRow("D") << QStringList{"--button", "cmdPrintD", "--field", "textDateB=2020/01/01", "--field", "textDateE=2020/01/31"}
                           << "票券銷售統計表(D)";
        QTest::newRow("void") << QStringList{"--button", "cmdPrintVoid", "--field", "textDateB=2020/01/01", "--field",
                                             "textDateE=2020/01/31"}
                              << "報廢統計表";
        // The monthly table needs --hq and takes yyyymm months instead of dates.
        QTest::newRow("N") << QStringList{"--hq", "--button", "cmdPrintN", "--field", "txtMonthB=202001", "--field", "txtMonthE=202001"}
                           << "票券銷售統計表-依店別";
    }
    void emptyReportWritesItsFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        // Leftovers from the previous data row are removed, so a file found afterwards was written
        // by this run.
        for (const char *f : {"empty.csv", "empty.pdf", "empty-data.csv"})
            QFile::remove(dir.path() + "/" + f);
        Run r = run(QStringList{"--connect", cs} + args + QStringList{"--csv", "empty.csv", "--pdf", "empty.pdf", "--data", "empty-data.csv"},
                    dir.path());
        // An empty result is still a success, not a stop.
        QCOMPARE(r.code, 0);
        // The full stderr is printed if the whole-line status match fails.
        QVERIFY2(r.err.contains("status: 查無資料"), qPrintable(r.err.join('\n')));
        QStringList csv = FromAnsi(ReadFileBytes(dir.path() + "/empty.csv")).split("\r\n", Qt::SkipEmptyParts);
        // section(',', 0, 0) takes the first cell of the heading row.
        QCOMPARE(csv.value(0).section(',', 0, 0), title);
        // The last non-empty row begins with the no-data text.
        QCOMPARE(csv.last().section(',', 0, 0), QStringLiteral("查無資料"));
        const QString pdf = toolOutput("pdftotext", {dir.path() + "/empty.pdf", "-"});
        QVERIFY2(pdf.contains(title) && pdf.contains(QStringLiteral("查無資料")), qPrintable(pdf));
        // pdftotext ends each page with a form feed, so one '\f' means exactly one page.
        QCOMPARE(pdf.count('\f'), 1);   // one page
        // the data export: its header row and no record
        const QString data = toolOutput("/usr/bin/python3", {"-c", "import csv,sys; print(len(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig')))))",
                                                           dir.path() + "/empty-data.csv"});
        // The utf-8-sig encoding lets Python skip a leading byte-order mark; a single row counted
        // means the header and no record.
        QCOMPARE(data.trimmed(), QStringLiteral("1"));
        // Removed again so the next data row starts from an empty directory for these names.
        for (const char *f : {"empty.csv", "empty.pdf", "empty-data.csv"})
            QFile::remove(dir.path() + "/" + f);
    }

    // The headquarters page on the SQLite chain: --hq makes the monthly reports available.
    void monthlyReportsOnHeadquarters_data()
    {
        // Monthly buttons that exist only on the headquarters page.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        // Each row is a button and the title its CSV must start with.
        QTest::newRow("I") << "cmdPrintI" << "分店票券回收統計表";
        QTest::newRow("J") << "cmdPrintJ" << "分店票券單月回收表";
        QTest::newRow("P") << "cmdPrintP" << "票券統計表";
    }
    // Each monthly button is run once without --hq, which must be refused, and once with it,
    // writing all three files.
    void monthlyReportsOnHeadquarters()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        // April and May 2024 as yyyymm months, a span the generated chain covers.
        const QStringList args{"--connect", cs, "--button", button, "--field", "txtMonthB=202404", "--field", "txtMonthE=202405"};
        // without --hq the page is not available
        QCOMPARE(run(args + QStringList{"--csv", "m0.csv"}, dir.path()).code, 3);
        // With --hq the same arguments must run, writing CSV, workbook and PDF.
        Run r = run(QStringList{"--hq"} + args + QStringList{"--csv", "m.csv", "--xls", "m.xls", "--pdf", "m.pdf"}, dir.path());
        QCOMPARE(r.code, 0);
        // Split like the other CSVs: CRLF rows, blank rows skipped, cells still separated by
        // commas.
        QStringList lines = FromAnsi(ReadFileBytes(dir.path() + "/m.csv")).split("\r\n", Qt::SkipEmptyParts);
        // a closing empty line holds no cell for the workbook
        while (!lines.isEmpty() && lines.last().count(',') == lines.last().size())
            lines.removeLast();
        // By here trailing rows made of commas only are gone: ",,,," has four commas and length
        // four, so it matches the loop's test, and the sheet has no row for it.
        QCOMPARE(lines.value(0).section(',', 0, 0), title);
        // More than four lines, so the report holds rows beyond a short heading.
        QVERIFY(lines.size() > 4);
        QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                            "print(s.nrows); print(s.cell_value(1,0))",
                                                      dir.path() + "/m.xls"});
        // The same one-row offset for the column-name row as in reportAToEveryFile.
        QCOMPARE(xls.split('\n').value(0).toInt(), lines.size() + 1);
        QCOMPARE(xls.split('\n').value(1), title);
        QVERIFY(toolOutput("pdftotext", {dir.path() + "/m.pdf", "-"}).contains(title));
    }

    // The redemption analyses with their cut-off date and day ranges, through the runner's own field checks.
    void redemptionAnalysesOnHeadquarters_data()
    {
        // Each row gives a button, its own fields followed by the shared day fields, and the
        // expected title.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("title");
        // A cut-off of 2024/6/30 and day ranges 30 and 60 in slots 0 and 2; the headings checked
        // below are built from these two values.
        const QStringList days{"--field", "txtEndDate=2024/6/30", "--field", "txtDayRange(0)=30", "--field", "txtDayRange(2)=60"};
        // K takes a span of months.
        QTest::newRow("K") << "cmdPrintK" << QStringList{"--field", "txtMonthB=202404", "--field", "txtMonthE=202405"} + days
                           << "已回收票券統計分析表";
        // L takes one start month and a store code instead of an end month.
        QTest::newRow("L") << "cmdPrintL" << QStringList{"--field", "txtMonthB=202404", "--field", "txtUStoreID3=001"} + days
                           << "已回收票券來源分析表";
    }
    // Each analysis must write all three files with the day-range headings, and the tool's field
    // checks must refuse bad cut-offs and ranges before running.
    void redemptionAnalysesOnHeadquarters()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(QString, title);
        Run r = run(QStringList{"--hq", "--connect", cs, "--button", button} + fields +
                        QStringList{"--csv", "k.csv", "--xls", "k.xls", "--pdf", "k.pdf"},
                    dir.path());
        // A finished run with all three files is status 0.
        QCOMPARE(r.code, 0);
        const QStringList lines = FromAnsi(ReadFileBytes(dir.path() + "/k.csv")).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0).section(',', 0, 0), title);
        // The ranges 30 and 60 become three columns: 0-30, 31-60 and >61.
        QVERIFY(lines.join('\n').contains(QStringLiteral("銷售0-30天,銷售31-60天,銷售>61天")));
        QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                            "print(s.cell_value(1,0))",
                                                      dir.path() + "/k.xls"});
        // Trimmed because Python's print adds a line end after the cell value.
        QCOMPARE(xls.trimmed(), title);
        const QString pdf = toolOutput("pdftotext", {dir.path() + "/k.pdf", "-"});
        // The PDF carries the title and, checked next, the last day-range heading.
        QVERIFY(pdf.contains(title));
        QVERIFY(pdf.contains(QStringLiteral("銷售>61天")));
        // a cut-off date the field refuses never reaches the report
        QCOMPARE(run(QStringList{"--hq", "--connect", cs, "--button", button, "--field", "txtEndDate=2024/2/30"}, dir.path()).code, 3);
        // nor do ranges that do not grow, or a cut-off before the start month, in whatever order they come
        for (const QStringList &bad : {QStringList{"--field", "txtDayRange(2)=30", "--field", "txtDayRange(0)=30"},
                                       QStringList{"--field", "txtEndDate=2024/3/31", "--field", "txtMonthB=202404"}}) {
            // Each pair names the field that is checked against the other first: slot 2 before
            // slot 0, the cut-off before the start month. Equal ranges of 30 and 30 count as not
            // growing, and 2024/3/31 falls before April 2024.
            const Run refused = run(QStringList{"--hq", "--connect", cs, "--button", button} + bad, dir.path());
            QCOMPARE(refused.code, 3);
            // bad[1] is the first field's name=value, and its prefix picks which refusal text is
            // expected.
            QVERIFY2(refused.err.join('\n').contains(bad[1].startsWith("txtDay") ? "區間(3)須大於區間(1)" : "回收截止日期不可早於起始月份"),
                     qPrintable(refused.err.join('\n')));
        }
    }

    // Stops give status 1 and no error line; refusals give 3; a database that cannot be opened
    // gives 2.
    void stopsAndFailures()
    {
        // A start after the end, 2024/05/31 to 2024/05/01, stops the report before any file is
        // written.
        Run r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=2024/05/31", "--field",
                     "textDateE=2024/05/01", "--csv", "b.csv"},
                    dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("status: 日期設定錯誤"));
        QVERIFY(!QFile::exists(dir.path() + "/b.csv"));

        // A start that is no date stops with a status naming the field and is not treated as a
        // failure, so no error line appears.
        r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=not a date"}, dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("status: 統計日期(起):日期格式錯誤"));
        QVERIFY(!r.err.join('\n').contains("error:"));

        // the one button that writes is refused, as are unknown names
        for (const QStringList &bad : {QStringList{"--button", "cmdGenDetail"}, QStringList{"--button", "cmdNoSuch"},
                                       QStringList{"--button", "cmdPrint1", "--field", "txtNoSuch=1"}}) {
            // Status 3 for each case: a known button that is refused, a button name that does not
            // exist, and an unknown field on a known button.
            r = run(QStringList{"--connect", cs} + bad, dir.path());
            QCOMPARE(r.code, 3);
        }
        // A database that cannot be opened is a recorded failure, status 2, and the password part
        // of the connection string must not be echoed anywhere on stderr.
        r = run({"--connect", "DRIVER={SQLite3 ODBC Driver};Database=missing.db;PWD=S3cr3t;", "--button", "cmdPrint1"}, dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.join('\n').contains("S3cr3t"));
    }

    // A store code nobody knows is told, on every page, and the report runs
    // with it; a ticket type nobody knows is told and stops the query.
    void unknownCodes_data()
    {
        // Each row gives the arguments, the message line expected and the file name written when
        // the run goes on.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Empty where the run stops instead, so no file is checked.
        QTest::addColumn<QString>("file");   // written when the run goes on
        // An unknown redeeming store on the period report.
        QTest::newRow("redeeming store") << QStringList{"--button", "cmdPrint1", "--field", "textDateB=2024/05/01", "--field",
                                                        "textDateE=2024/05/31", "--field", "txtUStoreID=999", "--csv", "u.csv"}
                                         << "message: txtUStoreID=999: 查無此單位" << "u.csv";
        // The same check on the special reports' store field, which needs --hq.
        QTest::newRow("special reports' store")
            << QStringList{"--hq", "--button", "cmdPrintP", "--field", "txtMonthB=202404", "--field", "txtMonthE=202405", "--field",
                           "txtUStoreID3=999", "--csv", "p.csv"}
            << "message: txtUStoreID3=999: 查無此單位" << "p.csv";
        // An unknown ticket type on the ticket query, which stops the query.
        QTest::newRow("ticket type") << QStringList{"--button", "cmdQueryB", "--field", "txtTKType2=Z999", "--field", "txtTKNo=1"}
                                     << "message: txtTKType2=Z999: 查無此券別" << "";
    }
    void unknownCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(QString, file);
        // Every row runs against the generated chain.
        Run r = run(QStringList{"--connect", cs} + args, dir.path());
        // The message names the field and its value.
        QVERIFY2(r.err.contains(message), qPrintable(r.err.join('\n')));
        // For the ticket-type row only the stop status is checked, not the exit code.
        if (file.isEmpty()) {
            QVERIFY2(r.err.contains("status: 查無此券別"), qPrintable(r.err.join('\n')));
        } else {
            // An unknown store is reported and the report still runs to status 0 and writes its
            // file.
            QCOMPARE(r.code, 0);
            QVERIFY(QFile::exists(dir.path() + "/" + file));
        }
    }

    // Every button that reads a period stops on a field that holds no date,
    // naming the field, before it reads anything: exit 1, no error record.
    void badPeriods_data()
    {
        // Each row gives a button, the date field to spoil, the text put in it and the expected
        // status without its "status: " prefix.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Which text is expected depends only on whether the spoiled field is a start or an end.
        const QString start = QStringLiteral("統計日期(起):日期格式錯誤"), end = QStringLiteral("統計日期(迄):日期格式錯誤");
        // Period reports read textDateB and textDateE; the impossible date 2026/13/45 has month 13
        // and day 45.
        for (const char *b : {"cmdPrint1", "cmdPrintH", "cmdPrint3", "cmdPrint2", "cmdPrintD", "cmdPrintE", "cmdPrintOrderI",
                              "cmdPrintVoid"})
            QTest::newRow(b) << b << "textDateB" << "2026/13/45" << start;
        // Store-check analyses and lists read txtCUDateB and txtCUDateE instead.
        for (const char *b : {"cmdStoreChk01", "cmdStoreChk02", "cmdStoreChk03", "cmdPrintS", "cmdPrintU"})
            QTest::newRow(b) << b << "txtCUDateB" << "2026/13/45" << start;
        // the other kinds of text that are no date, on a report and on a grid button
        QTest::newRow("A, digits") << "cmdPrint1" << "textDateE" << "001" << end;
        // An empty end field counts as no date as well.
        QTest::newRow("A, empty") << "cmdPrint1" << "textDateE" << "" << end;
        QTest::newRow("H, digits") << "cmdPrintH" << "textDateE" << "001" << end;
        // The same two cases on a grid analysis button.
        QTest::newRow("check, digits") << "cmdStoreChk01" << "txtCUDateE" << "001" << end;
        QTest::newRow("check, empty") << "cmdStoreChk01" << "txtCUDateE" << "" << end;
    }
    // A spoiled date field stops the button with status 1, one error line for the unwritten CSV
    // and no file.
    void badPeriods()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Cleared so the absence check below is about this run alone.
        QFile::remove(dir.path() + "/bad.csv");
        // The good period uses the same family of names as the spoiled field. The spoiled field is
        // passed after it, so the test relies on a later --field replacing an earlier one of the
        // same name.
        const QString otherStart = field.startsWith("txtCU") ? "txtCUDateB=2024/05/01" : "textDateB=2024/05/01";
        const QString otherEnd = field.startsWith("txtCU") ? "txtCUDateE=2024/05/31" : "textDateE=2024/05/31";
        // Every button also gets store 001, since cmdPrintU stops on a blank store, as storeChecks
        // shows.
        Run r = run({"--connect", cs, "--button", button, "--field", otherStart, "--field", otherEnd, "--field", field + "=" + value,
                     "--field", "txtUStoreID2=001", "--csv", "bad.csv"},
                    dir.path());
        // A stop, not a failure or a refusal.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("status: " + message), qPrintable(r.err.join('\n')));
        // no error record: the only error line says the file was not written
        const QStringList errors = r.err.filter(QRegularExpression("^error:"));
        // Exactly one error line, naming the CSV by its absolute path.
        QCOMPARE(errors, QStringList{"error: --csv " + dir.path() + "/bad.csv was not written"});
        // No partial file is left behind.
        QVERIFY(!QFile::exists(dir.path() + "/bad.csv"));
    }

    // A file that no pressed button can write, a grid print with no analysis
    // before it, a time limit the clock cannot count: refused before anything
    // runs, naming the option.
    void refusedBeforeRunning_data()
    {
        // Each row is a command line and the start of the first error line expected.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QString xls = "--xls: cmdQueryB cannot write this file";
        // A grid button cannot write a workbook.
        QTest::newRow("xls after a grid button") << QStringList{"--button", "cmdQueryB", "--xls", "n.xls"} << xls;
        QTest::newRow("pdf after an analysis") << QStringList{"--button", "cmdStoreChk01", "--pdf", "n.pdf"}
                                               << "--pdf: cmdStoreChk01 cannot write this file";
        // The bank file button, pressed after a report, cannot take a CSV.
        QTest::newRow("csv after the bank file") << QStringList{"--button", "cmdPrint1", "--button", "cmd2TaiShinFile", "--save", "n.txt", "--csv", "n.csv"}
                                                 << "--csv: cmd2TaiShinFile cannot write this file";
        // --save with no button that writes such a file.
        QTest::newRow("save after a report") << QStringList{"--button", "cmdPrint1", "--save", "n.txt"}
                                             << "--save: no button of this run writes this file";
        // cmdPrintFG needs an analysis pressed before it, and a report does not count as one.
        QTest::newRow("grid print alone") << QStringList{"--button", "cmdPrintFG", "--csv", "n.csv"}
                                          << "cmdPrintFG prints the grid of an analysis";
        QTest::newRow("grid print after a report") << QStringList{"--button", "cmdPrint1", "--button", "cmdPrintFG", "--csv", "n.csv"}
                                                   << "cmdPrintFG prints the grid of an analysis";
        // The limit must lie above 0 and at most 2678400 seconds, which is 31 × 86400. 2678401 is
        // one over, 0 and -5 are not above 0, 1e10 is too large, and inf, nan and 9e999 are no
        // usable number.
        for (const char *t : {"1e10", "inf", "nan", "0", "-5", "2678401", "9e999"})
            QTest::addRow("timeout %s", t) << QStringList{"--button", "cmdPrint1", "--csv", "n.csv", "--timeout", t}
                                           << "--timeout takes a number of seconds above 0, at most 2678400";
    }
    // Refusals must come before any button runs, so no status line appears and no n.* file exists.
    void refusedBeforeRunning()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        Run r = run(QStringList{"--connect", cs} + args, dir.path());
        // 3 is the status for a command line refused before running.
        QCOMPARE(r.code, 3);
        // The refusal must be the first stderr line.
        QVERIFY2(r.err.value(0).startsWith("error: " + error), qPrintable(r.err.join('\n')));
        QVERIFY(!r.err.join('\n').contains("status:"));   // nothing ran
        // No file matching n.* may exist in dir afterwards, whatever its extension.
        QCOMPARE(QDir(dir.path()).entryList({"n.*"}), QStringList());
    }

    // Every button counts: one that stops or fails sets the status, also
    // when a later one succeeds (whose files are written).
    void everyButtonCounts()
    {
        // May 2024 for the period report, the same period as reportAToEveryFile.
        const QStringList may = {"--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"};
        // a report, then a query that stops
        Run r = run(QStringList{"--connect", cs} + may + QStringList{"--button", "cmdPrint1", "--button", "cmdQueryB", "--csv", "e.csv"}, dir.path());
        // cmdPrint1 finished, but the query after it stopped; the stop decides the status, and
        // e.csv is not written.
        QCOMPARE(r.code, 1);   // no ticket number for the query
        QVERIFY(r.err.contains("status: 請輸入票券號碼"));
        QVERIFY(!QFile::exists(dir.path() + "/e.csv"));
        // a bank file refused (no tax number typed), then a report: the report's file, and status 1
        r = run(QStringList{"--connect", cs} + may + QStringList{"--button", "cmd2TaiShinFile", "--button", "cmdPrint1", "--save", "e.txt", "--csv", "e.csv"},
                dir.path());
        // The bank file is refused for lack of a tax number, then the report runs: the status
        // stays 1 and the report's CSV is written.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("message: 報稅統編參數(TaxNo)設定錯誤 報稅統編(8碼)"));
        // The unwritten --save file is named by its absolute path.
        QVERIFY(r.err.contains("error: --save " + dir.path() + "/e.txt was not written"));
        QVERIFY(FromAnsi(ReadFileBytes(dir.path() + "/e.csv")).startsWith(QStringLiteral("回收期間統計表(A),")));
    }

    // The connection string kept off the command line: a file only its owner
    // can read, or the environment; several buttons on one window.
    void connectionSourcesAndButtons()
    {
        // The connection string goes into a file in dir, followed by a line end.
        const QString file = dir.path() + "/cs.txt";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cs.toUtf8() + "\n");
        f.close();
        // cmdPrint1 is pressed twice on one window, so two status lines are expected.
        const QStringList report = {"--button", "cmdPrint1", "--button", "cmdPrint1", "--field", "textDateB=2024/05/01",
                                    "--field", "textDateE=2024/05/31", "--csv", "c.csv"};
        // Readable by group and others, so the tool refuses the file with status 3 and runs
        // nothing.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(run(QStringList{"--connect-file", "cs.txt"} + report, dir.path()).code, 3);
        QVERIFY(!QFile::exists(dir.path() + "/c.csv"));
        // Owner-only read and write, after which the same command must run.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        Run r = run(QStringList{"--connect-file", "cs.txt"} + report, dir.path());
        QCOMPARE(r.code, 0);
        // Whole-line count: one status line for each press.
        QCOMPARE(r.err.count("status: 產生報表…"), 2);
        QVERIFY(FromAnsi(ReadFileBytes(dir.path() + "/c.csv")).startsWith(QStringLiteral("回收期間統計表(A),")));

        QProcess p;
        p.setWorkingDirectory(dir.path());
        // Built from the system environment so the child keeps everything else it inherits.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QS412_CONNECT", cs);
        p.setProcessEnvironment(env);
        // No --connect and no --connect-file, so QS412_CONNECT is the only connection source.
        p.start(Tool, {"--button", "cmdPrint1", "--field", "textDateB=2024/05/31", "--field", "textDateE=2024/05/01"});
        QVERIFY(p.waitForFinished(120000));
        // Status 1 here rather than 2 shows the connection opened and the button ran up to its
        // period check.
        QCOMPARE(p.exitCode(), 1);   // opened and ran: the reversed period stops it
    }

    // The ticket queries: a grid button saves the list as shown; several
    // buttons in a row print what the last query found.
    void ticketQueries()
    {
        // A separate fixture database in dir, filled through gCN before the tool runs.
        const QString qcs = FreshDatabase(QStringLiteral("sqlite"), dir.path());
        QVERIFY(ConnectADO(qcs, gCN));
        SetDBType(&gCN, qcs);
        QVERIFY(CreateFixtureSchema());
        // One ticket A00001 of type A, sold 2024/04/01 and redeemed 2024/05/03 at S02.
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKBatch | TKType | TKNo   | TKPrice | TKDateS    | TKDateU    | UStoreID | UpdDate
            S01     | B1      | A      | A00001 | 500     | 2024/04/01 | 2024/05/03 | S02      | 2024/05/03 14:00:00
        )"));
        // the type's name is the database's: a code is looked up as the window looks it up
        QVERIFY(LoadTable("xxCODE", R"(
            CodeType | Code | Dscp
            TKType1  | A    | 禮券500
        )"));
        // A00001 has cancellations logged by WS1 for 禮券500 and WS4 for 禮券100. For A00009, WS9's
        // readable message comes at 09:00 on 05/01, before WS8's message on 05/02, which lacks
        // that form.
        QVERIFY(LoadTable("xxAPLOG", R"(
            LoginWS | ActionID     | LogMsg                      | FileDate
            WS1     | 票券取消回收 | 取消回收:禮券500券號:A00001 | 2024/05/01 10:00:00
            WS4     | 票券取消回收 | 取消回收:禮券100券號:A00001 | 2024/05/04 11:00:00
            WS8     | 票券取消回收 | 券號A00009                  | 2024/05/02 10:00:00
            WS9     | 票券取消回收 | 取消回收:禮券500券號:A00009 | 2024/05/01 09:00:00
        )"));
        // Fixture setup ends here; each run below opens the database itself through qcs.
        gCN.Close();
        const QStringList conn = {"--connect", qcs};
        // The query fields: type A with its name, and ticket A00001.
        const QStringList ticket = {"--field", "txtTKType2=A", "--field", "txtTKTypeName2=禮券500", "--field", "txtTKNo=A00001"};
        // Reads a CSV in dir as decoded, non-empty CRLF rows.
        auto csvLines = [&](const QString &name) {
            return FromAnsi(ReadFileBytes(dir.path() + "/" + name)).split("\r\n", Qt::SkipEmptyParts);
        };

        // The type-filtered query on A00001 finds two entries: WS1's cancellation of 禮券500 and the
        // redemption at S02. WS4's 禮券100 entry does not match the type, which makes 共2筆.
        Run r = run(conn + ticket + QStringList{"--button", "cmdQueryB", "--csv", "g.csv"}, dir.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains("status: 查詢完成，共2筆"));
        // Rows run oldest first: the 05/01 cancellation, then the 05/03 redemption.
        QCOMPARE(csvLines("g.csv"), (QStringList{"日期,交易類型,工作站/分店,備註,登錄時間", "2024/05/01,取消回收,WS1,,2024/05/01 10:00:00",
                                                 "2024/05/03,回收,S02,,2024/05/03 14:00:00"}));
        // The ticket number alone finds both A00001 cancellations, whatever their type.
        r = run(conn + QStringList{"--field", "txtTKNo=A00001", "--button", "cmdQuery", "--csv", "f.csv"}, dir.path());
        QCOMPARE(r.code, 0);
        // Newest first here: WS4's 05/04 entry comes before WS1's 05/01 entry.
        QCOMPARE(csvLines("f.csv"), (QStringList{"券別,日期,工作站", "禮券100,2024/05/04,WS4", "禮券500,2024/05/01,WS1"}));

        // a query, then the report: the report's files
        for (const auto &[buttons, title] : {std::pair{QStringList{"--button", "cmdQueryB", "--button", "cmdPrintG"}, QStringLiteral("票券記錄-指定票號")},
                                             std::pair{QStringList{"--button", "cmdQuery", "--button", "cmdPrintF"}, QStringLiteral("取消回收明細表-指定票號")}}) {
            // Each query is followed by its print button, and all three report files must be
            // written.
            r = run(conn + ticket + buttons + QStringList{"--csv", "r.csv", "--xls", "r.xls", "--pdf", "r.pdf"}, dir.path());
            QCOMPARE(r.code, 0);
            const QStringList lines = csvLines("r.csv");
            QVERIFY2(lines.value(0).startsWith(title + ","), qPrintable(lines.value(0)));
            // Either row form is accepted, since the type-filtered grid has a transaction-type
            // column and the cancellation list does not.
            QVERIFY(lines.join('\n').contains(QStringLiteral("2024/05/01,WS1")) || lines.join('\n').contains(QStringLiteral("2024/05/01,取消回收,WS1")));
            QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                                "print(s.nrows); print(s.cell_value(1,0))",
                                                          dir.path() + "/r.xls"});
            // The same one-row offset for the column-name row as in the other workbook checks.
            QCOMPARE(xls.split('\n').value(0).toInt(), lines.size() + 1);
            QCOMPARE(xls.split('\n').value(1), title);
            QVERIFY(toolOutput("pdftotext", {dir.path() + "/r.pdf", "-"}).contains(title));
            // Only the CSV is removed between the two pairs; the workbook and PDF are overwritten
            // by the next run.
            QFile::remove(dir.path() + "/r.csv");
        }

        // nothing found: the query ran to its end, the report has no preview;
        // an unreadable log message is an error record
        r = run(conn + QStringList{"--field", "txtTKNo=Z99999", "--button", "cmdQuery"}, dir.path());
        // An empty query result ends with a message and status 0.
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains("message: 沒有取消回收的記錄! 票號:Z99999"));
        // The print button alone has nothing to show for Z99999, so it stops without a file.
        r = run(conn + QStringList{"--field", "txtTKNo=Z99999", "--button", "cmdPrintF", "--csv", "none.csv"}, dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY(!QFile::exists(dir.path() + "/none.csv"));
        // failing midway (a readable message, then one that is not): the
        // CSV is what it was; a later good query does not hide the failure
        const QByteArray before = "what was there\r\n";
        // Truncates and writes known bytes, so an unchanged file can be told from a rewritten one.
        auto writeBefore = [&](const QString &name) {
            QFile f(dir.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        };
        writeBefore("bad.csv");
        // A00009 reaches WS9's readable message before WS8's unreadable one, so the query fails
        // partway: status 2 and an error naming the handler.
        r = run(conn + QStringList{"--field", "txtTKNo=A00009", "--button", "cmdQuery", "--csv", "bad.csv"}, dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.join('\n').contains("error: 處理程序: (fmQS412_cmdQuery_Click)"));
        // The CSV keeps its earlier bytes exactly.
        QCOMPARE(ReadFileBytes(dir.path() + "/bad.csv"), before);
        // The failing query is followed by an analysis that succeeds: the status stays 2, and the
        // analysis's CSV is written.
        r = run(conn + QStringList{"--field", "txtTKNo=A00009", "--button", "cmdQuery", "--button", "cmdStoreChk03", "--csv", "bad.csv"},
                dir.path());
        QCOMPARE(r.code, 2);
        QCOMPARE(csvLines("bad.csv").value(0), QStringLiteral("回收日期,回收店別,回收單號,回收數,發出日期,贈券店別,單號,張數"));

        // refused input: status 1, the CSV as it was
        const QStringList typeOnly = {"--field", "txtTKType2=A", "--field", "txtTKTypeName2=禮券500"};
        // Each case gives fields, a button and its stop status: a type without a number, a number
        // without a type, and no number at all.
        for (const auto &[fields, button, status] :
             {std::tuple{typeOnly, "cmdQueryB", "status: 請輸入票券號碼"}, std::tuple{QStringList{"--field", "txtTKNo=A00001"}, "cmdQueryB", "status: 請先指定券別"},
              std::tuple{QStringList{}, "cmdQuery", "status: 請輸入票券號碼"}}) {
            // Rewritten before each case so the comparison checks this run alone.
            writeBefore("refused.csv");
            r = run(conn + fields + QStringList{"--button", button, "--csv", "refused.csv"}, dir.path());
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(status), qPrintable(r.err.join('\n')));
            // A refused input leaves the CSV byte for byte as it was.
            QCOMPARE(ReadFileBytes(dir.path() + "/refused.csv"), before);
        }

        // timing of the query and of its export
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QS412_REPORT_TIMING=1 asks for timing lines on stderr.
        env.insert("QS412_REPORT_TIMING", "1");
        r = run(conn + ticket + QStringList{"--button", "cmdQueryB", "--csv", "g.csv"}, dir.path(), env);
        QCOMPARE(r.code, 0);
        // Exactly one line for the query's grid, with seconds as digits and dots.
        QCOMPARE(r.err.filter(QRegularExpression("^timing: grid ready after [0-9.]+ s$")).size(), 1);
        // And exactly one for exporting it.
        QCOMPARE(r.err.filter(QRegularExpression("^timing: grid exported after [0-9.]+ s$")).size(), 1);
    }

    // The "分店回收統計" page: the analyses save the grid as shown, the lists
    // and the grid print after an analysis write every file.
    void storeChecks()
    {
        // A directory of its own for this second fixture database.
        QVERIFY(QDir().mkpath(dir.path() + "/checks"));
        const QString qcs = FreshDatabase(QStringLiteral("sqlite"), dir.path() + "/checks");
        QVERIFY(ConnectADO(qcs, gCN));
        SetDBType(&gCN, qcs);
        QVERIFY(CreateFixtureSchema());
        // T01 and T02 were issued by S01 and T03 by S03, all redeemed on 2024/05/03 at S02 under
        // check R5.
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKNo | TKDateS    | TKRemark | TKDateU    | UStoreID | CheckNo
            S01     | T01  | 2024/04/01 | P1       | 2024/05/03 | S02      | R5
            S01     | T02  | 2024/04/01 | P2       | 2024/05/03 | S02      | R5
            S03     | T03  | 2024/04/01 | Q1       | 2024/05/03 | S02      | R5
        )"));
        // Check R5 of store S02 for 1500.
        QVERIFY(LoadTable("OCHECK", R"(
            CheckNo | StoreID | CheckAmt
            R5      | S02     | 1500
        )"));
        gCN.Close();
        // The page period covers May 2024, when all three tickets were redeemed.
        const QStringList page = {"--connect", qcs, "--field", "txtCUDateB=2024/05/01", "--field", "txtCUDateE=2024/05/31"};
        auto csvLines = [&](const QString &name) {
            return FromAnsi(ReadFileBytes(dir.path() + "/" + name)).split("\r\n", Qt::SkipEmptyParts);
        };

        // The third analysis saves its grid as shown.
        Run r = run(page + QStringList{"--button", "cmdStoreChk03", "--csv", "c3.csv"}, dir.path());
        QCOMPARE(r.code, 0);
        // The first row carries check R5 with its count of 3; the two rows after it leave the four
        // redemption columns blank and list one issue each.
        QCOMPARE(csvLines("c3.csv"), (QStringList{"回收日期,回收店別,回收單號,回收數,發出日期,贈券店別,單號,張數",
                                                  "2024/05/03,S02,R5,3,2024/04/01,S01,P1,1", ",,,,2024/04/01,S01,P2,1",
                                                  ",,,,2024/04/01,S03,Q1,1"}));
        for (const char *button : {"cmdStoreChk01", "cmdStoreChk02"}) {
            r = run(page + QStringList{"--button", button, "--csv", "c.csv"}, dir.path());
            QCOMPARE(r.code, 0);
            // Either count is accepted, 3 for the whole check or 1 for a single issue line.
            QVERIFY(csvLines("c.csv").join('\n').contains("R5,3") || csvLines("c.csv").join('\n').contains("R5,1"));
        }

        // All three output files for each case below.
        const QStringList files = {"--csv", "r.csv", "--xls", "r.xls", "--pdf", "r.pdf"};
        // cmdPrintU for S02 prints 1500 as "1,500" and the tickets as "T01,T02,T03", both quoted
        // because they hold commas. cmdPrintS for S01, with the start moved to 04/01, lists issue
        // P1. cmdPrintFG after cmdStoreChk03 prints that analysis's grid.
        for (const auto &[buttons, title, line] :
             {std::tuple{QStringList{"--field", "txtUStoreID2=S02", "--button", "cmdPrintU"}, QStringLiteral("票券回收明細表"),
                         QStringLiteral("2024/05/03,R5,\"1,500\",\"T01,T02,T03\"")},
              std::tuple{QStringList{"--field", "txtUStoreID2=S01", "--field", "txtCUDateB=2024/04/01", "--button", "cmdPrintS"},
                         QStringLiteral("票券發行明細表"), QStringLiteral("2024/04/01,P1,0,T01")},
              std::tuple{QStringList{"--button", "cmdStoreChk03", "--button", "cmdPrintFG"}, QStringLiteral("回收張數統計"),
                         QStringLiteral(",,,,2024/04/01,S03,Q1,1")}}) {
            r = run(page + buttons + files, dir.path());
            QCOMPARE(r.code, 0);
            const QStringList lines = csvLines("r.csv");
            // The title begins the first row.
            QVERIFY2(lines.value(0).startsWith(title), qPrintable(lines.value(0)));
            QVERIFY2(lines.join(QLatin1Char('\n')).contains(line), qPrintable(lines.join('\n')));
            QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                                "print(s.nrows); print(s.cell_value(1,0))",
                                                          dir.path() + "/r.xls"});
            // The one-row offset again, now for the lists and the grid print.
            QCOMPARE(xls.split('\n').value(0).toInt(), lines.size() + 1);
            QCOMPARE(xls.split('\n').value(1), title);
            QVERIFY(toolOutput("pdftotext", {dir.path() + "/r.pdf", "-"}).contains(title));
        }
        // a reversed period stops an analysis: status 1, the CSV as it was
        for (const char *button : {"cmdStoreChk01", "cmdStoreChk02", "cmdStoreChk03"}) {
            // A start of 06/01 after the end of 05/31 reverses the period. c3.csv still holds the
            // first analysis's output from above and must keep it.
            r = run(page + QStringList{"--field", "txtCUDateB=2024/06/01", "--button", button, "--csv", "c3.csv"}, dir.path());
            QCOMPARE(r.code, 1);
            QVERIFY(r.err.contains("status: 日期設定錯誤"));
            // Row 1 is still the R5 row written by the earlier cmdStoreChk03 run.
            QVERIFY(csvLines("c3.csv").value(1).startsWith("2024/05/03,S02,R5,3"));
        }
        // a blank store stops the list with its message
        r = run(page + QStringList{"--button", "cmdPrintU", "--csv", "none.csv"}, dir.path());
        // cmdPrintU with no store stops with a message and writes no file.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("message: 請指定分店代號"));
        QVERIFY(!QFile::exists(dir.path() + "/none.csv"));
    }
};

// The test entry point for this class; the included .moc file supplies the code Q_OBJECT needs.
QS412_TEST_MAIN(TestQs412Report)
#include "tst_qs412report.moc"

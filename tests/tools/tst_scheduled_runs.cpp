// Scheduled runs of qs412-report: --period and dated file names on the
// command line, the month-end job file of deploy/ against a chain on both
// databases, a job whose sections fail, and the systemd units that run it.
#include "jobfile.h"
#include "testdb.h"
#include "testsupport.h"
#include "base/codepage.h"
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");
const QString Deploy = QStringLiteral(QS412_SOURCE_DIR "/deploy");

struct Run {
    int code;
    QStringList err;
};

Run run(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(Tool, args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
}

QString output(const QString &program, const QStringList &args, int *code = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool generate(const QStringList &target)
{
    QProcess gen;
    gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
              target + QStringList{"--stores", "6", "--tickets", "2000", "--end", "2024-06-30", "--seed", "7"});
    return gen.waitForFinished(120000) && gen.exitCode() == 0;
}

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (perms)
        QVERIFY(f.setPermissions(perms));
}

// The first two lines of what a file shows, whatever its kind: a report's
// title and its period line.
QStringList heading(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    QStringList lines;
    if (ext == "csv") {
        for (const QString &l : FromAnsi(ReadFileBytes(path)).split("\r\n"))
            lines << l.section(',', 0, 0);
    } else if (ext == "pdf") {
        lines = output("pdftotext", {path, "-"}).split('\n', Qt::SkipEmptyParts);
    } else if (ext == "xls") {
        // row 0 holds the column names
        lines = output("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                  "print(s.cell_value(1,0)); print(s.cell_value(2,0))",
                                            path})
                    .split('\n');
    } else if (ext == "xlsx") {
        lines = output("/usr/bin/python3", {"-c", "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1],read_only=True)['REPORT'];"
                                                  "[print(r[0]) for r in list(ws.iter_rows(values_only=True))[:2]]",
                                            path})
                    .split('\n');
    }
    return lines.mid(0, 2);
}

QStringList resultLines(const QStringList &err)
{
    QStringList out;
    for (const QString &l : err)
        if (l.startsWith("result: "))
            out << l;
    return out;
}
} // namespace

class TestScheduledRuns : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString cs;   // the SQLite chain

    // The site's tax number, stored once as the window stores it: the bank
    // file asks for it until then.
    void storeTaxNumber(const QString &connect)
    {
        Run r = run({"--connect", connect, "--button", "cmd2TaiShinFile", "--field", "textDateB=2024/01/02", "--field", "textDateE=2024/01/02",
                     "--save", "seed.txt", "--input", "12345678"},
                    dir.path());
        QVERIFY2(r.code <= 1, qPrintable(r.err.join('\n')));
        QFile::remove(dir.filePath("seed.txt"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(generate({"--sqlite", dir.filePath("store.db")}));
        cs = "DRIVER={SQLite3 ODBC Driver};Database=" + dir.filePath("store.db") + ";";
        storeTaxNumber(cs);
    }

    // The page's fields get the period, an explicit field wins, and the file
    // names get its dates.
    void periodOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("periodLine");
        QTest::newRow("last-month on the 31st") << QStringList{"--period", "last-month", "--today", "2024-03-31", "--csv", "A-{from}-{to}.csv"}
                                                << "A-20240201-20240229.csv" << "期間: 2024/2/1-2024/2/29";
        QTest::newRow("a field wins") << QStringList{"--period", "last-month", "--today", "2024-03-31", "--field", "textDateE=2024/2/15", "--csv",
                                                     "A-{month}.csv"}
                                      << "A-202402.csv" << "期間: 2024/2/1-2024/2/15";
        QTest::newRow("yesterday") << QStringList{"--today", "2024-05-01", "--period", "yesterday", "--csv", "A-{to}.csv"} << "A-20240430.csv"
                                   << "期間: 2024/4/30-2024/4/30";
    }
    void periodOnTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(QString, periodLine);
        QTemporaryDir work(dir.filePath("cli-XXXXXX"));
        Run r = run(QStringList{"--connect", cs, "--button", "cmdPrint1"} + args, work.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{file});
        QCOMPARE(heading(work.filePath(file)), QStringList({"回收期間統計表(A)", periodLine}));
    }

    // What the period and the placeholders refuse: nothing runs, nothing is written.
    void periodRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QStringList a{"--button", "cmdPrint1"};
        QTest::newRow("page without a period") << QStringList{"--button", "cmdQuery", "--field", "txtTKNo=A1", "--period", "last-month"}
                                               << "error: --period: cmdQuery (票券記錄查詢) has no period fields";
        QTest::newRow("unknown name") << a + QStringList{"--period", "previous-month"}
                                      << "error: --period takes yesterday, this-month, last-month, this-year, last-year, last-12-months: "
                                         "previous-month";
        QTest::newRow("placeholder without period") << a + QStringList{"--pdf", "A-{month}.pdf"}
                                                    << "error: --pdf: {month} in A-{month}.pdf: the run has no period to fill it with (--period NAME)";
        QTest::newRow("misspelt placeholder") << a + QStringList{"--period", "last-month", "--xls", "A-{mnth}.xls"}
                                              << "error: --xls: {mnth} in A-{mnth}.xls is no placeholder: the file names take {from}, {to} and {month}";
        QTest::newRow("today not a day") << a + QStringList{"--period", "last-month", "--today", "2023-02-29"}
                                         << "error: --today takes a day as YYYY-MM-DD: 2023-02-29";
        QTest::newRow("today without period") << a + QStringList{"--today", "2024-03-01", "--csv", "a.csv"}
                                              << "error: --today is the day --period counts from, and no run has a --period";
        // the period's fields are checked as typed ones are: K's cut-off against a later start month
        QTest::newRow("field check") << QStringList{"--hq", "--button", "cmdPrintK", "--period", "last-month", "--field", "txtMonthB=202404",
                                                    "--field", "txtMonthE=202404", "--today", "2024-03-10", "--csv", "k.csv"}
                                     << "error: txtEndDate: ";
    }
    void periodRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QTemporaryDir work(dir.filePath("refused-XXXXXX"));
        Run r = run(QStringList{"--connect", cs} + args, work.path());
        QCOMPARE(r.code, 3);
        QVERIFY2(std::any_of(r.err.begin(), r.err.end(), [&](const QString &l) { return l.startsWith(error); }), qPrintable(r.err.join('\n')));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
    }

    // The month-end job of deploy/, as the timer runs it, for May 2024:
    // every file it names holds its report of that month.
    void monthEndJob_data() { AddBackendRows(); }
    void monthEndJob()
    {
        QFETCH(QString, backend);
        QTemporaryDir work(dir.filePath(backend + "-XXXXXX"));
        QString connect = cs;
        if (backend == "pg") {
            connect = FreshDatabase(backend, work.path());
            if (connect.isEmpty()) {
                if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))
                    QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not reachable");
                QSKIP("PostgreSQL not configured (run scripts/pg-start)");
            }
            QVERIFY(generate({"--pg", connect}));
            storeTaxNumber(connect);
        }
        writeFile(work.filePath("connect"), connect.toUtf8(), QFile::ReadOwner | QFile::WriteOwner);
        Run r = run({"--connect-file", "connect", "--hq", "--apid", "ZHQ", "--job", Deploy + "/monthly.ini", "--today", "2024-06-01",
                     "--timeout", "600"},
                    work.path());
        QVERIFY2(r.code == 0, qPrintable(r.err.join('\n')));

        // every file the job names, read from the job file itself
        QString why;
        const auto sections = job::Read(Deploy + "/monthly.ini", {"button", "field", "input", "answer"}, &why);
        QVERIFY2(sections, qPrintable(why));
        const QMap<QString, QStringList> headings = {
            {"A", {"回收期間統計表(A)", "期間: 2024/5/1-2024/5/31"}},
            {"C", {"客戶銷售回收報表(A4)", "統計期間:2024/5/1-2024/5/31"}},
            {"I", {"分店票券回收統計表", "統計期間:2024年05月"}},
            {"K", {"已回收票券統計分析表", "統計期間:2024年05月"}},
        };
        const QStringList results = resultLines(r.err);
        QCOMPARE(results.size(), sections->size());
        QStringList files{"connect"};
        for (int i = 0; i < sections->size(); ++i) {
            const job::Section &s = sections->at(i);
            QStringList written;
            for (const job::Entry &e : s.entries) {
                if (!QStringList{"csv", "xls", "xlsx", "data", "pdf", "save"}.contains(e.key))
                    continue;
                QVERIFY2(e.value.contains("{month}"), qPrintable(e.value));   // a month's files never replace another's
                const QString path = work.filePath(QString(e.value).replace("{month}", "202405"));
                files << QFileInfo(path).fileName();
                written << path;
                if (e.key == "save") {
                    // the bank file: May's redemptions, under the tax number
                    const QStringList records = QString::fromLatin1(ReadFileBytes(path)).split("\r\n", Qt::SkipEmptyParts);
                    QVERIFY(!records.isEmpty());
                    for (const QString &rec : records)
                        QVERIFY2(QRegularExpression("^12345678.{20}202405\\d\\d$").match(rec).hasMatch(), qPrintable(rec));
                } else if (e.key == "data") {
                    // the data export: its rows, then what the run was asked for, then the chart of I and K
                    const bool charted = s.name == "I" || s.name == "K";
                    QCOMPARE(output("/usr/bin/python3", {"-c", "import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1]).sheetnames)", path})
                                 .trimmed(),
                             charted ? QStringLiteral("['資料', '條件', '圖表']") : QStringLiteral("['資料', '條件']"));
                } else {
                    QVERIFY2(headings.contains(s.name), qPrintable(s.name));
                    QCOMPARE(heading(path), headings[s.name]);
                }
            }
            // one result line per section, in the file's order, naming its files
            const QString prefix = QStringLiteral("result: [%1] 0 done; written: ").arg(s.name);
            QVERIFY2(results[i].startsWith(prefix), qPrintable(results[i]));
            QStringList said = results[i].mid(prefix.size()).split(", ");
            said.sort();
            written.sort();
            QCOMPARE(said, written);
        }
        QCOMPARE(sections->size(), 5);
        // and nothing else: no staging file left behind
        QStringList present = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        present.sort();
        files.sort();
        QCOMPARE(present, files);
    }

    // A section that fails or stops does not stop the later ones; the job's
    // status is the worst of them. A job the runner refuses runs nothing.
    void sectionsFail()
    {
        QTemporaryDir work(dir.filePath("fail-XXXXXX"));
        const QByteArray job = "[full disk]\n"
                               "button = cmdPrint1\n"
                               "period = last-month\n"
                               "csv = /dev/full\n"
                               "[stops]\n"
                               "button = cmdPrintI\n"
                               "csv = I.csv\n"
                               "[last]\n"
                               "button = cmdPrint1\n"
                               "period = this-month\n"
                               "pdf = last-{month}.pdf\n";
        writeFile(work.filePath("job.ini"), job);
        const QStringList args{"--connect", cs, "--hq", "--job", "job.ini", "--today", "2024-06-10"};
        Run r = run(args, work.path());
        QCOMPARE(r.code, 2);
        QCOMPARE(resultLines(r.err), QStringList({"result: [full disk] 2 failed; not written: /dev/full",
                                                  "result: [stops] 1 stopped; not written: " + work.filePath("I.csv"),
                                                  "result: [last] 0 done; written: " + work.filePath("last-202406.pdf")}));
        QVERIFY(r.err.contains("status: 請輸入查詢月份"));
        QCOMPARE(heading(work.filePath("last-202406.pdf")), QStringList({"回收期間統計表(A)", "期間: 2024/6/1-2024/6/30"}));
        QVERIFY(QFile::remove(work.filePath("last-202406.pdf")));

        // refused before the first section runs: the job file's form, a key,
        // a field of a later section, two sections naming one file, options
        // that belong in the file
        struct Case {
            QByteArray edit;   // appended to the job
            QStringList extra;
            QString error;
        };
        const QList<Case> cases = {
            {"pdf = other.pdf\n", {}, "error: --job: " + work.filePath("job.ini") + ": line 12: pdf is given twice in [last] (line 11)"},
            {"[next]\nbuttons = cmdPrint1\n", {}, "error: job.ini line 13: buttons is no key of a section"},
            {"[next]\nbutton = cmdPrintK\nfield = txtDayRange(0)=x\n", {}, "error: job.ini [next]: txtDayRange(0): 天數必需為數字"},
            {"[next]\nbutton = cmdPrint1\nperiod = this-month\npdf = last-202406.pdf\n", {},
             "error: [last] pdf and [next] pdf name the same file: " + work.filePath("last-202406.pdf")},
            {"[next]\nperiod = this-month\n", {}, "error: job.ini [next]: a section needs a button (button = NAME)"},
            {"", {"--button", "cmdPrint1"}, "error: --job: the buttons, fields, periods, files and answers of a job are in its file"},
            // a target that cannot be written stops the job before it starts, naming its section
            {"[next]\nbutton = cmdPrint1\nperiod = this-month\ncsv = missing/n.csv\n", {},
             "error: job.ini [next] csv: cannot write " + work.filePath("missing/n.csv") + ": "},
            // nor may a section write into its own job
            {"[next]\nbutton = cmdPrint1\nperiod = this-month\ncsv = job.ini\n", {},
             "error: job.ini [next] csv: cannot write " + work.filePath("job.ini") + ": "},
            // an empty name, a brace that is no placeholder
            {"[next]\nbutton = cmdPrint1\npdf =\n", {}, "error: job.ini line 14: --pdf needs a file name"},
            {"[next]\nbutton = cmdPrint1\nperiod = this-month\npdf = N-{ month }.pdf\n", {},
             "error: job.ini [next]: --pdf: { month } in N-{ month }.pdf is no placeholder"},
        };
        for (const Case &c : cases) {
            writeFile(work.filePath("job.ini"), job + c.edit);
            r = run(args + c.extra, work.path());
            QCOMPARE(r.code, 3);
            QVERIFY2(std::any_of(r.err.begin(), r.err.end(), [&](const QString &l) { return l.startsWith(c.error); }),
                     qPrintable(c.error + "\n---\n" + r.err.join('\n')));
            QVERIFY(resultLines(r.err).isEmpty());
            QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{"job.ini"});
            QCOMPARE(ReadFileBytes(work.filePath("job.ini")), job + c.edit);
        }
        // the statement trace may not write into the job either
        writeFile(work.filePath("job.ini"), job);
        QProcess traced;
        traced.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QS412_SQL_TRACE", "job.ini");
        traced.setProcessEnvironment(env);
        traced.start(Tool, args);
        QVERIFY(traced.waitForFinished(120000));
        QCOMPARE(traced.exitCode(), 3);
        QVERIFY(QString::fromUtf8(traced.readAllStandardError()).contains("error: QS412_SQL_TRACE names a file the program never writes (工作檔)"));
        QCOMPARE(ReadFileBytes(work.filePath("job.ini")), job);

        // only a regular file of a job's size is read, and under the time limit
        QVERIFY(mkfifo(QFile::encodeName(work.filePath("fifo.ini")).constData(), 0600) == 0);
        writeFile(work.filePath("huge.ini"), "[A]\nbutton = cmdPrint1\n" + QByteArray(1024 * 1024, '#'));
        for (const QString &notAJob : {work.filePath("fifo.ini"), QStringLiteral("/dev/zero"), work.filePath("huge.ini")}) {
            r = run({"--connect", cs, "--job", notAJob, "--timeout", "60"}, work.path());
            QCOMPARE(r.code, 3);
            QVERIFY2(r.err.value(0).startsWith("error: --job: " + notAJob + ": "), qPrintable(r.err.join('\n')));
        }
    }

    // The service and timer as systemd reads them, with the service's
    // command pointing at the built runner; and that command, run on the
    // chain, is one the runner takes.
    void systemdUnits()
    {
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            QSKIP("systemd-analyze is not installed (Debian package systemd): the units are not verified");
        QTemporaryDir units(dir.filePath("units-XXXXXX"));
        QString service = QString::fromUtf8(ReadFileBytes(Deploy + "/qs412-monthly.service"));
        const QRegularExpressionMatch exec = QRegularExpression("^ExecStart=(\\S+) (.*)$", QRegularExpression::MultilineOption).match(service);
        QVERIFY(exec.hasMatch());
        QCOMPARE(QFileInfo(exec.captured(1)).fileName(), QStringLiteral("qs412-report"));
        service.replace(exec.capturedStart(1), exec.capturedLength(1), Tool);
        writeFile(units.filePath("qs412-monthly.service"), service.toUtf8());
        QVERIFY(QFile::copy(Deploy + "/qs412-monthly.timer", units.filePath("qs412-monthly.timer")));
        int code = -1;
        // warnings (an unknown key, a value it cannot parse) do not change the status
        const QString said = output("systemd-analyze", {"verify", units.filePath("qs412-monthly.service"), units.filePath("qs412-monthly.timer")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(said, QString());

        // first day of the month, 06:00
        const QString timer = QString::fromUtf8(ReadFileBytes(Deploy + "/qs412-monthly.timer"));
        const QString calendar = QRegularExpression("^OnCalendar=(.*)$", QRegularExpression::MultilineOption).match(timer).captured(1);
        QVERIFY(output("systemd-analyze", {"calendar", calendar}).contains("Normalized form: *-*-01 06:00:00"));

        // an unprivileged user, no screen
        const QString user = QRegularExpression("^User=(.*)$", QRegularExpression::MultilineOption).match(service).captured(1);
        QVERIFY(!user.isEmpty() && user != "root" && user != "0");
        QVERIFY(service.contains(QRegularExpression("^Environment=QT_QPA_PLATFORM=offscreen$", QRegularExpression::MultilineOption)));

        // its command, with this machine's connection file and the job of deploy/
        QStringList args = exec.captured(2).split(' ', Qt::SkipEmptyParts);
        for (const char *option : {"--connect-file", "--job", "--timeout"})
            QVERIFY2(args.contains(QLatin1String(option)), option);
        QTemporaryDir work(dir.filePath("service-XXXXXX"));
        writeFile(work.filePath("connect"), cs.toUtf8(), QFile::ReadOwner | QFile::WriteOwner);
        args[args.indexOf("--connect-file") + 1] = work.filePath("connect");
        args[args.indexOf("--job") + 1] = Deploy + "/monthly.ini";
        Run r = run(args + QStringList{"--today", "2024-06-01"}, work.path());
        QVERIFY2(r.code == 0, qPrintable(r.err.join('\n')));
        QCOMPARE(resultLines(r.err).size(), 5);
    }
};

QS412_TEST_MAIN(TestScheduledRuns)
#include "tst_scheduled_runs.moc"

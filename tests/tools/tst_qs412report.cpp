#include "testsupport.h"
#include "startup/codepage.h"
#include <QApplication>
#include <QProcess>
#include <QtTest>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

struct Run {
    int code;
    QStringList err;
};

Run run(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(Tool, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
}

QString toolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestQs412Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString cs;
private slots:
    void initTestCase()
    {
        // a small chain from the demo generator, with a known last day
        QProcess gen;
        gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
                  {"--sqlite", dir.path() + "/store.db", "--stores", "12", "--tickets", "3000", "--end", "2024-06-30", "--seed", "7"});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        cs = "DRIVER={SQLite3 ODBC Driver};Database=store.db;";   // relative to where the tool is started
    }

    void reportAToEveryFile()
    {
        Run r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=2024/05/01", "--field",
                     "textDateE=2024/05/31", "--csv", "a.csv", "--xls", "a.xls", "--pdf", "a.pdf"},
                    dir.path());
        QCOMPARE(r.code, 0);
        for (const QString &line : r.err)
            QVERIFY2(line.startsWith("status: ") || line.startsWith("message: "), qPrintable(line));
        QVERIFY(r.err.contains("status: 開始列印"));

        QString csv = FromAnsi(ReadFileBytes(dir.path() + "/a.csv"));
        QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("回收期間統計表(A),,,,,,,,,"));
        QCOMPARE(lines.value(1), QStringLiteral("期間: 2024/5/1-2024/5/31,,,,,,,,,"));
        QVERIFY(csv.contains(QStringLiteral("合計,共")));

        QString xls = toolOutput("/usr/bin/python3", {"-c", "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT');"
                                                            "print(s.nrows); print(s.cell_value(1,0))",
                                                      dir.path() + "/a.xls"});
        QCOMPARE(xls.split('\n').value(0).toInt(), lines.size() + 1);   // the column-name row on top
        QCOMPARE(xls.split('\n').value(1), QStringLiteral("回收期間統計表(A)"));

        QString pdf = toolOutput("pdftotext", {dir.path() + "/a.pdf", "-"});
        QVERIFY(pdf.contains(QStringLiteral("回收期間統計表(A)")));
        QVERIFY(pdf.contains(QStringLiteral("期間: 2024/5/1-2024/5/31")));
    }

    void stopsAndFailures()
    {
        Run r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=2024/05/31", "--field",
                     "textDateE=2024/05/01", "--csv", "b.csv"},
                    dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("status: 日期設定錯誤"));
        QVERIFY(!QFile::exists(dir.path() + "/b.csv"));

        r = run({"--connect", cs, "--button", "cmdPrint1", "--field", "textDateB=not a date"}, dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.join('\n').contains("error: 處理程序: (fmQS412_cmdPrint1_Click)"));

        // the one button that writes is refused, as are unknown names
        for (const QStringList &bad : {QStringList{"--button", "cmdGenDetail"}, QStringList{"--button", "cmdNoSuch"},
                                       QStringList{"--button", "cmdPrint1", "--field", "txtNoSuch=1"}}) {
            r = run(QStringList{"--connect", cs} + bad, dir.path());
            QCOMPARE(r.code, 3);
        }
        r = run({"--connect", "DRIVER={SQLite3 ODBC Driver};Database=missing.db;PWD=S3cr3t;", "--button", "cmdPrint1"}, dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.join('\n').contains("S3cr3t"));
    }

    // The connection string kept off the command line: a file only its owner
    // can read, or the environment; several buttons on one window.
    void connectionSourcesAndButtons()
    {
        const QString file = dir.path() + "/cs.txt";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cs.toUtf8() + "\n");
        f.close();
        const QStringList report = {"--button", "cmdPrint1", "--button", "cmdPrint1", "--field", "textDateB=2024/05/01",
                                    "--field", "textDateE=2024/05/31", "--csv", "c.csv"};
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(run(QStringList{"--connect-file", "cs.txt"} + report, dir.path()).code, 3);
        QVERIFY(!QFile::exists(dir.path() + "/c.csv"));
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        Run r = run(QStringList{"--connect-file", "cs.txt"} + report, dir.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err.count("status: 開始列印"), 2);
        QVERIFY(FromAnsi(ReadFileBytes(dir.path() + "/c.csv")).startsWith(QStringLiteral("回收期間統計表(A),")));

        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QS412_CONNECT", cs);
        p.setProcessEnvironment(env);
        p.start(Tool, {"--button", "cmdPrint1", "--field", "textDateB=2024/05/31", "--field", "textDateE=2024/05/01"});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);   // opened and ran: the reversed period stops it
    }
};

QS412_TEST_MAIN(TestQs412Report)
#include "tst_qs412report.moc"

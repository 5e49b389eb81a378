// qs412-report pressing "轉台新註銷檔": its exit status tells a schedule
// whether the bank file was written (0), the button stopped with a message
// (1), a failure was recorded (2) or the command line asked for what the
// button cannot write (3).
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

struct Run {
    int code;
    QString err;
};
} // namespace

class TestBankFileRunner : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString cs;

    // fileSizeLimit: the child may write no file longer than this (SIGXFSZ
    // ignored, so a write beyond it fails instead of ending the process)
    Run run(const QStringList &args, long fileSizeLimit = 0)
    {
        QProcess p;
        start(p, args, fileSizeLimit);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    void start(QProcess &p, const QStringList &args, long fileSizeLimit = 0)
    {
        p.setWorkingDirectory(dir.path());
        if (fileSizeLimit > 0)
            p.setChildProcessModifier([fileSizeLimit] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit l{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &l);
            });
        p.start(Tool, QStringList{"--connect", cs, "--button", "cmd2TaiShinFile"} + args);
    }
    QByteArray bytes(const QString &name) { return ReadFileBytes(dir.filePath(name)); }
    void write(const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), dir.path());
        cs = gCN.ConnectionString();
        QVERIFY(CreateFixtureSchema());
        // May: two tickets; June: a number too long for its field; July and
        // August: enough tickets for two transfers to overlap in time
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKNo            | TKPrice | TKDateU
            S01     | A00002          | 100     | 2024/05/02
            S01     | A00001          | 500     | 2024/05/01
            S01     | Z12345678901234 | 500     | 2024/06/01
        )"));
        gCN.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                    "INSERT INTO TK_I (StoreID, TKNo, TKPrice, TKDateU) "
                    "SELECT 'S01', printf('M%07d', i), 100, CASE WHEN i % 2 = 0 THEN '2024-07-15' ELSE '2024-08-15' END FROM n");
        gCN.Close();
    }

    void exitStatus()
    {
        const QStringList may = {"--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"};
        const QByteArray records = "1234567800000000A00001000500" "20240501\r\n"
                                   "1234567800000000A00002000100" "20240502\r\n";

        // no tax number yet: a cancelled input box, then one of 7 characters, both refused
        Run r = run(may + QStringList{"--save", "bank.txt"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("message: 報稅統編參數(TaxNo)設定錯誤 報稅統編(8碼)"));
        QCOMPARE(run(may + QStringList{"--save", "bank.txt", "--input", "1234567"}).code, 1);
        QVERIFY(!QFile::exists(dir.filePath("bank.txt")));

        // written: the summary on stderr, the records in the file
        r = run(may + QStringList{"--save", "bank.txt", "--input", "12345678"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("message: 合計轉出筆數:2筆     轉出金額:600 轉出檔名:" + dir.filePath("bank.txt")), qPrintable(r.err));
        QCOMPARE(bytes("bank.txt"), records);

        // the tax number is kept: no input box any more; "no" appends, but not
        // the same tickets twice; "yes" overwrites; no answer writes nothing
        r = run(may + QStringList{"--save", "bank.txt", "--answer", "no"});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.contains("請輸入統編"));
        QVERIFY2(r.err.contains("message: 檔案中已有本次轉出的 2 筆票券 (券號與回收日期相同)，第一筆:A00001 檔案未寫入任何資料"), qPrintable(r.err));
        QCOMPARE(bytes("bank.txt"), records);
        write("bank.txt", "OLD\r\n");
        r = run(may + QStringList{"--save", "bank.txt", "--answer", "no"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains("檔案合計筆數:3筆"));
        QCOMPARE(bytes("bank.txt"), "OLD\r\n" + records);
        qputenv("QS412_REPORT_TIMING", "1");
        r = run(may + QStringList{"--save", "bank.txt", "--answer", "yes"});
        qunsetenv("QS412_REPORT_TIMING");
        QCOMPARE(r.code, 0);
        QVERIFY(QRegularExpression("\ntiming: bank file written after [0-9.]+ s\n").match(r.err).hasMatch());
        QCOMPARE(bytes("bank.txt"), records);
        r = run(may + QStringList{"--save", "bank.txt"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("error: no --answer yes|no for this question"));
        QCOMPARE(bytes("bank.txt"), records);

        // stops with a message: no period, no file chosen (and why), a period
        // that is not a date, nothing found, a value that does not fit
        QCOMPARE(run({"--save", "x.txt"}).code, 1);
        r = run(may);
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("error: the button asks where to write its file (the bank file): name it with --save FILE"));
        QFile::remove(dir.filePath("x.txt"));   // the window's own period (this month) found nothing
        r = run({"--save", "x.txt", "--field", "textDateB=2024/02/30", "--field", "textDateE=2024/02/31"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("status: 統計日期(起):日期格式錯誤"));
        QVERIFY(!QFile::exists(dir.filePath("x.txt")));
        r = run({"--save", "x.txt", "--field", "textDateB=2023/02/01", "--field", "textDateE=2023/02/28"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("message: 沒有查到資料"));
        r = run({"--save", "x.txt", "--field", "textDateB=2024/06/01", "--field", "textDateE=2024/06/30", "--answer", "yes"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Z12345678901234 的券號超過 14 個位元組"));
        QCOMPARE(bytes("x.txt"), QByteArray());   // the empty result's new file, untouched by the refusal

        // a write that fails: an error record, the appended file as it was, no summary
        write("full.txt", QByteArray(100, 'x'));
        r = run(may + QStringList{"--save", "full.txt", "--answer", "no"}, 130);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("error: 處理程序: (fmQS412_cmd2TaiShinFile_Click)"));
        QVERIFY(!r.err.contains("合計轉出筆數"));
        QCOMPARE(bytes("full.txt"), QByteArray(100, 'x'));

        // files the bank button cannot write, and a button after it that
        // does not make up for its refusal
        for (const QStringList &bad : {QStringList{"--csv", "b.csv"}, QStringList{"--pdf", "b.pdf"}}) {
            r = run(may + QStringList{"--save", "y.txt"} + bad);
            QCOMPARE(r.code, 3);
            QVERIFY2(r.err.contains("error: " + bad[0] + ": cmd2TaiShinFile cannot write this file"), qPrintable(r.err));
            QVERIFY(!QFile::exists(dir.filePath(bad[1])) && !QFile::exists(dir.filePath("y.txt")));
        }
        r = run({"--save", "x.txt", "--field", "textDateB=2024/06/01", "--field", "textDateE=2024/06/30", "--button", "cmdPrint1",
                 "--csv", "a.csv"});
        QCOMPARE(r.code, 1);
        QVERIFY(QFile::exists(dir.filePath("a.csv")));   // the report itself was written
    }

    // Two runs appending to one file at once: the second waits for the
    // first, and both transfers are in the file.
    void twoRunsAtOnce()
    {
        write("both.txt", "OLD\r\n");
        QProcess july, august;
        start(july, {"--field", "textDateB=2024/07/01", "--field", "textDateE=2024/07/31", "--save", "both.txt", "--answer", "no"});
        start(august, {"--field", "textDateB=2024/08/01", "--field", "textDateE=2024/08/31", "--save", "both.txt", "--answer", "no"});
        QVERIFY(july.waitForFinished(120000) && august.waitForFinished(120000));
        QCOMPARE(july.exitCode(), 0);
        QCOMPARE(august.exitCode(), 0);
        const QList<QByteArray> lines = bytes("both.txt").split('\n');
        QCOMPARE(lines.size(), 1 + 20000 + 1);   // and the empty piece after the last line end
        QCOMPARE(lines.value(0), QByteArray("OLD\r"));
        int inJuly = 0;
        for (const QByteArray &line : lines)
            inJuly += line.endsWith("20240715\r");
        QCOMPARE(inJuly, 10000);
    }
};

QS412_TEST_MAIN(TestBankFileRunner)
#include "tst_bank_file_runner.moc"

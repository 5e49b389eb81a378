// qs412-report pressing "轉台新註銷檔": its exit status tells a schedule
// whether the bank file was written (0), the button stopped with a message
// (1), or a failure was recorded (2).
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
        p.setWorkingDirectory(dir.path());
        if (fileSizeLimit > 0)
            p.setChildProcessModifier([fileSizeLimit] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit l{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &l);
            });
        p.start(Tool, QStringList{"--connect", cs, "--button", "cmd2TaiShinFile"} + args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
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
        // May: two tickets; June: a number too long for its field
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKNo            | TKPrice | TKDateU
            S01     | A00002          | 100     | 2024/05/02
            S01     | A00001          | 500     | 2024/05/01
            S01     | Z12345678901234 | 500     | 2024/06/01
        )"));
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

        // the tax number is kept: no input box any more; "no" appends, "yes" overwrites
        r = run(may + QStringList{"--save", "bank.txt", "--answer", "no"});
        QCOMPARE(r.code, 0);
        QVERIFY(!r.err.contains("請輸入統編"));
        QCOMPARE(bytes("bank.txt"), records + records);
        QCOMPARE(run(may + QStringList{"--save", "bank.txt", "--answer", "yes"}).code, 0);
        QCOMPARE(bytes("bank.txt"), records);

        // stops with a message: no period, no file chosen, nothing found, a value that does not fit
        QCOMPARE(run({"--save", "x.txt"}).code, 1);
        QCOMPARE(run(may).code, 1);
        r = run({"--save", "x.txt", "--field", "textDateB=2024/02/30", "--field", "textDateE=2024/02/31"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("message: 沒有查到資料"));
        r = run({"--save", "x.txt", "--field", "textDateB=2024/06/01", "--field", "textDateE=2024/06/30"});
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
    }
};

QS412_TEST_MAIN(TestBankFileRunner)
#include "tst_bank_file_runner.moc"

// The bank's cancellation file, read back byte for byte: the bank's program
// reads exactly these bytes.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/periodreports.h"
#include "startup/codepage.h"
#include "startup/globals.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {
const QByteArray CRLF = "\r\n";

// Redeemed in May: a three-character number, a voided ticket, a number with
// a Chinese character, a face value with cents; outside: 10:00 on the end
// date, April, an outstanding ticket.
bool loadTickets()
{
    return LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo   | TKPrice | TKDateS    | TKDateU             | UStoreID | DelMark
        S01     | B1      | A      | A00001 | 500     | 2024/04/01 | 2024/05/01          | S05      |
        S01     | B1      | A      | A00002 | 500     | 2024/04/01 | 2024/05/31 10:00:00 | S05      |
        S01     | B1      | A      | A00003 | 500     | 2024/04/01 | 2024/05/20          | S06      | V
        S01     | B1      | A      | A00004 | 500     | 2024/04/01 | NULL                |          |
        S02     | B2      | B      | 123    | 1000    | 2024/04/01 | 2024/05/31          | S06      |
        S02     | B2      | B      | B00001 | 1000    | 2024/04/01 | 2024/04/30          | S06      |
        S03     | B3      | C      | 券12   | 12.5    | 2024/04/01 | 2024/05/02          | S05      |
    )");
}

// The records of that period, in ticket number order.
QByteArray expectedRecords(const QByteArray &tax = "12345678")
{
    return tax + "00000000000123" + "001000" + "20240531" + CRLF +
           tax + "00000000A00001" + "000500" + "20240501" + CRLF +
           tax + "00000000A00003" + "000500" + "20240520" + CRLF +
           tax + "0000000000" + ToAnsi(QStringLiteral("券12")) + "0012.5" + "20240502" + CRLF;
}

// One press of the button with the answers given (input box, save dialog,
// the overwrite question's button), on the May period unless told otherwise.
struct Press {
    QStringList answers;
    QString dateB = QStringLiteral("2024/05/01"), dateE = QStringLiteral("2024/05/31");
};

struct Pressed {
    QList<ShownStep> shown;
    QStringList messages;
    bool written = false;
    bool windowEnabled = false;
};

Pressed press(const Press &p)
{
    ScriptedModal &m = Scripted();
    for (const QString &a : p.answers)
        m.answers.enqueue(a);
    fmQS412 form;
    form.textDateB->setText(p.dateB);
    form.textDateE->setText(p.dateE);
    form.cmd2TaiShinFile->click();
    return {m.shown, m.Messages(), gTaiShinFileWritten, form.isEnabled()};
}

QString summary(int count, const QString &amount, const QString &path)
{
    return QStringLiteral("合計轉出筆數:%1筆\r\n    轉出金額:%2\r\n轉出檔名:%3").arg(count).arg(amount, path);
}

bool setTaxNo(const QString &value) { return SetParamValue(QStringLiteral("TaxNo"), value); }

QString storedTaxNo()
{
    QString v;
    getParamValue(QStringLiteral("TaxNo"), v);
    return v;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file-size limit for this process while it lives: a write beyond it fails
// (EFBIG) instead of ending the process.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit l = old;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

const QString Label = QStringLiteral("fmQS412_cmd2TaiShinFile_Click");
} // namespace

class TestBankFile : public QObject {
    Q_OBJECT
    std::unique_ptr<TempInstall> inst;
    QString outDir, out;   // the file the save dialog answers with, alone in its folder

    void open(const QString &backend)
    {
        inst = std::make_unique<TempInstall>();
        outDir = inst->root.path() + QStringLiteral("/out");
        out = outDir + QStringLiteral("/bank.txt");
        QVERIFY(QDir().mkpath(outDir));
        QS412_OPEN_BACKEND(backend, inst->dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        QVERIFY(setTaxNo("12345678"));
    }
    QStringList filesOut() const { return QDir(outDir).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void cleanup()
    {
        gCN.Close();
        inst.reset();
    }

    // The records, byte for byte, the summary, and the question of the dialog.
    void layout_data() { AddBackendRows(); }
    void layout()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        Pressed r = press({{out}});
        QCOMPARE(ReadFileBytes(out), expectedRecords());
        for (const QByteArray &line : ReadFileBytes(out).split('\n'))
            if (!line.isEmpty())
                QCOMPARE(line.size(), 37);   // 36 bytes and the CR
        QVERIFY(r.written);
        QVERIFY(r.windowEnabled);
        QCOMPARE(r.messages, QStringList{summary(4, "2012.5", out)});
        // the tax number came from the parameter: no input box
        const ShownStep &dialog = r.shown.value(0);
        QCOMPARE(dialog.kind, QStringLiteral("savefile"));
        QCOMPARE(dialog.text, QDir::cleanPath(gAppPath + "/../DAT") + "/12345678.txt");
        QCOMPARE(dialog.detail, QStringLiteral("台新註銷檔(*.txt)|*.txt|所有檔案(*)|*.*"));
        QCOMPARE(r.shown.value(1).title, QStringLiteral("訊息視窗"));
    }

    // Asked once when missing; a number that is not 8 characters is refused and not stored.
    void taxNumber_data() { AddBackendRows(); }
    void taxNumber()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        QVERIFY(SetParamValue("TaxNo", ""));
        const QString prompt = QStringLiteral("未設定統編參數(TaxNo)\r\n請輸入統編(8碼)");
        const QString refused = QStringLiteral("報稅統編參數(TaxNo)設定錯誤\r\n報稅統編(8碼)");
        for (const char *bad : {"1234567", "", "123456789"}) {
            Pressed r = press({{bad, out}});
            QCOMPARE(r.shown.value(0).kind, QStringLiteral("inputbox"));
            QCOMPARE(r.shown.value(0).text, prompt);
            QCOMPARE(r.messages, QStringList{refused});
            QCOMPARE(r.shown.value(1).icon, MsgIcon::Critical);
            QCOMPARE(r.shown.size(), 2);   // no save dialog
            QCOMPARE(storedTaxNo(), QString());
            QVERIFY(!QFile::exists(out));
            QVERIFY(!r.written);
        }
        // typed once (blanks around it are not part of it), then read from xxPARAM
        Pressed first = press({{" 87654321 ", out}});
        QCOMPARE(first.shown.value(0).kind, QStringLiteral("inputbox"));
        QCOMPARE(storedTaxNo(), QStringLiteral("87654321"));
        QCOMPARE(ReadFileBytes(out), expectedRecords("87654321"));
        QFile::remove(out);
        Pressed second = press({{out}});
        QCOMPARE(second.shown.value(0).kind, QStringLiteral("savefile"));
        QCOMPARE(second.shown.value(0).text.section('/', -1), QStringLiteral("87654321.txt"));
        QCOMPARE(ReadFileBytes(out), expectedRecords("87654321"));
    }

    // An existing file: "確定" overwrites it, "取消" appends to it; a period
    // with nothing in it leaves a new file empty and an existing one as it was.
    void existingFile_data() { AddBackendRows(); }
    void existingFile()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        const QByteArray old = "OLD CONTENT\r\n";
        writeFile(out, old);
        Pressed over = press({{out, "cmdOK"}});
        const ShownStep q = over.shown.value(1);
        QCOMPARE(q.text, QStringLiteral("檔案已存在, 是否要複寫?(") + out + ")\r\n選[否]會附加在原檔案後.");
        QCOMPARE(q.title, QStringLiteral("訊息視窗"));
        QCOMPARE(ReadFileBytes(out), expectedRecords());
        QVERIFY(over.written);

        writeFile(out, old);
        Pressed app = press({{out, "cmdCancel"}});
        QCOMPARE(ReadFileBytes(out), old + expectedRecords());
        QCOMPARE(app.messages.last(), summary(4, "2012.5", out));

        // dates that are not dates compare with NULL: nothing found
        for (const char *answer : {"cmdOK", "cmdCancel"}) {
            writeFile(out, old);
            Pressed none = press({{out, answer}, "2024/02/30", "2024/13/01"});
            QCOMPARE(none.messages.last(), QStringLiteral("沒有查到資料"));
            QCOMPARE(ReadFileBytes(out), old);
            QVERIFY(!none.written);
        }
        QFile::remove(out);
        Pressed fresh = press({{out}, "2024/02/30", "2024/13/01"});
        QCOMPARE(fresh.messages, QStringList{"沒有查到資料"});
        QVERIFY(QFile::exists(out));
        QCOMPARE(ReadFileBytes(out), QByteArray());
    }

    // A value that would be cut or replaced in its field stops the transfer
    // before anything is written, naming the ticket and the field.
    void refusedValue_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("tkNo");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        for (const char *b : {"sqlite", "pg"}) {
            QTest::addRow("%s: number of 15", b) << b << "Z12345678901234" << "500"
                                                 << "票券 Z12345678901234 的券號超過 14 個位元組: Z12345678901234";
            // nine characters, fifteen bytes
            QTest::addRow("%s: Chinese number", b) << b << "Z券券券券券券12" << "500"
                                                   << "票券 Z券券券券券券12 的券號超過 14 個位元組: Z券券券券券券12";
            QTest::addRow("%s: not in Big5", b) << b << "Z한1" << "500" << "票券 Z한1 的券號含有 Big5 無法表示的字: Z한1";
            QTest::addRow("%s: face value of 7", b) << b << "Z1" << "1000000" << "票券 Z1 的面額超過 6 個位元組: 1000000";
        }
    }
    void refusedValue()
    {
        QFETCH(QString, backend);
        QFETCH(QString, tkNo);
        QFETCH(QString, price);
        QFETCH(QString, message);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        // every other record of the period fits
        QVERIFY(LoadTable("TK_I", {"StoreID", "TKNo", "TKPrice", "TKDateU"}, {{"S01", tkNo, price, "2024/05/03"}}));
        const QByteArray old = "OLD\r\n";
        for (const QString answer : {"", "cmdOK", "cmdCancel"}) {
            QFile::remove(out);
            QStringList answers{out};
            if (!answer.isEmpty()) {
                writeFile(out, old);
                answers << answer;
            }
            Pressed r = press({answers});
            QCOMPARE(r.messages.last(), message + "\r\n檔案未寫入任何資料");
            QVERIFY(!r.written);
            QCOMPARE(filesOut(), answer.isEmpty() ? QStringList{} : QStringList{"bank.txt"});
            if (!answer.isEmpty())
                QCOMPARE(ReadFileBytes(out), old);
        }
    }

    // A write that fails (the file-size limit reached): the file is what it
    // was, no summary, the error record under the handler's label.
    void failingWrite_data() { AddBackendRows(); }
    void failingWrite()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        // four records of 38 bytes: a new or overwritten file fails at 120
        // bytes, an appended one (100 old bytes) only once the records go
        // onto its end (200 bytes)
        const QByteArray old(100, 'x');
        for (const QString answer : {"", "cmdOK", "cmdCancel"}) {
            QFile::remove(out);
            QStringList answers{out};
            if (!answer.isEmpty()) {
                writeFile(out, old);
                answers << answer;
            }
            Pressed r;
            {
                FileSizeLimit limit(answer == "cmdCancel" ? 200 : 120);
                r = press({answers});
            }
            QVERIFY(!r.written);
            QVERIFY(r.windowEnabled);
            const QString error = r.messages.last();
            QVERIFY2(error.startsWith("處理程序: (" + Label + ")"), qPrintable(error));
            QVERIFY(error.contains(out));
            for (const QString &m : r.messages)
                QVERIFY(!m.startsWith("合計轉出筆數"));
            QCOMPARE(filesOut(), answer.isEmpty() ? QStringList{} : QStringList{"bank.txt"});
            if (!answer.isEmpty())
                QCOMPARE(ReadFileBytes(out), old);
        }
    }

    // Stops before any file: no period, the save dialog cancelled.
    void stops_data() { AddBackendRows(); }
    void stops()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        Pressed noPeriod = press({{out}, "2024/05/01", ""});
        QCOMPARE(noPeriod.messages, QStringList{"請輸入日期期間"});
        QCOMPARE(noPeriod.shown.value(0).title, QString());
        Pressed cancelled = press(Press{});
        QCOMPARE(cancelled.shown.size(), 1);   // the dialog only
        QVERIFY(filesOut().isEmpty());
        QVERIFY(!cancelled.written && !noPeriod.written);
    }
};

QS412_TEST_MAIN(TestBankFile)
#include "tst_bank_file.moc"

// The bank's cancellation file, read back byte for byte: the bank's program
// reads exactly these bytes.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/periodreports.h"
#include "db/sqltrace.h"
#include "reportoutput/outputfile.h"
#include "base/codepage.h"
#include "base/desktoptexts.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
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
// a Chinese character; outside: 10:00 on the end date, April, an outstanding
// ticket.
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
        S03     | B3      | C      | 券12   | 120     | 2024/04/01 | 2024/05/02          | S05      |
    )");
}

// The records of that period, in ticket number order.
QByteArray expectedRecords(const QByteArray &tax = "12345678")
{
    return tax + "00000000000123" + "001000" + "20240531" + CRLF +
           tax + "00000000A00001" + "000500" + "20240501" + CRLF +
           tax + "00000000A00003" + "000500" + "20240520" + CRLF +
           tax + "0000000000" + ToAnsi(QStringLiteral("券12")) + "000120" + "20240502" + CRLF;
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
    QString status;         // the status line
    quint64 statements = 0; // statements run
};

Pressed press(const Press &p, const std::function<void(const ShownStep &)> &whileShown = {})
{
    ScriptedModal &m = Scripted();
    m.whileShown = whileShown;
    for (const QString &a : p.answers)
        m.answers.enqueue(a);
    fmQS412 form;
    form.textDateB->setText(p.dateB);
    form.textDateE->setText(p.dateE);
    gMsg.clear();
    const quint64 before = StatementsRun();
    form.cmd2TaiShinFile->click();
    return {m.shown, m.Messages(), gTaiShinFileWritten, form.isEnabled(), gMsg, StatementsRun() - before};
}

// inFile: the records the file holds in all afterwards
QString summary(int count, const QString &amount, const QString &path, int inFile = -1)
{
    return QStringLiteral("合計轉出筆數:%1筆\r\n    轉出金額:%2\r\n轉出檔名:%3\r\n檔案合計筆數:%4筆")
        .arg(count).arg(amount, path).arg(inFile < 0 ? count : inFile);
}

const QString NotWritten = QStringLiteral("\r\n檔案未寫入任何資料");

// Another writer's lock on a file, as a second transfer holds it.
struct HeldLock {
    int fd;
    explicit HeldLock(const QString &path) : fd(open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        flock(fd, LOCK_EX);
    }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    ~HeldLock() { release(); }
};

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
    // Nothing written: the old file as it was, or no file (and no staging file) at all.
    void asItWas(bool existed, const QByteArray &old) const
    {
        QCOMPARE(filesOut(), existed ? QStringList{"bank.txt"} : QStringList{});
        if (existed)
            QCOMPARE(ReadFileBytes(out), old);
    }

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
        QCOMPARE(r.messages, QStringList{summary(4, "2,120", out)});
        // the tax number came from the parameter: no input box
        const ShownStep &dialog = r.shown.value(0);
        QCOMPARE(dialog.kind, QStringLiteral("savefile"));
        // the dialog opens in the bank file's own folder, the documents folder
        // the first time, with the month's name
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(dialog.text, QDir(QFileInfo(docs).isDir() ? docs : QDir::homePath()).filePath(QStringLiteral("TaiShin-202405.txt")));
        QCOMPARE(dialog.detail, QStringLiteral("台新註銷檔(*.txt)|*.txt|所有檔案(*)|*.*"));
        QVERIFY(!dialog.asksOverwrite);   // the program asks its own question
        QCOMPARE(r.shown.value(1).title, QStringLiteral("訊息視窗"));

        // next time where the last bank file went; the exports' folder is not the bank's
        Pressed again = press({{out, QStringLiteral("Yes")}});
        QCOMPARE(again.shown.value(0).text, QFileInfo(out).absoluteDir().filePath(QStringLiteral("TaiShin-202405.txt")));
        QCOMPARE(GetSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), QStringLiteral("SaveDir")), QString());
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
        for (const char *bad : {"1234567", "", "123456789", "1234567A", "1234\r\n56", "１２３４５６７８"}) {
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
        QCOMPARE(QFileInfo(second.shown.value(0).text).fileName(), QStringLiteral("TaiShin-202405.txt"));
        QCOMPARE(ReadFileBytes(out), expectedRecords("87654321"));

        // a value stored by other means is checked as well
        QVERIFY(setTaxNo("1234567\r"));
        QFile::remove(out);
        QCOMPARE(press({{out}}).messages, QStringList{refused});
        QVERIFY(!QFile::exists(out));
    }

    // An existing file: one question whose buttons say what they do: 是
    // overwrites, 否 appends; closed without an answer, nothing is written. A
    // period with nothing in it leaves a new file empty and an existing one as
    // it was.
    void existingFile_data() { AddBackendRows(); }
    void existingFile()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        const QByteArray old = "OLD CONTENT\r\n";
        writeFile(out, old);
        Pressed over = press({{out, "Yes"}});
        const ShownStep q = over.shown.value(1);
        QCOMPARE(q.kind, QStringLiteral("msgbox"));
        QCOMPARE(q.text, QStringLiteral("檔案已存在, 是否要複寫?(") + out + ")\r\n選[否]會附加在原檔案後.");
        QCOMPARE(q.title, QStringLiteral("訊息視窗"));
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(ReadFileBytes(out), expectedRecords());
        QCOMPARE(over.messages.last(), summary(4, "2,120", out));
        QVERIFY(over.written);

        writeFile(out, old);
        Pressed app = press({{out, "No"}});
        QCOMPARE(ReadFileBytes(out), old + expectedRecords());
        QCOMPARE(app.messages.last(), summary(4, "2,120", out, 5));

        // a last line without its line end is a line as it is; the first
        // record starts a line of its own, and the summary counts what the file holds
        for (const QByteArray &cut : {QByteArray("OLD CONTENT"), QByteArray("OLD CONTENT\r")}) {
            writeFile(out, cut);
            Pressed glued = press({{out, "No"}});
            QCOMPARE(ReadFileBytes(out), old + expectedRecords());
            QCOMPARE(glued.messages.last(), summary(4, "2,120", out, 5));
        }

        // Esc or the title-bar box: no answer, no change, no summary
        writeFile(out, old);
        Pressed closed = press({{out, "Cancel"}});
        QCOMPARE(ReadFileBytes(out), old);
        QCOMPARE(closed.shown.size(), 2);
        QVERIFY(!closed.written);
        QVERIFY(closed.windowEnabled);
        QCOMPARE(closed.status, QStringLiteral("未寫入檔案"));

        // nothing in the period
        for (const char *answer : {"Yes", "No"}) {
            writeFile(out, old);
            Pressed none = press({{out, answer}, "2023/05/01", "2023/05/31"});
            QCOMPARE(none.messages.last(), QStringLiteral("沒有查到資料"));
            QCOMPARE(ReadFileBytes(out), old);
            QVERIFY(!none.written);
        }
        QFile::remove(out);
        Pressed fresh = press({{out}, "2023/05/01", "2023/05/31"});
        QCOMPARE(fresh.messages, QStringList{"沒有查到資料"});
        QVERIFY(QFile::exists(out));
        QCOMPARE(ReadFileBytes(out), QByteArray());
    }

    // A period field that is not a date stops the transfer with its message,
    // before the tax number, the file and any query.
    void invalidPeriod_data() { AddBackendRows(); }
    void invalidPeriod()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        const QByteArray old = "OLD CONTENT\r\n";
        const struct { const char *b, *e, *status; } cases[] = {
            {"2024/02/30", "2024/05/31", "統計日期(起):日期格式錯誤"},
            {"2024/05/01", "2024/13/01", "統計日期(迄):日期格式錯誤"},
            {"001", "abc", "統計日期(起):日期格式錯誤"},
        };
        for (const auto &c : cases) {
            for (bool exists : {false, true}) {
                QFile::remove(out);
                if (exists)
                    writeFile(out, old);
                Pressed r = press({{out, "Yes"}, c.b, c.e});
                QCOMPARE(r.status, QString::fromUtf8(c.status));
                QVERIFY(r.shown.isEmpty());   // no input box, no dialog, no message box
                QCOMPARE(r.statements, quint64(0));
                QVERIFY(!r.written);
                asItWas(exists, old);
            }
        }
    }

    // Appending never puts a ticket in the file twice: a second press on the
    // same period, or one that overlaps it, is refused as a whole.
    void noRecordTwice_data() { AddBackendRows(); }
    void noRecordTwice()
    {
        QFETCH(QString, backend);
        open(backend);
        if (QTest::currentTestFailed() || !gCN.IsOpen())   // failed, or skipped without PostgreSQL
            return;
        QVERIFY(press({{out}}).written);
        const QByteArray once = ReadFileBytes(out);
        Pressed again = press({{out, "No"}});
        QCOMPARE(again.messages.last(), QStringLiteral("檔案中已有本次轉出的 4 筆票券 (券號與回收日期相同)，第一筆:123") + NotWritten);
        QVERIFY(!again.written);
        QCOMPARE(ReadFileBytes(out), once);

        // one ticket of the period already there, on the same day; the same
        // ticket on another day is another record
        const QByteArray a00003 = "1234567800000000A00003000500" "20240520\r\n";
        const QByteArray otherDay = "1234567800000000A00001000500" "20240401\r\n";
        writeFile(out, otherDay + a00003);
        Pressed overlap = press({{out, "No"}});
        QCOMPARE(overlap.messages.last(), QStringLiteral("檔案中已有本次轉出的 1 筆票券 (券號與回收日期相同)，第一筆:A00003") + NotWritten);
        QCOMPARE(ReadFileBytes(out), otherDay + a00003);
        writeFile(out, otherDay);
        QVERIFY(press({{out, "No"}}).written);
        QCOMPARE(ReadFileBytes(out), otherDay + expectedRecords());
        // overwriting replaces what was there: nothing to compare with
        QVERIFY(press({{out, "Yes"}}).written);
        QCOMPARE(ReadFileBytes(out), expectedRecords());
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
            // the bank's numeric fields: whole numbers from 0 up
            QTest::addRow("%s: no face value", b) << b << "Z1" << "NULL" << "票券 Z1 沒有面額";
            QTest::addRow("%s: negative", b) << b << "Z1" << "-500" << "票券 Z1 的面額不是 0 以上的整數: -500";
            QTest::addRow("%s: cents", b) << b << "Z1" << "100.5" << "票券 Z1 的面額不是 0 以上的整數: 100.5";
            // a ticket number the bank can read as one field of one line
            QTest::addRow("%s: no number", b) << b << "NULL" << "500" << "回收日期 2024/05/03 的一張票券沒有券號";
            QTest::addRow("%s: empty number", b) << b << "" << "500" << "回收日期 2024/05/03 的一張票券沒有券號";
            QTest::addRow("%s: CR LF", b) << b << "Z1\r\n2" << "500" << "票券 Z1\\r\\n2 的券號含有控制字元";
            QTest::addRow("%s: TAB", b) << b << "Z\t1" << "500" << "票券 Z\\t1 的券號含有控制字元";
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
        for (const QString answer : {"", "Yes", "No"}) {
            QFile::remove(out);
            QStringList answers{out};
            if (!answer.isEmpty()) {
                writeFile(out, old);
                answers << answer;
            }
            Pressed r = press({answers});
            QCOMPARE(r.messages.last(), message + NotWritten);
            QVERIFY(!r.written);
            asItWas(!answer.isEmpty(), old);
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
        for (const QString answer : {"", "Yes", "No"}) {
            QFile::remove(out);
            QStringList answers{out};
            if (!answer.isEmpty()) {
                writeFile(out, old);
                answers << answer;
            }
            Pressed r;
            {
                FileSizeLimit limit(answer == "No" ? 200 : 120);
                r = press({answers});
            }
            QVERIFY(!r.written);
            QVERIFY(r.windowEnabled);
            const QString error = r.messages.last();
            QVERIFY2(error.startsWith("處理程序: (" + Label + ")"), qPrintable(error));
            QVERIFY(error.contains(out));
            for (const QString &m : r.messages)
                QVERIFY(!m.startsWith("合計轉出筆數"));
            asItWas(!answer.isEmpty(), old);
        }
    }

    // Two transfers to one file: the second waits for the first, then reads
    // what the first wrote; one that waits too long is refused. A file
    // replaced while the question was up is not overwritten.
    void twoTransfers()
    {
        open(QStringLiteral("sqlite"));
        const QByteArray old = "OLD CONTENT\r\n", other = "ANOTHER TRANSFER\r\n";
        const int wait = gBankFileLockWaitMs;
        gBankFileLockWaitMs = 300;
        {
            writeFile(out, old);
            HeldLock held(out);
            Pressed busy = press({{out, "No"}});
            QCOMPARE(busy.messages.last(), QStringLiteral("檔案正由其他程式寫入中，等候 0.3 秒後仍未完成:") + out + NotWritten);
            QCOMPARE(ReadFileBytes(out), old);
            QVERIFY(busy.windowEnabled);
        }

        // the other transfer renames its file over the one locked, then lets go
        gBankFileLockWaitMs = 10000;
        writeFile(out, old);
        auto held = std::make_shared<HeldLock>(out);
        QTimer::singleShot(200, [&, held] {
            writeFile(outDir + "/.other", old + other);
            QVERIFY(rename(QFile::encodeName(outDir + "/.other").constData(), QFile::encodeName(out).constData()) == 0);
            held->release();
        });
        held.reset();
        Pressed waited = press({{out, "No"}});
        QVERIFY(waited.written);
        QCOMPARE(ReadFileBytes(out), old + other + expectedRecords());
        QCOMPARE(waited.messages.last(), summary(4, "2,120", out, 6));

        // replaced while the user read the question: overwriting would lose it
        writeFile(out, old);
        Pressed changed = press({{out, "Yes"}}, [&](const ShownStep &step) {
            if (step.kind == "msgbox")
                writeFile(out, old + other);
        });
        QCOMPARE(changed.messages.last(), QStringLiteral("檔案在選定後已被其他程式寫入:") + out + NotWritten);
        QCOMPARE(ReadFileBytes(out), old + other);
        gBankFileLockWaitMs = wait;
    }

    // The desktop: the save dialog asks nothing of its own, the question's
    // buttons read 是 and 否, and Esc leaves the file as it was.
    void desktopQuestion()
    {
        open(QStringLiteral("sqlite"));
        InstallDesktopTexts();
        const QByteArray old = "OLD CONTENT\r\n";
        writeFile(out, old);
        std::unique_ptr<Modal> scripted = SetModal(std::make_unique<DesktopModal>());
        bool dialogAsks = true;
        QStringList buttons;
        std::function<void()> act = [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *dlg = qobject_cast<QFileDialog *>(w)) {
                dialogAsks = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
                dlg->selectFile(out);
                QMetaObject::invokeMethod(dlg, "accept");
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                for (QAbstractButton *b : box->buttons())
                    if (b->isVisibleTo(box))
                        buttons << b->text();
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            QTimer::singleShot(20, act);
        };
        QTimer::singleShot(0, act);
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        form.cmd2TaiShinFile->click();
        SetModal(std::move(scripted));
        QVERIFY(!dialogAsks);
        QCOMPARE(buttons.size(), 2);
        QVERIFY2(buttons.value(0).contains(QStringLiteral("是")) && buttons.value(1).contains(QStringLiteral("否")), qPrintable(buttons.join('/')));
        QCOMPARE(ReadFileBytes(out), old);
        QVERIFY(!gTaiShinFileWritten);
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

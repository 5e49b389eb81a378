#include "pickerdriver.h"
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "dialogs/fmStoreDisp.h"
#include "generation/fdTK_I.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {
QString Done(int tickets = 3)
{
    return QStringLiteral("作業完成, 共產生 %1 張票券").arg(tickets);
}
const QString Exists = QStringLiteral("此筆銷售記錄,已有產生明細資料");
const QString NoneWritten = QStringLiteral("本批票券明細均未寫入");

// The question asked before anything is written, answered with 確定.
void confirm(ScriptedModal &m)
{
    m.answers.enqueue(QStringLiteral("cmdOK"));
}

// What the run told the user, the question before the writing left out.
QStringList told(const ScriptedModal &m)
{
    QStringList out = m.Messages();
    out.removeIf([](const QString &t) { return t.startsWith(QStringLiteral("將產生 ")); });
    return out;
}

// Batch B1 of store S01: GA00098 to the given last number, so that the
// serials cross from two to three digits.
bool batchTable(const QString &last = QStringLiteral("GA00100"))
{
    return CreateFixtureSchema() &&
           LoadTable("TK_H", {"CSNO", "StoreID", "TKBatch", "TKType", "TKDscp", "TKNoB", "TKNoE", "TKDateS", "TKCount", "TKPrice", "TKAmt"},
                     {{"C'01", "S01", "B1", "A", "禮券500", "GA00098", last, "2024/04/01", "3", "500.5", "1425"},
                      {"C02", "S01", "B9", "Z", "其他", "GX00001", "GX00001", "2024/04/02", "1", "100", "100"}});
}

QStringList ticketNos()
{
    QStringList out;
    Recordset rs = gCN.OpenRecordset("SELECT TKNo FROM TK_I ORDER BY TKNo");
    for (; !rs.EOF_(); rs.MoveNext())
        out << rs.Text(0);
    return out;
}

// What the form shows when the message dialog comes up, for the assertions.
struct AtMessage {
    bool buttonHidden = false;
    QString caption;
};

void recordAtMessage(ScriptedModal &m, fmQS412 &form, AtMessage &at)
{
    m.answers.enqueue(std::function<void(QWidget &)>([&form, &at](QWidget &) {
        at.buttonHidden = form.cmdGenDetail->isHidden();
        at.caption = form.elaMsg->Caption();
    }));
}

// Captions the status panel had whenever it was painted.
struct PaintedCaptions : QObject {
    vsElastic *panel;
    QStringList seen;
    explicit PaintedCaptions(vsElastic *p) : panel(p) { p->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            seen << panel->Caption();
        return false;
    }
};

// The refusal a test adds to the table for one ticket number.
QStringList refuse(const QString &backend, const QString &tkNo)
{
    if (backend == "pg")
        return {"ALTER TABLE TK_I ADD CONSTRAINT tk_i_refuse CHECK (TKNo <> '" + tkNo + "')"};
    return {"CREATE TRIGGER tk_i_refuse BEFORE INSERT ON TK_I WHEN NEW.TKNo = '" + tkNo +
            "' BEGIN SELECT RAISE(ABORT, 'ticket refused'); END"};
}
// Every modal step of the run, on SQLite, tries a write from a second
// connection, as the point-of-sale programs do while a message is on screen;
// the steps during which it was refused are listed.
struct WritesWhileShown {
    QStringList refused;
    WritesWhileShown(ScriptedModal &m, const QString &backend)
    {
        if (backend == "sqlite")
            m.whileShown = [this](const ShownStep &step) {
                const QString error = WriteFromSecondConnection();
                if (!error.isEmpty())
                    refused << step.text.left(20) + ": " + error;
            };
    }
};

QStringList allow(const QString &backend)
{
    return {backend == "pg" ? "ALTER TABLE TK_I DROP CONSTRAINT tk_i_refuse" : "DROP TRIGGER tk_i_refuse"};
}
} // namespace

class TestGeneration : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    // The button's whole run: checks, messages, the numbers written, the
    // button hidden while it runs, the status panel painted as tickets go in,
    // and the store database left writable while each message waits.
    void generate_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("last");       // TKNoE of batch B1
        QTest::addColumn<QString>("existing");   // a ticket of another batch already there
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("tickets");
        for (const char *b : {"sqlite", "pg"}) {
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("three tickets, zero-padded") << b << " B1 " << " S01 " << "GA00100" << "" << Done()
                                               << QStringList{"GA00098", "GA00099", "GA00100"};
            *row("last serial below the first") << b << "B1" << "S01" << "GA00097" << "" << Done(0) << QStringList{};
            *row("range holds a ticket of another batch") << b << "B1" << "S01" << "GA00100" << "GA00100" << Exists
                                                          << QStringList{"GA00100"};
            *row("batch empty") << b << "  " << "S01" << "GA00100" << "" << "請輸入銷售批號" << QStringList{};
            *row("store blanks only") << b << "B1" << "   " << "GA00100" << "" << "請指定銷售分店" << QStringList{};
            *row("no such batch") << b << "B2" << "S01" << "GA00100" << "" << "找不到票券銷售資料" << QStringList{};
            *row("batch of another store") << b << "B1" << "S02" << "GA00100" << "" << "找不到票券銷售資料" << QStringList{};
        }
    }
    void generate()
    {
        QFETCH(QString, backend);
        QFETCH(QString, batch);
        QFETCH(QString, store);
        QFETCH(QString, last);
        QFETCH(QString, existing);
        QFETCH(QString, message);
        QFETCH(QStringList, tickets);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(batchTable(last));
        if (!existing.isEmpty())
            QVERIFY(LoadTable("TK_I", "StoreID | TKBatch | TKType | TKNo\n S02 | B0 | Z | " + existing));

        fmQS412 form;
        form.tabPage->setCurrentIndex(4);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PaintedCaptions painted(form.elaMsg);
        form.textTKBatch->setText(batch);
        form.txtUStoreID4->setText(store);
        AtMessage at;
        const bool asked = message.startsWith(QStringLiteral("作業完成")) || message == Exists;
        if (asked)
            confirm(m);
        recordAtMessage(m, form, at);
        WritesWhileShown writes(m, backend);
        QVERIFY(form.cmdGenDetail->isEnabled());
        form.cmdGenDetail->click();
        QVERIFY2(writes.refused.isEmpty(), qPrintable(writes.refused.join('\n')));

        QCOMPARE(told(m), QStringList{message});
        QCOMPARE(m.shown[0].title, QStringLiteral("訊息視窗"));
        if (asked) {   // how many tickets, from which to which, before anything is written
            const int n = tickets.isEmpty() && message != Exists ? 0 : 3;
            QCOMPARE(m.shown[0].text, QStringLiteral("將產生 %1 張票券 (GA00098 – %2)，確定?").arg(n).arg(n ? "GA00100" : "GA00097"));
        }
        QCOMPARE(ticketNos(), tickets);
        QVERIFY(at.buttonHidden);
        QVERIFY(!form.cmdGenDetail->isHidden());
        // the status line ends with what the user was told
        QCOMPARE(form.elaMsg->Caption(), message);
        if (message == Done() && !tickets.isEmpty()) {
            QCOMPARE(at.caption, "新增票券:" + tickets.last());
            // the first number is on screen at once, not only once the batch is done
            QVERIFY2(painted.seen.contains("新增票券:" + tickets.first()), qPrintable(painted.seen.join(',')));
        }
    }

    // Two users press the button for the same batch at the same moment: both
    // wait on the batch table (locked here), then start together. Exactly one
    // batch is written; the other is refused as a batch whose tickets exist.
    void concurrentGenerations_data() { AddBackendRows(); }
    void concurrentGenerations()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        Scripted();
        QString cs = FreshDatabase(backend, inst.dat);
        if (cs.isEmpty())
            QSKIP("PostgreSQL not configured");
        QVERIFY(ConnectADO(cs, gCN));
        SetDBType(&gCN, cs);
        // a batch long enough that the first generation is still writing
        // when the second would check the range
        QVERIFY(batchTable("GA00400"));

        AdoConnection locker;
        QVERIFY(ConnectADO(cs, locker));
        if (backend == "pg") {
            locker.Execute("BEGIN");
            locker.Execute("LOCK TABLE tk_h IN ACCESS EXCLUSIVE MODE");
        } else {
            locker.Execute("BEGIN EXCLUSIVE");
        }
        QProcess users[2];
        for (QProcess &p : users) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QS412_GENERATION_CHILD", cs);
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess &p : users) {
            while (!p.canReadLine() && p.state() != QProcess::NotRunning)
                p.waitForReadyRead(100);
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
        }
        QTest::qWait(500);   // both are now waiting on the batch table
        locker.Execute("COMMIT");
        QStringList messages;
        for (QProcess &p : users) {
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            messages << QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        }
        QStringList want{Done(303), Exists};
        messages.sort();
        want.sort();
        QCOMPARE(messages, want);
        const QStringList written = ticketNos();
        QCOMPARE(written.size(), 303);
        QCOMPARE(QSet<QString>(written.begin(), written.end()).size(), 303);
    }

    // Every column of a generated ticket, and RNo read back from the database.
    void rowsAsWritten_data() { AddBackendRows(); }
    void rowsAsWritten()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(batchTable());
        fmQS412 form;
        form.textTKBatch->setText("B1");
        form.txtUStoreID4->setText(" S01");
        confirm(Scripted());
        form.cmdGenDetail->click();

        QCOMPARE(FirstText("SELECT CSNO || '|' || TKBatch || '|' || TKType || '|' || TKNo || '|' || CheckNo || '|' || StoreID"
                           " || '|' || DelMark || '|' || UStoreID || '|' || EStoreID || '|' || TKRemark FROM TK_I WHERE TKNo = 'GA00099'"),
                 QStringLiteral("C'01|B1|A|GA00099||S01||||"));
        QCOMPARE(FirstText("SELECT TKPrice FROM TK_I WHERE TKNo = 'GA00099'"), QStringLiteral("500.5"));
        QCOMPARE(FirstText("SELECT TKDateS FROM TK_I WHERE TKNo = 'GA00099'"), QStringLiteral("2024/04/01"));
        QCOMPARE(CountRows("SELECT RNo FROM TK_I WHERE TKDateU IS NULL AND TKDateE IS NULL AND FileDate IS NOT NULL"), 3);

        TK_IRow row;
        row.TKNo = "X00001";
        row.TKDateS = "2024/05/01";
        QVERIFY(ADD_TK_I(row, gCN));
        QVERIFY(row.RNo > 0);
        QCOMPARE(QString::number(row.RNo), FirstText("SELECT RNo FROM TK_I WHERE TKNo = 'X00001'"));
    }

    // A refused insert in the middle: reported under ADD_TK_I once the
    // transaction has ended, nothing of the batch stays, the user is told; the corrected run writes all of it and a
    // further run is refused.
    void failedInsertWritesNothing_data() { AddBackendRows(); }
    void failedInsertWritesNothing()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(batchTable());
        ExecAll(refuse(backend, "GA00099"));
        fmQS412 form;
        form.textTKBatch->setText("B1");
        form.txtUStoreID4->setText("S01");
        AtMessage at;
        confirm(m);
        m.answers.enqueue(QStringLiteral("OK"));   // the error box
        recordAtMessage(m, form, at);
        WritesWhileShown writes(m, backend);
        form.cmdGenDetail->click();
        QVERIFY2(writes.refused.isEmpty(), qPrintable(writes.refused.join('\n')));

        QCOMPARE(m.shown.size(), 3);
        QCOMPARE(m.shown[1].kind, QStringLiteral("msgbox"));
        QVERIFY2(m.shown[1].text.contains("ADD_TK_I"), qPrintable(m.shown[1].text));
        QCOMPARE(m.shown[2].kind, QStringLiteral("window"));
        QCOMPARE(m.shown[2].title, QStringLiteral("訊息視窗"));
        QVERIFY2(m.shown[2].text.contains("GA00099") && m.shown[2].text.contains(NoneWritten), qPrintable(m.shown[2].text));
        QVERIFY(!m.Messages().contains(Done()));
        QCOMPARE(CountRows("SELECT TKNo FROM TK_I"), 0);
        QVERIFY(inst.readErr().contains("ADD_TK_I"));
        QVERIFY(at.buttonHidden);
        QVERIFY(!form.cmdGenDetail->isHidden());
        QCOMPARE(form.elaMsg->Caption(), m.shown[2].text.simplified());

        ExecAll(allow(backend));
        m.shown.clear();
        confirm(m);
        form.cmdGenDetail->click();
        QCOMPARE(told(m), QStringList{Done()});
        QCOMPARE(ticketNos(), (QStringList{"GA00098", "GA00099", "GA00100"}));

        m.shown.clear();
        confirm(m);
        form.cmdGenDetail->click();
        QCOMPARE(told(m), QStringList{Exists});
        QCOMPARE(CountRows("SELECT TKNo FROM TK_I"), 3);

        // 取消 at the question writes nothing
        ExecAll({"DELETE FROM TK_I"});
        m.shown.clear();
        m.answers.enqueue(QStringLiteral("cmdCancel"));
        form.cmdGenDetail->click();
        QCOMPARE(told(m), QStringList{});
        QCOMPARE(CountRows("SELECT TKNo FROM TK_I"), 0);
    }

    // The store button fills the store field with a picked store and leaves
    // it alone when the selector is cancelled.
    void storeButton_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("pick");
        for (const char *b : {"sqlite", "pg"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 pick").arg(b))) << b << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 cancel").arg(b))) << b << false;
        }
    }
    void storeButton()
    {
        QFETCH(QString, backend);
        QFETCH(bool, pick);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable("Store", R"(
            StoreID | StoreName | ZoneNo | ListNo
            S01     | 一號店    | A      | 1
            S02     | 二號店    | A      | 2
        )"));
        fmQS412 form;
        form.txtUStoreID4->setText("S09");
        fmStoreDisp &f = fmStoreDisp::instance();
        WhenShown(m, [&](QWidget &) {
            if (!pick) {
                f.cmdCancel->click();
                return;
            }
            ClickCell(*f.fgList, 1, 0);   // opens zone A
            ClickCell(*f.fgList, f.fgList->grid().FindRow(u"S02", 1, 1), 1);
        });
        QVERIFY(form.cmdSelectStore->isEnabled());
        form.cmdSelectStore->click();
        QCOMPARE(form.txtUStoreID4->text(), pick ? QStringLiteral("S02") : QStringLiteral("S09"));
    }
};

// One user of the concurrent test: generates batch B1 of store S01 on the
// database of QS412_GENERATION_CHILD and prints the messages it was shown.
int GenerationUser(const QString &cs)
{
    TempInstall inst;
    ScriptedModal &m = Scripted();
    if (!ConnectADO(cs, gCN))
        return 2;
    SetDBType(&gCN, cs);
    {
        fmQS412 form;
        form.tabPage->setCurrentIndex(4);
        form.textTKBatch->setText("B1");
        form.txtUStoreID4->setText("S01");
        fputs("ready\n", stdout);
        fflush(stdout);
        confirm(m);
        form.cmdGenDetail->click();
        fputs(told(m).join(" / ").toUtf8().constData(), stdout);
        fputs("\n", stdout);
        fflush(stdout);
    }
    gCN.Close();
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitTestProgram();
    if (qEnvironmentVariableIsSet("QS412_GENERATION_CHILD"))
        return GenerationUser(qEnvironmentVariable("QS412_GENERATION_CHILD"));
    TestGeneration tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_generation.moc"

#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "dialogs/frmProgress.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "mainwindow/wiring.h"
#include "reports/core/buttons.h"
#include "base/errlog.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

namespace {
const QString Runner = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

frmProgress *progressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<frmProgress *>(w))
            return p;
    return nullptr;
}

// Presses 取消 (or Esc) on the progress window as soon as it shows, as a user
// would, and notes what it showed and when.
struct CancelWhenShown {
    QString how = QStringLiteral("click");
    QElapsedTimer sinceStart;
    qint64 shownAfterMs = -1;
    QElapsedTimer sinceCancel;
    QString name, phase, elapsed;
    QTimer timer;

    explicit CancelWhenShown(const QString &how_) : how(how_)
    {
        sinceStart.start();
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            frmProgress *w = progressWindow();
            if (!w || !w->isVisible() || sinceCancel.isValid())
                return;
            shownAfterMs = sinceStart.elapsed();
            name = w->lblName->text();
            phase = w->lblPhase->text();
            elapsed = w->lblElapsed->text();
            if (!qEnvironmentVariableIsEmpty("QS412_SCREENSHOT_DIR"))
                w->grab().save(qEnvironmentVariable("QS412_SCREENSHOT_DIR") + "/progress.png");   // the window as it renders; the screen may not show it yet
            sinceCancel.start();
            if (how == QLatin1String("escape"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
        });
        timer.start();
    }
};

// How many statements of ours the server is still running, other than this
// one (in this test's database: the suites beside it share the server).
int runningOnServer(const QString &like)
{
    Recordset rs = gCN.OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE state = 'active' "
                                                    "AND datname = current_database() AND pid <> pg_backend_pid() "
                                                    "AND query ILIKE '%1'").arg(like));
    return rs.Text(QStringLiteral("n")).toInt();
}

// Another session holds TK_I, so that every statement reading it waits on the server.
struct TicketsLocked {
    AdoConnection other;
    TicketsLocked()
    {
        other.Open(gCN.ConnectionString());
        other.BeginTrans();
        other.Execute(QStringLiteral("LOCK TABLE TK_I IN ACCESS EXCLUSIVE MODE"));
    }
    ~TicketsLocked() { Release(); }
    void Release()
    {
        if (other.IsOpen())
            other.RollbackTrans();
        other.Close();
    }
};

// The server's postmaster stopped (SIGSTOP), as its clients see a frozen host
// or a dropped link: new connections and cancel requests get no answer, the
// sessions already open go on. Continued when the object goes, whatever the
// test did, so that the suites after it find their server.
// The postmaster's process id, read while gCN is free; 0 when it cannot be had.
pid_t postmasterPid()
{
    Recordset rs = gCN.OpenRecordset(QStringLiteral("SELECT current_setting('data_directory') AS d"));
    QFile f(rs.Text(QStringLiteral("d")) + QStringLiteral("/postmaster.pid"));
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readLine().trimmed().toInt()) : 0;
}

struct PostmasterStopped {
    pid_t pid = 0;
    QString why;
    explicit PostmasterStopped(pid_t p)
    {
        if (p <= 0 || kill(p, SIGSTOP) != 0) {
            why = QStringLiteral("cannot stop the server's postmaster (%1)").arg(p);
            return;
        }
        pid = p;
    }
    ~PostmasterStopped() { Resume(); }
    void Resume()
    {
        if (pid > 0)
            kill(pid, SIGCONT);
        pid = 0;
    }
};

void postClick(QWidget *w)
{
    const QPointF at = QPointF(w->rect().center());
    const QPointF global = QPointF(w->mapToGlobal(at.toPoint()));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}
} // namespace

class TestHandlerRun : public QObject {
    Q_OBJECT
private slots:
    // A statement the server holds is stopped on the server when the user
    // cancels, and the run ends quietly: nothing shown, nothing recorded.
    void cancelStopsTheStatement_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("how");
        QTest::newRow("sqlite, 取消") << "sqlite"
                                      << "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                         "SELECT count(*) FROM c" << "click";
        QTest::newRow("pg, Esc") << "pg" << "SELECT pg_sleep(60)" << "escape";
        // a list read as it arrives: its first rows came (more than the
        // server's send buffer), the next one is held
        QTest::newRow("pg stream, 取消") << "pg stream"
                                         << "SELECT g, repeat('x', 100) AS t, CASE WHEN g = 50000 THEN (SELECT 'x' FROM pg_sleep(60 + g * 0)) END AS s "
                                            "FROM generate_series(1, 60000) g" << "click";
    }
    void cancelStopsTheStatement()
    {
        QFETCH(QString, backend);
        QFETCH(QString, sql);
        QFETCH(QString, how);
        const bool stream = backend.endsWith(QLatin1String(" stream"));
        if (stream)
            backend.chop(7);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        ScriptedModal &m = Scripted();
        fmQS412 form;
        form.show();
        form.elaMsg->setCaption(QStringLiteral("月份錯誤"));
        bool reachedTheEnd = false;
        long rowsRead = 0;
        CancelWhenShown user(how);
        RunHandler(form, QStringLiteral("回收張數統計"), [&] {
            try {
                if (stream)
                    for (Recordset rs = gCN.OpenStream(sql); !rs.EOF_(); rs.MoveNext())
                        ++rowsRead;
                else
                    Recordset rs = gCN.OpenRecordset(sql);
                reachedTheEnd = true;
                modal().MsgBox(QStringLiteral("查無資料"));
            } catch (const std::exception &e) {
                ShowErrLog(QStringLiteral("fmQS412_test_Click"), e);
            }
        });
        QVERIFY2(user.sinceCancel.isValid(), "the progress window never showed");
        QVERIFY2(user.sinceCancel.elapsed() < 1000, qPrintable(QString::number(user.sinceCancel.elapsed())));
        QVERIFY(user.shownAfterMs >= Progress::ShowAfterMs);
        QCOMPARE(user.name, QStringLiteral("回收張數統計"));
        QCOMPARE(user.phase, QStringLiteral("查詢資料庫…"));
        QVERIFY2(user.elapsed.startsWith(QStringLiteral("已經過 0.")), qPrintable(user.elapsed));
        QVERIFY(!reachedTheEnd);
        if (stream)
            QVERIFY2(rowsRead > 0 && rowsRead < 50000, qPrintable(QString::number(rowsRead)));
        QVERIFY(m.shown.isEmpty());
        QVERIFY(inst.readErr().isEmpty());
        QCOMPARE(form.elaMsg->Caption(), QStringLiteral("已取消"));
        QVERIFY(!progressWindow()->isVisible());
        // the connection serves the next run as before
        QCOMPARE(gCN.OpenRecordset(QStringLiteral("SELECT 7 AS n")).Text(QStringLiteral("n")), QStringLiteral("7"));
        if (backend == QLatin1String("pg"))
            QCOMPARE(runningOnServer(QStringLiteral("%pg_sleep%")), 0);
    }

    // A report button whose statement waits for a lock another session holds:
    // 取消 ends it with no preview, no error record, and the window as it was.
    void cancelledReport()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("pg"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        TicketsLocked other;
        ReportForm fx;
        fx.form = std::make_unique<fmQS412>();
        fx.form->show();
        fx.set({"textDateB=2024/05/01", "textDateE=2024/05/31"});
        CancelWhenShown user(QStringLiteral("click"));
        const ReportOutput out = RunReport(*fx.form, fx.form->cmdPrint1);
        other.Release();
        QVERIFY(user.sinceCancel.isValid());
        QVERIFY(user.sinceCancel.elapsed() < 1000);
        VerifyStopped(out, fx, QStringLiteral("cmdPrint1"), QStringLiteral("已取消"));
        QVERIFY(fx.inst.readErr().isEmpty());
        QCOMPARE(runningOnServer(QStringLiteral("%TK_I%")), 0);
    }

    // The runner's time limit and SIGTERM stop the statement on the server:
    // the run ends at once and leaves nothing running there.
    // With the server's host silent (its postmaster stopped: the cancel
    // request gets no answer) the runner still ends, at once after its limit
    // or the signal.
    void runnerStopsHeldStatement_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("silent");
        QTest::newRow("--timeout") << "--timeout" << false;
        QTest::newRow("SIGTERM") << "SIGTERM" << false;
        QTest::newRow("--timeout, silent server") << "--timeout" << true;
        QTest::newRow("SIGTERM, silent server") << "SIGTERM" << true;
    }
    void runnerStopsHeldStatement()
    {
        QFETCH(QString, how);
        QFETCH(bool, silent);
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("pg"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        TicketsLocked other;
        QTemporaryDir dir;
        QStringList args{"--connect", gCN.ConnectionString(), "--button", "cmdPrint1", "--field", "textDateB=2024/05/01",
                         "--field", "textDateE=2024/05/31", "--csv", "a.csv"};
        if (how == QLatin1String("--timeout"))
            args << "--timeout" << "3";
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QElapsedTimer t;
        t.start();
        p.start(Runner, args);
        // the runner's statement waits on the server before anything else happens
        for (int i = 0; i < 200 && runningOnServer(QStringLiteral("%tk_i%")) == 0; ++i)
            QTest::qWait(50);
        QCOMPARE(runningOnServer(QStringLiteral("%tk_i%")), 1);
        std::unique_ptr<PostmasterStopped> stopped;
        if (silent) {
            stopped = std::make_unique<PostmasterStopped>(postmasterPid());
            if (!stopped->why.isEmpty())
                QSKIP(qPrintable(stopped->why));
        }
        qint64 limitMs = 3000;
        if (how == QLatin1String("SIGTERM")) {
            limitMs = t.elapsed();
            p.terminate();
        }
        // the outcome, within a bound generous for a loaded machine (the
        // latency itself is the benchmark's business); before, a silent server
        // held the runner for over a minute
        const bool ended = p.waitForFinished(int(limitMs + 5000 - t.elapsed()));
        if (!ended)
            p.kill();
        QVERIFY2(ended, qPrintable(QString::number(t.elapsed())));
        if (how == QLatin1String("SIGTERM"))
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);   // ended by the signal, as a killed process is
        else
            QCOMPARE(p.exitCode(), 2);
        QVERIFY(!QFile::exists(dir.path() + "/a.csv"));
        if (stopped)
            return;   // the cancel could not reach the server; the session ends with the lock
        // the server ends the statement once it has the request
        QTRY_COMPARE_WITH_TIMEOUT(runningOnServer(QStringLiteral("%tk_i%")), 0, 10000);
    }

    // 取消 against a silent server (its postmaster stopped: the cancel request
    // gets no answer) returns at once and the window goes on answering; the
    // run ends as cancelled once its connection is given up, and the next
    // statement opens a new one.
    void cancelOnSilentServer()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("pg"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        ScriptedModal &m = Scripted();
        TicketsLocked other;
        fmQS412 form;
        form.show();
        const pid_t postmaster = postmasterPid();
        std::unique_ptr<PostmasterStopped> stopped;
        qint64 clickMs = -1, answeredMs = -1;
        QElapsedTimer sinceClick;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            frmProgress *w = progressWindow();
            if (!w || !w->isVisible() || sinceClick.isValid())
                return;
            stopped = std::make_unique<PostmasterStopped>(postmaster);
            sinceClick.start();
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
            clickMs = sinceClick.elapsed();
            QCOMPARE(w->lblPhase->text(), QStringLiteral("取消中…"));
            QTimer::singleShot(0, [&] { answeredMs = sinceClick.elapsed(); });
            if (!qEnvironmentVariableIsEmpty("QS412_SCREENSHOT_DIR"))
                w->grab().save(qEnvironmentVariable("QS412_SCREENSHOT_DIR") + "/cancelling.png");
        });
        user.start();
        bool reachedTheEnd = false;
        RunHandler(form, QStringLiteral("回收張數統計"), [&] {
            try {
                gCN.OpenRecordset(QStringLiteral("SELECT count(*) FROM TK_I"));
                reachedTheEnd = true;
            } catch (const std::exception &e) {
                ShowErrLog(QStringLiteral("fmQS412_test_Click"), e);
            }
        });
        user.stop();
        const QString why = stopped ? stopped->why : QStringLiteral("the progress window never showed");
        if (stopped)
            stopped->Resume();
        other.Release();
        if (!stopped || !why.isEmpty())
            QSKIP(qPrintable(why));
        // generous bounds for a loaded machine; before, the click waited for the server for ever
        QVERIFY2(clickMs >= 0 && clickMs < 1000, qPrintable(QString::number(clickMs)));
        QVERIFY2(answeredMs >= 0 && answeredMs < 1500, qPrintable(QString::number(answeredMs)));
        QVERIFY(!reachedTheEnd);
        QVERIFY(m.shown.isEmpty());
        QVERIFY(inst.readErr().isEmpty());
        QCOMPARE(form.elaMsg->Caption(), QStringLiteral("已取消"));
        // the connection given up is opened again by the next statement
        QCOMPARE(gCN.OpenRecordset(QStringLiteral("SELECT 7 AS n")).Text(QStringLiteral("n")), QStringLiteral("7"));
    }

    // The server ends the window's connection (a restart, an administrator):
    // the next button opens it again and runs. When the server cannot be
    // reached, the message says so, and the button after it tries again.
    void reopenLostConnection()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("pg"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        const QString db = gCN.OpenRecordset(QStringLiteral("SELECT current_database() AS d")).Text(QStringLiteral("d"));
        // on the server's own database: connections to the test's can be refused from there
        AdoConnection admin;
        admin.Open(QString(gCN.ConnectionString()).replace(QRegularExpression(QStringLiteral("DATABASE=[^;]*;"),
                                                                                QRegularExpression::CaseInsensitiveOption),
                                                           QStringLiteral("DATABASE=postgres;")));
        auto dropWindowsConnection = [&] {
            const QString pid = gCN.OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p")).Text(QStringLiteral("p"));
            admin.Execute(QStringLiteral("SELECT pg_terminate_backend(%1, 30000)").arg(pid));
        };
        ScriptedModal &m = Scripted();
        fmQS412 form;
        int rows = -1;
        auto press = [&] {
            m.shown.clear();
            rows = -1;
            RunHandler(form, QStringLiteral("test"), [&] {
                try {
                    rows = gCN.OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM TK_I")).Text(QStringLiteral("n")).toInt();
                } catch (const std::exception &e) {
                    ShowErrLog(QStringLiteral("fmQS412_test_Click"), e);
                }
            });
        };
        dropWindowsConnection();
        press();
        QVERIFY2(m.Messages().isEmpty(), qPrintable(m.Messages().join('\n')));
        QVERIFY(rows >= 0);

        admin.Execute(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS false").arg(db));
        dropWindowsConnection();
        press();
        admin.Execute(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS true").arg(db));
        QCOMPARE(rows, -1);
        QVERIFY2(m.Messages().join('\n').contains(QStringLiteral("無法連線到資料庫伺服器")), qPrintable(m.Messages().join('\n')));
        press();
        QVERIFY2(m.Messages().isEmpty(), qPrintable(m.Messages().join('\n')));
        QVERIFY(rows >= 0);
    }

    // Closing the window while a run works stops the run first (no question
    // waits behind it), then ends the program.
    void closeDuringRun()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        ScriptedModal &m = Scripted();
        fmQS412 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (progressWindow() && progressWindow()->isVisible()) {
                closer.stop();
                form.close();
            }
        });
        closer.start();
        bool reachedTheEnd = false;
        RunHandler(form, QStringLiteral("回收張數統計"), [&] {
            try {
                gCN.OpenRecordset(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                                 "SELECT count(*) FROM c"));
                reachedTheEnd = true;
            } catch (const std::exception &e) {
                ShowErrLog(QStringLiteral("fmQS412_test_Click"), e);
            }
        });
        QVERIFY(!reachedTheEnd);
        QVERIFY(!m.Messages().contains(QStringLiteral("確定要離開嗎?")));
        QVERIFY(inst.readErr().isEmpty());
        QVERIFY(!form.isVisible());
        QVERIFY(!progressWindow()->isVisible());
    }

    // A click on 結束 made while a handler works is dropped, not delivered
    // once it has ended; without the run it would ask to quit.
    void queuedClickDropped_data()
    {
        QTest::addColumn<bool>("inRun");
        QTest::newRow("during a run") << true;
        QTest::newRow("outside a run") << false;
    }
    void queuedClickDropped()
    {
        QFETCH(bool, inRun);
        ScriptedModal &m = Scripted();
        m.answers.enqueue(QStringLiteral("No"));
        fmQS412 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto slowHandler = [&] {
            postClick(form.cmdExit);
            QThread::msleep(200);   // the thread is busy: the click waits in the queue
        };
        if (inRun)
            RunHandler(form, QStringLiteral("test"), slowHandler);
        else
            slowHandler();
        QCoreApplication::processEvents();
        QCOMPARE(m.Messages().contains(QStringLiteral("確定要離開嗎?")), !inRun);
    }

    // The status line is set afresh by each run and tells how it ended.
    void statusAfterTheRun_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("status");
        QTest::newRow("a message, on one line") << "message" << "查無 資料";
        QTest::newRow("the message dialog") << "tell" << "沒有查到資料";
        QTest::newRow("the handler's own text") << "own" << "查詢完成, 共2筆";
        QTest::newRow("printed without preview") << "printed" << "完成";
        QTest::newRow("a question is no outcome") << "question" << "";
        QTest::newRow("old text goes") << "nothing" << "";
    }
    void statusAfterTheRun()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, status);
        Scripted().answers.enqueue(QStringLiteral("No"));
        fmQS412 form;
        form.elaMsg->setCaption(QStringLiteral("月份錯誤"));
        RunHandler(form, QStringLiteral("test"), [&] {
            DispElaMsg(form.elaMsg, BuildingReport, 0);
            if (outcome == QLatin1String("message"))
                modal().MsgBox(QStringLiteral("查無\r\n資料"));
            else if (outcome == QLatin1String("tell"))
                Tell(QStringLiteral("沒有查到資料"));
            else if (outcome == QLatin1String("own"))
                form.elaMsg->setCaption(QStringLiteral("查詢完成, 共2筆"));
            else if (outcome == QLatin1String("question"))
                modal().MsgBox(QStringLiteral("確定?"), MsgIcon::Question, MsgButtons::YesNo);
            if (outcome == QLatin1String("question") || outcome == QLatin1String("nothing"))
                form.elaMsg->setCaption(QString());
        });
        QCOMPARE(form.elaMsg->Caption(), status);
        // a page switch takes the message of the page it leaves away
        form.tabPage->setCurrentIndex(2);
        QCOMPARE(form.elaMsg->Caption(), QString());
    }
};

QS412_TEST_MAIN(TestHandlerRun)
#include "tst_handlerrun.moc"

/*
 * Checks the error and activity logs: ShowErrLog writes a timed record to the error file and shows
 * its body in an exclamation box after one beep, WriteErrLog writes the same record silently,
 * WriteLog appends one dated line to the activity log, and TrimLogFile bounds that log by moving
 * it aside to a .Bak file. Each case works in its own TempInstall and reads beeps and boxes from
 * the scripted modal.
 */
#include "testsupport.h"
#include "base/errlog.h"
#include "base/globals.h"
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

class TestErrLog : public QObject {
    Q_OBJECT
private slots:
    void recordBytes_data()
    {
        QTest::addColumn<long>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("codeLine");
        QTest::addColumn<QByteArray>("descLine");
        // A code of zero or more has two blanks after the colon and a negative code has one, the
        // minus taking the second blank; the description line always starts with five blanks.
        QTest::newRow("91") << 91L << "Object variable not set"
                            << QByteArray("執行錯誤, 代碼:  91\r\n") << QByteArray("     Object variable not set\r\n");
        QTest::newRow("0, no pending error") << 0L << QString()
                            << QByteArray("執行錯誤, 代碼:  0\r\n") << QByteArray("     \r\n");
        QTest::newRow("negative") << -2147467259L << "連線失敗"
                            << QByteArray("執行錯誤, 代碼: -2147467259\r\n") << QByteArray("     連線失敗\r\n");
    }
    void recordBytes()
    {
        QFETCH(long, number);
        QFETCH(QString, description);
        QFETCH(QByteArray, codeLine);
        QFETCH(QByteArray, descLine);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        ShowErrLog("cmdPrint1_Click", PendingError(number, description));

        // The record after its time line: the procedure in parentheses, the code line, the label
        // line, the description line, then an empty line that ends it.
        QByteArray expectedBody = QByteArray("處理程序: (cmdPrint1_Click)\r\n") + codeLine + "訊息: \r\n" + descLine + "\r\n";
        QByteArray file = inst.readErr();
        // Only the shape is checked here, since the clock sets the digits; timeLinePicture pins
        // the exact picture.
        QRegularExpression timeLine(QStringLiteral("^\\*\\*記錄時間 - \\d\\d/\\d\\d/\\d\\d, \\d\\d:\\d\\d:\\d\\d \r\n"));
        QString text = QString::fromUtf8(file);
        QVERIFY2(timeLine.match(text).hasMatch(), file.constData());
        // Everything after the first CRLF must equal the body, so the file holds this one record
        // and nothing more.
        QCOMPARE(file.mid(file.indexOf("\r\n") + 2), expectedBody);
        // the box shows the body alone, with the exclamation icon, after one beep
        QCOMPARE(m.beeps, 1);
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].text.toUtf8(), expectedBody);
        QCOMPARE(m.shown[0].icon, MsgIcon::Exclamation);
    }

    void timeLinePicture()
    {
        QDateTime when(QDate(2024, 5, 1), QTime(13, 45, 10));
        QString rec = ErrRecord("X", {}, when);
        // The two-digit year comes first: 2024-05-01 13:45:10 reads 24/05/01, 13:45:10.
        QVERIFY(rec.startsWith(QStringLiteral("**記錄時間 - 24/05/01, 13:45:10 \r\n處理程序: (X)\r\n")));
    }

    void reportersAndLogFile()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        WriteErrLog("getParamValue", PendingError(3706, "d"));
        WriteErrLog("getParamValue", PendingError(3706, "d"));
        // silent: no beep, no box; two complete records even within one second
        QCOMPARE(m.beeps, 0);
        QCOMPARE(m.shown.size(), 0);
        QCOMPARE(QString::fromUtf8(inst.readErr()).count(QStringLiteral("處理程序: (getParamValue)")), 2);
        QCOMPARE(QString::fromUtf8(inst.readErr()).count(QStringLiteral("**記錄時間")), 2);

        WriteLog("abc");
        // The activity log has its own picture, a four-digit year with dashes, and the $ anchor
        // shows the fresh log holds only this line.
        QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d => abc\r\n$"));
        QVERIFY2(line.match(QString::fromUtf8(inst.readLog())).hasMatch(), inst.readLog().constData());

        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCOMPARE(ShowErrLogRet("frmPrint_cmdPrint_Click"), MsgAnswer::OK);
        // The wait cursor set before the call must be gone after it.
        QVERIFY(!QApplication::overrideCursor());
    }

    // A run that logs far more than the limit moves the log aside as it goes:
    // never more than the limit and one record in the log, the rest in .Bak.
    void activityLogKeptWithinItsLimitWhileRunning()
    {
        TempInstall inst;
        // With a limit of 2 KB, 100 records of about 203 bytes each overflow it many times.
        TrimLogFile(2);
        const QString record(200, QLatin1Char('x'));
        qint64 largest = 0;
        for (int i = 0; i < 100; ++i) {
            WriteLog(record + QString::number(i));
            largest = qMax(largest, QFileInfo(inst.log + "/QS412.LOG").size());
        }
        TrimLogFile(1000);
        // 2048 plus 260 allows at most one record of about 204 bytes past the limit.
        QVERIFY2(largest <= 2 * 1024 + 260, qPrintable(QString::number(largest)));
        QVERIFY(QFileInfo(inst.log + "/QS412.LOG.Bak").size() > 2 * 1024);
        QVERIFY(QFileInfo(inst.log + "/QS412.LOG.Bak").size() <= 2 * 1024 + 260);
        // the newest records are all there, in order: the .Bak then the log
        QFile bak(inst.log + "/QS412.LOG.Bak");
        QVERIFY(bak.open(QIODevice::ReadOnly));
        const QString kept = QString::fromUtf8(bak.readAll() + inst.readLog());
        QVERIFY(kept.endsWith(record + "99\r\n"));
        QVERIFY(kept.indexOf(record + "98\r\n") < kept.indexOf(record + "99\r\n"));
    }

    void missingLogFolderStillShowsBox()
    {
        TempInstall inst;
        QDir(inst.log).removeRecursively();
        ScriptedModal &m = Scripted();
        ShowErrLog("InitGlobal", PendingError(53, "File not found"));
        WriteLog("nothing to write to");
        QCOMPARE(m.beeps, 1);
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(!QDir(inst.log).exists());
    }
};

QS412_TEST_MAIN(TestErrLog)
#include "tst_errlog.moc"

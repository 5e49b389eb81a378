/*
 * Checks what InitGlobal derives from the installation: defaults when there is no ini, [PARAM]
 * keys in code page 950 or UTF-8, and the trimming of oversized logs. It also checks the settings
 * store, FileExists, and the single-instance lock of the real program. The default TempInstall
 * leaves the globals set up, as defaultsWithoutIni reads them right after it. Tests that write
 * files first build it with false and call InitGlobal themselves afterwards.
 */
#include "testsupport.h"
#include "startup/bmZQ0102.h"
#include "base/codepage.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutIni()
    {
        // The default user id comes from USER cut to 20 characters, so this 25-character name
        // gives "abcdefghijklmnopqrst".
        qputenv("USER", "abcdefghijklmnopqrstuvwxy");   // 25 characters
        TempInstall inst;
        QCOMPARE(gCustName, QString());
        QCOMPARE(gCalendar, QStringLiteral("YYYY/MM/DD"));
        QCOMPARE(gDateSep, QStringLiteral("/"));
        QCOMPARE(gAmtFmt, QStringLiteral("#,##0"));
        QCOMPARE(gLogoFile, QString());
        QCOMPARE(gUserID, QStringLiteral("abcdefghijklmnopqrst"));
        QVERIFY(!gComputerName.isEmpty());
        // The DAT and LOG paths are formed from the bin folder with "/../", not normalised.
        QVERIFY(gIniFile.endsWith(QStringLiteral("/bin/../DAT/IDPARAM.INI")));
        QVERIFY(gErrFile.endsWith(QStringLiteral("/bin/../LOG/QS412.ERR")));
        QVERIFY(gLogFile.endsWith(QStringLiteral("/bin/../LOG/QS412.LOG")));
    }

    void iniKeys_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The [Other] section also holds a CustName, and [param] and "custname = " differ in case
        // and spacing, so keys are matched without case and only inside [PARAM]. The 32-character
        // DefUserID is not cut to 20 the way USER is.
        QString text = QStringLiteral("[Other]\r\nCustName=wrong\r\n[param]\r\ncustname = 好運商店\r\nCalendar=CC/MM/DD\r\n"
                                      "DateSep=-\r\nLogoFile=logo.bmp\r\nDefUserID=ThisIsAVeryLongUserIdOf33Chars!!\r\nAmtFmt=#,#0\r\n");
        QTest::newRow("code page 950") << ToAnsi(text);
        QTest::newRow("utf-8") << text.toUtf8();
    }
    void iniKeys()
    {
        QFETCH(QByteArray, content);
        TempInstall inst(false);
        inst.writeIni(content);
        InitGlobal();
        QCOMPARE(gCustName, QStringLiteral("好運商店"));
        QCOMPARE(gCalendar, QStringLiteral("CC/MM/DD"));
        QCOMPARE(gDateSep, QStringLiteral("-"));
        QCOMPARE(gLogoFile, QStringLiteral("logo.bmp"));
        QCOMPARE(gUserID, QStringLiteral("ThisIsAVeryLongUserIdOf33Chars!!"));   // used whole
        QCOMPARE(gAmtFmt, QStringLiteral("#,#0"));
        // A key that is absent and a file that is absent both give "".
        QCOMPARE(ReadIni(gIniFile, "PARAM", "Missing"), QString());
        QCOMPARE(ReadIni(inst.dat + "/NONE.INI", "PARAM", "CustName"), QString());
    }

    void logTrimming_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("trimmed");
        // The limit is inclusive: 1,024,000 bytes is kept, and 1,024,001 bytes trims both logs.
        QTest::newRow("exactly 1,024,000 bytes") << 1024000 << false;
        QTest::newRow("one byte more") << 1024001 << true;
    }
    void logTrimming()
    {
        QFETCH(int, size);
        QFETCH(bool, trimmed);
        TempInstall inst(false);
        QByteArray content(size, 'x');
        for (const char *name : {"/QS412.LOG", "/QS412.ERR"}) {
            QFile f(inst.log + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        InitGlobal();
        QCOMPARE(QFile::exists(inst.log + "/QS412.LOG"), !trimmed);
        QCOMPARE(QFile::exists(inst.log + "/QS412.ERR"), !trimmed);
        // the activity log is kept as .Bak, the error log is not
        QCOMPARE(QFile::exists(inst.log + "/QS412.LOG.Bak"), trimmed);
        if (trimmed)
            QCOMPARE(ReadFileBytes(inst.log + "/QS412.LOG.Bak").size(), size);
        QVERIFY(!QFile::exists(inst.log + "/QS412.ERR.Bak"));
    }

    void settingsStore()
    {
        TempInstall inst;
        QCOMPARE(GetSetting("SYS", "ID", "APID"), QString());
        // An absent key gives the default argument, or "" when none is passed.
        QCOMPARE(GetSetting("SYS", "ID", "APID", "dflt"), QStringLiteral("dflt"));
        SaveSetting("ZR_MEW", "ADOCntStr", "001", "DRIVER={SQLite3 ODBC Driver};Database=/x/a b.db;");
        QCOMPARE(GetSetting("ZR_MEW", "ADOCntStr", "001"), QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=/x/a b.db;"));
        // The first argument names a file of its own, ZR_MEW.ini, in the settings folder.
        QVERIFY(QFile::exists(inst.settings + "/ZR_MEW.ini"));
    }

    void fileExists()
    {
        TempInstall inst;
        // A folder is not reported as an existing file.
        QVERIFY(!FileExists(inst.dat));
        QVERIFY(!FileExists(inst.dat + "/nothing"));
        inst.writeIni("[PARAM]\r\n");
        QVERIFY(FileExists(inst.dat + "/IDPARAM.INI"));
    }

    void secondInstanceEndsSilently()
    {
        // a copy of the real program in a fresh installation, whose lock we hold
        TempInstall inst;
        QString exe = inst.bin + "/QS412";
        QVERIFY(QFile::copy(QStringLiteral(QS412_BINARY_DIR "/QS412"), exe));
        QLockFile held(SingleInstanceLockPath(inst.bin));
        // tryLock(0) takes the lock at once or fails, so the child program finds it held.
        QVERIFY(held.tryLock(0));
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(exe, {});
        QVERIFY(p.waitForFinished(20000));
        // The second instance ends with exit code 0.
        QCOMPARE(p.exitCode(), 0);
        // nothing written, nothing shown: not even the folders' logs were touched
        QVERIFY(!QFile::exists(inst.log + "/QS412.ERR"));
        QVERIFY(!QFile::exists(inst.log + "/QS412.LOG"));
    }
};

QS412_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

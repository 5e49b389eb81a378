/*
 * Checks the message catalogue at start-up. A small SQLite catalogue is built in a temporary
 * installation, InitMsgDB opens it, and LocalMsg and IDMSG look texts up and fill the %%1..%%3
 * placeholders. Each test builds the installation first, then the catalogue, then calls InitMsgDB,
 * and closes gMsgCN at the end. Dialogs go to the scripted modal recorder, so the tests count what
 * would have been shown, and errors are read back from the installation's error log.
 */
#include "testsupport.h"
#include "db/basADODB.h"
#include "startup/basMsg.h"
#include "startup/bmZQ0102.h"
#include "base/globals.h"
#include <QApplication>
#include <QDir>
#include <QtTest>

namespace {
// A catalogue file as the product family ships it, at a path under the program folder.
void makeCatalogue(const QString &path)
{
    // The folder and an empty file are created before the connection opens that path as the
    // database.
    QDir().mkpath(QFileInfo(path).path());
    QFile(path).open(QIODevice::WriteOnly);
    AdoConnection cn;
    QVERIFY(ConnectADO("DRIVER={SQLite3 ODBC Driver};Database=" + path + ";", cn));
    cn.Execute("CREATE TABLE Msg (MsgID varchar(30) PRIMARY KEY, MsgText varchar(255))");
    // %%1 appears twice so the tests see that every occurrence is replaced, and %%2 and %%3 are
    // there to test the later parameters.
    cn.Execute("INSERT INTO Msg VALUES ('Twice', '%%1 與 %%1, 然後 %%2 和 %%3')");
    cn.Execute("INSERT INTO Msg VALUES ('ProgStopRun', '程式停止執行')");
    // A NULL text must come back as an empty string, not as the id.
    cn.Execute("INSERT INTO Msg VALUES ('Empty', NULL)");
}
} // namespace

class TestMsgCatalogue : public QObject {
    Q_OBJECT
private slots:
    void lookups()
    {
        TempInstall inst;
        makeCatalogue(inst.bin + "/IDMSG.MDB");
        ScriptedModal &m = Scripted();
        // A good open shows no dialog.
        QVERIFY(InitMsgDB());
        QCOMPARE(m.shown.size(), 0);
        QCOMPARE(LocalMsg("ProgStopRun"), QStringLiteral("程式停止執行"));
        // With only p1 given, both %%1 are replaced and %%2 and %%3 stay as they are.
        QCOMPARE(IDMSG("Twice", "A"), QStringLiteral("A 與 A, 然後 %%2 和 %%3"));
        QCOMPARE(IDMSG("Twice", "A", "B", "C"), QStringLiteral("A 與 A, 然後 B 和 C"));
        // p2 without p1 replaces nothing
        QCOMPARE(IDMSG("Twice", QString(), "B"), QStringLiteral("%%1 與 %%1, 然後 %%2 和 %%3"));
        // An id that is not in the catalogue comes back as the id itself; the quoted id below must
        // not break the lookup either.
        QCOMPARE(LocalMsg("ErrorNoUserRec"), QStringLiteral("ErrorNoUserRec"));
        QCOMPARE(LocalMsg("Empty"), QString());
        QCOMPARE(LocalMsg("O'Brien"), QStringLiteral("O'Brien"));
        // Closing the connection makes the next lookup fail.
        gMsgCN().Close();
        // without the catalogue a lookup logs silently and gives ""
        QCOMPARE(LocalMsg("ProgStopRun"), QString());
        QVERIFY(inst.readErr().contains("處理程序: (LocalMsg)"));
        QCOMPARE(m.shown.size(), 0);
    }

    void subfolderFromIni()
    {
        // The installation is made with false and InitGlobal runs after the ini is written, so the
        // IDMSG key is read; the path in it is relative to the program folder.
        TempInstall inst(false);
        inst.writeIni("[PARAM]\r\nIDMSG=msg\\CAT.MDB\r\n");
        InitGlobal();
        makeCatalogue(inst.bin + "/msg/CAT.MDB");
        QVERIFY(InitMsgDB());
        QCOMPARE(IDMSG("ProgStopRun"), QStringLiteral("程式停止執行"));
        gMsgCN().Close();
    }

    void missingOrDamagedCatalogue()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        // With no file at all there is one Information box naming the full path.
        QVERIFY(!InitMsgDB());
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].icon, MsgIcon::Information);
        QCOMPARE(m.shown[0].text, "Error Open MSGDB:" + inst.bin + "/IDMSG.MDB");

        // a file without the table: reported under InitMsgDB
        QFile f(inst.bin + "/IDMSG.MDB");
        f.open(QIODevice::WriteOnly);
        f.close();
        // An empty file opens but has no Msg table, so a second box appears, labelled InitMsgDB.
        QVERIFY(!InitMsgDB());
        QCOMPARE(m.shown.size(), 2);
        QVERIFY(m.shown[1].text.contains("處理程序: (InitMsgDB)"));
    }
};

QS412_TEST_MAIN(TestMsgCatalogue)
#include "tst_msgcatalogue.moc"

/*
 * Checks SetRight. It takes the user, the group and the rights connection string handed over in
 * the SYS/ID settings, looks up the user and the program's rights row, and sets gMsg, the flag
 * globals and the query button of the main window. init builds a fresh installation with the
 * message catalogue, opens it and sets the site id gAPID to "001" before each test; cleanup closes
 * the catalogue before the installation is dropped. check runs each rights row on both backends:
 * it writes the tables on gCN, closes gCN, then hands over its connection string.
 */
#include "testdb.h"
#include "testsupport.h"
#include "startupfixture.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "startup/basMsg.h"
#include "base/globals.h"
#include "startup/rights.h"
#include "base/settings.h"
#include <QPushButton>
#include <QtTest>

namespace {
// "<absent>" is returned when the key is not stored, so a blanked key ("") can be told apart from
// a removed one.
QString handedOver(const char *key) { return GetSetting("SYS", "ID", key, "<absent>"); }
}

class TestRights : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_inst = std::make_unique<TempInstall>();
        MakeCatalogue(m_inst->bin);
        QVERIFY(InitMsgDB());
        // Rights rows are matched against this site id; the "row of another site" case uses 'ZHQ'
        // and fails.
        gAPID = "001";
    }
    void cleanup()
    {
        gMsgCN().Close();
        m_inst.reset();
    }

    void check_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("rightsRow");      // GrpID, APID, ProgID, R, A, D, U, Q, P
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("queryHidden");
        for (const char *backend : {"sqlite", "pg"}) {
            // row prefixes each case name with the backend and puts the backend in the first
            // column, so every case runs once per backend, e.g. "pg: manager".
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            row("manager") << "RWXN" << "'G','001','QS412','Y','Y','Y','Y','Y','Y'" << "QS412" << true << "" << false;
            // Any QFlag other than Y hides cmdQuery, N and empty alike, while for RFlag only N
            // stops the run and empty still runs.
            row("QFlag N hides cmdQuery only") << "RWXN" << "'G','001','QS412','Y','Y','Y','Y','N','Y'" << "QS412" << true << "" << true;
            row("QFlag empty hides it too") << "RWXN" << "'G','001','QS412','Y','Y','Y','Y','','Y'" << "QS412" << true << "" << true;
            row("RFlag empty runs") << "RWXN" << "'G','001','QS412','','Y','Y','Y','Y','Y'" << "QS412" << true << "" << false;
            row("RFlag N stops") << "RWXN" << "'G','001','QS412','N','Y','Y','Y','Y','Y'" << "QS412" << false << "ErrorNoRunRight" << false;
            // "qs412" still matches the row's 'QS412', because the program id is upper-cased
            // before the lookup.
            row("program id upper-cased") << "RWXN" << "'G','001','QS412','Y','Y','Y','Y','Y','Y'" << "qs412" << true << "" << false;
            row("row of another site") << "RWXN" << "'G','ZHQ','QS412','Y','Y','Y','Y','Y','Y'" << "QS412" << false << "ErrorNoRightRec" << false;
            row("unknown user") << "NOBODY" << "'G','001','QS412','Y','Y','Y','Y','Y','Y'" << "QS412" << false << "ErrorNoUserRec" << false;
            // The quote is doubled in the INSERT below ('O''Neil'), and SetRight must find the
            // user and read the password pw2.
            row("user id with a quote") << "O'Neil" << "'G','001','QS412','Y','Y','Y','Y','Y','Y'" << "QS412" << true << "" << false;
        }
    }
    void check()
    {
        QFETCH(QString, backend);
        QFETCH(QString, user);
        QFETCH(QString, rightsRow);
        QFETCH(QString, program);
        QFETCH(bool, result);
        QFETCH(QString, messageId);
        QFETCH(bool, queryHidden);
        // the rights database, on its own connection
        QS412_OPEN_BACKEND(backend, m_inst->root.path());
        // The connection string is read before Close so it can be handed over.
        const QString rightsCs = gCN.ConnectionString();
        ExecAll({"CREATE TABLE ID_User (UserID varchar(20), UserPWD varchar(20))",
                 "CREATE TABLE ID_Right (GrpID varchar(10), APID varchar(10), ProgID varchar(20), RFlag char(1), AFlag char(1),"
                 " DFlag char(1), UFlag char(1), QFlag char(1), PFlag char(1))",
                 "INSERT INTO ID_User VALUES ('RWXN', 'pw1')", "INSERT INTO ID_User VALUES ('O''Neil', 'pw2')",
                 "INSERT INTO ID_Right VALUES (" + rightsRow + ")"});
        // gCN is closed, so SetRight has to open the rights database from the handed-over string.
        gCN.Close();

        ScriptedModal &m = Scripted();
        WriteHandover(user, "G", rightsCs);
        fmQS412 form;
        // gMsg starts as "old" so the check below proves SetRight clears it on success and
        // replaces it on failure.
        gMsg = "old";
        bool ok = SetRight(program, gMsg, &form);
        QCOMPARE(ok, result);
        QCOMPARE(gMsg, messageId.isEmpty() ? QString() : LocalMsg(messageId));
        // No box is shown in any case; the reason comes back only through gMsg.
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(gUserID, user);
        QCOMPARE(gGrpID, QStringLiteral("G"));
        // one start only: the hand-over is blanked, not removed
        for (const char *key : {"UserID", "GrpID", "IDMENUCNTSTR"})
            QCOMPARE(handedOver(key), QString());
        if (ok && user == "O'Neil")
            QCOMPARE(gUserPwd, QStringLiteral("pw2"));
        QCOMPARE(form.cmdQuery->isHidden(), queryHidden);
        // no other button of the window is touched
        for (QPushButton *b : form.findChildren<QPushButton *>())
            if (b != form.cmdQuery)
                QVERIFY2(!b->isHidden() || b->objectName().isEmpty(), qPrintable(b->objectName()));
    }

    void flagsKept()
    {
        // The rights database comes from rights.sql; for CLERK in group CLK it gives the flags A,
        // D, U and P as N, N, N and Y.
        const QString cs = SqliteFromScript(m_inst->dat + "/rights.db", "rights.sql");
        WriteHandover("CLERK", "CLK", cs);
        QVERIFY(SetRight("QS412", gMsg));   // without a window nothing is hidden and nothing fails
        QCOMPARE(QStringList({gAFlag, gDFlag, gUFlag, gPFlag}), QStringList({"N", "N", "N", "Y"}));
    }

    // The hand-over is consumed at the first start: a second start without
    // the menu program (or one from a shell) is told where to start it, and
    // that is no error of the installation, so nothing is recorded.
    void secondStartWithoutMenu()
    {
        ScriptedModal &m = Scripted();
        WriteHandover("RWXN", "MGR", SqliteFromScript(m_inst->dat + "/rights.db", "rights.sql"));
        QVERIFY(SetRight("QS412", gMsg));   // the first start takes the hand-over
        for (int start = 0; start < 2; ++start) {   // blanked by the menu-less start before, and never written
            if (start == 1)
                QDir(m_inst->settings).removeRecursively();
            m.shown.clear();
            QVERIFY(!SetRight("QS412", gMsg));
            QCOMPARE(gMsg, QStringLiteral("請由選單程式啟動"));
            QVERIFY(m.shown.isEmpty());   // the stop message of start-up says it, once
        }
        // No error record is written for a menu-less start.
        QVERIFY(m_inst->readErr().isEmpty());
    }

    void rightsPasswordNeverShown()
    {
        ScriptedModal &m = Scripted();
        // The server address does not answer, so the connection fails and the connection string
        // ends up in the message.
        WriteHandover("RWXN", "MGR", "DRIVER={PostgreSQL Unicode};DATABASE=IDMENU;SERVER=127.0.0.254;PORT=5432;UID=u;PWD=secret7;");
        QVERIFY(!SetRight("QS412", gMsg));
        QCOMPARE(m.shown.size(), 1);
        // The box starts with the Connect_IDMENU_Fail text and CRLF, shows the server part, and
        // shows neither the PWD value nor leaves it in gMsg.
        QVERIFY(m.shown[0].text.startsWith(LocalMsg("Connect_IDMENU_Fail") + "\r\n"));
        QVERIFY(m.shown[0].text.contains("SERVER=127.0.0.254"));
        QVERIFY(!m.shown[0].text.contains("secret7"));
        QVERIFY(!gMsg.contains("secret7"));
    }

private:
    // A fresh installation is made for each test in init and dropped in cleanup.
    std::unique_ptr<TempInstall> m_inst;
};

QS412_TEST_MAIN(TestRights)
#include "tst_rights.moc"

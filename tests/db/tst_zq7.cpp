/*
 * Exercises the start-up step InitZQ7, which fills gOPDate, gStoreID and gLogoFile from xxPARAM
 * and keeps a workstation id in the settings. The helpers build xxPARAM from literal value tuples
 * and read back the row count and UpdDate of one id. With those, a test can tell whether InitZQ7
 * wrote to the table. Scripted() must be installed before InitZQ7 so its messages are captured.
 * Where the INI defaults matter, the INI is written and InitGlobal run before the backend is
 * opened.
 */
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "startup/bmZQ0102.h"
#include "db/fdZQ7.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QDate>
#include <QtTest>

namespace {
// Each row is the inside of a VALUES list, such as 'OPDATE','2024/5/1'; with no rows the table is
// only created. UpdDate has no default here, so a row InitZQ7 did not touch reads back as empty
// text.
void paramTable(const QStringList &rows)
{
    QStringList sql = {"CREATE TABLE xxPARAM (ParamID varchar(30) PRIMARY KEY, ParamValue varchar(255), "
                       "FileDate timestamp, UpdDate timestamp)"};
    for (const QString &r : rows)
        sql << "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES (" + r + ")";
    ExecAll(sql);
}

// The id is pasted into the quoted literal, so callers pass plain ids such as OPDATE.
int paramRows(const QString &id)
{
    Recordset rs = gCN.OpenRecordset("SELECT count(*) AS n FROM xxPARAM WHERE ParamID = '" + id + "'");
    return rs.Text("n").toInt();
}

QString paramUpdDate(const QString &id)
{
    Recordset rs = gCN.OpenRecordset("SELECT UpdDate FROM xxPARAM WHERE ParamID = '" + id + "'");
    return rs.EOF_() ? QStringLiteral("<none>") : rs.Text("UpdDate");
}
} // namespace

class TestZQ7 : public QObject {
    Q_OBJECT
private slots:
    void missingBusinessDateSetOnce_data() { AddBackendRows(); }
    void missingBusinessDateSetOnce()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        paramTable({});
        // The reset value is today's date in the yyyy/MM/dd form that gOPDate holds.
        const QString today = QDate::currentDate().toString("yyyy/MM/dd");

        ScriptedModal &m = Scripted();
        InitZQ7();
        QCOMPARE(gOPDate, today);
        QCOMPARE(paramRows("OPDATE"), 1);
        // The exact text, with its CRLF, must match both the box and the tail of the last log line
        // after " => ".
        const QString msg = "營業日期設定錯誤\r\n重設為: " + today;
        QCOMPARE(m.Messages(), QStringList{msg});
        QCOMPARE(m.shown[0].icon, MsgIcon::Exclamation);
        QVERIFY(inst.readLog().endsWith((" => " + msg + "\r\n").toUtf8()));

        // the next start finds it and says nothing
        ScriptedModal &m2 = Scripted();
        // A second start finds the row the first one wrote and neither adds another nor shows a
        // box.
        InitZQ7();
        QCOMPARE(gOPDate, today);
        QVERIFY(m2.shown.isEmpty());
        QCOMPARE(paramRows("OPDATE"), 1);
        gCN.Close();
    }

    void storeValues_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("opDate");
        QTest::addColumn<QString>("storeId");
        QTest::addColumn<QString>("logo");       // relative to the program folder; "ini" for the IDPARAM.INI value
        // Each case runs on both backends. OPDATE written as 2024/5/1 or 2024-05-01 comes out as
        // 2024/05/01. A missing or empty StoreID falls back to the INI's CustName, and a LogoFile
        // row overrides the INI path.
        for (const char *backend : {"sqlite", "pg"}) {
            QTest::addRow("%s: short date form kept as YYYY/MM/DD", backend)
                << QString(backend) << QStringList{"'OPDATE','2024/5/1'", "'StoreID','S001'"} << "2024/05/01" << "S001" << "ini";
            QTest::addRow("%s: no StoreID: the IDPARAM.INI name", backend)
                << QString(backend) << QStringList{"'OPDATE','2024/05/01'"} << "2024/05/01" << "好運商店" << "ini";
            QTest::addRow("%s: empty StoreID: the IDPARAM.INI name", backend)
                << QString(backend) << QStringList{"'OPDATE','2024/05/01'", "'StoreID',''"} << "2024/05/01" << "好運商店" << "ini";
            QTest::addRow("%s: LogoFile in the DAT folder", backend)
                << QString(backend) << QStringList{"'OPDATE','2024-05-01'", "'LogoFile','store.bmp'"} << "2024/05/01" << "好運商店"
                << "/../DAT/store.bmp";
        }
    }
    void storeValues()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, params);
        QFETCH(QString, opDate);
        QFETCH(QString, storeId);
        QFETCH(QString, logo);
        // The INI is written before InitGlobal so CustName and LogoFile are loaded from it before
        // InitZQ7 reads the table.
        TempInstall inst(false);
        inst.writeIni(QStringLiteral("[PARAM]\r\nCustName=好運商店\r\nLogoFile=/srv/logo.bmp\r\n").toUtf8());
        InitGlobal();
        QS412_OPEN_BACKEND(backend, inst.dat);
        paramTable(params);
        // Clearing gStoreID ensures the compared value comes from this InitZQ7 call.
        gStoreID.clear();

        ScriptedModal &m = Scripted();
        InitZQ7();
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(gOPDate, opDate);
        // a usable business date is not written back
        QCOMPARE(paramUpdDate("OPDATE"), QString());
        QCOMPARE(gStoreID, storeId);
        // A LogoFile parameter is joined to gAppPath: store.bmp becomes gAppPath +
        // "/../DAT/store.bmp". Without one, the INI path is kept as written.
        QCOMPARE(gLogoFile, logo == "ini" ? QStringLiteral("/srv/logo.bmp") : gAppPath + logo);
        gCN.Close();
    }

    void workstationId()
    {
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        paramTable({"'OPDATE','2024/05/01'"});
        InitZQ7();
        // With no stored setting InitZQ7 saves WS01; a value saved afterwards, WS07, survives the
        // next start.
        QCOMPARE(GetSetting("ZQ7", "SYS", "POSID", "<absent>"), QStringLiteral("WS01"));
        SaveSetting("ZQ7", "SYS", "POSID", "WS07");
        InitZQ7();
        QCOMPARE(GetSetting("ZQ7", "SYS", "POSID"), QStringLiteral("WS07"));
        gCN.Close();
    }

    void withoutParameterTable()
    {
        // every lookup fails silently like a missing parameter; the failed write
        // of the business date is reported and start-up goes on with the defaults
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        // Seeding gStoreID shows the fallback overwrites it with gCustName.
        gStoreID = "before";
        ScriptedModal &m = Scripted();
        InitZQ7();
        // Two boxes in all; the second is the reset-date message.
        QCOMPARE(m.shown.size(), 2);
        QVERIFY(inst.readErr().contains("SetParamValue"));
        QVERIFY(m.shown[1].text.startsWith("營業日期設定錯誤"));
        QCOMPARE(gOPDate, QDate::currentDate().toString("yyyy/MM/dd"));
        QCOMPARE(gStoreID, gCustName);
        gCN.Close();
    }
};

QS412_TEST_MAIN(TestZQ7)
#include "tst_zq7.moc"

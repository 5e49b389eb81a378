// Output files never land on a file the program holds open, under any name.
#include "testsupport.h"
#include "db/basADODB.h"
#include "reportoutput/export.h"
#include "reportoutput/outputfile.h"
#include "reportoutput/reportrows.h"
#include "base/globals.h"
#include <QApplication>
#include <QtTest>
#include <unistd.h>

namespace {
// A one-row, two-column ReportRows with the texts "a" and "b", so every successful save here
// writes exactly "a,b\r\n".
struct OneRow : ReportRows {
    int RowCount() const override { return 1; }
    int ColCount() const override { return 2; }
    QString Text(int, int c) const override { return c ? QStringLiteral("b") : QStringLiteral("a"); }
};
} // namespace

class TestOutputFile : public QObject {
    Q_OBJECT
private slots:
    void heldFilesAreRefused()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        const QString db = inst.dat + QStringLiteral("/store.db");
        QFile(db).open(QIODevice::WriteOnly);
        QVERIFY(ConnectADO(QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + db + QStringLiteral(";"), gCN));
        gCN.Execute(QStringLiteral("CREATE TABLE t (a int)"));
        // Snapshot of the database file, compared again after the refusals and after the later
        // save through the hard link, to show that neither changed it.
        const QByteArray dbBytes = ReadFileBytes(db);
        QFile(gErrFile).open(QIODevice::WriteOnly);
        const QString cs = inst.root.path() + QStringLiteral("/cs.txt");
        QFile(cs).open(QIODevice::WriteOnly);
        outputfile::Protect(cs, QStringLiteral("連線設定檔"));

        QVERIFY(QFile::link(db, inst.root.path() + QStringLiteral("/db-link")));
        // A hard link shares the database's file under another name, so refusing it means
        // recognising the file itself, not only its path.
        QVERIFY(link(QFile::encodeName(db).constData(), QFile::encodeName(inst.root.path() + QStringLiteral("/db-hard")).constData()) == 0);
        QVERIFY(QFile::link(gErrFile, inst.root.path() + QStringLiteral("/err-link")));
        // Each path the program holds, with the label its refusal must name. The journal path does
        // not exist and is reached through "..", so a name is refused for what it resolves to, not
        // only for existing as a file.
        const QList<QPair<QString, QString>> held = {
            {db, QStringLiteral("資料庫檔案")},
            {inst.root.path() + QStringLiteral("/db-link"), QStringLiteral("資料庫檔案")},
            {inst.root.path() + QStringLiteral("/db-hard"), QStringLiteral("資料庫檔案")},
            {inst.dat + QStringLiteral("/../DAT/store.db-journal"), QStringLiteral("資料庫檔案")},   // not there now
            {inst.root.path() + QStringLiteral("/err-link"), QStringLiteral("錯誤記錄檔")},
            {cs, QStringLiteral("連線設定檔")},
        };
        // For each path, the refusal text is checked, then SaveCSV must fail with a reason naming
        // the same label.
        for (const auto &[path, what] : held) {
            QCOMPARE(outputfile::TargetRefusal(path), QStringLiteral("這是程式使用中的") + what + QStringLiteral("，不可做為輸出檔"));
            QString why;
            QVERIFY(!SaveCSV(OneRow(), path, &why));
            QVERIFY(why.contains(what));
        }
        // One message per refused save, so a refusal is also reported to the user rather than
        // failing silently.
        QCOMPARE(m.Messages().size(), held.size());
        QVERIFY(m.Messages()[0].startsWith(QStringLiteral("無法開啟輸出檔:") + db + QStringLiteral("\r\n")));
        QCOMPARE(ReadFileBytes(db), dbBytes);
        // The refused write against the open database must not leave a journal file behind.
        QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));

        // once the connection is closed the file is an ordinary file again
        gCN.Close();
        // After Close the hard link counts as an ordinary file, so the save goes ahead.
        QCOMPARE(outputfile::TargetRefusal(inst.root.path() + QStringLiteral("/db-hard")), QString());
        QVERIFY(SaveCSV(OneRow(), inst.root.path() + QStringLiteral("/db-hard")));
        QCOMPARE(ReadFileBytes(inst.root.path() + QStringLiteral("/db-hard")), QByteArray("a,b\r\n"));
        QCOMPARE(ReadFileBytes(db), dbBytes);   // a new file under that name; the database's own is kept
    }

    // A link that points nowhere yet: the file it names is created.
    void danglingLink()
    {
        QTemporaryDir dir;
        const QString link = dir.path() + QStringLiteral("/link.csv");
        // The link's target does not exist yet, so the save must follow the link rather than
        // replace it.
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/real.csv"), link));
        QVERIFY(SaveCSV(OneRow(), link));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadFileBytes(dir.path() + QStringLiteral("/real.csv")), QByteArray("a,b\r\n"));
    }
};

QS412_TEST_MAIN(TestOutputFile)
#include "tst_outputfile.moc"

/*
 * Drives the store picker fmStoreDisp against both the sqlite and pg backends. Each test builds a
 * temporary install, opens the backend, loads a Store fixture and sometimes changes the StoreRight
 * table. It then queues a WhenShown callback that reads and operates the grid while the modal
 * window is up. After SelectOneStore returns, the test compares the result with what was captured.
 * The grid holds zone rows with each zone's store rows below them, and listed() flattens it into
 * strings so a whole layout can be compared at once.
 */
#include "pickerdriver.h"
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "dialogs/fmStoreDisp.h"
#include "reportoutput/FlexGridView.h"
#include "base/globals.h"
#include <QApplication>
#include <QHash>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {
// Zone A lists its stores by ListNo, then StoreID; zone XXX is never listed.
bool storeTable()
{
    // The && stops the load from running if the schema fails. S99 exists only so that every
    // expected list below can show it is left out.
    return CreateFixtureSchema() && LoadTable("Store", R"(
               StoreID | StoreName | ZoneNo | ListNo
               S03     | 三號店    | A      | 1
               S01     | 一號店    | A      | 2
               S02     | 二號店    | A      | 2
               S10     | 十號店    | B      | 1
               S20     | 二十號店  | C      | 1
               S99     | 倉庫      | XXX    | 1
           )");
}

// "zone" for a zone row, "zone/store" for a store row; "+" marks what is on
// screen. A store row's name is checked here, as the user reads it beside the code.
QStringList listed(const FlexGrid &g)
{
    // Row 0 is the caption row, so the scan starts at row 1. Column 0 holds the zone, column 1 the
    // store code and column 2 the name.
    QStringList out;
    for (int r = 1; r < g.Rows(); ++r) {
        const QString store = g.TextMatrix(r, 1);
        // A store whose name matches this map reads "A/S01". A wrong name produces "name of S01:
        // ..." so it shows up in the QCOMPARE diff. A code missing from the map looks up an empty
        // string, so a store row with an empty name still reads as "zone/store".
        static const QHash<QString, QString> names = {{"S01", "一號店"}, {"S02", "二號店"}, {"S03", "三號店"},
                                                      {"S10", "十號店"}, {"S20", "二十號店"}};
        // Rows whose RowData is "X" count as zone rows and give only their zone text.
        QString t = g.RowData(r).toString() == "X" ? g.TextMatrix(r, 0)
                    : g.TextMatrix(r, 2) == names.value(store) ? g.TextMatrix(r, 0) + "/" + store
                                                                : "name of " + store + ": " + g.TextMatrix(r, 2);
        out << (g.RowVisible(r) ? "+" : "") + t;
    }
    return out;
}

// Finds the row whose store-code column holds store, searching from row 1.
int rowOf(const FlexGrid &g, const QString &store)
{
    return g.FindRow(store, 1, 1);
}
} // namespace

class TestFmStoreDisp : public QObject {
    Q_OBJECT
private slots:
    // These globals match the APID and GrpID columns of the rights rows below, so a row ('S01',
    // 'S01', 'G1', 'Y') applies to this session.
    void init()
    {
        gAPID = QStringLiteral("S01");
        gGrpID = QStringLiteral("G1");
    }
    // Closes the global connection so the next data row opens its own backend.
    void cleanup() { gCN.Close(); }

    // The rights filter: on only when StoreRight exists; a "Y" row for this
    // site and group hides the store, anything else keeps it.
    void outline_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {"A", "A/S03", "A/S01", "A/S02", "B", "B/S10", "C", "C/S20"};
        // Each tuple is (StoreID, APID, GrpID, CFlag), in the column order of the INSERT in
        // outline().
        const QStringList rights = {"('S01', 'S01', 'G1', 'Y')",     // hidden
                                    "('S02', 'S01', 'G1', 'N')",     // another flag: stays
                                    "('S03', 'S01', 'G2', 'Y')",     // another group: stays
                                    "('S03', 'ZHQ', 'G1', 'Y')",     // another site: stays
                                    "('S10', 'S01', 'G1', 'Y')"};    // B's only store: B stays, empty
        for (const char *b : {"sqlite", "pg"}) {
            // The single entry "none" tells outline() to drop StoreRight, while an empty list
            // keeps the table with no rows.
            QTest::newRow(qPrintable(QStringLiteral("%1 no StoreRight").arg(b))) << b << QStringList{"none"} << all;
            QTest::newRow(qPrintable(QStringLiteral("%1 empty StoreRight").arg(b))) << b << QStringList{} << all;
            // S01 and S10 are hidden, and zone B is still listed though it has no stores left.
            QTest::newRow(qPrintable(QStringLiteral("%1 rights").arg(b)))
                << b << rights << QStringList{"A", "A/S03", "A/S02", "B", "C", "C/S20"};
        }
    }
    void outline()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, rights);
        QFETCH(QStringList, expected);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(storeTable());
        // The "none" entry is only a marker; the loop below skips it so it is never inserted.
        if (rights == QStringList{"none"})
            ExecAll({"DROP TABLE StoreRight"});
        for (const QString &r : rights)
            if (r != "none")
                ExecAll({"INSERT INTO StoreRight (StoreID, APID, GrpID, CFlag) VALUES " + r});
        // The dialog is one shared instance, so every test reuses the same window.
        fmStoreDisp &f = fmStoreDisp::instance();
        QStringList closed, opened;
        QString caption;
        bool placed = false;
        // The callback runs while SelectOneStore has the window shown modally, and the captures
        // must be made there before cancel hides it.
        WhenShown(m, [&](QWidget &w) {
            const FlexGrid &g = f.fgList->grid();
            const QRect s = QGuiApplication::primaryScreen()->geometry();
            // This means the window's right frame edge sits on the primary screen's right edge and
            // its top is below the screen's top.
            placed = w.x() + w.frameGeometry().width() == s.width() && w.y() > 0;
            caption = g.TextMatrix(0, 0) + "|" + g.TextMatrix(0, 1) + "|" + g.TextMatrix(0, 2);
            // This is captured before any click, so it shows the list as first opened.
            closed = listed(g);
            // a click opens zone A, a second one on B opens it too
            ClickCell(*f.fgList, 1, 0);
            ClickCell(*f.fgList, g.FindRow(u"B", 1, 0), 0);
            opened = listed(g);
            // Cancel closes the window, so SelectOneStore returns false.
            f.cmdCancel->click();
        });
        QVERIFY(!f.SelectOneStore());
        QVERIFY(placed);
        QCOMPARE(caption, QStringLiteral("區域別|店代號|店名"));
        // On first open only zone rows are visible. After A and B are opened, their stores are
        // visible too.
        QStringList zonesOnly, expectedOpen;
        for (const QString &e : expected) {
            if (!e.contains('/'))
                zonesOnly << "+" + e;
            else
                zonesOnly << e;
            // Trace for the "rights" row: "C" becomes "+C", "C/S20" stays hidden as "C/S20", and
            // "B" (empty) becomes "+B".
            expectedOpen << ((e.startsWith("A") || e.startsWith("B")) ? "+" + e : (e.contains('/') ? e : "+" + e));
        }
        QCOMPARE(closed, zonesOnly);
        QCOMPARE(opened, expectedOpen);
        // a missing StoreRight is never reported
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, QStringLiteral("window"));
    }

    // What comes back: a clicked store, "確定" on a store row, select-all, cancel.
    void pick_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("store");
        for (const char *b : {"sqlite", "pg"}) {
            // The lambda returns a pointer because an auto return type would deduce a value, not a
            // reference to the new row.
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("click store") << b << "click" << true << "A" << "S01";
            *row("keyboard: open zone, down, Enter") << b << "keys" << true << "A" << "S03";
            *row("確定 on a store row") << b << "okStore" << true << "B" << "S10";
            *row("確定 on a zone row does nothing") << b << "okZone" << false << "old" << "old";
            *row("select all, 確定") << b << "all" << true << "" << "";
            *row("select all by keyboard: Space, Enter") << b << "allKeys" << true << "" << "";
            *row("select all, click a store") << b << "allClick" << true << "" << "";
            *row("select all ticked and unticked") << b << "allUntick" << false << "old" << "old";
            *row("caption row") << b << "caption" << false << "old" << "old";
            *row("cancel") << b << "cmdCancel" << false << "old" << "old";
            *row("esc") << b << "esc" << false << "old" << "old";
            *row("title-bar close") << b << "close" << false << "old" << "old";
        }
    }
    void pick()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QFETCH(bool, result);
        QFETCH(QString, zone);
        QFETCH(QString, store);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(storeTable());
        fmStoreDisp &f = fmStoreDisp::instance();
        // "old" in both fields shows that a successful pick overwrote them. The data rows with
        // false results carry "old" but do not check it.
        f.ZoneNo = f.StoreID = QStringLiteral("old");
        bool stayed = false;
        QStringList colours;
        WhenShown(m, [&](QWidget &w) {
            FlexGridView &v = *f.fgList;
            FlexGrid &g = v.grid();
            // This gives column 1's back colour for each row after the caption, in grid order A,
            // S03, S01, S02, B, S10, C, S20.
            auto paint = [&] {
                QStringList out;
                for (int r = 1; r < g.Rows(); ++r)
                    out << g.CellBackColor(r, 1).name();
                return out.join(' ');
            };
            if (how == "click") {
                // Zone A has to be opened first; then the click lands on S01's store-code cell.
                ClickCell(v, 1, 0);
                ClickCell(v, rowOf(g, "S01"), 1);
            } else if (how == "keys") {
                QTest::keyClick(&v, Qt::Key_Right);   // opens zone A
                // Down moves to A's first store, which is S03 because its ListNo 1 comes before
                // the ListNo 2 stores.
                QTest::keyClick(&v, Qt::Key_Down);
                QTest::keyClick(&v, Qt::Key_Return);
            } else if (how == "okStore") {
                // B's only store, S10, is the row directly below B, so setting the current row to
                // b + 1 puts 確定 on a store row.
                const int b = g.FindRow(u"B", 1, 0);
                ClickCell(v, b, 0);
                g.SetRow(b + 1);
                f.cmdOK->click();
            } else if (how == "okZone") {
                // Nothing has been moved here, so 確定 acts on the row current at open.
                f.cmdOK->click();
                stayed = w.isVisible();
                f.cmdCancel->click();
            } else if (how == "all" || how == "allClick" || how == "allUntick") {
                // Select-all colours the store rows; the colours are captured before the next
                // action.
                f.chkSelectStoreAll->click();
                colours << paint();
                if (how == "all") {
                    f.cmdOK->click();
                } else if (how == "allClick") {
                    ClickCell(v, 1, 0);
                    ClickCell(v, rowOf(g, "S02"), 1);
                } else {
                    f.chkSelectStoreAll->click();
                    colours << paint();
                    f.cmdOK->click();   // on the zone row, with nothing ticked: stays
                    stayed = w.isVisible();
                    f.cmdCancel->click();
                }
            } else if (how == "allKeys") {
                // Space toggles the focused checkbox, and Return then accepts the whole selection.
                QTest::keyClick(f.chkSelectStoreAll, Qt::Key_Space);
                colours << paint();
                QTest::keyClick(f.chkSelectStoreAll, Qt::Key_Return);
            } else if (how == "caption") {
                // Row 0 is the caption row, so this click must not pick anything.
                ClickCell(v, 0, 0);
                stayed = w.isVisible();
                f.cmdCancel->click();
            } else if (how == "cmdCancel") {
                f.cmdCancel->click();
            } else if (how == "esc") {
                QTest::keyClick(&v, Qt::Key_Escape);
            } else if (how == "close") {
                w.close();
            }
        });
        // A select-all result is an empty zone and store.
        QCOMPARE(f.SelectOneStore(), result);
        if (result) {
            QCOMPARE(f.ZoneNo, zone);
            QCOMPARE(f.StoreID, store);
        }
        if (how == "okZone" || how == "caption" || how == "allUntick")
            QVERIFY(stayed);
        if (how.startsWith("all")) {
            // zone rows keep their colour; store rows turn light cyan (128, 255, 255)
            QCOMPARE(colours.first(), QStringLiteral("#000000 #80ffff #80ffff #80ffff #000000 #80ffff #000000 #80ffff"));
            if (how == "allUntick")
                QCOMPARE(colours.last(), QStringLiteral("#000000 #000000 #000000 #000000 #000000 #000000 #000000 #000000"));
        }
        // Whatever the outcome, the window is hidden once SelectOneStore returns.
        QVERIFY(f.isHidden());
    }

    // Every open reads the stores again and starts unticked and uncoloured.
    void rebuiltOnEveryOpen_data() { AddBackendRows(); }
    void rebuiltOnEveryOpen()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(storeTable());
        // With StoreRight dropped, the first open has no rights filter.
        ExecAll({"DROP TABLE StoreRight"});
        fmStoreDisp &f = fmStoreDisp::instance();
        QStringList first, second;
        bool ticked = true;
        QColor back;
        WhenShown(m, [&](QWidget &) {
            first = listed(f.fgList->grid());
            // The tick is made before cancel, so the second open can show it did not carry over.
            f.chkSelectStoreAll->click();
            f.cmdCancel->click();
        });
        QVERIFY(!f.SelectOneStore());
        // a new store, and the rights table appearing with a row that hides S20
        QVERIFY(LoadTable("Store", "StoreID | ZoneNo | ListNo\n S40 | D | 1"));
        // The newly created rights table hides S20, so on the second open zone C is listed with no
        // stores.
        ExecAll({"CREATE TABLE StoreRight (StoreID varchar(10), APID varchar(10), GrpID varchar(10), CFlag varchar(1))",
                 "INSERT INTO StoreRight VALUES ('S20', 'S01', 'G1', 'Y')"});
        WhenShown(m, [&](QWidget &) {
            second = listed(f.fgList->grid());
            ticked = f.chkSelectStoreAll->isChecked();
            // Row 2 is S03, the first store row, which select-all had coloured on the first open.
            back = f.fgList->grid().CellBackColor(2, 1);
            f.cmdCancel->click();
        });
        QVERIFY(!f.SelectOneStore());
        QCOMPARE(first, QStringList({"+A", "A/S03", "A/S01", "A/S02", "+B", "B/S10", "+C", "C/S20"}));
        QCOMPARE(second, QStringList({"+A", "A/S03", "A/S01", "A/S02", "+B", "B/S10", "+C", "+D", "D/S40"}));
        QVERIFY(!ticked);
        QVERIFY(!back.isValid());
    }
};

QS412_TEST_MAIN(TestFmStoreDisp)
#include "tst_fmstoredisp.moc"

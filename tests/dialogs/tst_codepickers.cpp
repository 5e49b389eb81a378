/*
 * Drives the three picker windows, frmCode, frmCombo and frmPickF2, through a scripted modal loop.
 * WhenShown runs a callback once a window is up. The callback reads the grid, then picks with a
 * click or a key, cancels, or clicks the caption row. After the modal call returns, the test
 * checks the result, the fields written, the captions and rows seen, and that the window is hidden
 * again. frmCode and frmCombo read fixture tables loaded by codeTables on both backends, while
 * frmPickF2 gets its rows put straight into its grid.
 */
#include "pickerdriver.h"
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "dialogs/frmCode.h"
#include "dialogs/frmCombo.h"
#include "dialogs/frmPickF2.h"
#include "reportoutput/FlexGridView.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

namespace {
// Only types beginning with TKType are listed, so the TKSaleDept rows drop out. Ordering by RNo
// gives the fixture's listing order, as the expected A1, B2, C3 shows.
const QString TypeSQL = QStringLiteral("SELECT  Code, Dscp From xxCODE") + QStringLiteral(" Where left(CodeType,6) = 'TKType'")
                      + QStringLiteral(" ORDER BY RNo ");

// Each load runs only if the schema and the earlier load succeeded, so a false result stops at the
// first failure.
bool codeTables()
{
    return CreateFixtureSchema() && LoadTable("xxCODE", R"(
               CodeType   | Code | Dscp
               TKType1    | A1   | 禮券500
               TKType1    | B2   | 禮券1000
               TKType2    | C3   | 提貨券
               TKSaleDept | D01  | 門市部
               TKSaleDept | D02  | 業務部
           )") && LoadTable("CUST", R"(
               CustNo | CustName
               C001   | 大同公司
               C002   | 永豐商行
           )");
}

// Both frmCode and frmCombo windows are reached through CodePicker's fgCode grid; the cast needs w
// to be one of them.
FlexGridView &view(QWidget &w) { return *static_cast<CodePicker &>(w).fgCode; }

bool atBottomRight(const QWidget &w)
{
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // The window counts as bottom-right when its frame's right edge meets the screen's right edge
    // and its top lies below a third of the screen height.
    return w.x() + w.frameGeometry().width() == s.width() && w.y() > s.height() / 3;
}
} // namespace

class TestCodePickers : public QObject {
    Q_OBJECT
private slots:
    // Every test that opens gCN leaves it open, so closing it here lets the next data row open its
    // own backend.
    void cleanup() { gCN.Close(); }

    // frmCode on a real query: the rows, the captions, and what a pick writes
    // into the fields, for each way of picking.
    void showPick_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sameField");
        QTest::addColumn<bool>("nameField");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        for (const char *b : {"sqlite", "pg"}) {
            // Each tag is prefixed with the backend, e.g. "sqlite click"; returning the row's
            // address lets one statement stream all six columns.
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("click") << b << "click" << false << true << "B2" << "禮券1000";
            *row("enter after down") << b << "enter" << false << true << "B2" << "禮券1000";
            *row("space") << b << "space" << false << true << "A1" << "禮券500";
            *row("no name field") << b << "click" << false << false << "B2" << "keep";
            *row("same field") << b << "click" << true << true << "禮券1000" << "keep";
            *row("esc") << b << "esc" << false << true << "keep" << "keep";
            *row("caption row") << b << "caption" << false << true << "keep" << "keep";
        }
    }
    void showPick()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QFETCH(bool, sameField);
        QFETCH(bool, nameField);
        QFETCH(QString, code);
        QFETCH(QString, name);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(codeTables());

        QLineEdit txt1(QStringLiteral("keep")), txt2(QStringLiteral("keep"));
        QStringList rows, captions;
        bool stillShown = false;
        WhenShown(m, [&](QWidget &w) {
            FlexGridView &v = view(w);
            const FlexGrid &g = v.grid();
            captions = {g.TextMatrix(0, 0), g.TextMatrix(0, 1)};
            for (int r = 1; r < g.Rows(); ++r)
                rows << g.TextMatrix(r, 0) + QLatin1Char('=') + g.TextMatrix(r, 1);
            // Row 2, column 1 is B2's description. Down then Return moves from the first data row
            // to B2. Space picks the current row, A1.
            if (how == "click") {
                ClickCell(v, 2, 1);
            } else if (how == "enter") {
                QTest::keyClick(&v, Qt::Key_Down);
                QTest::keyClick(&v, Qt::Key_Return);
            } else if (how == "space") {
                QTest::keyClick(&v, Qt::Key_Space);
            } else if (how == "esc") {
                QTest::keyClick(&v, Qt::Key_Escape);
            } else if (how == "caption") {
                ClickCell(v, 0, 0);
                // Checked inside the callback, because after a caption click the window must still
                // be up.
                stillShown = StillShown(w);
            }
        });
        // The description goes to txt1 itself when sameField, so txt1 ends up holding the name.
        // Otherwise it goes to txt2, or nowhere, in which case only the code is written.
        QLineEdit *second = sameField ? &txt1 : nameField ? &txt2 : nullptr;
        QVERIFY(frmCode::instance().ShowPick(TypeSQL, &txt1, second, QStringLiteral("券別"), QStringLiteral("券名")));
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].title, QStringLiteral("代碼輸入輔助視窗"));
        QCOMPARE(rows, QStringList({"A1=禮券500", "B2=禮券1000", "C3=提貨券"}));
        QCOMPARE(captions, QStringList({"券別", "券名"}));
        QCOMPARE(txt1.text(), code);
        QCOMPARE(txt2.text(), name);
        if (how == "caption")
            QVERIFY2(stillShown, "a click on the caption row must not pick");
        QVERIFY(frmCode::instance().isHidden());
    }

    void showPickNothingToList_data() { AddBackendRows(); }
    void showPickNothingToList()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(codeTables());
        QLineEdit txt1(QStringLiteral("keep")), txt2(QStringLiteral("keep"));
        // A query that returns no rows makes ShowPick return false without showing the window,
        // leaving both fields as they were.
        QVERIFY(!frmCode::instance().ShowPick("Select CustNo , CustName From CUST Where CustNo = 'none' Order By CustNo",
                                              &txt1, &txt2, QStringLiteral("客戶編號"), QStringLiteral("客戶名稱")));
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(txt1.text() + txt2.text(), QStringLiteral("keepkeep"));
    }

    // The loader's shapes are tested with the loader; here: a query error
    // reaches the user with its statement, and ShowPick shows nothing.
    void showPickQueryError_data() { AddBackendRows(); }
    void showPickQueryError()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(codeTables());
        const QString bad = QStringLiteral("SELECT Code, Dscp FROM NoSuchTable");
        QLineEdit txt(QStringLiteral("keep"));
        QVERIFY(!frmCode::instance().ShowPick(bad, &txt, &txt));
        QCOMPARE(txt.text(), QStringLiteral("keep"));
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, QStringLiteral("msgbox"));
        // The box names the loader, then a CRLF and "pvSQL:" followed by the statement; the same
        // statement is also written to the error log.
        QVERIFY2(m.shown[0].text.contains(QStringLiteral("FGLoad_NoRedraw\r\npvSQL:") + bad), qPrintable(m.shown[0].text));
        QVERIFY(QString::fromUtf8(inst.readErr()).contains(bad));
        // the window's own loader is the shared one: a picker grid keeps its two columns
        FlexGrid g;
        g.SetCols(2);
        int count = -1;
        // All six xxCODE rows are counted, yet the grid keeps its preset two columns even though
        // the query returns three.
        QVERIFY(frmCode::instance().FGLoad_NoRedraw(g, "SELECT Code, Dscp, CodeType FROM xxCODE ORDER BY RNo", &count));
        QCOMPARE(count, 6);
        QCOMPARE(g.Cols(), 2);
    }

    // frmCombo on the caller's recordset, read from where it stands.
    void pickRST_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("skipFirst");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dscp");
        for (const char *b : {"sqlite", "pg"}) {
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("click second") << b << "click" << false << true << "D02" << "業務部";
            *row("from current position") << b << "click" << true << true << "" << "";
            *row("enter") << b << "enter" << false << true << "D01" << "門市部";
            *row("leave") << b << "cmdCancel" << false << false << "keep" << "keep";
            *row("esc") << b << "esc" << false << false << "keep" << "keep";
            *row("caption row") << b << "caption" << false << false << "keep" << "keep";
        }
    }
    void pickRST()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QFETCH(bool, skipFirst);
        QFETCH(bool, result);
        QFETCH(QString, item);
        QFETCH(QString, dscp);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(codeTables());
        // upper() makes the match independent of each backend's case rules.
        Recordset rs = gCN.OpenRecordset("Select Code , Dscp From xxCode Where upper(CodeType) = 'TKSALEDEPT'  Order By Code");
        // Moving past D01 shows that PickRST lists from the recordset's current row, not from its
        // start.
        if (skipFirst)
            rs.MoveNext();
        QStringList rows;
        bool placed = false;
        WhenShown(m, [&](QWidget &w) {
            FlexGridView &v = view(w);
            placed = atBottomRight(w);
            for (int r = 0; r < v.grid().Rows(); ++r)
                rows << v.grid().TextMatrix(r, 0);
            // Clicking the last data row picks D02; Enter picks the current row, which is the
            // first data row, D01.
            if (how == "click")
                ClickCell(v, v.grid().Rows() - 1, 1);
            else if (how == "enter")
                QTest::keyClick(&v, Qt::Key_Enter);
            else if (how == "esc")
                QTest::keyClick(&v, Qt::Key_Escape);
            else if (how == "cmdCancel")
                static_cast<frmCombo &>(w).cmdCancel->click();
            else if (how == "caption")
                ClickCell(v, 0, 1);
        });
        QString code = "keep", name = "keep";
        QCOMPARE(frmCombo::instance().PickRST(rs, code, &name, QStringLiteral("序號"), QStringLiteral("回收部門")), result);
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].title, QStringLiteral("選取項目輔助視窗"));
        QVERIFY(placed);
        // Row 0 holds the code caption, then one row per record from the current position on.
        QCOMPARE(rows, skipFirst ? QStringList({"序號", "D02"}) : QStringList({"序號", "D01", "D02"}));
        // From the second record the only data row is D02, so the click on the last row picks it.
        if (skipFirst) {
            QCOMPARE(code, QStringLiteral("D02"));
            QCOMPARE(name, QStringLiteral("業務部"));
        } else {
            QCOMPARE(code, item);
            QCOMPARE(name, dscp);
        }
        // The column width and the missing close button are checked after every way out of the
        // window.
        QCOMPARE(frmCombo::instance().grid().ColWidth(0), 1500);
        QVERIFY(!(frmCombo::instance().windowFlags() & Qt::WindowCloseButtonHint));
    }

    void pickRSTEmpty_data() { AddBackendRows(); }
    void pickRSTEmpty()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(codeTables());
        Recordset rs = gCN.OpenRecordset("Select Code , Dscp From xxCode Where CodeType = 'None'");
        int rows = -1;
        WhenShown(m, [&](QWidget &w) {
            // With no records the grid holds only its caption row.
            rows = view(w).grid().Rows();
            // nothing to pick: Enter does nothing, the window stays
            QTest::keyClick(&view(w), Qt::Key_Return);
            QVERIFY(w.isVisible());
            static_cast<frmCombo &>(w).cmdCancel->click();
        });
        QString code = "keep";
        QVERIFY(!frmCombo::instance().PickRST(rs, code));
        QCOMPARE(m.shown.size(), 1);   // shown even with nothing in it
        QCOMPARE(rows, 1);
        QCOMPARE(code, QStringLiteral("keep"));
    }

    // cmdBottom pages by 7 and wraps to the start of the list.
    void cmdBottom_data()
    {
        QTest::addColumn<int>("dataRows");
        QTest::addColumn<QList<int>>("tops");
        QTest::newRow("5 rows: back to the start") << 5 << QList<int>{0, 0};
        QTest::newRow("7 rows: 1+7 is no row") << 7 << QList<int>{0, 0};
        QTest::newRow("8 rows") << 8 << QList<int>{8, 0};
        // Worked through: the first click goes from row 1 to 1+7 = 8, and later clicks add 7 (15,
        // 22, 29, 36). When the next top would lie past the last data row, as 36+7 = 43 does with
        // 40 rows, TopRow goes back to 0.
        QTest::newRow("40 rows") << 40 << QList<int>{8, 15, 22, 29, 36, 0};
    }
    void cmdBottom()
    {
        QFETCH(int, dataRows);
        QFETCH(QList<int>, tops);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QStringList values;
        for (int i = 1; i <= dataRows; ++i)
            values << QStringLiteral("SELECT '%1', 'item %1'").arg(i, 2, 10, QLatin1Char('0'));
        Recordset rs = gCN.OpenRecordset(values.join(" UNION ALL ") + " ORDER BY 1");
        QList<int> seen, onScreen;
        WhenShown(m, [&](QWidget &w) {
            auto &f = static_cast<frmCombo &>(w);
            for (int i = 0; i < tops.size(); ++i) {
                f.cmdBottom->click();
                seen << f.grid().TopRow();
                // rowAt(0) is the grid row drawn at the top of the viewport, as against the grid's
                // own TopRow value.
                onScreen << view(w).rowAt(0);
            }
            f.cmdCancel->click();
        });
        QString code;
        QVERIFY(!frmCombo::instance().PickRST(rs, code));
        QCOMPARE(seen, tops);
        // what the user sees: the first page down (where the list is long
        // enough to scroll), and the start again after the wrap
        if (dataRows > 20)
            QCOMPARE(onScreen.first(), tops.first());
        QCOMPARE(onScreen.last(), 0);
    }

    // frmPickF2 shows what the caller put into its grid (the printer list).
    void pickList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("dscp");
        QTest::newRow("click") << "click" << true << "1" << "QS412-PDF";
        QTest::newRow("space after down") << "space" << true << "1" << "QS412-PDF";
        QTest::newRow("enter") << "enter" << true << "0" << "Office";
        QTest::newRow("cancel button") << "cmdCancel" << false << "" << "";
        QTest::newRow("esc") << "esc" << false << "" << "";
        QTest::newRow("title-bar close") << "close" << false << "" << "";
        QTest::newRow("caption row") << "caption" << false << "" << "";
    }
    void pickList()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        QFETCH(QString, code);
        QFETCH(QString, dscp);
        ScriptedModal &m = Scripted();
        frmPickF2 &f = frmPickF2::instance();
        // Seeding old values shows that every cancelling path empties PickCode and PickDscp
        // instead of leaving them.
        f.PickCode = f.PickDscp = QStringLiteral("old");
        // One row leaves only the caption row; each AddItem then appends the printer's index and
        // name, separated by a tab.
        f.grid().SetRows(1);
        const QStringList printers = {"Office", "QS412-PDF", "Receipt"};
        for (int i = 0; i < printers.size(); ++i)
            f.grid().AddItem(QString::number(i) + QLatin1Char('\t') + printers[i]);
        QStringList captions;
        WhenShown(m, [&](QWidget &w) {
            FlexGridView &v = view(w);
            placed_ = atBottomRight(w);
            captions = {v.grid().TextMatrix(0, 0), v.grid().TextMatrix(0, 1)};
            if (how == "click")
                ClickCell(v, 2, 0);
            else if (how == "space") {
                QTest::keyClick(&v, Qt::Key_Down);
                QTest::keyClick(&v, Qt::Key_Space);
            } else if (how == "enter")
                QTest::keyClick(&v, Qt::Key_Return);
            else if (how == "cmdCancel")
                f.cmdCancel->click();
            else if (how == "esc")
                QTest::keyClick(&v, Qt::Key_Escape);
            else if (how == "close")
                w.close();
            else if (how == "caption")
                ClickCell(v, 0, 1);
        });
        // The empty first caption leaves column 0 without a heading, as the captions check
        // confirms.
        QCOMPARE(f.PickList(QStringLiteral(""), QStringLiteral("印表機名稱")), result);
        QCOMPARE(captions, QStringList({"", "印表機名稱"}));
        QVERIFY(placed_);
        QCOMPARE(f.PickCode, code);
        QCOMPARE(f.PickDscp, dscp);
        QVERIFY(f.isHidden());
    }

private:
    // Written by the pickList callback while the window is shown and read after PickList returns.
    bool placed_ = false;
};

QS412_TEST_MAIN(TestCodePickers)
#include "tst_codepickers.moc"

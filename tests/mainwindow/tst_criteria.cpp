/*
 * Qt Test cases for the criteria fields of the fmQS412 main window. They cover the checks that run
 * when the focus leaves a field, checks that weigh one field against another, RangesRefusal and
 * IsNumeric called directly, lookups of typed codes, the status line being mended, key navigation,
 * the month buttons, calendars, the picker lists on SQLite and PostgreSQL, the store selector, the
 * printer list and the page labels. Most tests build a Window, which shows and activates the form
 * and brings a field's tab page forward before the field is used. ScriptedModal records the modal
 * windows shown and the beeps made, and answers each modal from a queue or a WhenShown callback.
 * init and cleanup reset gAPID and close gCN around every test, so no test inherits the site or
 * the connection of the one before.
 */
#include "pickerdriver.h"
#include "../reportoutput/printtest.h"
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "dialogs/CodePicker.h"
#include "dialogs/fmStoreDisp.h"
#include "dialogs/frmFgDate.h"
#include "mainwindow/criteria.h"
#include "db/conversions.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "base/globals.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {
// The main window shown and active, as a user finds it; the page of a field
// is brought up before the field is used.
struct Window {
    // The form under test, held by value so it lives exactly as long as the Window.
    fmQS412 f;
    // Shows and activates the form, because the leave checks depend on real focus changes; a
    // failed activation only warns, so tests that never need focus still run.
    Window()
    {
        f.show();
        QApplication::setActiveWindow(&f);
        if (!QTest::qWaitForWindowActive(&f))
            qWarning("main window not active");
    }
    // Looks a widget up by object name; names such as "txtDayRange(0)" are object names, not C++
    // members. Every tab page that contains the widget becomes current, so the field is visible
    // before it is used; a name that is not found returns null and leaves the page alone.
    template <class T = QLineEdit>
    T *get(const QString &name)
    {
        T *w = f.findChild<T *>(name);
        if (w)
            for (int i = 0; i < f.tabPage->count(); ++i)
                if (f.tabPage->widget(i)->isAncestorOf(w))
                    f.tabPage->setCurrentIndex(i);
        return w;
    }
    // Reactivates the window first if a modal or another window took the activation, then gives
    // the focus and waits up to one second for it. It returns false on a timeout, so a caller's
    // QVERIFY fails there and not at a later comparison.
    bool focusOn(QWidget *w)
    {
        if (!f.isActiveWindow()) {
            f.activateWindow();
            if (!QTest::qWaitForWindowActive(&f))
                return false;
        }
        // TabFocusReason makes the focus-in event look as if the Tab key reached the field.
        w->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 1000);
    }
};

// Lets the checks that wait for the focus change to complete run.
void settle() { QTest::qWait(20); }

// Returns the object name of the widget that holds the focus inside the form, or an empty string
// when none does; tests compare it with expected names.
QString focusName(fmQS412 &f)
{
    QWidget *w = f.focusWidget();
    return w ? w->objectName() : QString();
}

// Builds the fixture schema and loads xxCODE, CUST and Store, stopping at the first failure
// through &&. With saleDeptCodes set it adds three sale-department codes, the third under the
// upper-case type TKSALEDEPT, which only the buttons' upper-cased comparison picks up.
bool listTables(bool saleDeptCodes)
{
    if (!CreateFixtureSchema())
        return false;
    QString codes = QStringLiteral(R"(
        CodeType   | Code | Dscp
        TKType1    | A1   | 禮券500
        TKType1    | B2   | 禮券1000
        TKType2    | C3   | 提貨券
    )");
    // the buttons compare the code type upper-cased, the tab-2 field exactly
    if (saleDeptCodes)
        codes += QStringLiteral(R"(
        TKSaleDept | D01  | 門市部
        TKSaleDept | D02  | 業務部
        TKSALEDEPT | D03  | 總務部
    )");
    // ListNo does not follow StoreID order (S03 comes before S01 in zone A), so the expected store
    // list S03,S01,S10,S99 shows the selector sorting by zone and then ListNo, not by code.
    return LoadTable("xxCODE", codes) && LoadTable("CUST", R"(
               CustNo | CustName
               C001   | 大同公司
               C002   | 永豐商行
           )") && LoadTable("Store", R"(
               StoreID | StoreName | ZoneNo | ListNo
               S01     | 一號店    | A      | 2
               S03     | 三號店    | A      | 1
               S10     | 十號店    | B      | 1
               S99     | 倉庫      | XXX    | 1
           )");
}

} // namespace

// Test slots for the criteria fields; rows tagged with a backend open that database, and the
// others need none.
class TestCriteria : public QObject {
    Q_OBJECT
private slots:
    // Each test starts at site S01; lists overrides this with the row's site before the form is
    // built.
    void init() { gAPID = QStringLiteral("S01"); }
    // Closing gCN and clearing gAPID keep the next test from inheriting this test's database or
    // site.
    void cleanup()
    {
        gCN.Close();
        gAPID.clear();
    }

    // What each kind of field accepts when the focus leaves it, and how it
    // refuses: the message on the status line with two beeps, the focus kept,
    // the whole text selected.
    void checksOnLeaving_data()
    {
        // Columns: the field's object name, the text typed, the expected message ("" when the text
        // is accepted) and the field's text after leaving, which differs where a date is
        // rewritten.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        const QString six = QStringLiteral("必須為六碼數字(YYYYMM)"), month = QStringLiteral("月份必須在1-12之間");
        const QString date = QStringLiteral("統計截止日期必需為日期格式"), days = QStringLiteral("天數必需為數字");
        // A month of 13 or 00 gets the range message, and a wrong length or letters get the
        // six-digit message. "2024.5" is expected to get the month message, not the six-digit one.
        QTest::newRow("month 13") << "txtMonthB" << "202413" << month << "202413";
        QTest::newRow("month 00") << "txtMonthE" << "202400" << month << "202400";
        QTest::newRow("five digits") << "txtMonthB" << "20241" << six << "20241";
        QTest::newRow("letters") << "txtMonthE" << "2024AB" << six << "2024AB";
        QTest::newRow("decimal month") << "txtMonthB" << "2024.5" << month << "2024.5";
        // Empty and blanks-only months are accepted, but a day range of one blank is refused while
        // an empty one is accepted.
        QTest::newRow("month blanks only") << "txtMonthE" << "   " << "" << "   ";
        QTest::newRow("month empty") << "txtMonthB" << "" << "" << "";
        // Accepted dates are rewritten as yyyy/MM/dd, so 2024/2/5 becomes 2024/02/05 and the time
        // in "2024-3-1 10:30" is dropped; 2024/2/30 is refused, not rolled over into March.
        QTest::newRow("date rewritten") << "txtEndDate" << "2024/2/5" << "" << "2024/02/05";
        QTest::newRow("date with time") << "txtEndDate" << "2024-3-1 10:30" << "" << "2024/03/01";
        QTest::newRow("no such day") << "txtEndDate" << "2024/2/30" << date << "2024/2/30";
        QTest::newRow("not a date") << "txtEndDate" << "明天" << date << "明天";
        QTest::newRow("date blanks only") << "txtEndDate" << "  " << "" << "  ";
        QTest::newRow("days blank only") << "txtDayRange(0)" << " " << days << " ";
        QTest::newRow("days empty") << "txtDayRange(2)" << "" << "" << "";
        // Days accept thousands separators, a sign and surrounding blanks, and keep the text as
        // typed; "1.2.3", with two points, is refused.
        QTest::newRow("days with separator") << "txtDayRange(1)" << "1,000" << "" << "1,000";
        QTest::newRow("days signed, blanks") << "txtDayRange(0)" << " -30 " << "" << " -30 ";
        QTest::newRow("days letters") << "txtDayRange(3)" << "30天" << days << "30天";
        QTest::newRow("two points") << "txtDayRange(3)" << "1.2.3" << days << "1.2.3";
    }
    // Types into the field, presses Tab and checks the refusal contract: message on the status
    // line and in gMsg, exactly two beeps, the focus kept, the whole text selected, and no modal
    // window.
    void checksOnLeaving()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, after);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        QLineEdit *e = w.get(field);
        QVERIFY(e);
        QVERIFY(w.focusOn(e));
        e->setText(text);
        // Cleared just before the Tab so the comparison sees only the message of this leave.
        gMsg.clear();
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        QCOMPARE(w.f.elaMsg->Caption(), message);
        QCOMPARE(gMsg, message);
        QCOMPARE(m.beeps, message.isEmpty() ? 0 : 2);
        QCOMPARE(e->text(), after);
        QCOMPARE(e->hasFocus(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(e->selectedText(), text);
        QVERIFY(m.shown.isEmpty());
    }

    // Checks that weigh one field against another: a day range against the
    // filled range before it, the cut-off date against the start month.
    void crossChecksOnLeaving_data()
    {
        // Each entry is "name=value" and is split at the first '='; "txtDayRange(1)=" sets that
        // field empty.
        QTest::addColumn<QStringList>("others");   // name=value, set first
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // A range is compared with the nearest filled range before it: 60 after 90 is refused, and
        // 30 after 30 with an empty field between them names range 1, not range 2.
        QTest::newRow("range below the one before") << QStringList{"txtDayRange(0)=90"} << "txtDayRange(1)" << "60"
                                                    << "區間(2)須大於區間(1)";
        QTest::newRow("equal across an empty one") << QStringList{"txtDayRange(0)=30", "txtDayRange(1)="} << "txtDayRange(2)" << "30"
                                                   << "區間(3)須大於區間(1)";
        // A range of 0 days counts as not filled, so 31 is weighed against 30 and accepted; a
        // field is never weighed against later ones.
        QTest::newRow("a range of no days is skipped") << QStringList{"txtDayRange(0)=30", "txtDayRange(1)=0"} << "txtDayRange(2)"
                                                       << "31" << "";
        QTest::newRow("a later range is not weighed yet") << QStringList{"txtDayRange(1)=10"} << "txtDayRange(0)" << "20" << "";
        // The cut-off date may not fall before the first day of txtMonthB (202405 gives
        // 2024/05/01). A txtMonthB that is not six digits, such as "2024", turns the check off.
        QTest::newRow("cut-off before the start month") << QStringList{"txtMonthB=202405"} << "txtEndDate" << "2024/4/30"
                                                        << "回收截止日期不可早於起始月份的第一天(2024/05/01)";
        QTest::newRow("cut-off on its first day") << QStringList{"txtMonthB=202405"} << "txtEndDate" << "2024/5/1" << "";
        QTest::newRow("cut-off, month no month") << QStringList{"txtMonthB=2024"} << "txtEndDate" << "2024/4/30" << "";
    }
    // Same leave-and-check flow as checksOnLeaving, but other fields are filled first and only the
    // message and the focus are asserted.
    void crossChecksOnLeaving()
    {
        QFETCH(QStringList, others);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        // The other fields are filled with setText and no focus, so their own leave checks never
        // run.
        for (const QString &o : others)
            w.get(o.section('=', 0, 0))->setText(o.section('=', 1));
        QLineEdit *e = w.get(field);
        QVERIFY(w.focusOn(e));
        e->setText(text);
        gMsg.clear();
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        QCOMPARE(w.f.elaMsg->Caption(), message);
        QCOMPARE(e->hasFocus(), !message.isEmpty());
        QVERIFY(m.shown.isEmpty());
    }

    // The whole set of ranges, as a report weighs it before it counts.
    void rangesInOrder_data()
    {
        // field is the index of the refused range, or -1 when every range is accepted.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("field");
        QTest::newRow("decreasing") << QStringList{"90", "60", "30", "20", "10"} << "區間(2)須大於區間(1)" << 1;
        QTest::newRow("increasing with gaps") << QStringList{"10", "", "30", "0", "31"} << "" << -1;
        // 30.2 followed by 30.9 is expected to be refused, so a fraction of a day does not make a
        // range larger.
        QTest::newRow("fractions of one day") << QStringList{"30.2", "30.9", "", "", ""} << "區間(2)須大於區間(1)" << 1;
        // 15 in range 5 is weighed against 20 in range 2, the nearest filled one, giving index 4
        // and a message naming ranges 5 and 2.
        QTest::newRow("late overlap") << QStringList{"10", "20", "", "", "15"} << "區間(5)須大於區間(2)" << 4;
        QTest::newRow("negative skipped") << QStringList{"-5", "10", "", "", ""} << "" << -1;
    }
    void rangesInOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(int, field);
        // Pads the list to five texts; QStringList::value returns an empty string past the end.
        std::array<QString, 5> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = texts.value(int(i));
        // Starts at -2 so a function that never writes the out-parameter cannot pass a row that
        // expects -1.
        int refused = -2;
        QCOMPARE(RangesRefusal(t, &refused), message);
        QCOMPARE(refused, field);
    }

    // A unit code or ticket type typed by hand is looked up when the user
    // leaves it, as the picker would name it; a code nobody knows says so in
    // red, and stays.
    void typedUnitCodes_data()
    {
        // Columns: the field typed into, the text, and the text expected in the field's name box;
        // unknown codes expect 查無此單位 or 查無此券別.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        for (const char *b : {"sqlite", "pg"}) {
            // " D02 " is padded but still found, and the field keeps the text as typed.
            QTest::addRow("%s: a unit code", b) << b << "txtStoreID" << " D02 " << "業務部";
            QTest::addRow("%s: a store", b) << b << "txtUStoreID" << "S99" << "倉庫";
            QTest::addRow("%s: tab 2", b) << b << "txtUStoreID2" << "S01" << "一號店";
            QTest::addRow("%s: unknown", b) << b << "txtUStoreID" << "999" << "查無此單位";
            QTest::addRow("%s: emptied", b) << b << "txtStoreID" << "" << "";
            QTest::addRow("%s: special reports' store", b) << b << "txtUStoreID3" << "S10" << "十號店";
            QTest::addRow("%s: special reports' unknown store", b) << b << "txtUStoreID3" << "999" << "查無此單位";
            QTest::addRow("%s: generation's store", b) << b << "txtUStoreID4" << "S03" << "三號店";
            QTest::addRow("%s: generation's unknown store", b) << b << "txtUStoreID4" << "X" << "查無此單位";
            QTest::addRow("%s: ticket type", b) << b << "txtTKType" << "C3" << "提貨券";
            QTest::addRow("%s: query's ticket type", b) << b << "txtTKType2" << " B2" << "禮券1000";
            QTest::addRow("%s: unknown ticket type", b) << b << "txtTKType2" << "G500" << "查無此券別";
            QTest::addRow("%s: ticket type emptied", b) << b << "txtTKType2" << "" << "";
        }
    }
    void typedUnitCodes()
    {
        QFETCH(QString, backend);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, name);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(listTables(true));
        Window w;
        QLineEdit *e = w.get(field);
        // NameFieldOf gives the name box beside the field; it is preset so an emptied field proves
        // the box is cleared, not merely left untouched.
        QLineEdit *box = w.f.findChild<QLineEdit *>(NameFieldOf(field));
        QVERIFY(box);
        box->setText("an earlier name");
        QVERIFY(w.focusOn(e));
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        QCOMPARE(box->text(), name);
        QCOMPARE(e->text(), text);
        const bool unknown = name == QStringLiteral("查無此單位") || name == QStringLiteral("查無此券別");
        // The name box is painted red exactly when the code is unknown.
        QCOMPARE(box->palette().color(QPalette::Text) == QColor(Qt::red), unknown);
        // The same notice is kept per field in the form's Criteria, and is empty for a known or
        // emptied code.
        QCOMPARE(FieldNotice(w.f.Criteria(), e->objectName()), unknown ? name : QString());
        // Unlike a format refusal, an unknown code lets the focus go.
        QVERIFY(!e->hasFocus());
        QVERIFY(m.shown.isEmpty());
        // No error was written to the install's error log during the lookup.
        QVERIFY(inst.readErr().isEmpty());
    }

    // What the status line says about a field goes once the field is mended:
    // a period field named as no date, a batch number nobody issued.
    void statusMendedOnLeaving_data()
    {
        QTest::addColumn<QString>("backend");
        for (const char *b : {"sqlite", "pg"})
            QTest::newRow(b) << b;
    }
    // Status messages about a field disappear once the field is given a valid value.
    void statusMendedOnLeaving()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(listTables(true));
        QVERIFY(LoadTable("TK_H", R"(
            TKBatch | TKType | TKNoB  | TKNoE
            B1      | A1     | A00001 | A00010
        )"));
        Window w;
        // Focuses the field, types the text and leaves it with Tab.
        auto leave = [&](QLineEdit *e, const QString &text) {
            QVERIFY(w.focusOn(e));
            e->setText(text);
            QTest::keyClick(e, Qt::Key_Tab);
            settle();
        };
        // The status is preset to the field's label with the date-format error; 2024/02/30 leaves
        // it standing, while the leap day 2024/02/29 clears it.
        for (const char *name : {"textDateE", "txtCUDateB"}) {
            QLineEdit *e = w.get(name);
            const QString told = PeriodFieldLabel(name) + ":日期格式錯誤";
            w.f.elaMsg->setCaption(told);
            leave(e, "2024/02/30");
            QCOMPARE(w.f.elaMsg->Caption(), told);
            leave(e, "2024/02/29");
            QCOMPARE(w.f.elaMsg->Caption(), QString());
        }
        // Batch B7 is not in TK_H, so both batch fields report 查無此批號 on the status line and in the
        // field's notice; " B1 " with blanks matches B1 and clears both.
        for (const char *name : {"txtTKBatch", "textTKBatch"}) {
            QLineEdit *e = w.get(name);
            leave(e, "B7");
            QCOMPARE(w.f.elaMsg->Caption(), QStringLiteral("查無此批號"));
            QCOMPARE(FieldNotice(w.f.Criteria(), name), QStringLiteral("查無此批號"));
            leave(e, " B1 ");
            QCOMPARE(w.f.elaMsg->Caption(), QString());
            QCOMPARE(FieldNotice(w.f.Criteria(), name), QString());
        }
    }

    // Where a check does not run: the exit button, a page switched away.
    // And two refused fields do not hand the focus back and forth.
    void whenChecksRun()
    {
        // Checks what does not trigger a leave check, and what keeps two refused fields from
        // refusing each other.
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        QLineEdit *b = w.get("txtMonthB"), *e = w.get("txtMonthE");
        QVERIFY(w.focusOn(b));
        b->setText("2024AB");
        // Moving to the exit button skips the check on the invalid month: no beep, no message.
        QVERIFY(w.focusOn(w.f.cmdExit));
        settle();
        QCOMPARE(m.beeps, 0);
        QCOMPARE(w.f.elaMsg->Caption(), QString());

        QVERIFY(w.focusOn(b));
        // Switching pages while a refused field has the focus also skips the check.
        w.f.tabPage->setCurrentIndex(0);
        settle();
        QCOMPARE(m.beeps, 0);

        // txtMonthE gets an invalid month (99) without focus, so no check runs yet.
        w.f.tabPage->setCurrentIndex(3);
        e->setText("209999");
        QVERIFY(w.focusOn(b));
        settle();
        QCOMPARE(m.beeps, 0);
        // Leaving B for E refuses B: two beeps and the focus back on B. The extra wait gives E's
        // own check time to fire, and the beep count staying at two shows it does not.
        QVERIFY(w.focusOn(e));   // leaving B (refused) for E (refused too)
        settle();
        QTest::qWait(300);
        QCOMPARE(m.beeps, 2);
        QCOMPARE(focusName(w.f), QStringLiteral("txtMonthB"));
        QCOMPARE(w.f.elaMsg->Caption(), QStringLiteral("必須為六碼數字(YYYYMM)"));

        // a refused field keeps a button it was left for from being clicked
        QTest::mousePress(w.f.cmdStore, Qt::LeftButton);
        QTest::qWait(50);
        QTest::mouseRelease(w.f.cmdStore, Qt::LeftButton);
        settle();
        QVERIFY(m.shown.isEmpty());
        QCOMPARE(m.beeps, 4);
        QCOMPARE(focusName(w.f), QStringLiteral("txtMonthB"));
    }

    // Enter, Down and Up on the "特殊報表" page move like Tab and Shift+Tab,
    // type nothing and do not beep; a field reached so shows its text selected.
    void keysMove_data()
    {
        // Columns: the starting field, the key pressed, and the object name expected to hold the
        // focus afterwards.
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter") << "txtMonthB" << int(Qt::Key_Return) << "txtMonthE";
        QTest::newRow("keypad Enter") << "txtDayRange(0)" << int(Qt::Key_Enter) << "txtDayRange(1)";
        // Enter in the last month field moves on to the store button, not to another line edit.
        QTest::newRow("Enter in txtMonthE") << "txtMonthE" << int(Qt::Key_Return) << "cmdStore";
        QTest::newRow("Up in txtMonthE") << "txtMonthE" << int(Qt::Key_Up) << "txtMonthB";
        QTest::newRow("Down") << "txtUStoreID3" << int(Qt::Key_Down) << "txtEndDate";
        QTest::newRow("Up") << "txtEndDate" << int(Qt::Key_Up) << "txtUStoreID3";
        QTest::newRow("Down to next range") << "txtDayRange(3)" << int(Qt::Key_Down) << "txtDayRange(4)";
        QTest::newRow("Up to end date") << "txtDayRange(0)" << int(Qt::Key_Up) << "txtEndDate";
    }
    void keysMove()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        QLineEdit *src = w.get(from);
        // Fills every line edit of page 3 with a value its leave check accepts, so a move is never
        // held back by a refusal. Day ranges get 30 plus their index: "txtDayRange(3)" → "3)" →
        // "3" → 33, which keeps them increasing.
        for (QLineEdit *e : w.f.tabPage->widget(3)->findChildren<QLineEdit *>())
            // day ranges that grow, as the fields accept them
            e->setText(e == w.f.txtUStoreID3 ? "S01" : e == w.f.txtEndDate ? "2024/05/31" : e->objectName().startsWith("txtMonth") ? "202405"
                                                                                 : QString::number(30 + e->objectName().section('(', 1).left(1).toInt()));
        QVERIFY(w.focusOn(src));
        const QString before = src->text();
        QTest::keyClick(src, Qt::Key(key));
        settle();
        QCOMPARE(focusName(w.f), to);
        // The key moved the focus without typing into the source field.
        QCOMPARE(src->text(), before);
        QCOMPARE(m.beeps, 0);
        // When the focus lands on a line edit its whole text is selected; cmdStore is a button and
        // is skipped.
        if (auto target = qobject_cast<QLineEdit *>(w.f.focusWidget()))
            QCOMPARE(target->selectedText(), target->text());
    }

    // A field that selects its text on focus keeps it selected when clicked into.
    void clickSelectsWholeText()
    {
        // Clicks 4 pixels from the left edge, where a plain line edit would only place the cursor,
        // and expects the whole text selected anyway.
        Scripted();
        Window w;
        QLineEdit *e = w.get("txtDayRange(2)");
        e->setText("120");
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2));
        settle();
        QVERIFY(e->hasFocus());
        QCOMPARE(e->selectedText(), QStringLiteral("120"));
    }

    // The month buttons show a whole month; the left one needs YYYY/MM/DD.
    void monthButtons_data()
    {
        // start goes into textDateB and textDateE starts at 2024/5/31; dateB and dateE are the
        // expected results, and failure names the function expected in the error log.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("dateB");
        QTest::addColumn<QString>("dateE");
        QTest::addColumn<QString>("failure");
        // cmdRight from 2024/01/31 gives February 2024, which has 29 days. Both buttons move
        // across year ends, and cmdRight reads 2023/1/5 and gives all of February 2023.
        QTest::newRow("right from a month end") << "cmdRight" << "2024/01/31" << "2024/02/01" << "2024/02/29" << "";
        QTest::newRow("left from mid-month") << "cmdLeft" << "2024/03/15" << "2024/02/01" << "2024/02/29" << "";
        QTest::newRow("right across the year") << "cmdRight" << "2024/12/31" << "2025/01/01" << "2025/01/31" << "";
        QTest::newRow("left across the year") << "cmdLeft" << "2024/01/01" << "2023/12/01" << "2023/12/31" << "";
        QTest::newRow("right takes a short form") << "cmdRight" << "2023/1/5" << "2023/02/01" << "2023/02/28" << "";
        // cmdLeft refuses an unpadded date and cmdRight refuses an empty one: both fields stay
        // unchanged, one modal is shown, and the click handler's name reaches the error log.
        QTest::newRow("left refuses a short form") << "cmdLeft" << "2024/5/1" << "2024/5/1" << "2024/5/31" << "cmdLeft_Click";
        QTest::newRow("right on nothing") << "cmdRight" << "" << "" << "2024/5/31" << "cmdRight_Click";
    }
    void monthButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, start);
        QFETCH(QString, dateB);
        QFETCH(QString, dateE);
        QFETCH(QString, failure);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        w.f.textDateB->setText(start);
        w.f.textDateE->setText("2024/5/31");
        auto b = w.get<QPushButton>(button);
        QVERIFY(b->isEnabled());
        b->click();
        QCOMPARE(w.f.textDateB->text(), dateB);
        QCOMPARE(w.f.textDateE->text(), dateE);
        if (failure.isEmpty()) {
            QVERIFY(m.shown.isEmpty());
        } else {
            QCOMPARE(m.shown.size(), 1);
            QVERIFY(QString::fromUtf8(inst.readErr()).contains(failure));
        }
    }

    // Double-clicking a date field opens the calendar and writes the pick in
    // the field's own form; the issue and validity dates start at their date.
    void calendars_data()
    {
        // Columns: the field, its starting text, the month the calendar should open on ("" when
        // unchecked), the day to click (0 leaves with Esc) and the text expected after.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownMonth");   // "" when the calendar's start is not the field's
        QTest::addColumn<int>("day");               // 0: leave with Esc
        QTest::addColumn<QString>("after");
        // Computed at run time, because text that is not a date, such as "later", makes the
        // validity calendar open on the current month.
        const QString thisMonth = QDate::currentDate().toString("yyyy/MM");
        QTest::newRow("period start") << "textDateB" << "" << "" << 7 << "2024/05/07";
        QTest::newRow("period end, left") << "textDateE" << "2024/5/31" << "" << 0 << "2024/5/31";
        // The written form depends on the field: yyyy/MM/dd for the period fields, 2024/5/7
        // unpadded for the end date, and only yyyyMM for a month field.
        QTest::newRow("tab-2 period") << "txtCUDateE" << "" << "" << 31 << "2024/05/31";
        QTest::newRow("issue date") << "txtTKDateS" << "2023/12/25" << "2023/12" << 3 << "2023/12/03";
        QTest::newRow("validity, no date") << "txtTKValidDateE" << "later" << thisMonth << 1
                                           << QDate::currentDate().toString("yyyy/MM/01");
        QTest::newRow("end date") << "txtEndDate" << "" << "" << 7 << "2024/5/7";
        QTest::newRow("month") << "txtMonthE" << "" << "" << 7 << "202405";
    }
    void calendars()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shownMonth);
        QFETCH(int, day);
        QFETCH(QString, after);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        Window w;
        QLineEdit *e = w.get(field);
        e->setText(text);
        QString shown;
        // Runs while the calendar is modal. It reads the shown month from the grid's Tag, and for
        // unchecked rows it moves the calendar to May 2024 so that day picks give fixed dates.
        WhenShown(m, [&](QWidget &win) {
            auto &cal = static_cast<frmFgDate &>(win);
            shown = cal.fgCal->grid().Tag();
            if (shownMonth.isEmpty())
                cal.DoCalendar(QDate(2024, 5, 1));
            if (day == 0) {
                QTest::keyClick(cal.fgCal, Qt::Key_Escape);
                return;
            }
            // CellOf finds the grid cell that holds that day number.
            const GridCell c = CellOf(cal.fgCal->grid(), day);
            ClickCell(*cal.fgCal, c.row, c.col);
        });
        QTest::mouseDClick(e, Qt::LeftButton);
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].title, QStringLiteral("選取日期"));
        if (!shownMonth.isEmpty())
            QCOMPARE(shown, shownMonth);
        QCOMPARE(e->text(), after);
    }

    // A double-click on the batch field opens no modal window at all.
    void batchFieldHasNoPicker()
    {
        ScriptedModal &m = Scripted();
        Window w;
        QLineEdit *e = w.get("txtTKBatch");
        QTest::mouseDClick(e, Qt::LeftButton);
        QVERIFY(m.shown.isEmpty());
    }

    // The lists behind the buttons and the tab-2 store field, on each
    // database: which rows they offer under which captions, what a pick
    // writes (a unit's code into its field, its name beside it), and the
    // store list that stands in at headquarters.
    void lists_data()
    {
        // trigger is a button, or a field that is double-clicked; site becomes gAPID; codes
        // decides whether sale-department codes exist; captions and rows describe the header and
        // first column; value is the text expected in the field after the last row is picked, or
        // "keep" when nothing opens.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("codes");
        QTest::addColumn<QString>("captions");   // "" when nothing is shown
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("nameValue");  // the name field, where there is one
        for (const char *b : {"sqlite", "pg"}) {
            // At a store with codes the buttons offer D01–D03, including the TKSALEDEPT row, while
            // the tab-2 field offers only D01 and D02. At ZHQ without codes the store list appears
            // instead, at a store without codes nothing opens, and the customer pick writes the
            // name 永豐商行, not the code.
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("selling units") << b << "cmdStoreID" << "S01" << true << "序號|銷售部門" << "D01,D02,D03"
                                  << "txtStoreID" << "D03" << "總務部";
            *row("redeeming units at hq with codes") << b << "cmdUStoreID" << "ZHQ" << true << "序號|回收部門"
                                                     << "D01,D02,D03" << "txtUStoreID" << "D03" << "總務部";
            *row("selling stores at hq") << b << "cmdStoreID" << "ZHQ" << false << "店代號|店名" << "S03,S01,S10,S99"
                                         << "txtStoreID" << "S99" << "倉庫";
            *row("redeeming stores at hq") << b << "cmdUStoreID" << "ZHQ" << false << "店代號|店名"
                                           << "S03,S01,S10,S99" << "txtUStoreID" << "S99" << "倉庫";
            *row("selling, store without codes") << b << "cmdStoreID" << "S01" << false << "" << "" << "txtStoreID"
                                                 << "keep" << "";
            *row("redeeming, store without codes") << b << "cmdUStoreID" << "S01" << false << "" << ""
                                                   << "txtUStoreID" << "keep" << "";
            *row("tab 2 codes") << b << "txtUStoreID2" << "S01" << true << "序號|回收部門" << "D01,D02"
                                << "txtUStoreID2" << "D02" << "業務部";
            *row("tab 2 stores at hq") << b << "txtUStoreID2" << "ZHQ" << false << "店代號|店名" << "S03,S01,S10,S99"
                                       << "txtUStoreID2" << "S99" << "倉庫";
            *row("tab 2, store without codes") << b << "txtUStoreID2" << "S01" << false << "" << "" << "txtUStoreID2"
                                               << "keep" << "";
            *row("ticket types") << b << "cmdTKType" << "S01" << true << "券別|券名" << "A1,B2,C3" << "txtTKType"
                                 << "C3" << "提貨券";
            *row("ticket types, tab 1") << b << "cmdTKType2" << "S01" << true << "券別|券名" << "A1,B2,C3"
                                        << "txtTKType2" << "C3" << "提貨券";
            *row("customers") << b << "cmdCust" << "ZHQ" << false << "客戶編號|客戶名稱" << "C001,C002" << "txtTKCust"
                              << "永豐商行" << "";
        }
    }
    void lists()
    {
        QFETCH(QString, backend);
        QFETCH(QString, trigger);
        QFETCH(QString, site);
        QFETCH(bool, codes);
        QFETCH(QString, captions);
        QFETCH(QString, rows);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, nameValue);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(listTables(codes));
        gAPID = site;
        Window w;
        QLineEdit *target = w.get(field);
        target->setText("keep");
        // Fields with a name box beside them; fields missing from the map, such as txtTKCust, get
        // no name check.
        const QHash<QString, QLineEdit *> names{{"txtTKType", w.f.txtTKTypeName}, {"txtTKType2", w.f.txtTKTypeName2},
                                                {"txtStoreID", w.f.txtStoreIDName}, {"txtUStoreID", w.f.txtUStoreIDName},
                                                {"txtUStoreID2", w.f.txtUStoreID2Name}};
        QLineEdit *name = names.value(field);
        if (name)
            name->setText("keep");
        QString seenCaptions;
        QStringList seenRows;
        // Records the header captions and the first column of each data row, then picks the last
        // row by clicking its second column.
        WhenShown(m, [&](QWidget &win) {
            auto &p = static_cast<CodePicker &>(win);
            const FlexGrid &g = p.grid();
            seenCaptions = g.TextMatrix(0, 0) + '|' + g.TextMatrix(0, 1);
            for (int r = 1; r < g.Rows(); ++r)
                seenRows << g.TextMatrix(r, 0);
            ClickCell(*p.fgCode, g.Rows() - 1, 1);
        });
        // get<QPushButton> returns null when the trigger names a line edit, which is then
        // double-clicked; either way get brings its page forward.
        if (auto b = w.get<QPushButton>(trigger)) {
            QVERIFY(b->isEnabled());
            b->click();
        } else {
            QTest::mouseDClick(w.get(trigger), Qt::LeftButton);
        }
        QCOMPARE(m.shown.size(), captions.isEmpty() ? 0 : 1);
        QCOMPARE(seenCaptions, captions);
        QCOMPARE(seenRows.join(','), rows);
        QCOMPARE(target->text(), value);
        if (name)
            QCOMPARE(name->text(), value == "keep" ? QStringLiteral("keep") : nameValue);
        // the unit fields hold codes: their name also shows as the field's tip,
        // and typing over the code takes the name away
        if (name && field.contains("StoreID") && value != "keep") {
            QCOMPARE(target->toolTip(), nameValue);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Backspace);
            QCOMPARE(name->text(), QString());
            QCOMPARE(target->toolTip(), QString());
        }
    }

    // The store selector of the "特殊報表" page, from its button and from
    // Space in the field: the picked store lands in the field and the focus
    // moves on.
    void storeSelector_data()
    {
        // focusAfter: the button leaves the focus in the store field, while Space in the field
        // moves it on to txtEndDate.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("focusAfter");
        for (const char *b : {"sqlite", "pg"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 button").arg(b))) << b << "button" << "txtUStoreID3";
            QTest::newRow(qPrintable(QStringLiteral("%1 space").arg(b))) << b << "space" << "txtEndDate";
        }
    }
    void storeSelector()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QFETCH(QString, focusAfter);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(listTables(false));
        Window w;
        QLineEdit *e = w.get("txtUStoreID3");
        e->setText("S03");
        WhenShown(m, [&](QWidget &) {
            fmStoreDisp &s = fmStoreDisp::instance();
            const FlexGrid &g = s.fgList->grid();
            // Opens zone B by clicking its row in column 0, then picks S10 by clicking its row in
            // column 1.
            ClickCell(*s.fgList, g.FindRow(u"B", 1, 0), 0);   // opens zone B
            ClickCell(*s.fgList, g.FindRow(u"S10", 1, 1), 1);
        });
        if (how == "button") {
            QVERIFY(w.f.cmdStore->isEnabled());
            QTest::mouseClick(w.f.cmdStore, Qt::LeftButton);
        } else {
            QVERIFY(w.focusOn(e));
            QTest::keyClick(e, Qt::Key_Space);
        }
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(e->text(), QStringLiteral("S10"));
        QCOMPARE(w.f.txtUStoreID3Name->text(), QStringLiteral("十號店"));
        QCOMPARE(focusName(w.f), focusAfter);
        // the keyboard is back in the main window
        QTRY_VERIFY(w.f.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), w.f.focusWidget());

        // leaving the selector changes nothing; Space never types a blank
        m.answers.enqueue(QStringLiteral("cmdCancel"));
        QVERIFY(w.focusOn(e));
        QTest::keyClick(e, Qt::Key_Space);
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(e->text(), QStringLiteral("S10"));
        QCOMPARE(focusName(w.f), QStringLiteral("txtUStoreID3"));

        // every store: no code, and the name box says so
        WhenShown(m, [&](QWidget &) {
            fmStoreDisp &s = fmStoreDisp::instance();
            s.chkSelectStoreAll->click();
            s.cmdOK->click();
        });
        QTest::mouseClick(w.f.cmdStore, Qt::LeftButton);
        QCOMPARE(e->text(), QString());
        QCOMPARE(w.f.txtUStoreID3Name->text(), QStringLiteral("(全部分店)"));
    }

    // The printer list is the installed printers (CUPS), numbered from 0.
    void printerList()
    {
        // Needs the print queue given by TestQueue. The picker's rows are expected as "index=name"
        // built from InstalledPrinters, with an empty first header caption, and picking the
        // queue's row writes it into txtPrinter.
        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        ScriptedModal &m = Scripted();
        Window w;
        QStringList seen;
        QString captions;
        WhenShown(m, [&](QWidget &win) {
            auto &p = static_cast<CodePicker &>(win);
            const FlexGrid &g = p.grid();
            captions = g.TextMatrix(0, 0) + '|' + g.TextMatrix(0, 1);
            for (int r = 1; r < g.Rows(); ++r)
                seen << g.TextMatrix(r, 0) + '=' + g.TextMatrix(r, 1);
            ClickCell(*p.fgCode, g.FindRow(queue, 1, 1), 1);
        });
        QTest::mouseDClick(w.get("txtPrinter"), Qt::LeftButton);
        QStringList expected;
        const QStringList installed = PrintDocument::InstalledPrinters();
        for (int i = 0; i < installed.size(); ++i)
            expected << QString::number(i) + '=' + installed[i];
        QCOMPARE(seen, expected);
        QCOMPARE(captions, QStringLiteral("|印表機名稱"));
        QCOMPARE(w.f.txtPrinter->text(), queue);
    }

    // The labels of the "票券記錄查詢" page empty their fields; an emptied
    // ticket type takes its name along when the focus leaves it.
    void labelsAndTypeNames()
    {
        // Clicking the ticket-type label empties the type and its name but not the ticket number,
        // and shows TKTYPE on the status line; clicking lblTKNo empties the ticket number, and no
        // beep is made.
        ScriptedModal &m = Scripted();
        Window w;
        QLabel *type = w.get<QLabel>("lblTKType2");
        w.f.txtTKType2->setText("A1");
        w.f.txtTKTypeName2->setText("禮券500");
        w.f.txtTKNo->setText("A00001");
        QTest::mouseClick(type, Qt::LeftButton);
        QCOMPARE(w.f.txtTKType2->text() + w.f.txtTKTypeName2->text(), QString());
        QCOMPARE(w.f.txtTKNo->text(), QStringLiteral("A00001"));
        QCOMPARE(w.f.elaMsg->Caption(), QStringLiteral("TKTYPE"));
        QTest::mouseClick(w.f.lblTKNo, Qt::LeftButton);
        QCOMPARE(w.f.txtTKNo->text(), QString());
        QCOMPARE(m.beeps, 0);

        // Runs once per page. The get call only brings the code field's page forward, and the name
        // is preset before each leave.
        for (auto [code, name] : {std::pair{w.f.txtTKType, w.f.txtTKTypeName}, std::pair{w.f.txtTKType2, w.f.txtTKTypeName2}}) {
            w.get(code->objectName());
            for (const char *typed : {"B2", "  "}) {
                QVERIFY(w.focusOn(code));
                code->setText(typed);
                name->setText("禮券1000");
                QTest::keyClick(code, Qt::Key_Tab);
                settle();
                // A code of only blanks clears the name on leaving, while "B2" leaves the preset
                // name in place.
                QCOMPARE(name->text(), QString(typed) == "B2" ? QStringLiteral("禮券1000") : QString());
            }
        }
        QCOMPARE(m.beeps, 0);
    }

    // IsNumeric accepts blanks, a sign, one point and thousands separators before the point, even
    // in uneven groups like "1,234,5". It refuses empty text, a lone sign or point, a separator
    // after the point, full-width digits and an exponent.
    void numericTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("digits") << "2024" << true;
        QTest::newRow("blanks, sign") << "  +12 " << true;
        QTest::newRow("point") << "2024.5" << true;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("separators") << "1,234,5" << true;
        QTest::newRow("separator after point") << "1.2,3" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("sign only") << "-" << false;
        QTest::newRow("full-width digits") << "２０２４" << false;
        QTest::newRow("exponent") << "1e5" << false;
    }
    void numericTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(IsNumeric(text), numeric);
    }
};

QS412_TEST_MAIN(TestCriteria)
#include "tst_criteria.moc"

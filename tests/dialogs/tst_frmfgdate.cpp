/*
 * Tests the calendar date picker frmFgDate. DoCalendar lays out a month in a 7×7 grid: a caption
 * row of weekday names starting on Sunday, then up to six week rows. PickDate and PickDateFrom
 * show the calendar modally and return true only when a day is picked, storing that day in
 * DATEPICKED. The form is one shared instance, so the month it was left on carries from one call
 * to the next, and several tests rely on the order of their calls.
 */
#include "pickerdriver.h"
#include "testsupport.h"
#include "dialogs/frmFgDate.h"
#include "reportoutput/FlexGridView.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class TestFrmFgDate : public QObject {
    Q_OBJECT
private slots:
    // The month laid out in week rows: where day 1 goes, how many days, how
    // many week rows, and which cell is selected.
    void doCalendar_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("firstCol");
        QTest::addColumn<int>("weekRows");
        QTest::addColumn<QString>("title");
        // Trace: days 1–3 fill columns 4–6 of row 1, days 4–24 fill rows 2–4, and days 25–29 fill
        // row 5.
        QTest::newRow("leap February, 1st a Thursday") << QDate(2024, 2, 10) << 29 << 4 << 5 << "2024年 2月";
        QTest::newRow("1st a Sunday") << QDate(2024, 9, 30) << 30 << 0 << 5 << "2024年 9月";
        // Trace: days 1–2 fill row 1, days 3–30 fill rows 2–5, and day 31 needs row 6.
        QTest::newRow("31 days from a Friday") << QDate(2024, 3, 31) << 31 << 5 << 6 << "2024年 3月";
        QTest::newRow("30 days from a Saturday") << QDate(2024, 6, 1) << 30 << 6 << 6 << "2024年 6月";
        // The 28 days fit in four rows from column 0, yet five week rows are expected.
        QTest::newRow("four weeks exactly") << QDate(2015, 2, 28) << 28 << 0 << 5 << "2015年 2月";
        QTest::newRow("December") << QDate(2023, 12, 25) << 31 << 5 << 6 << "2023年 12月";
    }
    void doCalendar()
    {
        QFETCH(QDate, date);
        QFETCH(int, days);
        QFETCH(int, firstCol);
        QFETCH(int, weekRows);
        QFETCH(QString, title);
        frmFgDate &f = frmFgDate::instance();
        f.DoCalendar(date);
        const FlexGrid &g = f.fgCal->grid();

        // The grid is always 7×7 and hides row 6 when a month needs only five week rows.
        QCOMPARE(g.Rows(), 7);
        QCOMPARE(g.Cols(), 7);
        QCOMPARE(g.TextMatrix(0, 0), QStringLiteral("週日"));
        QCOMPARE(g.TextMatrix(0, 6), QStringLiteral("週六"));
        // Only day cells carry text, so the non-empty cell count must equal the month's length.
        int filled = 0;
        for (int r = 1; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                filled += !g.TextMatrix(r, c).isEmpty();
        QCOMPARE(filled, days);
        QCOMPARE(CellOf(g, 1).row, 1);
        QCOMPARE(CellOf(g, 1).col, firstCol);
        QCOMPARE(CellOf(g, days).row == 6, weekRows == 6);
        QCOMPARE(f.WeekRows(), weekRows);
        QCOMPARE(g.RowHidden(6), weekRows == 5);
        QCOMPARE(f.Label1->text(), title);
        QCOMPARE(f.lblDate->text(), date.toString("yyyy/MM/dd"));
        // Tag holds the shown month as yyyy/MM.
        QCOMPARE(g.Tag(), date.toString("yyyy/MM"));
        // the date's own day is the selected cell
        QCOMPARE(g.Row(), CellOf(g, date.day()).row);
        QCOMPARE(g.Col(), CellOf(g, date.day()).col);
        // the week rows share the calendar's height below the caption row
        const int inner = f.fgCal->height() - 2 * f.fgCal->frameWidth();
        const int h = (inner - f.fgCal->rowHeight(0)) / weekRows;
        QCOMPARE(f.fgCal->rowHeight(1), h);
        QVERIFY(f.fgCal->rowHeight(0) + weekRows * h <= inner);
    }

    // Picking a day, by mouse and keyboard, and the clicks that pick nothing.
    void pick_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QDate>("picked");
        QTest::newRow("click day 7") << "click7" << true << QDate(2024, 5, 7);
        QTest::newRow("enter on the start day") << "enter" << true << QDate(2024, 5, 20);
        // Right moves from the start day, 20, to 21.
        QTest::newRow("arrow then space") << "rightSpace" << true << QDate(2024, 5, 21);
        QTest::newRow("previous month, then click 7") << "prev7" << true << QDate(2024, 4, 7);
        // PageDown moves to the same day next month. The keypad Enter key picks just as Return
        // does.
        QTest::newRow("PageDown, then Enter") << "pgdnEnter" << true << QDate(2024, 6, 20);
        // 2000/01/01 is the value seeded into DATEPICKED, so these rows show it was left
        // untouched.
        QTest::newRow("empty cell") << "empty" << false << QDate(2000, 1, 1);
        QTest::newRow("caption row") << "caption" << false << QDate(2000, 1, 1);
        QTest::newRow("離開") << "cmdExit" << false << QDate(2000, 1, 1);
        QTest::newRow("esc") << "esc" << false << QDate(2000, 1, 1);
        QTest::newRow("title-bar close") << "close" << false << QDate(2000, 1, 1);
    }
    void pick()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        QFETCH(QDate, picked);
        ScriptedModal &m = Scripted();
        frmFgDate &f = frmFgDate::instance();
        // Seeding DATEPICKED lets the rows that pick nothing check that it is unchanged.
        f.DATEPICKED = QDate(2000, 1, 1);
        bool nothingPicked = false;
        WhenShown(m, [&](QWidget &) {
            FlexGridView &v = *f.fgCal;
            const FlexGrid &g = v.grid();
            if (how == "click7") {
                ClickCell(v, CellOf(g, 7).row, CellOf(g, 7).col);
            } else if (how == "enter") {
                QTest::keyClick(&v, Qt::Key_Return);
            } else if (how == "rightSpace") {
                QTest::keyClick(&v, Qt::Key_Right);
                QTest::keyClick(&v, Qt::Key_Space);
            } else if (how == "prev7") {
                f.imgPrev->click();
                ClickCell(v, CellOf(g, 7).row, CellOf(g, 7).col);
            } else if (how == "pgdnEnter") {
                QTest::keyClick(&v, Qt::Key_PageDown);
                QTest::keyClick(&v, Qt::Key_Enter);
            } else if (how == "empty" || how == "caption") {
                // May 2024 starts on a Wednesday: row 1 column 0 is empty
                ClickCell(v, how == "empty" ? 1 : 0, 0);
                // The form is still visible after the click, which shows the click picked nothing.
                nothingPicked = f.isVisible();
                f.cmdExit->click();
            } else if (how == "cmdExit") {
                f.cmdExit->click();
            } else if (how == "esc") {
                QTest::keyClick(&v, Qt::Key_Escape);
            } else if (how == "close") {
                f.close();
            }
        });
        QCOMPARE(f.PickDate(QStringLiteral("2024/05/20")), result);
        QCOMPARE(f.DATEPICKED, picked);
        if (how == "empty" || how == "caption")
            QVERIFY(nothingPicked);
        // Each case shows exactly one modal window, titled 選取日期.
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].title, QStringLiteral("選取日期"));
        QVERIFY(f.isHidden());
    }

    // Month steps keep the day where the target month has it.
    void monthSteps_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        // The day is clamped to the target month's last day: 31 becomes 29 in leap 2024 and 28 in
        // 2023.
        QTest::newRow("03/31 back") << "2024/03/31" << "imgPrev" << "2024/02/29" << "2024年 2月";
        QTest::newRow("01/31 forward") << "2024/01/31" << "imgNext" << "2024/02/29" << "2024年 2月";
        QTest::newRow("non-leap") << "2023/03/31" << "imgPrev" << "2023/02/28" << "2023年 2月";
        QTest::newRow("across the year") << "2023/12/15" << "imgNext" << "2024/01/15" << "2024年 1月";
        QTest::newRow("back across the year") << "2024/01/05" << "imgPrev" << "2023/12/05" << "2023年 12月";
    }
    void monthSteps()
    {
        QFETCH(QString, start);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        ScriptedModal &m = Scripted();
        frmFgDate &f = frmFgDate::instance();
        QString label, date;
        int selectedDay = 0;
        WhenShown(m, [&](QWidget &w) {
            // The button is found by objectName, so the tool buttons must be named imgPrev and
            // imgNext.
            w.findChild<QToolButton *>(button)->click();
            label = f.Label1->text();
            date = f.lblDate->text();
            selectedDay = f.fgCal->grid().TextMatrix(f.fgCal->grid().Row(), f.fgCal->grid().Col()).toInt();
            f.cmdExit->click();
        });
        QVERIFY(!f.PickDate(start));
        QCOMPARE(date, shown);
        QCOMPARE(label, title);
        // For example, "2024/02/29" gives 29, which must be the day in the selected cell.
        QCOMPARE(selectedDay, shown.right(2).toInt());
    }

    // A date field's calendar opens on the date in the field; an empty field
    // or one holding no date opens where the calendar was left.
    void opensOnTheFieldsDate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("opened");
        QTest::newRow("a date") << "2024/03/15" << "2024/03/15";
        QTest::newRow("the short form") << "2023/1/9" << "2023/01/09";
        // A six-digit month field opens on the first day of that month.
        QTest::newRow("a month field") << "202402" << "2024/02/01";
        QTest::newRow("empty") << "" << "2022/08/08";
        QTest::newRow("no date") << "2024/13/40" << "2022/08/08";
    }
    void opensOnTheFieldsDate()
    {
        QFETCH(QString, field);
        QFETCH(QString, opened);
        ScriptedModal &m = Scripted();
        frmFgDate &f = frmFgDate::instance();
        QString shown;
        auto leave = [&](QWidget &) {
            shown = f.lblDate->text();
            f.cmdExit->click();
        };
        WhenShown(m, leave);
        // This first call leaves the calendar on 2022/08/08, which the empty and invalid cases
        // fall back to.
        QVERIFY(!f.PickDate(QStringLiteral("2022/08/08")));
        WhenShown(m, leave);
        QVERIFY(!f.PickDateFrom(field));
        QCOMPARE(shown, opened);
    }

    // Without a start date the calendar opens where it was left; a value that
    // is no date opens today.
    void startMonth()
    {
        ScriptedModal &m = Scripted();
        frmFgDate &f = frmFgDate::instance();
        QString opened;
        auto leaveAfterNext = [&](QWidget &) {
            opened = f.lblDate->text();
            f.imgNext->click();
            f.cmdExit->click();
        };
        // leaveAfterNext steps one month forward before exiting, so each call leaves the calendar
        // a month after where it opened.
        WhenShown(m, leaveAfterNext);
        QVERIFY(!f.PickDate(QStringLiteral("2024/05/20")));
        QCOMPARE(opened, QStringLiteral("2024/05/20"));
        // left on June: opens on June
        WhenShown(m, leaveAfterNext);
        QVERIFY(!f.PickDate());
        QCOMPARE(opened, QStringLiteral("2024/06/20"));
        // after a pick it opens on the picked day
        WhenShown(m, [&](QWidget &) { ClickCell(*f.fgCal, CellOf(f.fgCal->grid(), 3).row, CellOf(f.fgCal->grid(), 3).col); });
        QVERIFY(f.PickDate());
        QCOMPARE(f.DATEPICKED, QDate(2024, 7, 3));
        WhenShown(m, leaveAfterNext);
        QVERIFY(!f.PickDate());
        QCOMPARE(opened, QStringLiteral("2024/07/03"));
        // what is no date opens today
        for (const QVariant &v : {QVariant(QString()), QVariant(QStringLiteral("2024/02/30")), QVariant(QStringLiteral("abc"))}) {
            WhenShown(m, leaveAfterNext);
            QVERIFY(!f.PickDate(v));
            QCOMPARE(opened, QDate::currentDate().toString("yyyy/MM/dd"));
        }
        // a date value is taken as it is
        WhenShown(m, leaveAfterNext);
        QVERIFY(!f.PickDate(QDate(2020, 2, 29)));
        QCOMPARE(opened, QStringLiteral("2020/02/29"));
    }
};

QS412_TEST_MAIN(TestFrmFgDate)
#include "tst_frmfgdate.moc"

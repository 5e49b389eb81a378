/*
 * Tests fmQS412's layout and behaviour without a database: tab captions and order, where controls
 * live, the exit question, the status line, ClearInputs, the grids' fonts and placement on the
 * screen, plus DispElaMsg on a bare vsElastic. Tests that can raise a message box install the
 * ScriptedModal through Scripted() first, so answers come from its queue and every box shown is
 * recorded.
 */
#include "testsupport.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "startup/bmZQ0102.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/FlexGridView.h"
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void pagesInOrder()
    {
        fmQS412 f;
        QCOMPARE(f.windowTitle(), QStringLiteral("票券回收統計 (QS412)"));
        QCOMPARE(f.objectName(), QStringLiteral("fmQS412"));
        QStringList captions;
        for (int i = 0; i < f.tabPage->count(); ++i)
            captions << f.tabPage->tabText(i);
        QCOMPARE(captions.join('|'), QStringLiteral("統計報表|票券記錄查詢|分店回收統計|特殊報表|設定"));
        // The window offers no minimize button.
        QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
        f.show();
        f.tabPage->setCurrentIndex(3);
        // Showing page 3 must make its month field visible, so the field is on that page and not
        // elsewhere.
        QVERIFY(f.txtMonthB->isVisible());
        // the controls of a page live on that page
        QCOMPARE(f.tabPage->widget(1)->findChild<QPushButton *>("cmdQuery"), f.cmdQuery);
        QCOMPARE(f.tabPage->widget(4)->findChild<QLineEdit *>("txtUStoreID4"), f.txtUStoreID4);
        // Controls that form an array are named with their index in parentheses.
        QVERIFY(f.findChild<QLineEdit *>("txtDayRange(4)"));
        QCOMPARE(f.txtChkTKCount->text(), QStringLiteral("5"));   // design text, emptied by the load
    }

    void dispElaMsg_data()
    {
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("expected");
        // -1 means calling without a beep count, where the default of 2 beeps applies.
        QTest::newRow("default") << -1 << 2;
        QTest::newRow("silent") << 0 << 0;
        QTest::newRow("three") << 3 << 3;
    }
    void dispElaMsg()
    {
        QFETCH(int, beeps);
        QFETCH(int, expected);
        ScriptedModal &m = Scripted();
        vsElastic panel;
        int maxFill = 0;
        // the bar is full while the text is first drawn
        struct Spy : QObject {
            vsElastic *p; int *max;
            // Returning false lets every paint go ahead; the filter only records the highest
            // FloodPercent seen at paint time.
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    *max = std::max(*max, p->FloodPercent());
                return false;
            }
        } spy;
        spy.p = &panel;
        spy.max = &maxFill;
        panel.installEventFilter(&spy);
        panel.show();
        if (beeps < 0)
            DispElaMsg(&panel, QStringLiteral("開始列印"));
        else
            DispElaMsg(&panel, QStringLiteral("開始列印"), beeps);
        QCOMPARE(m.beeps, expected);
        QCOMPARE(panel.Caption(), QStringLiteral("開始列印"));
        // The bar was drawn full at least once, and is back to 0 when DispElaMsg returns.
        QCOMPARE(maxFill, 100);
        QCOMPARE(panel.FloodPercent(), 0);
    }

    void exitQuestion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("button, no") << "button" << "No" << false;
        QTest::newRow("button, yes") << "button" << "Yes" << true;
        QTest::newRow("title bar, no") << "close" << "No" << false;
        QTest::newRow("title bar, yes") << "close" << "Yes" << true;
    }
    void exitQuestion()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        ScriptedModal &m = Scripted();
        // The single queued answer is consumed by the exit question.
        m.answers.enqueue(answer);
        fmQS412 f;
        f.show();
        f.elaMsg->setCaption(QStringLiteral("舊訊息"));
        if (how == "button")
            f.cmdExit->click();
        else
            f.close();
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].text, QStringLiteral("確定要離開嗎?"));
        QCOMPARE(m.shown[0].icon, MsgIcon::Information);
        QCOMPARE(m.shown[0].buttons, MsgButtons::YesNo);
        // Yes closes the window and No keeps it open, whichever way the close was asked for.
        QCOMPARE(f.isVisible(), !ends);
        // only the exit button empties the status line first
        QCOMPARE(f.elaMsg->Caption(), how == "button" ? QString() : QStringLiteral("舊訊息"));
    }

    void statusLineClickEmptiesIt()
    {
        Scripted();
        fmQS412 f;
        f.show();
        f.elaMsg->setCaption(QStringLiteral("訊息"));
        // A left click on the status panel empties its caption.
        QTest::mouseClick(f.elaMsg, Qt::LeftButton);
        QCOMPARE(f.elaMsg->Caption(), QString());
    }

    void clearInputsKeepsTextFields()
    {
        fmQS412 f;
        for (QLineEdit *e : f.findChildren<QLineEdit *>())
            e->setText(QStringLiteral("x"));
        ClearInputs(f);
        for (QLineEdit *e : f.findChildren<QLineEdit *>())
            QCOMPARE(e->text().isEmpty(), !e->objectName().startsWith(QStringLiteral("text")));
        QCOMPARE(f.textTKBatch->text(), QStringLiteral("x"));
        QCOMPARE(f.txtDayRange[2]->text(), QString());
    }

    // The grids show their captions and cells in the window's font (細明體
    // 11.25), the caption header too, in rows as tall as it; the grid's own
    // font, which measures the widths the grid print lays out with, stays
    // the toolkit's.
    void gridsInTheWindowsFont()
    {
        fmQS412 f;
        f.show();
        for (FlexGridView *view : {f.fgList, f.fgCU}) {
            FlexGrid &g = view->grid();
            // A header row and one data row give the view both kinds of cell to draw.
            g.SetCols(2);
            g.SetRows(2);
            g.SetFixedRows(1);
            g.SetTextMatrix(0, 0, QStringLiteral("回收日期"));
            g.SetTextMatrix(1, 0, QStringLiteral("2026/12/01"));
            QCOMPARE(view->font(), f.font());
            QCOMPARE(view->horizontalHeader()->font(), f.font());
            for (int r : {0, 1})
                QVERIFY(!g.data(g.index(r, 0), Qt::FontRole).isValid());
            QVERIFY(!g.headerData(0, Qt::Horizontal, Qt::FontRole).isValid());
            // Rows are the window font's height plus 6 pixels, e.g. a 15-pixel font gives 21-pixel
            // rows.
            QCOMPARE(view->verticalHeader()->defaultSectionSize(), QFontMetrics(f.font()).height() + 6);
            // The grid's own font, used to lay out the grid print, stays the application default.
            QCOMPARE(g.Font(), QApplication::font());
        }
    }

    // The window opens inside the screen's free area and no larger than it,
    // whatever the screen (the test platform's is 800 x 600, smaller than the
    // window's design size); what does not fit scrolls.
    void fitsTheScreen()
    {
        fmQS412 f;
        PlaceMainForm(f);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        PlaceMainForm(f);   // once more with the frame known
        // availableGeometry leaves out space the platform reserves, such as task bars.
        const QRect avail = f.screen()->availableGeometry();
        QVERIFY2(avail.contains(f.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(f.frameGeometry().x()).arg(f.frameGeometry().y())
                                                                   .arg(f.frameGeometry().width()).arg(f.frameGeometry().height())));
        // the status bar stays in sight below the pages
        QVERIFY(f.rect().contains(QRect(f.picStatus->mapTo(&f, QPoint(0, 0)), f.picStatus->size())));
        // A screenshot is saved only when QS412_SCREENSHOT_DIR is set.
        if (!qEnvironmentVariableIsEmpty("QS412_SCREENSHOT_DIR"))
            f.screen()->grabWindow(0).save(qEnvironmentVariable("QS412_SCREENSHOT_DIR") + "/mainwindow.png");
    }
};

QS412_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

#include "printtest.h"
#include "testsupport.h"
#include "reportoutput/frmPrint.h"
#include "reportoutput/frmVSPBlank.h"
#include "base/globals.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWheelEvent>
#include <QPageRanges>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QtTest>
#include <memory>

namespace {
std::unique_ptr<PreviewWindow> makeWindow(const QString &kind)
{
    if (kind == QLatin1String("frmPrint"))
        return std::make_unique<frmPrint>();
    return std::make_unique<frmVSPBlank>();
}

// A report-like document of the given number of pages.
void fillPages(PreviewWindow &w, int pages)
{
    w.vsp.StartDoc();
    int n = 0;
    while (w.vsp.PageCount() < pages || w.vsp.CurrentY() + 2 * w.vsp.LineHeight() < w.vsp.PageHeight() - w.vsp.MarginBottom()) {
        w.vsp.Paragraph(QStringLiteral("line %1").arg(++n));
        if (w.vsp.PageCount() > pages) {
            // one line too many: start again with one line fewer
            w.vsp.StartDoc();
            for (int i = 1; i < n; ++i)
                w.vsp.Paragraph(QStringLiteral("line %1").arg(i));
            break;
        }
    }
}

void click(QPushButton *b) { b->click(); }

// The number of the last "line n" paragraph on a page.
int FindLastLine(const PrintDocument &doc, int page)
{
    int last = 0;
    for (const PageText &t : doc.PageTexts(page))
        if (t.text.startsWith(QLatin1String("line ")))
            last = std::max(last, t.text.mid(5).toInt());
    return last;
}
} // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void windows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("frmVSPBlank") << "frmVSPBlank";
        QTest::newRow("frmPrint") << "frmPrint";
    }

    void windows()
    {
        QFETCH(QString, kind);
        TempInstall inst;
        auto w = makeWindow(kind);
        QCOMPARE(w->windowTitle(), QStringLiteral("報表預覽畫面"));
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w->vsView->Zoom(), 80);
        QVERIFY(w->vsView->FitMode());

        // the bar: buttons in their order, captions and tooltips
        QStringList order;
        QLayout *bar = w->vsFrame->layout();
        for (int i = 0; i < bar->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(bar->itemAt(i)->widget()))
                order << b->objectName() + "=" + (b->text().isEmpty() ? b->toolTip() : b->text());
        QCOMPARE(order, QStringList({"cmdSetupPrinter=指定印表機", "cmdFirst=第一頁", "cmdPrevious=上一頁",
                                     "cmdNext=下一頁", "cmdLast=最後一頁", "cmdSaveXLS=存檔XLS", "cmdSaveXLSX=存檔XLSX",
                                     "cmdSaveData=存檔資料", "cmdSaveDoc=存檔CSV", "cmdSavePDF=存檔PDF", "cmdPrintPage=列印本頁", "cmdPrint=&P 列印",
                                     "cmdChart=圖表", "cmdExit=離開"}));

        // save buttons follow the export column count, also back and forth on one window
        w->ResetPage(10);
        QVERIFY(!w->cmdSaveDoc->isHidden() && !w->cmdSaveXLS->isHidden() && !w->cmdSaveXLSX->isHidden());
        QCOMPARE(w->fgList.Cols(), 10);
        QCOMPARE(w->fgList.Rows(), 0);
        w->ResetPage();
        QVERIFY(w->cmdSaveDoc->isHidden() && w->cmdSaveXLS->isHidden() && w->cmdSaveXLSX->isHidden());
        QCOMPARE(w->fgList.Cols(), 100);
        // the data export is offered when the report made one
        QVERIFY(w->cmdSaveData->isHidden());
        w->report().data.SetColumns({{"券號", DataTable::Type::Text}});
        w->ResetPage();
        QVERIFY(!w->cmdSaveData->isHidden());
        // 圖表 only for a report whose data draws a chart, and only with rows to draw
        QVERIFY(w->cmdChart->isHidden());
        DataTable &data = w->report().data;
        data.SetColumns({{"店別", DataTable::Type::Text}, {"金額", DataTable::Type::Amount}});
        data.chart = ChartSpec{ChartSpec::Kind::SortedBar, "各分店回收金額", "店別", {}, {"金額"}, "回收金額"};
        w->ResetPage();
        QVERIFY(w->cmdChart->isHidden());
        for (const auto &[store, amount] : {std::pair{"001", "1500"}, {"002", "9000"}, {"001", "4000"}, {"003", "700"}})
            data.AddRow({store, amount});
        w->ResetPage();
        QVERIFY(!w->cmdChart->isHidden());
        // it shows the chart in place of the pages, and the pages again
        w->cmdChart->click();
        QVERIFY(w->chartView && w->chartView->isVisibleTo(w.get()) && !w->vsView->isVisibleTo(w.get()));
        auto *bars = qobject_cast<QBarSeries *>(w->chartView->chart()->series().value(0));
        QVERIFY(bars && bars->barSets().size() == 1);
        QCOMPARE(bars->barSets()[0]->at(0), 9000.0);   // the largest first
        QCOMPARE(bars->barSets()[0]->sum(), 15200.0);
        QVERIFY(!w->cmdNext->isEnabled());
        if (const QString shots = qEnvironmentVariable("QS412_SHOT_DIR"); !shots.isEmpty()) {
            w->showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTest::qWait(300);
            w->grab().save(shots + QStringLiteral("/chart-%1.png").arg(kind));
        }
        w->cmdChart->click();
        QVERIFY(!w->chartView->isVisibleTo(w.get()) && w->vsView->isVisibleTo(w.get()));
        w->report().data = {};
        w->ResetPage(10);
        QCOMPARE(w->vsp.TableSeparators(), kind == "frmPrint" ? QStringLiteral("#;") : QStringLiteral("|;"));
        QCOMPARE(w->vsp.FontName(), kind == "frmPrint" ? QStringLiteral("標楷體") : QStringLiteral("細明體"));
        QCOMPARE(w->vsp.MarginTop(), 1200);
        QCOMPARE(w->vsp.MarginBottom(), 1000);

        // export lines: split at the current column separator, the row end dropped
        w->vsp.SetTableSeparators("|;");
        w->AddFGLine(QStringLiteral("日期|帳單號|金額|票券號;"));
        w->AddFGLine(QString());
        w->AddFGLine(QStringLiteral("a|b|"));
        QCOMPARE(w->fgList.Rows(), 3);
        QStringList first;
        for (int c = 0; c < 5; ++c)
            first << w->fgList.TextMatrix(0, c);
        QCOMPARE(first, QStringList({"日期", "帳單號", "金額", "票券號", ""}));
        for (int c = 0; c < 10; ++c)
            QCOMPARE(w->fgList.TextMatrix(1, c), QString());
        QCOMPARE(w->fgList.TextMatrix(2, 2), QString());
        w->vsp.SetTableSeparators("#;");
        w->AddFGLine(QStringLiteral("x#y|z;"));
        QCOMPARE(w->fgList.TextMatrix(3, 1), QStringLiteral("y|z"));

        // paging: nothing before the first page or after the last
        ScriptedModal &m = Scripted();
        click(w->cmdSetupPrinter);                 // no pages yet: no dialog
        QVERIFY(m.shown.isEmpty());
        fillPages(*w, 3);
        w->vsp.EndDoc();
        QCOMPARE(w->vsp.PageCount(), 3);
        QCOMPARE(w->vsView->PreviewPage(), 1);
        click(w->cmdPrevious);
        QCOMPARE(w->vsView->PreviewPage(), 1);
        click(w->cmdNext);
        click(w->cmdNext);
        QCOMPARE(w->vsView->PreviewPage(), 3);
        click(w->cmdNext);
        QCOMPARE(w->vsView->PreviewPage(), 3);
        click(w->cmdFirst);
        QCOMPARE(w->vsView->PreviewPage(), 1);
        click(w->cmdLast);
        QCOMPARE(w->vsView->PreviewPage(), 3);
        click(w->cmdSetupPrinter);                 // cancelled: nothing printed, nothing reported
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, QStringLiteral("printer"));

        // the bar toggles between fitting the page and the zoom
        QTest::mouseClick(w->vsFrame, Qt::LeftButton, {}, QPoint(w->vsFrame->width() - 5, 5));
        QVERIFY(!w->vsView->FitMode());
        QTest::mouseClick(w->vsFrame, Qt::LeftButton, {}, QPoint(w->vsFrame->width() - 5, 5));
        QVERIFY(w->vsView->FitMode());
        // a click on the page: real size, and back to the whole page; a drag is no click
        QWidget *page = w->vsView->viewport();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!w->vsView->FitMode());
        QCOMPARE(w->vsView->Zoom(), 100);
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(120, 120));
        QVERIFY(!w->vsView->FitMode());
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(w->vsView->FitMode());

        // shown modally, 離開 hides it and the report goes on
        m.answers.enqueue(QStringLiteral("cmdExit"));
        modal().ShowModal(*w);
        QVERIFY(w->isHidden());
        QCOMPARE(m.shown.last().kind, QStringLiteral("window"));
        QCOMPARE(m.shown.last().title, QStringLiteral("報表預覽畫面"));

        QVERIFY(!w->IsPrinterInstalled(QString()));
        QVERIFY(!w->IsPrinterInstalled(QStringLiteral("沒有這台印表機")));
        if (!TestQueue().isEmpty())
            QVERIFY(w->IsPrinterInstalled(TestQueue()));
    }

    // The keys and the wheel of a document viewer, in both windows, beside
    // the buttons: paging, the page box, zoom, printing and leaving.
    void keysAndWheel_data() { windows_data(); }
    void keysAndWheel()
    {
        QFETCH(QString, kind);
        TempInstall inst;
        auto w = makeWindow(kind);
        w->ResetPage(3);
        fillPages(*w, 4);
        w->vsp.EndDoc();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        PrintControl &v = *w->vsView;
        v.setFocus();
        QCOMPARE(w->txtPage->text(), QStringLiteral("1 / 4"));

        const std::pair<int, int> keys[] = {{Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 4},
                                            {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 3}, {Qt::Key_Home, 1},
                                            {Qt::Key_PageUp, 1}, {Qt::Key_End, 4}};
        for (auto [k, page] : keys) {
            QTest::keyClick(&v, Qt::Key(k));
            QCOMPARE(v.PreviewPage(), page);
        }
        QCOMPARE(w->txtPage->text(), QStringLiteral("4 / 4"));

        // a number typed into the page box goes to that page; beyond the last it stays
        w->txtPage->setFocus();
        w->txtPage->selectAll();
        QTest::keyClicks(w->txtPage, "2");
        QTest::keyClick(w->txtPage, Qt::Key_Return);
        QCOMPARE(v.PreviewPage(), 2);
        QCOMPARE(w->txtPage->text(), QStringLiteral("2 / 4"));
        w->txtPage->setFocus();
        w->txtPage->selectAll();
        QTest::keyClicks(w->txtPage, "9");
        QTest::keyClick(w->txtPage, Qt::Key_Return);
        QCOMPARE(v.PreviewPage(), 2);

        // zoom by keys, from the fitted page on
        v.setFocus();
        QVERIFY(v.FitMode());
        const int fitted = v.ShownZoom();
        QTest::keyClick(&v, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(!v.FitMode());
        QVERIFY2(v.Zoom() > fitted, qPrintable(QString("%1 after %2").arg(v.Zoom()).arg(fitted)));
        const int in = v.Zoom();
        QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(v.Zoom() < in);

        auto wheel = [&](int dy, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            const QPoint at = v.viewport()->rect().center();
            QWheelEvent e(at, v.viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(v.viewport(), &e);
        };
        // Ctrl+wheel zooms
        const int before = v.Zoom();
        wheel(120, Qt::ControlModifier);
        QVERIFY(v.Zoom() > before);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(v.Zoom(), before);

        // the wheel turns the page only at the page's end
        v.SetZoom(300);
        QScrollBar *bar = v.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        v.SetPreviewPage(2);
        wheel(-120);
        QCOMPARE(v.PreviewPage(), 2);   // scrolled down within the page
        QVERIFY(bar->value() > 0);
        bar->setValue(bar->maximum());
        wheel(-120);
        QCOMPARE(v.PreviewPage(), 3);
        QCOMPARE(bar->value(), 0);
        wheel(120);
        QCOMPARE(v.PreviewPage(), 2);   // back at the bottom of the page before
        QCOMPARE(bar->value(), bar->maximum());
        v.SetFitMode(true);             // a whole page on screen: every turn of the wheel is a page
        wheel(-120);
        QCOMPARE(v.PreviewPage(), 3);

        // Ctrl+P is 列印; Esc leaves
        QObject::disconnect(w->cmdPrint, &QPushButton::clicked, nullptr, nullptr);
        QSignalSpy printed(w->cmdPrint, &QPushButton::clicked);
        QTest::keyClick(&v, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printed.size(), 1);
        QTest::keyClick(&v, Qt::Key_Escape);
        QVERIFY(w->isHidden());
    }

    // "指定印表機" prints what the print dialog asked for: its page range or
    // the page on screen, and its copies, as the queue's PDF shows.
    void printerDialogRangeAndCopies_data()
    {
        QTest::addColumn<QString>("range");     // "all", "current" or the dialog's page text
        QTest::addColumn<int>("copies");
        QTest::addColumn<QList<int>>("order");  // the document's pages, as the PDF holds them
        QTest::newRow("range 2-3") << "2-3" << 1 << QList<int>{2, 3};
        QTest::newRow("page on screen, two copies") << "current" << 2 << QList<int>{3, 3};
        QTest::newRow("pages 1 and 4, two copies") << "1,4" << 2 << QList<int>{1, 4, 1, 4};
        QTest::newRow("all") << "all" << 1 << QList<int>{1, 2, 3, 4};
    }
    void printerDialogRangeAndCopies()
    {
        QFETCH(QString, range);
        QFETCH(int, copies);
        QFETCH(QList<int>, order);
        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        TempInstall inst;
        frmVSPBlank w;
        w.ResetPage(3);
        fillPages(w, 4);
        w.vsp.EndDoc();
        QCOMPARE(w.vsp.PageCount(), 4);
        w.vsView->SetPreviewPage(3);
        ScriptedModal &m = Scripted();
        const QString title = QStringLiteral("qs412range%1%2").arg(QCoreApplication::applicationPid())
                                  .arg(QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression("[^a-z0-9]")));
        m.answers.enqueue(QStringLiteral("OK"));
        m.printerChoice = [&](QPrinter &p) {
            p.setPrinterName(queue);
            p.setDocName(title);
            p.setCopyCount(copies);
            p.setCollateCopies(true);
            if (range == "current") {
                p.setPrintRange(QPrinter::CurrentPage);
            } else if (range != "all") {
                p.setPrintRange(QPrinter::PageRange);
                p.setPageRanges(QPageRanges::fromString(range));
            }
        };
        click(w.cmdSetupPrinter);
        QCOMPARE(m.shown.size(), 1);
        const QString pdf = CupsPdfOf(title);
        QVERIFY2(!pdf.isEmpty(), "no PDF from the cups-pdf queue");
        QCOMPARE(PdfPages(pdf), int(order.size()));
        // each page of the document starts with a line of its own
        for (int i = 0; i < order.size(); ++i) {
            QString first;
            for (const PageText &t : w.vsp.PageTexts(order[i]))
                if (first.isEmpty() && t.text.startsWith("line "))
                    first = t.text;
            const QRegularExpression line("\\b" + QRegularExpression::escape(first) + "\\b");
            QVERIFY2(PdfText(pdf, i + 1).contains(line), qPrintable(QString("PDF page %1 is not page %2").arg(i + 1).arg(order[i])));
        }
        QFile::remove(pdf);
    }

    // A job of more than a few pages shows its progress with a cancel button;
    // a cancelled job never reaches the queue (no half document comes out),
    // and a cancelled PDF leaves no file.
    void cancelledJobSendsNothing_data()
    {
        QTest::addColumn<bool>("toPdf");
        QTest::newRow("printer queue") << false;
        QTest::newRow("PDF file") << true;
    }
    void cancelledJobSendsNothing()
    {
        QFETCH(bool, toPdf);
        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        TempInstall inst;
        QTemporaryDir dir;
        frmVSPBlank w;
        w.ResetPage(3);
        fillPages(w, 8);
        w.vsp.EndDoc();
        ScriptedModal &m = Scripted();
        const QString title = QStringLiteral("qs412cancel%1%2").arg(QCoreApplication::applicationPid()).arg(toPdf ? "pdf" : "queue");
        const QString file = dir.filePath("half.pdf");
        m.answers.enqueue(QStringLiteral("OK"));
        m.printerChoice = [&](QPrinter &p) {
            p.setPrinterName(queue);
            p.setDocName(title);
            if (toPdf) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(file);
            }
        };
        // the user presses 取消 once the progress window is up
        int shownMax = -1, shownAt = -1;
        std::function<void()> cancelWhenShown = [&] {
            if (auto *d = w.findChild<QProgressDialog *>("dlgProgress"); d && d->isVisible()) {
                shownMax = d->maximum();
                shownAt = d->value();
                d->cancel();
                return;
            }
            QTimer::singleShot(0, cancelWhenShown);
        };
        QTimer::singleShot(0, cancelWhenShown);
        click(w.cmdSetupPrinter);
        QCOMPARE(shownMax, 8);
        QVERIFY(shownAt >= 1 && shownAt < 8);
        QVERIFY(m.Messages().isEmpty());   // a cancel is no failure
        if (toPdf) {
            QVERIFY(!QFile::exists(file));
        } else {
            QCOMPARE(CupsPdfOf(title, 5000), QString());
        }
    }

    // With no printer of its own and no default, "&P 列印" and "列印本頁" ask
    // for one with the print dialog instead of failing; the choice stays.
    void noPrinterAsksForOne()
    {
        TempInstall inst;
        frmVSPBlank w;
        if (!w.vsp.Device().isEmpty())
            QSKIP("this machine has a default printer; the case needs a machine without one");
        ScriptedModal &m = Scripted();
        w.ResetPage(3);
        fillPages(w, 2);
        w.vsp.EndDoc();
        w.vsView->SetPreviewPage(2);
        click(w.cmdPrint);                          // the dialog, cancelled: nothing printed, nothing said
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, QStringLiteral("printer"));
        QVERIFY(m.Messages().isEmpty());
        QVERIFY(w.cmdPrint->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(inst.readErr().isEmpty());

        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        const QString title = QStringLiteral("qs412nodefault%1").arg(QCoreApplication::applicationPid());
        m.answers.enqueue(QStringLiteral("OK"));
        m.printerChoice = [&](QPrinter &p) {
            p.setPrinterName(queue);
            p.setDocName(title);
        };
        click(w.cmdPrintPage);                      // the page on screen, on the printer chosen
        QCOMPARE(m.shown.size(), 2);
        const QString pdf = CupsPdfOf(title);
        QVERIFY2(!pdf.isEmpty(), "no PDF from the cups-pdf queue");
        QCOMPARE(PdfPages(pdf), 1);
        QVERIFY(PdfText(pdf).contains(QStringLiteral("line %1").arg(FindLastLine(w.vsp, 2))));
        QFile::remove(pdf);
        click(w.cmdPrint);                          // the choice stays: no second dialog
        QCOMPARE(m.shown.size(), 2);
        const QString all = CupsPdfOf(title);
        QVERIFY(!all.isEmpty());
        QCOMPARE(PdfPages(all), 2);
        QFile::remove(all);
        QVERIFY(m.Messages().isEmpty());
    }

    // The printer and options of "指定印表機" become the preview's printer;
    // a job of more than 50 pages asks first, and "No" sends nothing.
    void chosenPrinterStaysAndLongJobsAsk()
    {
        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        TempInstall inst;
        frmVSPBlank w;
        w.ResetPage(3);
        fillPages(w, 51);
        w.vsp.EndDoc();
        QCOMPARE(w.vsp.PageCount(), 51);
        ScriptedModal &m = Scripted();
        const QString title = QStringLiteral("qs412chosen%1").arg(QCoreApplication::applicationPid());
        m.answers.enqueue(QStringLiteral("OK"));
        m.printerChoice = [&](QPrinter &p) {
            p.setPrinterName(queue);
            p.setDocName(title);
            p.setPrintRange(QPrinter::PageRange);
            p.setPageRanges(QPageRanges::fromString(QStringLiteral("3")));
            p.setCopyCount(2);
            p.setCollateCopies(true);
        };
        click(w.cmdSetupPrinter);                   // two copies of page 3: short, no question
        QCOMPARE(m.shown.size(), 1);
        QString pdf = CupsPdfOf(title);
        QVERIFY2(!pdf.isEmpty(), "no PDF from the cups-pdf queue");
        QCOMPARE(PdfPages(pdf), 2);
        QFile::remove(pdf);

        m.answers.enqueue(QStringLiteral("No"));
        click(w.cmdPrint);                          // 51 pages, twice: asked, refused
        QCOMPARE(m.shown.size(), 2);
        QCOMPARE(m.shown[1].kind, QStringLiteral("msgbox"));
        QCOMPARE(m.shown[1].text, QStringLiteral("共 102 頁，確定列印?"));
        QCOMPARE(m.shown[1].buttons, MsgButtons::YesNo);
        QCOMPARE(CupsPdfOf(title, 3000), QString());

        click(w.cmdPrintPage);                      // the page on screen, on the kept printer, in two copies
        QCOMPARE(m.shown.size(), 2);
        pdf = CupsPdfOf(title);
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(PdfPages(pdf), 2);
        QFile::remove(pdf);

        m.answers.enqueue(QStringLiteral("Yes"));
        click(w.cmdPrint);
        QCOMPARE(m.shown.size(), 3);
        pdf = CupsPdfOf(title, 120000);
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(PdfPages(pdf), 102);
        QFile::remove(pdf);
        QVERIFY(m.Messages().filter(QStringLiteral("cmdPrint")).isEmpty());
    }

    // The window opens inside the screen's free area and no larger, and its
    // button bar wraps so that every button, 離開 included, stays reachable.
    // (Under Xvfb with QS412_SHOT_DIR set, the screen is saved for a look.)
    void fitsTheScreen_data() { windows_data(); }
    void fitsTheScreen()
    {
        QFETCH(QString, kind);
        TempInstall inst;
        auto w = makeWindow(kind);
        w->ResetPage(4);
        fillPages(*w, 2);
        w->vsp.EndDoc();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::qWait(50);
        const QRect avail = w->screen()->availableGeometry();
        QVERIFY2(avail.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(w->frameGeometry().x())
                     .arg(w->frameGeometry().y()).arg(w->frameGeometry().width()).arg(w->frameGeometry().height())
                     .arg(avail.width()).arg(avail.height())));
        for (QPushButton *b : w->vsFrame->findChildren<QPushButton *>()) {
            if (b->isHidden())
                continue;
            const QRect r(b->mapTo(w.get(), QPoint(0, 0)), b->size());
            QVERIFY2(w->rect().contains(r), qPrintable(b->objectName()));
        }
        // narrower than the bar's one row: the bar wraps instead of cutting buttons off
        w->setWindowState(Qt::WindowNoState);
        w->resize(420, 500);
        QTest::qWait(50);
        QVERIFY(w->width() <= 420 + 1);
        const QRect exit(w->cmdExit->mapTo(w.get(), QPoint(0, 0)), w->cmdExit->size());
        QVERIFY2(w->rect().contains(exit), qPrintable(QStringLiteral("%1,%2").arg(exit.right()).arg(w->width())));
        QVERIFY(w->vsView->geometry().top() >= w->vsFrame->geometry().bottom());
        const QString shots = qEnvironmentVariable("QS412_SHOT_DIR");
        if (!shots.isEmpty()) {
            w->setGeometry(avail);
            w->showMaximized();
            QTest::qWait(300);
            w->screen()->grabWindow(0).save(shots + QStringLiteral("/preview-%1.png").arg(kind));
        }
    }

    void pageFrame()
    {
        TempInstall inst;
        QTemporaryDir dir;
        gCustName = QStringLiteral("測試百貨公司");
        // a logo of 96 x 48 pixels at 96 dpi: 1440 x 720 twips
        QImage logo(96, 48, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        logo.setDotsPerMeterX(3780);
        logo.setDotsPerMeterY(3780);
        gLogoFile = dir.filePath("logo.png");
        QVERIFY(logo.save(gLogoFile));

        frmPrint w;
        QVERIFY(!w.report().imgLogo.isNull());
        w.ResetPage(6);
        w.vsp.SetTableSeparators("|;");
        fillPages(w, 3);
        w.fvHeader = QStringLiteral("本店銷售明細表");
        w.fvProgID = QStringLiteral("QS412(F)");
        w.vsp.EndDoc();
        QCOMPARE(w.vsp.PageCount(), 3);

        const int pw = w.vsp.PageWidthOf(2), ph = w.vsp.PageHeightOf(2);
        const PageText pageNo = FindTexts(w.vsp, 2, QStringLiteral("頁次:2/3")).value(0);
        QCOMPARE(pageNo.x + pageNo.w, pw - w.vsp.MarginRight());
        QCOMPARE(pageNo.y, ph - w.vsp.MarginBottom() + 150);
        QCOMPARE(pageNo.size, 8.0);
        QVERIFY(pageNo.bold);
        const PageText prog = FindTexts(w.vsp, 2, QStringLiteral("程式編號:QS412(F)")).value(0);
        QCOMPARE(prog.x, w.vsp.MarginLeft());
        QCOMPARE(prog.y, pageNo.y);
        const QList<PageText> company = FindTexts(w.vsp, 2, gCustName);
        QCOMPARE(company.size(), 2);   // the top line and the footer
        QCOMPARE(company[0].y, 400);
        QCOMPARE(company[0].font, QStringLiteral("標楷體"));
        QVERIFY(qAbs(company[0].x + company[0].w / 2 - (w.vsp.MarginLeft() + pw - w.vsp.MarginRight()) / 2) <= 1);
        const PageText heading = FindTexts(w.vsp, 2, w.fvHeader).value(0);
        QCOMPARE(heading.y, 700);
        QCOMPARE(heading.size, 15.0);
        QVERIFY(heading.bold);
        QVERIFY2(w.vsp.DumpPage(3).contains(QStringLiteral("I 800,500 1440x720")), qPrintable(w.vsp.DumpPage(3).filter(QRegularExpression("^I")).join(";")));

        const QString pdf = dir.filePath("frame.pdf");
        w.vsp.SavePdf(pdf);
        for (int p = 1; p <= 3; ++p) {
            const QString text = PdfText(pdf, p);
            QVERIFY2(text.contains(gCustName), qPrintable(text));
            QVERIFY(text.contains(w.fvHeader));
            QVERIFY(text.contains(QStringLiteral("列印時間: ")));
            QVERIFY(text.contains(QStringLiteral("程式編號:QS412(F)")));
            QVERIFY(text.contains(QStringLiteral("頁次:%1/3").arg(p)));
        }

        // a missing logo and a report that sets neither heading nor program id
        gLogoFile = dir.filePath("missing.png");
        frmPrint bare;
        QVERIFY(bare.report().imgLogo.isNull());
        bare.ResetPage();
        bare.vsp.StartDoc();
        bare.vsp.Paragraph("body");
        bare.vsp.EndDoc();
        const QStringList dump = bare.vsp.DumpPage(1);
        QVERIFY(dump.filter(QRegularExpression("^I ")).isEmpty());
        QCOMPARE(FindTexts(bare.vsp, 1, QStringLiteral("程式編號:")).size(), 1);
        QCOMPARE(FindTexts(bare.vsp, 1, QStringLiteral("頁次:1/1")).size(), 1);
        QVERIFY(inst.readErr().isEmpty());
        gLogoFile.clear();
        gCustName.clear();
    }
};

QS412_TEST_MAIN(TestPreview)
#include "tst_preview.moc"

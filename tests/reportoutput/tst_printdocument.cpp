#include "printtest.h"
#include "testsupport.h"
#include "reportoutput/PrintDocument.h"
#include "base/qserror.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Fmt = QStringLiteral("<1200|>1500|^900;");

QString bodyRows(int from, int to)
{
    QString b;
    for (int i = from; i <= to; ++i)
        b += QStringLiteral("r%1|%2|c;").arg(i).arg(i * 10);
    return b;
}

// Every text of column 0 ("r1", "r2", ...) over all pages, in page order.
QStringList firstCells(const PrintDocument &doc)
{
    QStringList out;
    for (int p = 1; p <= doc.PageCount(); ++p)
        for (const PageText &t : doc.PageTexts(p))
            if (t.text.startsWith('r'))
                out << t.text;
    return out;
}

QStringList expectedCells(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("r%1").arg(i);
    return out;
}
} // namespace

class TestPrintDocument : public QObject {
    Q_OBJECT
private slots:
    void longTableRepeatsItsHeader()
    {
        PrintDocument doc;
        doc.StartDoc();
        doc.Table(Fmt, QStringLiteral("日期|帳單號|金額;"), bodyRows(1, 150), Qt::yellow);
        doc.EndDoc();
        QVERIFY(doc.PageCount() >= 2);
        for (int p = 1; p <= doc.PageCount(); ++p) {
            const QList<PageText> head = FindTexts(doc, p, QStringLiteral("日期"));
            QCOMPARE(head.size(), 1);
            // at the top of the page, above every row
            QCOMPARE(head[0].y, doc.MarginTop() + 30);
            for (const PageText &t : doc.PageTexts(p))
                QVERIFY(t.y >= head[0].y);
            QVERIFY(doc.DumpPage(p).first().contains("fill=#ffff00"));
        }
        // no row lost or doubled at the breaks, and none below the bottom margin
        QCOMPARE(firstCells(doc), expectedCells(150));
        for (int p = 1; p <= doc.PageCount(); ++p)
            for (const PageText &t : doc.PageTexts(p))
                QVERIFY(t.y + t.h <= doc.PageHeightOf(p) - doc.MarginBottom());
    }

    void continuedTableShowsItsHeaderOnlyOnNewPages()
    {
        // the way the reports print: captions as a body, then one continued table per row
        PrintDocument doc;
        doc.StartDoc();
        const QString caption = QStringLiteral("日期|帳單號|金額;");
        doc.Table(Fmt, QString(), caption, {}, Qt::yellow);
        for (int i = 1; i <= 120; ++i)
            doc.Table(Fmt, caption, bodyRows(i, i), Qt::yellow, {}, true);
        doc.EndDoc();
        QVERIFY(doc.PageCount() >= 2);
        for (int p = 1; p <= doc.PageCount(); ++p)
            QCOMPARE(FindTexts(doc, p, QStringLiteral("日期")).size(), 1);
        QCOMPARE(firstCells(doc), expectedCells(120));
        // rows follow each other without gaps
        const QList<PageText> r1 = FindTexts(doc, 1, "r1"), r2 = FindTexts(doc, 1, "r2");
        QCOMPARE(r2[0].y - r1[0].y, r1[0].h + 60);
    }

    void twoColumnsFlowDownThenAcrossThenOn()
    {
        PrintDocument doc;
        doc.SetColumns(2);
        doc.StartDoc();
        const int perColumn = (doc.PageHeight() - doc.MarginTop() - doc.MarginBottom()) / doc.LineHeight();
        const int lines = perColumn * 2 + 5;
        for (int i = 1; i <= lines; ++i)
            doc.Paragraph(QStringLiteral("L%1").arg(i));
        doc.EndDoc();
        QCOMPARE(doc.PageCount(), 2);
        auto at = [&](int page, int i) { return FindTexts(doc, page, QStringLiteral("L%1").arg(i)).value(0); };
        const int secondX = at(1, perColumn + 1).x;
        QCOMPARE(at(1, 1).x, doc.MarginLeft());
        QCOMPARE(at(1, 1).y, doc.MarginTop());
        QCOMPARE(at(1, perColumn).x, doc.MarginLeft());
        QVERIFY(secondX > doc.PageWidth() / 2 - 400 && secondX < doc.PageWidth() / 2 + 400);
        QCOMPARE(at(1, perColumn + 1).y, doc.MarginTop());
        QCOMPARE(at(1, 2 * perColumn).x, secondX);
        QCOMPARE(at(2, 2 * perColumn + 1).x, doc.MarginLeft());
        QCOMPARE(at(2, 2 * perColumn + 1).y, doc.MarginTop());
        // a table in the second column stays inside it
        PrintDocument t;
        t.SetColumns(2);
        t.StartDoc();
        t.SetCurrentY(t.PageHeight());
        t.Paragraph("x");
        t.Table("<1000|>1000;", "", "a|b;");
        QCOMPARE(FindTexts(t, 1, "a").value(0).x, FindTexts(t, 1, "x").value(0).x + 60);
    }

    void alignmentsAndWidths()
    {
        PrintDocument doc;
        doc.StartDoc();
        const int l = doc.MarginLeft(), r = doc.PageWidth() - doc.MarginRight();
        doc.Table(Fmt, QString(), QStringLiteral("a|bb|c;"));
        const PageText a = FindTexts(doc, 1, "a")[0], b = FindTexts(doc, 1, "bb")[0], c = FindTexts(doc, 1, "c")[0];
        QCOMPARE(a.x, l + 60);                                   // "<": left in its cell
        QCOMPARE(b.x + b.w, l + 1200 + 1500 - 60);               // ">": right
        QVERIFY(qAbs(c.x + c.w / 2 - (l + 1200 + 1500 + 450)) <= 1);   // "^": centred
        QVERIFY(doc.DumpPage(1).filter(QRegularExpression("^R \\d+,\\d+ 1500x")).size() == 1);

        // the text alignment places the table and the paragraphs
        doc.SetTextAlign(PrintDocument::Align::Center);
        doc.Table("<1000;", QString(), "mid;");
        const PageText mid = FindTexts(doc, 1, "mid")[0];
        QCOMPARE(mid.x - 60, l + (r - l - 1000) / 2);
        doc.Paragraph("centre");
        const PageText ce = FindTexts(doc, 1, "centre")[0];
        QVERIFY(qAbs(ce.x + ce.w / 2 - (l + r) / 2) <= 1);
        doc.SetTextAlign(PrintDocument::Align::Right);
        doc.Paragraph("right");
        const PageText ri = FindTexts(doc, 1, "right")[0];
        QCOMPARE(ri.x + ri.w, r);
        doc.SetTextAlign(PrintDocument::Align::Left);
        doc.Paragraph("left");
        QCOMPARE(FindTexts(doc, 1, "left")[0].x, l);

        // no border: cells get no lines, a shade still fills them
        doc.SetTableBorder(PrintDocument::Border::None);
        doc.Table("<1000;", QString(), "plain;");
        doc.Table("<1000;", QString(), "shaded;", {}, Qt::yellow);
        const QStringList dump = doc.DumpPage(1);
        QCOMPARE(dump.filter("border").size(), 3 + 1);
        QVERIFY(dump.filter("fill=#ffff00").size() == 1);
    }

    void currentPositionSteps()
    {
        PrintDocument doc;
        doc.StartDoc();
        const int y0 = doc.CurrentY();
        QCOMPARE(y0, doc.MarginTop());
        doc.SetFontSize(12);
        const int lh = doc.LineHeight();
        QVERIFY2(lh > 240 && lh < 480, qPrintable(QString::number(lh)));   // real metrics of a 12 pt line
        doc.Paragraph("one");
        QCOMPARE(doc.CurrentY(), y0 + lh);
        doc.SetCurrentY(doc.CurrentY() + 500);
        doc.Paragraph("two");
        QCOMPARE(FindTexts(doc, 1, "two")[0].y, y0 + lh + 500);
        // text() stays on the line; the next paragraph continues after it
        doc.SetCurrentX(2000);
        doc.Text("head");
        const PageText h = FindTexts(doc, 1, "head")[0];
        QCOMPARE(doc.CurrentX(), 2000 + h.w);
        doc.Paragraph("tail");
        QCOMPARE(FindTexts(doc, 1, "tail")[0].x, 2000 + h.w);
        QCOMPARE(FindTexts(doc, 1, "tail")[0].y, h.y);
        QCOMPARE(doc.CurrentX(), doc.MarginLeft());
        // an empty paragraph is an empty line
        const int y = doc.CurrentY();
        doc.Paragraph(QString());
        QCOMPARE(doc.CurrentY(), y + lh);
        // a bold font is a wider font
        doc.SetFontBold(true);
        const int bold = doc.TextWidth("WWWW");
        doc.SetFontBold(false);
        QVERIFY(bold >= doc.TextWidth("WWWW"));
        // a long line wraps inside the printable width
        doc.Paragraph(QString(400, QChar(0x5B57)));
        for (const PageText &t : doc.PageTexts(1))
            QVERIFY(t.x + t.w <= doc.PageWidth() - doc.MarginRight());
    }

    void editPageDrawsOverFinishedPages()
    {
        PrintDocument doc;
        int ended = 0;
        doc.OnEndDoc = [&] { ++ended; };
        doc.StartDoc();
        doc.Paragraph("body");
        doc.EndDoc();
        QCOMPARE(ended, 1);
        doc.EditPage(1);
        doc.SetCurrentY(doc.PageHeight() - doc.MarginBottom() + 150);
        doc.Paragraph("footer");
        doc.EndEditPage();
        QCOMPARE(doc.PageCount(), 1);
        QCOMPARE(FindTexts(doc, 1, "footer").size(), 1);
        bool threw = false;
        try {
            doc.EditPage(2);
        } catch (const QsError &) {
            threw = true;
        }
        QVERIFY(threw);
        // a fresh document discards the old pages
        doc.StartDoc();
        QCOMPARE(doc.PageCount(), 1);
        QVERIFY(doc.PageTexts(1).isEmpty());
    }

    void orientationAndPrinterChoice()
    {
        PrintDocument doc;
        QVERIFY(!doc.SetDevice(QStringLiteral("no such printer")));
        QVERIFY(!doc.SetDevice(QString()));
        const int w = doc.PageWidth(), h = doc.PageHeight();
        QVERIFY(w < h);
        doc.SetOrientation(PrintDocument::Orientation::Landscape);
        QCOMPARE(doc.PageWidth(), h);
        QCOMPARE(doc.PaperWidth(), w);
        doc.StartDoc();
        QCOMPARE(doc.PageWidthOf(1), h);
        QCOMPARE(doc.PageOrientationOf(1), PrintDocument::Orientation::Landscape);
    }

    void pdfOutputReadsBack()
    {
        QTemporaryDir dir;
        PrintDocument doc;
        doc.StartDoc();
        doc.SetFontSize(14);
        doc.Paragraph(QStringLiteral("回收期間統計表(A)"));
        doc.SetFontSize(10);
        doc.Table(Fmt, QStringLiteral("客戶別|券號|售價;"), bodyRows(1, 120), Qt::yellow);
        doc.SetOrientation(PrintDocument::Orientation::Landscape);
        doc.Table(Fmt, QString(), bodyRows(121, 200));
        doc.EndDoc();
        const QString pdf = dir.filePath("doc.pdf");
        QVERIFY(doc.SavePdf(pdf));
        QCOMPARE(PdfPages(pdf), doc.PageCount());
        QVERIFY(PdfText(pdf, 1).contains(QStringLiteral("回收期間統計表(A)")));
        QVERIFY(PdfText(pdf, 2).contains(QStringLiteral("客戶別")));
        QVERIFY(PdfText(pdf, doc.PageCount()).contains("r200"));

        // a file that cannot be written is a failure, not a silent success
        QString why;
        QVERIFY(!doc.SavePdf(dir.filePath("no/such/folder/x.pdf"), 0, 0, &why));
        QVERIFY2(why.contains(QStringLiteral("資料夾不存在")), qPrintable(why));
    }

    void printsThroughCups()
    {
        const QString queue = TestQueue();
        QS412_REQUIRE_QUEUE(queue);
        // cups-pdf turns the job into PostScript and back; only the cairo
        // renderer keeps the names of Latin glyphs through that, so that the
        // text can be read back at all (CJK glyphs lose their mapping on any
        // renderer of this queue, though they print).
        QProcess::execute(QStringLiteral("lpadmin"), {"-p", queue, "-o", "pdftops-renderer-default=pdftocairo"});
        PrintDocument doc;
        QVERIFY(doc.SetDevice(queue));
        QCOMPARE(doc.Device(), queue);
        QVERIFY(doc.NDevices() >= 1);
        doc.StartDoc();
        doc.Paragraph(QStringLiteral("CUPS print test 列印"));
        doc.Table(Fmt, QStringLiteral("日期|帳單號|金額;"), bodyRows(1, 90), Qt::yellow);
        doc.EndDoc();
        QCOMPARE(doc.PageCount(), 2);
        // cups-pdf names a file after the job's title and number, and a new
        // scheduler numbers its jobs from 1 again: a file of an earlier run
        // may be overwritten under the same name. Ours is the one written
        // since this job was sent, holding our text (other suites print to
        // the same queue at the same time).
        const QDateTime sent = QDateTime::currentDateTime().addSecs(-1);
        doc.PrintDoc();
        QString pdf;
        QElapsedTimer t;
        t.start();
        while (pdf.isEmpty() && t.elapsed() < 60000) {
            QTest::qWait(250);
            for (const QString &f : PdfFilesIn(CupsPdfDir()))
                if (QFileInfo(f).lastModified() >= sent && PdfPages(f) > 0
                    && PdfText(f).contains(QStringLiteral("CUPS print test")))
                    pdf = f;
        }
        QVERIFY2(!pdf.isEmpty(), "no PDF from the cups-pdf queue");
        QCOMPARE(PdfPages(pdf), 2);
        const QString text = PdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("CUPS print test")));
        QVERIFY(text.contains("r90"));
        QFile::remove(pdf);
    }
};

QS412_TEST_MAIN(TestPrintDocument)
#include "tst_printdocument.moc"

// Page furniture (the footer with page numbers and the print time), words
// that never break, headings kept with their rows and group labels repeated
// where a group runs on.
#include "printtest.h"
#include "testsupport.h"
#include "reportoutput/PrintDocument.h"
#include "reportoutput/frmPrint.h"
#include "reportoutput/frmVSPBlank.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

namespace {
const QDateTime PrintedAt(QDate(2024, 5, 1), QTime(13, 45, 10));

// A furniture line of the dump: its text and box.
struct Furniture {
    PageText t;
    explicit Furniture(const QString &line)
    {
        static const QRegularExpression re(QStringLiteral("^T (\\d+),(\\d+) (\\d+)x(\\d+) (\\S+) ([\\d.]+) \"(.*)\"$"));
        const auto m = re.match(line);
        if (!m.hasMatch())
            return;
        t = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
             m.captured(7), m.captured(5), m.captured(6).toDouble(), false};
    }
};

QString rows(int from, int to, const QString &prefix = QStringLiteral("r"))
{
    QString b;
    for (int i = from; i <= to; ++i)
        b += QStringLiteral("%1%2|%3;").arg(prefix).arg(i).arg(i * 10);
    return b;
}

int bottomOf(const PrintDocument &doc, int page) { return doc.PageHeightOf(page) - doc.MarginBottom(); }

// The texts of a page, top to bottom and left to right.
QList<PageText> ordered(const PrintDocument &doc, int page)
{
    QList<PageText> t = doc.PageTexts(page);
    std::stable_sort(t.begin(), t.end(), [](const PageText &a, const PageText &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return t;
}

// Every text of the document, in page order, that matches.
QStringList allTexts(const PrintDocument &doc, const QRegularExpression &re)
{
    QStringList out;
    for (int p = 1; p <= doc.PageCount(); ++p)
        for (const PageText &t : doc.PageTexts(p))
            if (re.match(t.text).hasMatch())
                out << t.text;
    return out;
}

// Moves the print position so that `room` twips are left above the bottom margin.
void leaveRoom(PrintDocument &doc, int room)
{
    doc.SetCurrentY(doc.PageHeight() - doc.MarginBottom() - room);
}
} // namespace

class TestPageLayout : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- footer

    void footerOnEveryPageBesideTheReport()
    {
        PrintDocument doc;
        doc.StartDoc();
        doc.Table(QStringLiteral("<1200|>1500;"), QStringLiteral("券號|金額;"), rows(1, 150));
        doc.SetOrientation(PrintDocument::Orientation::Landscape);
        doc.Table(QStringLiteral("<1200|>1500;"), QString(), rows(151, 260));
        doc.EndDoc();
        const int n = doc.PageCount();
        QVERIFY(n >= 5);
        QVERIFY(doc.PageOrientationOf(n) == PrintDocument::Orientation::Landscape);
        for (int p = 1; p <= n; ++p) {
            const QStringList dump = doc.DumpFurniture(p, PrintedAt);
            QCOMPARE(dump.size(), 2);
            const PageText left = Furniture(dump[0]).t, right = Furniture(dump[1]).t;
            QCOMPARE(left.text, QStringLiteral("列印時間: 2024/5/1 13:45:10"));
            QCOMPARE(right.text, QStringLiteral("頁次 %1 / %2").arg(p).arg(n));
            QCOMPARE(left.size, 8.0);
            QCOMPARE(left.x, doc.MarginLeft());
            QCOMPARE(right.x + right.w, doc.PageWidthOf(p) - doc.MarginRight());
            // under the bottom margin, below everything the report printed
            QCOMPARE(left.y, bottomOf(doc, p) + 150);
            QCOMPARE(right.y, left.y);
            QVERIFY(left.y + left.h < doc.PageHeightOf(p));
            for (const PageText &t : doc.PageTexts(p))
                QVERIFY(t.y + t.h <= left.y);
            // the page's own dump does not carry it
            QVERIFY(doc.DumpPage(p).filter(QStringLiteral("頁次")).isEmpty());
        }

        // on paper: every page of the PDF numbered, the print time of today
        QTemporaryDir dir;
        const QString pdf = dir.filePath("footer.pdf");
        QVERIFY(doc.SavePdf(pdf));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/M/d"));
        for (int p = 1; p <= n; ++p) {
            const QString text = PdfText(pdf, p);
            QVERIFY2(text.contains(QStringLiteral("頁次 %1 / %2").arg(p).arg(n)), qPrintable(text.right(200)));
            QVERIFY2(text.contains(QStringLiteral("列印時間: ") + today), qPrintable(text.right(200)));
        }

        // a document that numbers its own pages gets none
        doc.SetFooter({});
        QVERIFY(doc.DumpFurniture(1, PrintedAt).isEmpty());
        QVERIFY(doc.SavePdf(pdf));
        QVERIFY(!PdfText(pdf).contains(QStringLiteral("頁次")));
    }

    void framedPreviewKeepsItsOwnPageNumber()
    {
        frmPrint framed;
        frmVSPBlank blank;
        for (PreviewWindow *w : {static_cast<PreviewWindow *>(&framed), static_cast<PreviewWindow *>(&blank)}) {
            w->ResetPage(10);
            w->fvHeader = QStringLiteral("本店銷售明細表");
            w->vsp.StartDoc();
            w->vsp.Paragraph(QStringLiteral("body"));
            w->vsp.EndDoc();
        }
        // the frame's "頁次:1/1", and no second number under it
        QVERIFY(framed.vsp.DumpPage(1).filter(QStringLiteral("頁次:1/1")).size() == 1);
        QVERIFY(framed.vsp.DumpFurniture(1, PrintedAt).isEmpty());
        // the plain preview: the report's page, and the footer beside it
        QVERIFY(blank.vsp.DumpPage(1).filter(QStringLiteral("頁次")).isEmpty());
        QCOMPARE(blank.vsp.DumpFurniture(1, PrintedAt).filter(QStringLiteral("\"頁次 1 / 1\"")).size(), 1);
        // a fresh report in the same window still has it
        blank.ResetPage(10);
        blank.vsp.StartDoc();
        blank.vsp.EndDoc();
        QCOMPARE(blank.vsp.DumpFurniture(1, PrintedAt).size(), 2);
    }

    // ---------------------------------------------------------------- words that never break

    void wordsNeverBreak_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("fits");      // the text the cell is made just wide enough for
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("smaller");      // the last line printed smaller than 10 pt
        QTest::newRow("a code one character too wide") << "<" << "G100" << "G1000" << QStringList{"G1000"} << true;
        QTest::newRow("a ticket number") << "<" << "A00001234" << "A0000123456" << QStringList{"A0000123456"} << true;
        QTest::newRow("an amount, right-aligned") << ">" << "1,234," << "1,234,567" << QStringList{"1,234,567"} << true;
        QTest::newRow("a date, centred") << "^" << "2026/01/" << "2026/01/05" << QStringList{"2026/01/05"} << true;
        QTest::newRow("a code after a name goes whole to the next line")
            << "<" << QStringLiteral("大同公司G10") << QStringLiteral("大同公司G1000")
            << QStringList{QStringLiteral("大同公司"), "G1000"} << false;
        QTest::newRow("a list of ticket numbers after a comma")
            << "<" << "A00001,A00002,A0" << "A00001,A00002,A00003" << QStringList{"A00001,A00002,", "A00003"} << false;
        QTest::newRow("at a blank") << "<" << "A0001 -> A0" << "A0001 -> A0099" << QStringList{"A0001 ->", "A0099"} << false;
        QTest::newRow("after any ideograph") << "<" << QStringLiteral("中文字中")
                                             << QStringLiteral("中文字中文字") << QStringList{QStringLiteral("中文字中"), QStringLiteral("文字")} << false;
        QTest::newRow("a number beside an ideograph") << "<" << QStringLiteral("共1") << QStringLiteral("共1234")
                                                      << QStringList{QStringLiteral("共"), "1234"} << true;
        QTest::newRow("a fitting code stays as it is") << "<" << "G1000" << "G1000" << QStringList{"G1000"} << false;
        // a word wider than the cell is searched for a break once, not for every character after it
        QTest::newRow("a long code, then a blank") << "<" << "G100" << "G1000000000 X" << QStringList{"G1000000000", "X"} << false;
        QTest::newRow("a long code, then an ideograph")
            << "<" << "G100" << QStringLiteral("G1000000000中") << QStringList{"G1000000000", QStringLiteral("中")} << false;
        QTest::newRow("a long code, a list after it")
            << "<" << "A00001,A0" << "A000010000000,A00002" << QStringList{"A000010000000,", "A00002"} << false;
    }
    void wordsNeverBreak()
    {
        QFETCH(QString, align);
        QFETCH(QString, fits);
        QFETCH(QString, cell);
        QFETCH(QStringList, lines);
        QFETCH(bool, smaller);
        PrintDocument doc;
        doc.StartDoc();
        doc.SetFontSize(10);
        const int width = doc.TextWidth(fits) + 2 * 60 + 5;
        doc.Table(QStringLiteral("<800|%1%2;").arg(align).arg(width), QString(), QStringLiteral("x|%1;").arg(cell));
        doc.EndDoc();
        const QList<PageText> got = ordered(doc, 1);
        QStringList texts;
        for (const PageText &t : got)
            if (t.text != "x")
                texts << t.text;
        QCOMPARE(texts, lines);
        const PageText x = FindTexts(doc, 1, "x").value(0);
        const int left = doc.MarginLeft() + 800, right = left + width;
        const PageText &last = got.last();
        QCOMPARE(last.size < 10, smaller);
        QVERIFY(last.size >= 6);
        // inside its cell, on the line of the row's first text when alone
        QVERIFY2(last.x >= left + 60 && last.x + last.w <= right - 60, qPrintable(QString("%1..%2 in %3..%4").arg(last.x).arg(last.x + last.w).arg(left).arg(right)));
        if (lines.size() == 1)
            QVERIFY(qAbs((last.y + last.h) - (x.y + x.h)) <= x.h / 2);
        if (align == ">")
            QCOMPARE(last.x + last.w, right - 60);
        // a smaller word does not make the row taller
        QCOMPARE(doc.DumpPage(1).filter(QRegularExpression("^R ")).first().section(' ', 2, 2).section('x', 1).toInt(),
                 lines.size() * doc.LineHeight() + 60);
    }

    void aWordTooWideEvenAt6PtStaysWhole()
    {
        PrintDocument doc;
        doc.StartDoc();
        doc.Table(QStringLiteral("<400;"), QString(), QStringLiteral("G100000000000000;"));
        // a paragraph keeps a code whole at the line's end; a word wider than the line still breaks
        doc.SetCurrentX(doc.PageWidth() - doc.MarginRight() - doc.TextWidth(QStringLiteral("券號 A0012")));
        doc.Paragraph(QStringLiteral("券號 A0012345"));
        doc.Paragraph(QString(200, QLatin1Char('9')));
        doc.EndDoc();
        const PageText code = FindTexts(doc, 1, "G100000000000000").value(0);
        QCOMPARE(code.size, 6.0);
        QVERIFY(FindTexts(doc, 1, QStringLiteral("券號")).size() == 1);
        QVERIFY(FindTexts(doc, 1, "A0012345").size() == 1);
        for (const PageText &t : doc.PageTexts(1))
            if (t.text.startsWith(QLatin1String("999")))
                QVERIFY(t.x + t.w <= doc.PageWidth() - doc.MarginRight());
    }

    // ---------------------------------------------------------------- headings kept with their rows

    void headingKeepsWithItsFirstRow_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("captionAsHeader");   // the caption is the table's header, with no body
        QTest::newRow("page end") << 1 << true << false;
        QTest::newRow("page end, the caption a header alone") << 1 << true << true;
        QTest::newRow("end of the first column") << 2 << true << false;
        QTest::newRow("unmarked: the heading ends the page alone") << 1 << false << false;
    }
    void headingKeepsWithItsFirstRow()
    {
        QFETCH(int, columns);
        QFETCH(bool, keep);
        QFETCH(bool, captionAsHeader);
        PrintDocument doc;
        doc.SetColumns(columns);
        doc.StartDoc();
        doc.SetFontSize(10);
        doc.Paragraph(QStringLiteral("title"));
        const int line = doc.LineHeight(), row = line + 60;
        // room for the heading and the caption, not for the first row under them
        leaveRoom(doc, line + row + row / 2);
        const int headY = doc.CurrentY();
        if (keep)
            doc.KeepWithNext();
        doc.Paragraph(QStringLiteral("售出店別：S001"));
        const QString fmt = QStringLiteral("<1200|>1500;"), caption = QStringLiteral("券號|金額;");
        if (captionAsHeader) {
            doc.Table(fmt, caption, QString());
        } else {
            if (keep)
                doc.KeepWithNext();
            doc.Table(fmt, QString(), caption);
        }
        for (int i = 1; i <= 5; ++i)
            doc.Table(fmt, caption, rows(i, i), {}, {}, true);
        doc.EndDoc();

        // the column it would have ended: nothing from the heading on when kept
        const int mid = columns == 2 ? doc.PageWidth() / 2 : INT_MAX;
        QStringList below;
        for (const PageText &t : doc.PageTexts(1))
            if (t.x < mid && t.y >= headY)
                below << t.text;
        if (!keep) {
            // the fault: the heading and the caption alone at the foot of page 1
            QCOMPARE(below.value(0), QStringLiteral("售出店別：S001"));
            QVERIFY(FindTexts(doc, 1, QStringLiteral("r1")).isEmpty());
            return;
        }
        QVERIFY2(below.isEmpty(), qPrintable(below.join(',')));
        // heading, caption and first row at the top of the next column, in that order, each once
        const int page = columns == 2 ? 1 : 2;
        QCOMPARE(doc.PageCount(), page);
        QList<PageText> col;
        for (const PageText &t : ordered(doc, page))
            if (columns == 1 || t.x >= mid)
                col << t;
        QCOMPARE(col.value(0).text, QStringLiteral("售出店別：S001"));
        QCOMPARE(col.value(0).y, doc.MarginTop());
        QCOMPARE(col.value(1).text, QStringLiteral("券號"));
        QCOMPARE(col.value(3).text, QStringLiteral("r1"));
        QCOMPARE(allTexts(doc, QRegularExpression("^(售出店別|券號)")).size(), 2);
        QCOMPARE(allTexts(doc, QRegularExpression("^r\\d")), QStringList({"r1", "r2", "r3", "r4", "r5"}));
    }

    // A caption carried to the next page with a row that keeps too (report
    // I's month caption over a type row) heads it once: the carried caption
    // is the continued table's header.
    void aCarriedCaptionIsTheHeader()
    {
        PrintDocument doc;
        doc.StartDoc();
        doc.SetFontSize(10);
        const int row = doc.LineHeight() + 60;
        leaveRoom(doc, row + row / 2);
        const QString fmt = QStringLiteral("<1200|>1500;"), caption = QStringLiteral("2024/01|S001;");
        doc.KeepWithNext();
        doc.Table(fmt, QString(), caption);
        doc.KeepWithNext();
        doc.GroupLabel();
        doc.Table(fmt, caption, QStringLiteral("T1|1;"), {}, {}, true);
        doc.Table(fmt, caption, QStringLiteral("金額小計|500;"), {}, {}, true);
        doc.EndGroup();
        doc.EndDoc();
        QCOMPARE(doc.PageCount(), 2);
        QVERIFY(doc.PageTexts(1).size() == 0);
        QStringList first;
        for (const PageText &t : ordered(doc, 2))
            if (t.x < doc.MarginLeft() + 1200)
                first << t.text;
        QCOMPARE(first, QStringList({"2024/01", "T1", QStringLiteral("金額小計")}));
    }

    void aHeadingTallerThanAPageStillEnds()
    {
        // kept outputs that never fit a column go along once, not for ever
        PrintDocument doc;
        doc.StartDoc();
        doc.Paragraph(QStringLiteral("first"));
        doc.KeepWithNext();
        QString tall;
        for (int i = 1; i <= 80; ++i)
            tall += QStringLiteral("h%1\n").arg(i);
        doc.Paragraph(tall.trimmed());
        doc.Table(QStringLiteral("<1200;"), QString(), QStringLiteral("row;"));
        doc.EndDoc();
        QVERIFY(doc.PageCount() <= 3);
        QCOMPARE(allTexts(doc, QRegularExpression("^h\\d+$")).size(), 80);
        QCOMPARE(allTexts(doc, QRegularExpression("^row$")).size(), 1);
    }

    // ---------------------------------------------------------------- group labels

    void groupLabelRepeatsWhereTheGroupRunsOn()
    {
        // the way report H prints: per type a heading line and a caption row
        // as the group's label, its rows, a total; two columns
        PrintDocument doc;
        doc.SetColumns(2);
        doc.StartDoc();
        doc.SetFontSize(10);
        const QString fmt = QStringLiteral("<900|>1200;"), caption = QStringLiteral("券號|金額;");
        const int groups = 3, perGroup = 70;
        for (int g = 1; g <= groups; ++g) {
            doc.KeepWithNext();
            doc.GroupLabel();
            doc.Paragraph(QStringLiteral("TYPE%1 禮券").arg(g));
            doc.KeepWithNext();
            doc.GroupLabel();
            doc.Table(fmt, QString(), caption);
            doc.Table(fmt, QString(), rows(1, perGroup, QStringLiteral("g%1-").arg(g)), {}, {}, true);
            doc.Table(fmt, QString(), QStringLiteral("合計|%1;").arg(g), {}, {}, true);
            doc.EndGroup();
            doc.SetCurrentY(doc.CurrentY() + 500);
        }
        doc.EndDoc();

        // each column: the label of every group it holds rows of, above them; never a label alone
        const int mid = doc.PageWidth() / 2;
        int columnsSeen = 0;
        for (int p = 1; p <= doc.PageCount(); ++p)
            for (bool right : {false, true}) {
                QList<PageText> col;
                for (const PageText &t : ordered(doc, p))
                    if ((t.x >= mid) == right)
                        col << t;
                if (col.isEmpty())
                    continue;
                ++columnsSeen;
                for (int g = 1; g <= groups; ++g) {
                    int label = -1, firstRow = -1, labels = 0;
                    for (int i = 0; i < col.size(); ++i) {
                        if (col[i].text == QStringLiteral("TYPE%1 禮券").arg(g)) {
                            ++labels;
                            label = i;
                        }
                        if (firstRow < 0 && col[i].text.startsWith(QStringLiteral("g%1-").arg(g)))
                            firstRow = i;
                    }
                    QVERIFY2(labels <= 1, qPrintable(QString("page %1: label %2 twice").arg(p).arg(g)));
                    // rows of a group only under its label, and a label only over rows of its group
                    if (firstRow >= 0)
                        QVERIFY2(label >= 0 && label < firstRow, qPrintable(QString("page %1: group %2 unlabelled").arg(p).arg(g)));
                    if (label >= 0) {
                        QCOMPARE(col.value(label + 1).text, QStringLiteral("券號"));
                        const QString next = col.value(label + 3).text;
                        QVERIFY2(next.startsWith(QStringLiteral("g%1-").arg(g)) || next == QStringLiteral("合計"),
                                 qPrintable(QString("page %1: label %2 over %3").arg(p).arg(g).arg(next)));
                    }
                }
                // every column begins with a group's label: its first or a repeated one
                QVERIFY2(col.first().text.startsWith(QLatin1String("TYPE")), qPrintable(col.first().text));
            }
        QVERIFY(columnsSeen >= 4);
        // every row once, in order
        QStringList expected;
        for (int g = 1; g <= groups; ++g)
            for (int i = 1; i <= perGroup; ++i)
                expected << QStringLiteral("g%1-%2").arg(g).arg(i);
        QCOMPARE(allTexts(doc, QRegularExpression("^g\\d-\\d+$")), expected);
        QCOMPARE(allTexts(doc, QRegularExpression("^合計$")).size(), groups);
    }

    void groupEndsWithItsLastRow()
    {
        // after EndGroup a new page repeats nothing
        PrintDocument doc;
        doc.StartDoc();
        doc.GroupLabel();
        doc.Paragraph(QStringLiteral("LABEL"));
        doc.Table(QStringLiteral("<900;"), QString(), QStringLiteral("a;b;"));
        doc.EndGroup();
        doc.Table(QStringLiteral("<900;"), QString(), rows(1, 200).replace(QRegularExpression("\\|\\d+"), QString()));
        doc.EndDoc();
        QVERIFY(doc.PageCount() >= 2);
        QCOMPARE(allTexts(doc, QRegularExpression("^LABEL$")).size(), 1);
    }

    void wideTableGroupsKeepTheirRowsTogether()
    {
        // report I's shape: one month's table for 100 stores, printed in
        // slices of stores; per type a labelled row and its "金額小計" row
        PrintDocument doc;
        doc.SetOrientation(PrintDocument::Orientation::Landscape);
        doc.StartDoc();
        doc.SetFontSize(8);
        doc.SetTextAlign(PrintDocument::Align::Center);
        const int stores = 100, types = 40;
        QString fmt = QStringLiteral("<900"), caption = QStringLiteral("2024/01");
        for (int s = 1; s <= stores; ++s) {
            fmt += QStringLiteral("|>1000");
            caption += QStringLiteral("|S%1").arg(s, 3, 10, QLatin1Char('0'));
        }
        fmt += QStringLiteral("|>1200;");
        caption += QStringLiteral("|合計;");
        auto row = [&](const QString &label) {
            QString r = label;
            for (int s = 0; s <= stores; ++s)
                r += QStringLiteral("|1,000");
            return r + ';';
        };
        doc.KeepWithNext();
        doc.Table(fmt, QString(), caption);
        for (int t = 1; t <= types; ++t) {
            doc.KeepWithNext();
            doc.GroupLabel();
            doc.Table(fmt, caption, row(QStringLiteral("T%1").arg(t)), {}, {}, true);
            doc.Table(fmt, caption, row(QStringLiteral("金額小計")), {}, {}, true);
            doc.EndGroup();
        }
        doc.Table(fmt, caption, row(QStringLiteral("合計")), {}, {}, true);
        doc.EndDoc();
        QVERIFY(doc.PageCount() > 8);
        int subtotals = 0;
        for (int p = 1; p <= doc.PageCount(); ++p) {
            const QList<PageText> t = ordered(doc, p);
            // a page begins with the captions, then a type's row: never a "金額小計" without its type
            QCOMPARE(t.value(0).text, QStringLiteral("2024/01"));
            QVERIFY2(t.value(1).text.startsWith('S'), qPrintable(t.value(1).text));
            int firstLabel = -1;
            for (int i = 0; i < t.size() && firstLabel < 0; ++i)
                if (t[i].x == t[0].x && t[i].text != QStringLiteral("2024/01"))
                    firstLabel = i;
            QVERIFY2(t[firstLabel].text != QStringLiteral("金額小計"), qPrintable(QString("page %1").arg(p)));
            // a caption carried to a new page is not headed by itself again
            QStringList labels;
            for (const PageText &x : t)
                if (x.x == t[0].x)
                    labels << x.text;
            QVERIFY2(!labels.join('/').contains(QStringLiteral("2024/01/2024/01")), qPrintable(QString("page %1").arg(p)));
            subtotals += FindTexts(doc, p, QStringLiteral("金額小計")).size();
        }
        // every slice has every row
        QCOMPARE(subtotals % types, 0);
        QVERIFY(subtotals / types >= 7);
    }
};

QS412_TEST_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"

#include "printtest.h"
#include "testsupport.h"
#include "reportoutput/PrintDocument.h"
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <climits>
#include <QtTest>

namespace {
// Tables that fit their page, laid out the ways the reports lay them out:
// captions as a body and one continued row at a time, a header repeated over
// page breaks, a table exactly as wide as the printable width, centred and
// right-aligned tables, two newspaper columns, a landscape page.
QStringList fittingTablesDump()
{
    QStringList out;
    for (auto orientation : {PrintDocument::Orientation::Portrait, PrintDocument::Orientation::Landscape}) {
        PrintDocument doc;
        doc.SetOrientation(orientation);
        doc.StartDoc();
        doc.SetFontSize(12);
        doc.SetFontBold(true);
        doc.SetTextAlign(PrintDocument::Align::Center);
        doc.Paragraph(QStringLiteral("回收期間統計表(A)"));
        doc.SetFontBold(false);
        doc.SetFontSize(9);
        const QString fmt = QStringLiteral("<1200|>1500|>900;");
        const QString caption = QStringLiteral("客戶別|券號|售價;");
        doc.Table(fmt, QString(), caption);
        for (int i = 1; i <= 90; ++i)
            doc.Table(fmt, QString(), QStringLiteral("大同公司|A%1|500;").arg(i, 5, 10, QLatin1Char('0')), {}, {}, true);
        doc.SetCurrentY(doc.CurrentY() + 500);
        const int printable = doc.PageWidth() - doc.MarginLeft() - doc.MarginRight();
        const QString exact = QStringLiteral("<%1|>2000|^2000;").arg(printable - 4000);
        doc.Table(exact, QStringLiteral("月份|回收|銷售;"), QStringLiteral("2024/01|1|2;2024/02|3|4;"), Qt::yellow);
        doc.SetTextAlign(PrintDocument::Align::Right);
        doc.Table(QStringLiteral("<900|>1000|>1200;"), QStringLiteral("日期|A|合計;"), QStringLiteral("1|2|3;"));
        doc.SetTextAlign(PrintDocument::Align::Left);
        doc.SetFontSize(8);
        doc.Table(QStringLiteral("<900|>1000|>1200;"), QStringLiteral("日期|A|合計;"),
                  QStringLiteral("a long cell that wraps over several lines|2|3;"));
        doc.SetColumns(2);
        for (int i = 1; i <= 60; ++i)
            doc.Table(fmt, caption, QStringLiteral("O'Neil|B%1|100;").arg(i), {}, {}, true);
        doc.EndDoc();
        for (int p = 1; p <= doc.PageCount(); ++p)
            out << QStringLiteral("== page %1").arg(p) << doc.DumpPage(p);
    }
    return out;
}
// A report-P-shaped table three portrait pages wide: the month column, 20
// redemption type columns T01..T20 and their amount, 20 sales type columns
// U01..U20 and theirs, under a group caption row whose two cells each span a
// half; 100 month rows, so that every slice runs onto a second page.
constexpr int Types = 20, Months = 100;

void printThreePagesWide(PrintDocument &doc)
{
    doc.StartDoc();
    doc.SetFontSize(7);
    doc.SetTextAlign(PrintDocument::Align::Center);
    const QString half = QString::number(1100 + 650 * Types);
    doc.Table("650|^" + half + "|^" + half + ";", QString(), QStringLiteral("|回收票券|銷售票券;"));
    QString format = "<650", caption = "月份";
    for (int c = 1; c <= 2 * Types + 2; ++c) {
        const bool amount = c == Types + 1 || c == 2 * Types + 2;
        format += amount ? "|>1100" : "|>650";
        caption += amount ? QStringLiteral("|AMT%1").arg(c) : QStringLiteral("|%1%2").arg(c <= Types ? 'T' : 'U').arg(
                                                                  (c - 1) % (Types + 1) + 1, 2, 10, QLatin1Char('0'));
    }
    format += ';';
    caption += ';';
    doc.Table(format, QString(), caption);
    for (int m = 1; m <= Months; ++m) {
        QString row = QStringLiteral("M%1").arg(m, 3, 10, QLatin1Char('0'));
        for (int c = 1; c <= 2 * Types + 2; ++c)
            row += QStringLiteral("|%1.%2").arg(m).arg(c);
        doc.Table(format, caption, row + ';', {}, {}, true);
    }
    doc.SetCurrentY(doc.CurrentY() + 300);
    doc.Paragraph(QStringLiteral("end"));
    doc.EndDoc();
}
} // namespace

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<ColumnRange>)

class TestWideTables : public QObject {
    Q_OBJECT
private slots:
    void fittingTablesPrintAsBefore()
    {
        // the dump was taken before tables wider than the page were sliced
        QFile golden(QStringLiteral(QS412_SOURCE_DIR "/tests/reportoutput/data/fitting-tables.dump"));
        const QStringList actual = fittingTablesDump();
        QFile out(QStringLiteral(QS412_BINARY_DIR "/fitting-tables.dump"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(actual.join(QLatin1Char('\n')).toUtf8() + "\n");
        out.close();
        QVERIFY2(golden.open(QIODevice::ReadOnly), "the golden dump is missing");
        const QStringList expected = QString::fromUtf8(golden.readAll()).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
    }

    void slicing_data()
    {
        QTest::addColumn<std::vector<int>>("widths");
        QTest::addColumn<int>("printable");
        QTest::addColumn<std::vector<ColumnRange>>("slices");
        QTest::newRow("fits") << std::vector<int>{900, 1000, 1200} << 15000 << std::vector<ColumnRange>{{1, 3}};
        QTest::newRow("exactly as wide") << std::vector<int>{900, 1000, 1100} << 3000 << std::vector<ColumnRange>{{1, 3}};
        QTest::newRow("one twip wider") << std::vector<int>{900, 1000, 1101} << 3000
                                        << std::vector<ColumnRange>{{1, 2}, {2, 3}};
        // as many further columns as fit beside the first
        QTest::newRow("even slices") << std::vector<int>{500, 1000, 1000, 1000, 1000, 1000, 1000} << 2600
                                     << std::vector<ColumnRange>{{1, 3}, {3, 5}, {5, 7}};
        QTest::newRow("a short last slice") << std::vector<int>{500, 1000, 1000, 1000, 1000, 1000} << 2600
                                            << std::vector<ColumnRange>{{1, 3}, {3, 5}, {5, 6}};
        // a column too wide for any page still gets a slice of its own
        QTest::newRow("one column too wide") << std::vector<int>{900, 20000, 500, 500} << 10000
                                             << std::vector<ColumnRange>{{1, 2}, {2, 4}};
        QTest::newRow("first column alone too wide") << std::vector<int>{20000} << 10000 << std::vector<ColumnRange>{{1, 1}};
        QTest::newRow("no columns") << std::vector<int>{} << 10000 << std::vector<ColumnRange>{{1, 1}};
        // report I at 100 stores on landscape A4: 14 stores a slice, the total beside the last two
        std::vector<int> storesI{900};
        storesI.insert(storesI.end(), 100, 1000);
        storesI.push_back(1200);
        std::vector<ColumnRange> slicesI;
        for (int s = 1; s < 99; s += 14)
            slicesI.push_back({s, s + 14});
        slicesI.push_back({99, 102});
        QTest::newRow("report I, 100 stores") << storesI << 15398 << slicesI;
    }
    void slicing()
    {
        QFETCH(std::vector<int>, widths);
        QFETCH(int, printable);
        QFETCH(std::vector<ColumnRange>, slices);
        const std::vector<ColumnRange> got = SliceColumns(widths, printable);
        QCOMPARE(got.size(), slices.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].first, slices[i].first);
            QCOMPARE(got[i].last, slices[i].last);
        }
    }

    // A table whose rows are named by two columns repeats both in every slice.
    void slicingRepeatsLeadingColumns()
    {
        const std::vector<int> widths{1300, 1300, 1000, 1000, 1000, 1000, 1600};
        QCOMPARE(SliceColumns(widths, 5000, 2), (std::vector<ColumnRange>{{2, 4}, {4, 6}, {6, 7}}));
        QCOMPARE(SliceColumns(widths, 9000, 2), (std::vector<ColumnRange>{{2, 7}}));
        // more leading columns than the table has: all of it, once
        QCOMPARE(SliceColumns({1000, 1000}, 500, 5), (std::vector<ColumnRange>{{2, 2}}));
    }

    void threePagesWide()
    {
        PrintDocument doc;
        printThreePagesWide(doc);
        const int right = doc.PageWidth() - doc.MarginRight();
        QHash<QString, int> seen;
        QList<QStringList> captionsBySlice;   // further-column captions of each slice's first caption row
        QList<QList<PageText>> groupParts;
        for (int p = 1; p <= doc.PageCount(); ++p) {
            const QList<PageText> texts = doc.PageTexts(p);
            int top = INT_MAX;
            for (const PageText &t : texts) {
                // nothing runs off the paper
                QVERIFY2(t.x >= doc.MarginLeft() && t.x + t.w <= right, qPrintable(t.text));
                ++seen[t.text];
                top = std::min(top, t.y);
                if (t.text == "回收票券" || t.text == "銷售票券")
                    groupParts.append({t});
            }
            // the captions head every page: the page's top row is the group caption or the caption row
            bool headed = false;
            for (const PageText &t : texts)
                if (t.y == top && (t.text == "月份" || t.text == "回收票券"))
                    headed = true;
            QVERIFY2(headed, qPrintable(QString("page %1").arg(p)));
            // caption rows of this page, in order
            QList<int> captionYs;
            for (const PageText &t : texts)
                if (t.text == "月份")
                    captionYs << t.y;
            for (int y : captionYs) {
                QStringList caps;
                for (const PageText &t : texts)
                    if (t.y == y && t.text != "月份")
                        caps << t.text;
                if (captionsBySlice.isEmpty() || captionsBySlice.last() != caps)
                    captionsBySlice << caps;
            }
        }
        QCOMPARE(doc.PageCount(), 5);
        // three slices of whole columns; together they hold every column once
        QCOMPARE(captionsBySlice.size(), 3);
        QStringList all;
        for (const QStringList &s : captionsBySlice)
            all += s;
        QCOMPARE(all.size(), 2 * Types + 2);
        QCOMPARE(all.removeDuplicates(), 0);
        QCOMPARE(captionsBySlice[0].first(), QStringLiteral("T01"));
        QCOMPARE(captionsBySlice[0].last(), QStringLiteral("T15"));
        QCOMPARE(captionsBySlice[1].first(), QStringLiteral("T16"));
        QVERIFY(captionsBySlice[1].contains(QStringLiteral("AMT21")));
        QCOMPARE(captionsBySlice[2].last(), QStringLiteral("AMT42"));
        // the first column in every slice: each month label three times, each figure once
        for (int m = 1; m <= Months; ++m) {
            QCOMPARE(seen.value(QStringLiteral("M%1").arg(m, 3, 10, QLatin1Char('0'))), 3);
            for (int c = 1; c <= 2 * Types + 2; ++c)
                QCOMPARE(seen.value(QStringLiteral("%1.%2").arg(m).arg(c)), 1);
        }
        // the group caption cut where the slices part: 回收票券 in the first two, 銷售票券 in the last two
        QStringList groupOrder;
        for (const QList<PageText> &g : groupParts)
            groupOrder << g.first().text;
        QCOMPARE(groupOrder, QStringList({"回收票券", "回收票券", "銷售票券", "銷售票券"}));
        QCOMPARE(seen.value("end"), 1);
    }

    void threePagesWideInPdf()
    {
        // the slices reach paper: every page of the PDF holds its own columns
        PrintDocument doc;
        printThreePagesWide(doc);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("wide.pdf");
        doc.SavePdf(pdf);
        QCOMPARE(PdfPages(pdf), doc.PageCount());
        const QString last = PdfText(pdf, doc.PageCount());
        QVERIFY(last.contains("AMT42"));
        QVERIFY(last.contains("M100"));
        QVERIFY(!PdfText(pdf, 1).contains("AMT42"));
    }

    void returnsInCellsPrintNothing()
    {
        // A cell's lines may end in "\r\n" (report C's runs of ticket numbers),
        // and a return may stand anywhere else: either way the cell lays out
        // as it does without its returns, in a table that fits and in one
        // kept to be sliced, whose rows share one kept buffer.
        auto dump = [](const QString &runs, const QString &other) {
            PrintDocument doc;
            doc.StartDoc();
            doc.SetFontSize(9);
            doc.Table(QStringLiteral("<1200|<2100|<2100;"), QStringLiteral("券別|券號|備註;"),
                      QStringLiteral("G100|%1|%2;").arg(runs, other));
            const QString wide = QStringLiteral("<1200|<2100|<9000;");
            doc.Table(wide, QStringLiteral("券別|券號|備註;"), QString());
            for (int i = 0; i < 3; ++i)
                doc.Table(wide, QStringLiteral("券別|券號|備註;"), QStringLiteral("G10%1|%2|%3;").arg(i).arg(runs, other),
                          {}, {}, true);
            doc.EndDoc();
            return doc.DumpPage(1);
        };
        const QStringList plain = dump(QStringLiteral("A01 -> A03\nA07\nA09"), QStringLiteral("ab\nc"));
        QCOMPARE(dump(QStringLiteral("A01 -> A03\r\nA07\r\nA09"), QStringLiteral("a\rb\r\nc\r")), plain);
        QVERIFY(plain.join(QLatin1Char('\n')).contains(QStringLiteral("A07")));
    }
};

QS412_TEST_MAIN(TestWideTables)
#include "tst_widetables.moc"

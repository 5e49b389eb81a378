#include "testsupport.h"
#include "reportoutput/FlexGridView.h"
#include "base/qserror.h"
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

namespace {
QStringList rowTexts(const FlexGrid &g, int row)
{
    QStringList out;
    for (int c = 0; c < g.Cols(); ++c)
        out << g.TextMatrix(row, c);
    return out;
}
} // namespace

class TestFlexGrid : public QObject {
    Q_OBJECT
private slots:
    void shapeAndTexts()
    {
        FlexGrid g;
        QCOMPARE(g.Rows(), 1);
        QCOMPARE(g.FixedRows(), 1);
        g.SetCols(3);
        g.AddItem(u"a\tb\tc\td");              // the fourth cell has no column
        g.AddItem(u"x");
        g.AddItem(u"");
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(rowTexts(g, 1), QStringList({"a", "b", "c"}));
        QCOMPARE(rowTexts(g, 2), QStringList({"x", "", ""}));
        QCOMPARE(rowTexts(g, 3), QStringList({"", "", ""}));
        g.AddItem(u"mid|dle", 2, QLatin1Char('|'));
        QCOMPARE(rowTexts(g, 2), QStringList({"mid", "dle", ""}));
        QCOMPARE(rowTexts(g, 3), QStringList({"x", "", ""}));

        // cells keep their texts when the shape changes around them
        g.SetCols(5);
        QCOMPARE(rowTexts(g, 1), QStringList({"a", "b", "c", "", ""}));
        g.SetCols(2);
        QCOMPARE(rowTexts(g, 1), QStringList({"a", "b"}));
        g.RemoveItem(2);
        QCOMPARE(rowTexts(g, 2), QStringList({"x", ""}));
        g.SetRows(2);
        QCOMPARE(g.Rows(), 2);
        g.SetRows(0);
        QCOMPARE(g.FixedRows(), 0);   // fixed rows cannot outnumber the rows

        // overwriting, shorter and longer, and ReportRows reading the same texts
        g.SetRows(1);
        g.SetTextMatrix(0, 0, u"長一點的文字");
        g.SetTextMatrix(0, 0, u"短");
        g.SetTextMatrix(0, 1, u"x");
        g.SetTextMatrix(0, 1, u"longer than before");
        const ReportRows &rr = g;
        QCOMPARE(rr.RowCount(), 1);
        QCOMPARE(rr.ColCount(), 2);
        QCOMPARE(rr.Text(0, 0), QStringLiteral("短"));
        QCOMPARE(rr.Text(0, 1), QStringLiteral("longer than before"));

        bool threw = false;
        try {
            g.TextMatrix(5, 0);
        } catch (const QsError &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    void rewritingCellsDoesNotGrowWithoutBound()
    {
        // work grids add into the same cells over and over
        FlexGrid g;
        g.SetCols(4);
        g.SetRows(101);
        for (int i = 0; i < 200000; ++i)
            g.SetTextMatrix(1 + i % 100, i % 4, QString::number(i * 1000003LL));
        QVERIFY2(g.MemoryBytes() < 4u << 20, qPrintable(QString::number(g.MemoryBytes())));
        QCOMPARE(g.TextMatrix(100, 3), QString::number(199999LL * 1000003LL));
    }

    void formatStringCaptionsAndAlignment()
    {
        FlexGrid g;
        g.SetFormatString(QStringLiteral("SortKey|^日期|>金額|<備註"));
        QCOMPARE(g.Cols(), 4);
        QCOMPARE(rowTexts(g, 0), QStringList({"SortKey", "日期", "金額", "備註"}));
        QVERIFY(IsCentred(g.ColAlignment(1)));
        QVERIFY(IsRightAligned(g.ColAlignment(2)));
        QCOMPARE(g.ColAlignment(0), ColAlign::General);
        QVERIFY(!IsCentred(g.ColAlignment(3)) && !IsRightAligned(g.ColAlignment(3)));
        g.SetColWidth(2, 1500);
        QCOMPARE(g.ColWidth(2), 1500);
        g.SetColHidden(0, true);
        QVERIFY(g.ColHidden(0));
        g.AddItem(u"k\t2024/05/01\t1,200\tx");
        g.AutoSize(0, 3);
        QVERIFY(g.ColWidth(1) > g.ColWidth(2) / 3);
    }

    void sortFindSum()
    {
        FlexGrid g;
        g.SetCols(2);
        g.SetTextMatrix(0, 0, u"key");
        for (const char *r : {"b\t10", "B\t2", "a\t1,000", "\t", "b\t3"})
            g.AddItem(QString::fromLatin1(r));
        g.SetRowData(1, QStringLiteral("first"));
        g.SetCellBackColor(1, 1, Qt::yellow);

        // case-sensitive text order: character codes, equal keys keep their order
        g.Sort(SortKind::StringAscending, 0);
        QCOMPARE(g.TextMatrix(0, 0), QStringLiteral("key"));   // caption row untouched
        QStringList keys;
        for (int r = 1; r < g.Rows(); ++r)
            keys << g.TextMatrix(r, 0) + "=" + g.TextMatrix(r, 1);
        QCOMPARE(keys, QStringList({"=", "B=2", "a=1,000", "b=10", "b=3"}));
        // row data and colours travel with their row
        QCOMPARE(g.RowData(4), QVariant(QStringLiteral("first")));
        QCOMPARE(g.CellBackColor(4, 1), QColor(Qt::yellow));
        QVERIFY(!g.CellBackColor(1, 1).isValid());

        g.Sort(SortKind::NumericDescending, 1);
        QCOMPARE(g.TextMatrix(1, 1), QStringLiteral("1,000"));
        QCOMPARE(g.TextMatrix(5, 1), QString());

        // now: a 1,000 / b 10 / b 3 / B 2 / (empty)
        QCOMPARE(g.RowData(2), QVariant(QStringLiteral("first")));
        QCOMPARE(g.FindRow(u"b"), 2);
        QCOMPARE(g.FindRow(u"b", 3), 3);
        QCOMPARE(g.FindRow(u"B"), 4);
        QCOMPARE(g.FindRow(u"B", -1, 0, false), 2);
        QCOMPARE(g.FindRow(u",0", -1, 1, true, false), 1);
        QCOMPARE(g.FindRow(u"zz"), -1);
        QCOMPARE(g.FindRow(u"key"), -1);                              // captions are not searched
        QCOMPARE(g.FindRow(u"key", 0), 0);
        QCOMPARE(g.Sum(1), 1015.0);
        QCOMPARE(g.Sum(1, 2, 3), 13.0);
        QCOMPARE(g.ValueMatrix(1, 1), 1000.0);
    }

    // What a grid button saves: the visible columns, the caption row, the
    // visible rows (hidden ones and those under a closed node left out).
    void visibleRows()
    {
        FlexGrid g;
        g.SetFormatString("A|B|C");
        g.AddItem(u"1\tx\ty");
        g.AddItem(u"2\tx\ty");
        g.AddItem(u"3\tx\ty");
        g.SetColHidden(1, true);
        g.SetRowHidden(2, true);
        VisibleGridRows v(g);
        QCOMPARE(v.RowCount(), 3);
        QCOMPARE(v.ColCount(), 2);
        QCOMPARE(v.Text(0, 1), QStringLiteral("C"));
        QCOMPARE(v.Text(1, 0), QStringLiteral("1"));
        QCOMPARE(v.Text(2, 0), QStringLiteral("3"));
        QCOMPARE(v.Text(3, 0), QString());
    }

    void outlineRows()
    {
        FlexGrid g;
        g.SetCols(2);
        auto zone = [&](const QString &z) {
            g.AddItem(z + "\t");
            g.SetIsSubtotal(g.Rows() - 1, true);
            g.SetRowOutlineLevel(g.Rows() - 1, 1);
        };
        zone("A");
        g.AddItem(u"A\t001");
        g.AddItem(u"A\t002");
        zone("B");
        g.AddItem(u"B\t003");
        g.Outline(1);
        QCOMPARE(QList<bool>({g.RowVisible(1), g.RowVisible(2), g.RowVisible(3), g.RowVisible(4), g.RowVisible(5)}),
                 QList<bool>({true, false, false, true, false}));
        g.SetIsCollapsed(4, false);
        QVERIFY(g.RowVisible(5));
        QVERIFY(!g.RowVisible(2));
        g.SetRowHidden(5, true);
        QVERIFY(!g.RowVisible(5));

        // the one pass agrees with the row-by-row answer on nested, closed,
        // hidden and deeper-than-next nodes, with two fixed rows
        FlexGrid n;
        n.SetCols(1);
        n.SetFixedRows(2);
        n.SetRows(2);
        // level of each row's node (-1 a plain row), closed nodes, hidden rows
        const QList<int> levels = {1, 2, -1, 3, -1, 2, -1, 1, -1, 3, -1, 2, -1, 0, -1, -1};
        const QSet<int> closed = {3, 7, 13}, hidden = {4, 8, 12};
        for (int i = 0; i < levels.size(); ++i) {
            n.AddItem(QString::number(i));
            const int r = n.Rows() - 1;
            if (levels[i] >= 0) {
                n.SetIsSubtotal(r, true);
                n.SetRowOutlineLevel(r, levels[i]);
                n.SetIsCollapsed(r, closed.contains(i));
            }
            n.SetRowHidden(r, hidden.contains(i));
        }
        const std::vector<bool> pass = n.RowsVisible();
        for (int r = 0; r < n.Rows(); ++r)
            QVERIFY2(pass[size_t(r)] == n.RowVisible(r), qPrintable(QString::number(r)));
        QVERIFY(std::count(pass.begin(), pass.end(), false) > 4);

        // the view hides what the outline closes
        FlexGridView v;
        FlexGrid &vg = v.grid();
        vg.SetCols(2);
        vg.AddItem(u"A\t");
        vg.SetIsSubtotal(1, true);
        vg.SetRowOutlineLevel(1, 1);
        vg.AddItem(u"A\t001");
        vg.Outline(1);
        QVERIFY(v.isRowHidden(2));
        vg.SetIsCollapsed(1, false);
        QVERIFY(!v.isRowHidden(2));
        vg.SetRow(2);
        QCOMPARE(v.currentIndex().row(), 2);
    }

    void redrawOffDefersTheView()
    {
        FlexGridView v;
        FlexGrid &g = v.grid();
        g.SetCols(2);
        g.SetRedraw(false);
        for (int i = 0; i < 50; ++i)
            g.AddItem(QStringLiteral("%1\tx").arg(i));
        g.SetColHidden(1, true);
        g.SetRedraw(true);
        QCOMPARE(v.model()->rowCount(), 51);
        QVERIFY(v.isColumnHidden(1));
        QCOMPARE(v.model()->data(v.model()->index(50, 0)).toString(), QStringLiteral("49"));
    }

    // After a load every visible column is as wide as its widest text on
    // screen and its caption; the grid's own widths (what printing reads) stay.
    void columnsFitTheirTexts()
    {
        FlexGridView v;
        v.resize(500, 200);
        FlexGrid &g = v.grid();
        g.SetFormatString("<日期|<回收來源分析的帳單號碼|>金額");
        for (int c = 0; c < 3; ++c)
            g.SetColWidth(c, 300);
        g.SetRedraw(false);
        for (int i = 0; i < 40; ++i)
            g.AddItem(QStringLiteral("2026/12/%1 10:00:00\tB%2\t1,%3").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i).arg(i, 3, 10, QLatin1Char('0')));
        g.SetRedraw(true);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCoreApplication::processEvents();
        const QFontMetrics fm(g.Font());
        QVERIFY2(v.columnWidth(0) > fm.horizontalAdvance("2026/12/01 10:00:00"), qPrintable(QString::number(v.columnWidth(0))));
        QVERIFY(v.columnWidth(1) > fm.horizontalAdvance("回收來源分析的帳單號碼"));
        QVERIFY(v.columnWidth(2) > fm.horizontalAdvance("1,039"));
        QCOMPARE(g.ColWidth(0), 300);
        // a reload with a longer text widens again; a hidden column stays hidden
        g.SetColHidden(2, true);
        g.SetTextMatrix(3, 1, u"B-0000000000000000000000000001");
        QCoreApplication::processEvents();
        QVERIFY(v.columnWidth(1) > fm.horizontalAdvance("B-0000000000000000000000000001"));
        QVERIFY(v.isColumnHidden(2));
    }

    // Dragging a column's edge resizes it: in the header (once the caption
    // row has scrolled away) and in the caption row itself.
    void dragResizesColumns()
    {
        FlexGridView v;
        v.resize(400, 150);
        FlexGrid &g = v.grid();
        g.SetFormatString("<日期|<帳單號");
        for (int i = 0; i < 100; ++i)
            g.AddItem(QStringLiteral("2026/12/13\tB%1").arg(i));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCoreApplication::processEvents();
        auto drag = [](QWidget *w, QPoint from, int dx) {
            const QPoint to = from + QPoint(dx, 0);
            QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &press);
            for (int step = 1; step <= 4; ++step) {
                const QPoint at = from + QPoint(dx * step / 4, 0);
                QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(w, &move);
            }
            QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(w, &release);
        };

        // the caption row on screen: its right edge of column 0
        const int w0 = v.columnWidth(0);
        const QRect cap = v.visualRect(g.index(0, 0));
        drag(v.viewport(), QPoint(cap.right() + 1, cap.center().y()), 50);
        QCOMPARE(v.columnWidth(0), w0 + 50);
        QCOMPARE(g.Row() <= 0 || g.Row() == 1, true);   // no row picked by the drag

        // scrolled: the header shows the captions and its edge drags
        g.SetTopRow(60);
        QHeaderView *h = v.horizontalHeader();
        QVERIFY(!h->isHidden());
        const int w1 = v.columnWidth(1);
        const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
        drag(h->viewport(), QPoint(edge, h->height() / 2), 70);
        QCOMPARE(v.columnWidth(1), w1 + 70);
        // an outline step keeps what the user dragged
        g.SetRowHidden(5, true);
        QCOMPARE(v.columnWidth(1), w1 + 70);
    }

    // The captions stay in view while the list scrolls: the column header
    // takes the caption row's place once it has scrolled away, and follows it.
    void captionsStayInView()
    {
        FlexGridView v;
        v.resize(300, 150);
        FlexGrid &g = v.grid();
        g.SetFormatString("Key|<名稱");
        g.SetColHidden(0, true);
        for (int i = 0; i < 100; ++i)
            g.AddItem(QStringLiteral("%1\titem %1").arg(i));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(v.horizontalHeader()->isHidden());   // row 0 itself is on screen
        g.SetTopRow(60);
        QVERIFY(!v.horizontalHeader()->isHidden());
        QVERIFY(v.horizontalHeader()->isSectionHidden(0));
        QCOMPARE(v.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名稱"));
        g.SetTextMatrix(0, 1, u"品名");
        QCOMPARE(v.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
        QCOMPARE(v.horizontalHeader()->sectionSize(1), v.columnWidth(1));
        // the first data row under the header is the top row, not hidden by it
        QCOMPARE(v.rowAt(0), 60);
        v.verticalScrollBar()->setValue(0);
        QVERIFY(v.horizontalHeader()->isHidden());
        QCOMPARE(v.rowAt(0), 0);
    }
};

QS412_TEST_MAIN(TestFlexGrid)
#include "tst_flexgrid.moc"

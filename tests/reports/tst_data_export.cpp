// The data export of every report and grid, on a generated chain on both
// servers: its rows and totals against what the report printed (its export
// grid, where every printed line is mirrored) or the grid showed, then the
// files as other programs read them: the XLSX through openpyxl (types, the
// frozen header, the autofilter, the 條件 sheet) and the CSV through Python's
// csv module (UTF-8 with a byte-order mark). The prints of a grid (F and G of
// the ticket queries, 列印 of the analyses) export the grid's own table. The
// reports that draw a chart:
// its series add up to the printed total, both workbooks carry it with its
// series on their 圖表 sheet, and the PDF has the chart page after the table.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "reportoutput/ReportDocument.h"
#include "reportoutput/chart.h"
#include "reportoutput/export.h"
#include "reports/core/buttons.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <functional>

namespace {

using Rows = QList<QStringList>;

double num(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    return t == QLatin1String("-") ? 0 : t.toDouble();
}

// The rows after the first one whose cells begin with `caption`, up to an empty row.
Rows after(const Rows &rows, const QStringList &caption)
{
    // The caption row itself is never kept. If no row matches the caption, the result is empty.
    // For rows caption, a, b, blank, c the result is a, b.
    Rows out;
    bool in = false;
    for (const QStringList &r : rows) {
        // Tested before appending, so the blank row that ends the table is left out. Cells are
        // joined with no separator and trimmed, so a row of spaces counts as blank.
        if (in && r.join(QString()).trimmed().isEmpty())
            break;
        if (in)
            out << r;
        else if (r.mid(0, caption.size()) == caption)
            in = true;
    }
    return out;
}

// Scans from the end for the last non-empty cell, then steps `back` cells left. For
// {"合計","3","1500","",""}, back 0 gives "1500" and back 1 gives "3".
QString lastFilled(const QStringList &r, int back = 0)
{
    int i = int(r.size()) - 1;
    // Stops at index 0 even when that cell is empty, so an all-empty row yields its first cell.
    while (i > 0 && r[i].isEmpty())
        --i;
    // value() returns an empty string for an index out of range, such as -1 on an empty row, and
    // num reads that as 0.
    return r.value(i - back);
}

// Sums over the rows that `pick` returns a text for.
double sumOf(const Rows &rows, const std::function<QString(const QStringList &)> &pick)
{
    // Every row goes through num, so a row whose picked text is empty or not a number adds 0
    // rather than failing.
    double s = 0;
    for (const QStringList &r : rows)
        s += num(pick(r));
    return s;
}

// One figure the report printed and the data column whose sum must equal it
// ("" the number of data rows); `where` keeps the data rows whose column of
// that name holds that text ("類別=回收").
struct Check {
    // The data column to sum. Empty means dataSum counts the kept data rows instead.
    QString column;
    // Worked out from the printed rows that everyReport collects for the case.
    std::function<double(const Rows &)> printed;
    // "name=text" is split at the first '='. Empty means no filter.
    QString where = {};
};

// One button run. `name` labels failures and names the saved files, and each `fields` entry is
// "criteria field=value".
struct Case {
    QString name, button;
    QStringList fields;
    QList<Check> checks;
    // Grid cases take the printed rows from fgCU or fgList, skipping the header row, instead of
    // from the document's export grid.
    bool grid = false;   // the figures are the grid's (fgCU, fgList)
    // With a chart: the printed total its series add up to.
    std::function<double(const Rows &)> chart = {};
    // A print of what a grid shows: its export is that grid's table. `before`
    // is the grid's button ("" where the print runs its query itself).
    bool printsGrid = false;
    // Run before `button` in the same context, so the print finds that grid already filled.
    QString before = {};
    // A line over the days: a point for each day of the month.
    int days = 0;
};

// Sums `pick` over every row whose cell `labelCol` equals `label`. A report that prints one such
// row per type therefore adds up all of them.
auto totalRows(const QString &label, int labelCol, const std::function<QString(const QStringList &)> &pick)
{
    // Captures by copy because the closure is kept in a Check and called long after totalRows has
    // returned.
    return [=](const Rows &rows) {
        Rows picked;
        for (const QStringList &r : rows)
            if (r.value(labelCol) == label)
                picked << r;
        return sumOf(picked, pick);
    };
}

// ticketNo and ticketType come from the generated chain's first cancellation log, so the query, F
// and G cases find a ticket.
QList<Case> cases(const QString &ticketNo, const QString &ticketType)
{
    // Criteria fragments shared by several cases. May 2024 is the month the generator is told to
    // fill with redemptions.
    const QStringList may = {"textDateB=2024/05/01", "textDateE=2024/05/31"};
    const QStringList mayCU = {"txtCUDateB=2024/05/01", "txtCUDateE=2024/05/31"};
    const QStringList ranges = {"txtDayRange(0)=7", "txtDayRange(1)=30", "txtDayRange(2)=90"};
    const QStringList query = {"txtTKNo=" + ticketNo, "txtTKType2=" + ticketType};
    // The number of rows given, used where the data row count must equal the printed row count.
    auto count = [](const Rows &rows) { return double(rows.size()); };
    // Sums one column over all rows, for a grid whose rows are exactly its data rows.
    auto gridCol = [](int col) { return [col](const Rows &rows) { return sumOf(rows, [col](const QStringList &r) { return r.value(col); }); }; };
    // the rows of every table under that caption (F prints one a ticket type)
    auto tableRows = [](const QStringList &caption) {
        // A row whose leading cells equal the caption opens a table. A blank row or a row whose
        // first cell holds ':' closes it. `n += in` adds 1 only inside a table, so the captions
        // and the ':' lines between tables are never counted.
        return [caption](const Rows &rows) {
            double n = 0;
            bool in = false;
            for (const QStringList &r : rows) {
                if (r.mid(0, caption.size()) == caption)
                    in = true;
                else if (r.join(QString()).trimmed().isEmpty() || r.value(0).contains(QLatin1Char(':')))
                    in = false;
                else
                    n += in;
            }
            return n;
        };
    };
    // 列印 of an analysis: the table under the period (and store) lines, its
    // caption the grid's; the sum of the column of that caption ("" its rows)
    auto gridPrint = [](const QString &column) {
        // Works in three phases: first it waits for the "統計日期:" line, then it takes the first
        // later row without ':' as the caption, then it sums until a blank row.
        return [column](const Rows &rows) {
            double n = 0;
            // -2 means no caption seen yet. After the caption, -1 means count rows and any other
            // value is the column to sum.
            int col = -2;   // before the caption
            bool period = false;
            for (const QStringList &r : rows) {
                if (!period) {
                    // The period line is consumed here, so the caption search starts on the row
                    // after it.
                    period = r.value(0).startsWith(QStringLiteral("統計日期:"));
                } else if (col == -2) {
                    // Heading lines such as the store line hold ':' and are skipped. The first row
                    // without one is the caption.
                    if (!r.value(0).contains(QLatin1Char(':')))
                        col = column.isEmpty() ? -1 : int(r.indexOf(column));
                } else if (r.join(QString()).trimmed().isEmpty()) {
                    // The blank row after the grid's table ends the sum, so nothing printed below
                    // it is counted.
                    break;
                } else {
                    // With an empty column name each table row adds 1; otherwise the cell under
                    // that caption is parsed.
                    n += col < 0 ? 1 : num(r.value(col));
                }
            }
            return n;
        };
    };
    // A J case for one month. Both checks and the chart total read the "合計" rows: the amount from
    // the last filled cell and the count from the cell before it. `days` is how many daily
    // categories the line must have.
    auto J = [](const QString &name, const QString &month, int days) {
        return Case{name, "cmdPrintJ", {"txtMonthB=" + month},
                    {{"張數", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r, 1); })},
                     {"金額", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r); })}},
                    false, totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r); }), false, {}, days};
    };
    // Shared by A and H. The price is column 2 of each "合計" row, and the row count is column 1
    // with its first and last character cut off before parsing.
    auto ticketsAndSum = QList<Check>{
        {"售價", totalRows("合計", 0, [](const QStringList &r) { return r.value(2); })},
        {"", totalRows("合計", 0, [](const QStringList &r) { return r.value(1).mid(1).chopped(1); })},
    };
    // Each Case is aggregate-initialized in field order: name, button, fields, checks, grid,
    // chart, printsGrid, before, days.
    return {
        {"A", "cmdPrint1", may, ticketsAndSum},
        {"H", "cmdPrintH", may, ticketsAndSum},
        {"C", "cmdPrint3", may,
         {{"回收數", [](const Rows &rows) {
               // Reads the part after '/' in column 6 of rows labelled "合計" in column 5. It then
               // adds each "異常票券張數:" line's figure between ':' and '/', so "異常票券張數:2/…" adds 2.
               double n = totalRows("合計", 5, [](const QStringList &r) { return r.value(6).section('/', 1); })(rows);
               for (const QStringList &r : rows)
                   if (r.value(0).startsWith("異常票券張數:"))
                       n += num(r.value(0).section(':', 1).section('/', 0, 0));
               // The data column 回收數 must hold the normal and the abnormal redemptions together.
               return n;
           }}}},
        {"B", "cmdPrint2", may, {{"", [=](const Rows &rows) { return count(after(rows, {"券別", "券號", "回收日期", "作廢"})); }}}},
        {"D", "cmdPrintD", may,
         {{"張數", totalRows("總計", 1, [](const QStringList &r) { return r.value(8); })},
          {"售價", totalRows("總計", 1, [](const QStringList &r) { return r.value(10); })}}},
        {"E", "cmdPrintE", may, {{"", [](const Rows &rows) {
             // Reads the count out of the first "共…筆" line, the text between its first and last
             // character.
             for (const QStringList &r : rows)
                 if (r.value(0).startsWith("共") && r.value(0).endsWith("筆"))
                     return num(r.value(0).mid(1).chopped(1));
             // No such line yields -1. dataSum never returns a negative count, so the check then
             // fails.
             return -1.0;
         }}}},
        {"OrderI", "cmdPrintOrderI", may, {{"金額", totalRows("合計", 0, [](const QStringList &r) { return r.value(3); })}}},
        {"Void", "cmdPrintVoid", {"textDateB=2023/01/01", "textDateE=2024/06/30"}, {{"", totalRows("合計張數", 1, [](const QStringList &r) { return r.value(2); })}}},
        {"S", "cmdPrintS", mayCU + QStringList{"txtUStoreID2=001"},
         {{"金額", [](const Rows &rows) { return sumOf(after(rows, {"日期", "帳單號", "金額", "票券號"}), [](const QStringList &r) { return r.value(2); }); }},
          {"", [=](const Rows &rows) { return count(after(rows, {"日期", "帳單號", "金額", "票券號"})); }}}},
        {"U", "cmdPrintU", mayCU + QStringList{"txtUStoreID2=001"},
         {{"金額", [](const Rows &rows) { return sumOf(after(rows, {"日期", "帳單號", "金額", "票券號"}), [](const QStringList &r) { return r.value(2); }); }}}},
        {"I", "cmdPrintI", {"txtMonthB=202404", "txtMonthE=202405"},
         {{"張數", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r); })},
          {"金額", totalRows("金額合計", 0, [](const QStringList &r) { return lastFilled(r); })}},
         false, totalRows("金額合計", 0, [](const QStringList &r) { return lastFilled(r); })},
        J("J", "202405", 31),
        // a month with days without redemptions: the line shows them as zero
        J("J-april", "202404", 30),
        {"K", "cmdPrintK", QStringList{"txtMonthB=202403", "txtMonthE=202405", "txtEndDate=2024/06/30"} + ranges,
         {{"已售張數", totalRows("合計", 0, [](const QStringList &r) { return r.value(3); })},
          {"銷售金額", [](const Rows &rows) { return sumOf(after(rows, {"出售日期", "出售店別", "銷售金額合計"}), [](const QStringList &r) { return r.value(2); }); }},
          {"回收金額", [](const Rows &rows) { return sumOf(after(rows, {"出售日期", "出售店別", "銷售金額合計"}), [](const QStringList &r) { return r.value(3); }); }}},
         // the types' total rows, their four day ranges
         false, totalRows("合計", 0, [](const QStringList &r) { return QString::number(num(r.value(4)) + num(r.value(5)) + num(r.value(6)) + num(r.value(7))); })},
        {"L", "cmdPrintL", QStringList{"txtUStoreID3=001", "txtMonthB=202404", "txtEndDate=2024/06/30"} + ranges,
         {{"合計已回收張數", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r); })}}},
        {"M", "cmdPrintM", {"txtMonthB=202404", "txtMonthE=202405"},
         {{"銷售金額", totalRows("合計", 1, [](const QStringList &r) { return lastFilled(r); })}},
         false, totalRows("合計", 1, [](const QStringList &r) { return lastFilled(r); })},
        {"N", "cmdPrintN", {"txtMonthB=202401", "txtMonthE=202405"},
         {{"銷售張數", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r, 1); })},
          {"銷售金額", totalRows("合計", 0, [](const QStringList &r) { return lastFilled(r); })}}},
        {"P", "cmdPrintP", {"txtUStoreID3=001", "txtMonthB=202401", "txtMonthE=202405"},
         {{"金額", totalRows("合計", 0, [](const QStringList &r) { return r.value((r.size() - 3) / 2 + 1); }), "類別=回收"},
          {"金額", totalRows("合計", 0, [](const QStringList &r) { return r.value(r.size() - 1); }), "類別=銷售"}}},
        // the histogram counts the bills: as many as the grid's rows
        {"chk01", "cmdStoreChk01", mayCU, {{"抵用數量", gridCol(3)}, {"", count}}, true, count},
        {"chk02", "cmdStoreChk02", mayCU, {{"抵用數量", gridCol(6)}, {"", count}}, true},
        {"chk03", "cmdStoreChk03", mayCU, {{"張數", gridCol(7)}, {"", count}}, true},
        {"queryB", "cmdQueryB", query, {{"", count}}, true},
        {"query", "cmdQuery", query, {{"", count}}, true},
        {"G", "cmdPrintG", query, {{"", tableRows({"日期", "交易類型", "工作站/分店", "備註", "登錄時間"})}}, false, {}, true},
        {"F", "cmdPrintF", query, {{"", tableRows({"日期", "工作站"})}}, false, {}, true},
        {"print-chk02", "cmdPrintFG", mayCU, {{"抵用數量", gridPrint("抵用數量")}, {"", gridPrint("")}}, false, {}, true, "cmdStoreChk02"},
        {"print-chk03", "cmdPrintFG", mayCU, {{"張數", gridPrint("張數")}, {"", gridPrint("")}}, false, {}, true, "cmdStoreChk03"},
    };
}

// Keeps only the latest document shown. Each Show replaces, and so destroys, the one before.
class Capture : public ReportSink {
public:
    std::unique_ptr<ReportDocument> doc;
    // Takes ownership of each document; everyReport resets `doc` before every run so an earlier
    // report is never judged.
    void Show(std::unique_ptr<ReportDocument> d) override { doc = std::move(d); }
};

// Copies every cell from row `from` to the end as text. Grids are read from 1 to skip their
// header, and a document's export grid from 0.
Rows gridRows(const FlexGrid &g, int from)
{
    Rows rows;
    for (int r = from; r < g.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.Cols(); ++c)
            cells << g.TextMatrix(r, c);
        rows << cells;
    }
    return rows;
}

// Sums `column` over the kept rows. With where "類別=回收", only rows whose 類別 cell is exactly "回收"
// are kept.
double dataSum(const DataTable &t, const QString &column, const QString &where)
{
    // An empty `where` gives -1, which turns the filter off in the loop below.
    const int whereCol = where.isEmpty() ? -1 : t.ColumnOf(where.section('=', 0, 0));
    const int col = t.ColumnOf(column);
    double s = 0;
    for (int r = 0; r < t.RowCount(); ++r) {
        if (whereCol >= 0 && t.Cell(r, whereCol) != where.section('=', 1))
            continue;
        // An empty column name counts each kept row as 1, matching a printed row count.
        s += column.isEmpty() ? 1 : num(t.Cell(r, col));
    }
    return s;
}

// Reads every file back: the workbooks with openpyxl, the CSV files with the
// csv module; for each the column sums it must hold. Prints what differs.
const char *const ReadBack = R"PY(
import csv, datetime, json, sys, openpyxl
bad = []
for f in json.load(open(sys.argv[1], encoding='utf-8')):
    name, cols, types, sums, nrows = f['name'], f['columns'], f['types'], f['sums'], f['rows']
    wb = openpyxl.load_workbook(f['xlsx'])
    chart = f.get('chart')
    if wb.sheetnames != ['資料', '條件'] + (['圖表'] if chart else []):
        bad.append('%s: sheets %s' % (name, wb.sheetnames)); continue
    # the native chart of both workbooks: its series on the figures of the 圖表 sheet
    for book in ([f['xlsx'], f['layout']] if chart else []):
        ws = openpyxl.load_workbook(book)['圖表']
        charts = ws._charts
        if len(charts) != 1: bad.append('%s: %d charts in %s' % (name, len(charts), book)); continue
        n = len(chart['categories'])
        total = 0
        for k, s in enumerate(charts[0].series):
            col = openpyxl.utils.get_column_letter(k + 2)
            want_ref = "'圖表'!$%s$2:$%s$%d" % (col, col, n + 1)
            cat_ref = (s.cat.strRef or s.cat.numRef).f
            if s.val.numRef.f != want_ref or cat_ref != "'圖表'!$A$2:$A$%d" % (n + 1):
                bad.append('%s: series %d at %s / %s' % (name, k, s.val.numRef.f, cat_ref))
            total += sum(r[0] or 0 for r in ws.iter_rows(min_row=2, max_row=n + 1, min_col=k + 2, max_col=k + 2, values_only=True))
        if len(charts[0].series) != chart['series'] or abs(total - chart['total']) > 0.001:
            bad.append('%s: %d series summing to %s in %s, not %d and %s' % (name, len(charts[0].series), total, book, chart['series'], chart['total']))
        cats = [r[0] for r in ws.iter_rows(min_row=2, max_row=n + 1, max_col=1, values_only=True)]
        if cats != chart['categories']: bad.append('%s: categories %s' % (name, cats))
    ws = wb['資料']
    rows = list(ws.iter_rows(values_only=True))
    if list(rows[0]) != cols: bad.append('%s: header %s' % (name, rows[0]))
    if ws.freeze_panes != 'A2': bad.append('%s: frozen at %s' % (name, ws.freeze_panes))
    if ws.auto_filter.ref != 'A1:%s%d' % (openpyxl.utils.get_column_letter(len(cols)), nrows + 1):
        bad.append('%s: filter %s' % (name, ws.auto_filter.ref))
    if len(rows) - 1 != nrows: bad.append('%s: %d rows, not %d' % (name, len(rows) - 1, nrows))
    for r in rows[1:]:
        for v, t, c in zip(r, types, cols):
            if v is None: continue
            ok = {'text': isinstance(v, str), 'integer': isinstance(v, (int, float)), 'amount': isinstance(v, (int, float)),
                  'date': isinstance(v, datetime.datetime)}[t]
            if not ok: bad.append('%s: %s holds %r' % (name, c, v)); break
    crit = [list(r) for r in wb['條件'].iter_rows(values_only=True)]
    if crit != f['criteria']: bad.append('%s: criteria %s' % (name, crit))
    raw = open(f['csv'], 'rb').read()
    if not raw.startswith(b'\xef\xbb\xbf'): bad.append(name + ': csv without BOM')
    lines = list(csv.reader(open(f['csv'], encoding='utf-8-sig', newline='')))
    if lines[0] != cols or len(lines) - 1 != nrows: bad.append('%s: csv header or rows' % name)
    for col, want in sums.items():
        i = cols.index(col)
        got_x = sum(r[i] or 0 for r in rows[1:] if isinstance(r[i], (int, float)))
        got_c = sum(float(l[i] or 0) for l in lines[1:])
        if abs(got_x - want) > 0.001 or abs(got_c - want) > 0.001:
            bad.append('%s: sum of %s xlsx %s csv %s, not %s' % (name, col, got_x, got_c, want))
print('\n'.join(bad))
)PY";

} // namespace

class TestDataExport : public QObject {
    Q_OBJECT
private slots:
    // Each test function opens its own connection, so the shared gCN is closed after every one.
    void cleanup() { gCN.Close(); }

    // A line over months runs through the months between the first and the
    // last with rows, a month without sales a zero on it; text that is no
    // month leaves the categories as the rows name them.
    void lineOverMonths()
    {
        using T = DataTable::Type;
        // Each listed month becomes one row of 500 under a line chart on 銷售金額 by 月份, and the
        // result is what ChartOf makes of it.
        auto chartOf = [](const QStringList &months) {
            DataTable t;
            t.SetColumns({{"月份", T::Text}, {"店別", T::Text}, {"銷售金額", T::Amount}});
            t.chart = ChartSpec{ChartSpec::Kind::Line, "每月銷售金額", "月份", QString(), {"銷售金額"}, "銷售金額"};
            for (const QString &m : months)
                t.AddRow({m, "001", "500"});
            return ChartOf(t);
        };
        // "2024/03" appears twice and sums to 1000. The months run from the earliest, 2023/11, to
        // the latest, 2024/03: five categories, with Dec to Feb at zero.
        const ChartData gap = chartOf({"2024/03", "2023/11", "2024/03"});
        QCOMPARE(gap.categories, QStringList({"2023/11", "2023/12", "2024/01", "2024/02", "2024/03"}));
        QCOMPARE(gap.series.at(0).values, std::vector<double>({500, 0, 0, 0, 1000}));
        // One category that is not a month keeps every category as the rows give them, in row
        // order.
        QCOMPARE(chartOf({"2024/03", "其他"}).categories, QStringList({"2024/03", "其他"}));
    }

    void everyReport_data() { AddBackendRows(); }
    void everyReport()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        // An empty connection string means the backend cannot be reached, and the row is skipped
        // rather than failed.
        const QString cs = FreshDatabase(backend, inst.dat);
        if (cs.isEmpty())
            QSKIP("PostgreSQL not configured (run scripts/pg-start)");
        // The generator fills the database the cases read. Its end date matches the 2024/06/30 end
        // date several cases use, and the May 2024 redemption figure feeds the May cases.
        QStringList args = {"--replace", "--stores", "6", "--tickets", "3000", "--months", "14", "--end", "2024-06-30",
                            "--redeemed-in", "2024-05=600", "--seed", "7"};
        // SQLite takes the file path between "Database=" and the next ';'. From
        // "…;Database=/tmp/t.db;…" it passes "/tmp/t.db".
        args << (backend == "sqlite" ? QStringList{"--sqlite", cs.section("Database=", 1).section(';', 0, 0)} : QStringList{"--pg", cs});
        QProcess gen;
        gen.setWorkingDirectory(inst.dat);
        gen.start(qEnvironmentVariable("QS412_TEST_BINARY_DIR") + "/tools/gen-demo-data/gen-demo-data", args);
        // Allows the generator up to 300000 ms (5 minutes) and requires exit code 0 before
        // connecting.
        QVERIFY(gen.waitForFinished(300000) && gen.exitCode() == 0);
        QVERIFY(ConnectADO(cs, gCN));
        SetDBType(&gCN, cs);
        // The first cancellation log by filedate names the ticket. From a message shaped
        // "…:<description>券號:<number>", the number follows "券號:".
        const QString log = FirstText("select logmsg from xxaplog where actionid = '票券取消回收' order by filedate");
        const QString ticketNo = log.section("券號:", 1).trimmed();
        // The description sits between the first ':' and "券號". It is looked up among the TKType1
        // codes to get the type code the criteria need.
        const QString ticketType = FirstText("select code from xxcode where codetype = 'TKType1' and dscp = '" +
                                             log.section(':', 1).section("券號", 0, 0) + "'");
        QVERIFY2(!ticketNo.isEmpty() && !ticketType.isEmpty(), qPrintable(log));

        // The raw pointer stays usable while the sink is installed. Restore's destructor
        // reinstalls whatever SetReportSink handed back, on every return from the test, including
        // an early one from a failed QVERIFY.
        auto *capture = new Capture;
        std::unique_ptr<ReportSink> before = SetReportSink(std::unique_ptr<ReportSink>(capture));
        struct Restore {
            std::unique_ptr<ReportSink> &sink;
            ~Restore() { SetReportSink(std::move(sink)); }
        } restore{before};

        // The saved files live here until the test returns, which is after the Python check has
        // read them.
        QTemporaryDir tmp;
        QJsonArray files;
        for (const Case &c : cases(ticketNo, ticketType)) {
            // New grids and a new context for every case, so no case reads a grid an earlier case
            // filled.
            FlexGrid fgList, fgCU;
            ReportContext ctx{fgList, fgCU, {}, {}};
            ReportCriteria criteria = OpeningCriteria(QDate(2024, 6, 15));
            for (const QString &f : c.fields)
                FindCriteriaField(f.section('=', 0, 0))->text(criteria) = f.section('=', 1);
            capture->doc.reset();
            // Clears the scripted answers so a box raised by one case does not use answers left by
            // another.
            m.answers.clear();
            if (!c.before.isEmpty())
                RunButton(*FindReportButton(c.before), criteria, ctx);
            RunButton(*FindReportButton(c.button), criteria, ctx);
            // The analyses fill fgCU; every other grid case fills fgList.
            const bool analysis = c.button.startsWith("cmdStoreChk");
            // Grid cases check the context's table. Reports check their document's data, or an
            // empty table when no document came, which the check below turns into a failure.
            const DataTable &data = c.grid ? (analysis ? ctx.fgCUData : ctx.fgListData) : capture->doc ? capture->doc->data : DataTable();
            if (!c.grid)
                QVERIFY2(capture->doc, qPrintable(c.name + ": no report: " + StatusText()));
            // The text the figures are read from: the shown grid below its header, or every row of
            // the report's export grid.
            const Rows printed = c.grid ? gridRows(analysis ? fgCU : fgList, 1) : gridRows(capture->doc->fgList, 0);
            QVERIFY2(data.RowCount() > 0, qPrintable(c.name + ": no data rows"));
            // A print of a grid must export exactly that grid's table. cmdPrintFG prints fgCU,
            // while F and G print fgList.
            if (c.printsGrid) {
                // the grid's table cell for cell, and as many rows as the grid shows
                const bool cu = c.button == QLatin1String("cmdPrintFG");
                const DataTable &grid = cu ? ctx.fgCUData : ctx.fgListData;
                const FlexGrid &shown = cu ? fgCU : fgList;
                QCOMPARE(data.ColCount(), grid.ColCount());
                QCOMPARE(data.RowCount(), grid.RowCount());
                // The shown grid has one header row more than the data rows.
                QCOMPARE(data.RowCount(), shown.Rows() - 1);
                for (int r = 0; r < data.RowCount(); ++r)
                    for (int col = 0; col < data.ColCount(); ++col)
                        QCOMPARE(data.Cell(r, col), grid.Cell(r, col));
            }
            // Only unfiltered column sums go to the Python check, which sums whole columns. Row
            // counts and filtered sums are checked only here.
            QJsonObject sums;
            for (const Check &k : c.checks) {
                const double want = k.printed(printed), got = dataSum(data, k.column, k.where);
                QVERIFY2(qAbs(want - got) < 0.001,
                         qPrintable(QStringLiteral("%1: %2%3 printed %4, data %5").arg(c.name, k.column.isEmpty() ? "rows" : k.column, k.where).arg(want).arg(got)));
                if (!k.column.isEmpty() && k.where.isEmpty())
                    sums[k.column] = want;
            }
            // the files as the preview's button and the runner write them
            const QString xlsx = tmp.filePath(c.name + ".xlsx"), csv = tmp.filePath(c.name + ".csv");
            QVERIFY(SaveData(data, xlsx));
            QVERIFY(SaveData(data, csv));
            QJsonArray columns, types, crit;
            // Indexed by the column type's value. The order must follow DataTable::Type, since the
            // Python check tests each value by these words.
            static const char *const typeNames[] = {"text", "integer", "amount", "date"};
            for (const DataTable::Column &col : data.Columns()) {
                columns << col.name;
                types << typeNames[int(col.type)];
            }
            for (const auto &[label, value] : data.criteria)
                crit << QJsonArray{label, value};
            // Every export must carry criteria, which Python compares with the 條件 sheet.
            QVERIFY2(!crit.isEmpty(), qPrintable(c.name));
            QJsonObject file{{"name", c.name}, {"xlsx", xlsx}, {"csv", csv}, {"columns", columns}, {"types", types},
                             {"sums", sums}, {"rows", data.RowCount()}, {"criteria", crit}};
            const ChartData chart = ChartOf(data);
            // A case expects a chart exactly when it names a printed total for one.
            QCOMPARE(chart.Empty(), !c.chart);
            if (c.chart) {
                const double want = c.chart(printed);
                // want > 0 stops an empty chart from passing by matching a zero total.
                QVERIFY2(want > 0 && qAbs(chart.Total() - want) < 0.001,
                         qPrintable(QStringLiteral("%1: chart %2, printed %3").arg(c.name).arg(chart.Total()).arg(want)));
                // A daily line has one category per day of the month, starting on the 1st: 31 for
                // 202405 and 30 for 202404.
                if (c.days)
                    QVERIFY2(chart.categories.size() == c.days && chart.categories.first().endsWith("/01"),
                             qPrintable(c.name + ": the line over " + chart.categories.join(' ')));
                // the analyses print what their grid shows through 列印
                if (c.grid) {
                    // The analyses are printed through cmdPrintFG so the pages below are the grid
                    // print's. The reset makes a print that produced no document fail.
                    capture->doc.reset();
                    RunButton(*FindReportButton("cmdPrintFG"), criteria, ctx);
                    QVERIFY2(capture->doc, qPrintable(c.name + ": not printed: " + StatusText()));
                }
                ReportDocument &doc = *capture->doc;
                // the chart alone on the last page, across the printable width; none before it
                auto chartOn = [&doc](int page) {
                    const QString geo = QStringLiteral("I %1,%2 %3x").arg(doc.vsp.MarginLeft()).arg(doc.vsp.MarginTop())
                                            .arg(doc.vsp.PageWidthOf(page) - doc.vsp.MarginLeft() - doc.vsp.MarginRight());
                    return !doc.vsp.DumpPage(page).filter(geo).isEmpty();
                };
                const int pages = doc.vsp.PageCount();
                // Needs the table before the chart and the chart on the last page only, not on the
                // page before it.
                QVERIFY2(pages >= 2 && chartOn(pages) && !chartOn(pages - 1), qPrintable(c.name));
                const QString pdf = tmp.filePath(c.name + ".pdf"), layout = tmp.filePath(c.name + "-layout.xlsx");
                QVERIFY(doc.vsp.SavePdf(pdf));
                QProcess info;
                info.start("pdfinfo", {pdf});
                QVERIFY(info.waitForFinished(60000));
                // Takes the number after pdfinfo's "Pages:" up to the line end; the PDF must have
                // as many pages as the preview.
                const QString pdfPages = QString::fromUtf8(info.readAllStandardOutput()).section("Pages:", 1).section('\n', 0, 0).trimmed();
                QCOMPARE(pdfPages.toInt(), pages);
                // The report's layout workbook is saved too, so Python checks that its 圖表 sheet
                // carries the chart as well.
                QVERIFY(SaveXLSX(*doc.WorkbookRows(), layout));
                QJsonArray categories;
                for (const QString &cat : chart.categories)
                    categories << cat;
                file["layout"] = layout;
                // Series count, total and categories for Python, which checks them against both
                // workbooks' native chart.
                file["chart"] = QJsonObject{{"series", int(chart.series.size())}, {"total", chart.Total()}, {"categories", categories}};
            }
            files << file;
        }
        const QString manifest = tmp.filePath("files.json");
        {
            QFile f(manifest);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(files).toJson());
        }
        QProcess py;
        // Merged channels put a Python traceback into `out`, where the final check reports it.
        py.setProcessChannelMode(QProcess::MergedChannels);
        py.start("/usr/bin/python3", {"-c", ReadBack, manifest});
        QVERIFY(py.waitForFinished(300000));
        const QString out = QString::fromUtf8(py.readAll()).trimmed();
        // Passes only when Python exits with 0 and prints nothing. Each mismatch it found is one
        // printed line.
        QVERIFY2(py.exitCode() == 0 && out.isEmpty(), qPrintable(out));
    }
};

QS412_TEST_MAIN(TestDataExport)
#include "tst_data_export.moc"

#pragma once
// The shape every report of the "特殊報表" page shares: a month range (or one
// month) as "YYYYMM", a preview of its own with the title, the period line and
// tables whose every row is mirrored into the export grid, work grids laid out
// per ticket type, and the end that shows the preview and gives the main
// window back. A report calls the steps it takes, in its own order.
#include "reportoutput/PrintDocument.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/ReportDocument.h"
#include "reports/core/buttons.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

struct DayRanges;

class MonthlyReport {
public:
    // Runs one handler from start to end under the label "fmQS412_cmdPrint" +
    // letter + "_Click". A failure inside it is reported with ShowErrLog; the
    // pointer is reset, and a document that was
    // not shown is discarded.
    static void Run(const ReportCriteria &c, ReportContext &ctx, QChar letter, const std::function<void(MonthlyReport &)> &body);

    const ReportCriteria &c;
    ReportContext &ctx;
    const QChar letter;
    std::unique_ptr<ReportDocument> pv;
    PrintDocument &vsp() { return pv->vsp; }
    // The work grids a report lays its figures out in before it prints them; never shown.
    FlexGrid fgStore, fgTemp, fgTotal;

    // Month texts "YYYYMM" of the range, trimmed; E is B when left empty.
    QString monthB, monthE;
    // First days of those months (MonthDates).
    QDate firstB, firstE;

    // The range check: "請輸入查詢月份" without a start month, "查詢結束月份小於起始月份"
    // when the end comes before it (compared as text); false stops the report.
    bool MonthRange();
    // The start month alone, for the one-month reports: its message when empty.
    bool StartMonth();
    // The cut-off date and the day ranges of the redemption analyses:
    // "請輸入統計截止日期" without a cut-off, "請輸入回收天數區間" without a
    // range, filled ranges that do not grow, a cut-off before the start
    // month; false stops the report. Throws QsError when the cut-off is not a date.
    bool CutoffAndRanges(QDate &cutoff, DayRanges &ranges);
    // A status-line message that stops the report; always false.
    bool Refuse(const QString &message);
    // The hourglass while the report reads.
    void Wait();
    // First days of the start and end months. Throws QsError when a month
    // text is not a month (the fields check it; this stops what slipped past).
    void MonthDates();

    void NewPreview(int fgCols);
    // 細明體, "|;" separators, the orientation; starts the document.
    void PageSetup(PrintDocument::Orientation orientation);
    // 16 pt bold centred title, mirrored; the preview's heading and program id.
    void Title(const QString &title);
    // "統計期間:" + B as "YYYY年MM月" (+ "-" + E the same when E differs).
    QString MonthPeriodText() const;
    // The period line 500 twips below the title, left-aligned, still bold.
    void PeriodLine(const QString &text, double size = 12);
    // Bold off, the table size, 150 twips down, centred tables from here on.
    void TableFont(double size = 8);
    // A table row printed on its own (captions), mirrored. It never ends a
    // column or page alone: it goes on with the row after it.
    void CaptionRow(const QString &format, const QString &row);
    // The heading of one ticket type's table in the redemption analyses
    // ("票券類型:" + its name, 10 pt bold, left), then the table's caption row
    // at 6 pt, centred.
    void TypeHeading(const QString &type, const QString &format, const QString &caption);
    // A row appended to the table printed last; with a heading, the heading
    // heads the table again on every new page. Mirrored.
    void DataRow(const QString &format, const QString &heading, const QString &row);
    // A data row that labels the rows after it up to EndGroup (a ticket type
    // over its amounts): kept with the next row, and printed again under the
    // heading of a new page that the group runs on into.
    void GroupRow(const QString &format, const QString &heading, const QString &row);
    void EndGroup() { vsp().EndGroup(); }
    // A printed line, mirrored.
    void Line(const QString &text);
    void SkipDown(int twips);
    // An empty export line.
    void BlankLine();
    // Ends the document and shows the preview modally.
    void Finish();

    // ---- months ----
    static QDate MonthFirst(const QString &yyyymm);
    static QDate MonthLast(const QDate &first) { return first.addMonths(1).addDays(-1); }
    static QString MonthText(const QDate &first) { return first.toString(QStringLiteral("yyyy/MM")); }

    // ---- every month of the range in one statement ----
    // A result row after its month: the fields' texts and whether each was NULL.
    struct MonthRow {
        QStringList text;
        std::vector<bool> null;
    };
    // The grouped statement "select <fieldsFrom> where <dateColumn> in the
    // month [and <where>] group by <groupBy>" of every month of firstB..firstE,
    // each month bounded as a statement of that month alone bounds it (its
    // first day to its last), in one statement: the months' statements joined
    // by "union all", each with its month's number as a first field "mon", the
    // whole ordered by "mon , " + orderBy. Its rows are handed out per month,
    // the month's number left off. (A range of many years goes as a few such
    // statements: a compound statement has a limit of terms.)
    std::vector<std::vector<MonthRow>> RowsByMonth(const QString &fieldsFrom, const QString &dateColumn, const QString &where,
                                                   const QString &groupBy, const QString &orderBy) const;

    // ---- ticket types ----
    // The number of "TKType1" codes.
    static int TypeCodeCount();
    // The "TKType1" codes with their descriptions, in code order.
    static std::vector<std::pair<QString, QString>> TypeCodes();
    // Lays out the type columns of a work grid: from each column in `firsts`
    // on, the first n "TKType1" codes in code order, captioned with their
    // descriptions and each keeping its code. Returns the codes quoted and
    // joined by "," for an "in (...)" list.
    static QString TypeColumns(FlexGrid &g, int n, std::initializer_list<int> firsts = {1});
    // The type column among first..first + n - 1 that keeps `type`, or -1.
    // Codes compare trimmed: the "in (...)" list quotes them trimmed, so a
    // code stored with blanks must still find its column.
    static int TypeColumn(const FlexGrid &g, int n, const QString &type, int first = 1);
    // The description of a ticket type, or the type itself without a "TKType1" code.
    static QString TypeName(const QString &type);

    // ---- work grids ----
    // One caption row, no fixed column, cols columns; data rows dropped.
    static void WorkGrid(FlexGrid &g, int cols);
    // A grid of totals gathered while a report runs: no rows, no fixed row or column.
    static void TotalsGrid(FlexGrid &g, int cols);
    // Appends "合計" holding, in every column from firstCol on, the sum over the
    // data rows; the columns between the label and firstCol stay empty.
    static void AppendTotalRow(FlexGrid &g, int firstCol = 1);
    // The caption row as a table row: the captions joined by "|", ending with ";".
    static QString CaptionText(const FlexGrid &g);
    // Row r as a table row, each cell through cellText(col, value).
    static QString RowText(const FlexGrid &g, int r, const std::function<QString(int, double)> &cellText);

    // ---- cells ----
    static QString Whole(double v);    // plain whole number
    static QString Amount(double v);   // "#,##0"
    // Lets the window repaint between result rows.
    static void PumpEvents();

private:
    MonthlyReport(const ReportCriteria &criteria, ReportContext &context, QChar l) : c(criteria), ctx(context), letter(l) {}
};

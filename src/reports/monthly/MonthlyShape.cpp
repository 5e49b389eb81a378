/*
 * Shared steps of the monthly reports, which run as one body handed to Run. The body first checks
 * its criteria with StartMonth or MonthRange and CutoffAndRanges; each refusal sets gMsg, shows it
 * in the status bar and moves the cursor to the field to fix. It then calls MonthDates and
 * NewPreview before PageSetup, Title and the rows, and ends with Finish. Every printed line goes
 * both to the print document vsp() and to the preview pv, so the two stay line for line alike. The
 * ticket-type columns come from the xxcode codes of type 'TKType1'.
 */
#include "reports/monthly/MonthlyShape.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/DayRanges.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QApplication>
#include <cmath>

void MonthlyReport::Run(const ReportCriteria &c, ReportContext &ctx, QChar letter,
                        const std::function<void(MonthlyReport &)> &body)
{
    // One report object per run: its preview and month fields start empty each time.
    MonthlyReport r(c, ctx, letter);
    try {
        body(r);
    } catch (const std::exception &e) {
        // A failure is logged under the button's routine name, for letter K
        // "fmQS412_cmdPrintK_Click". The cursor is reset after the body returns or throws a
        // std::exception.
        ShowErrLog(QStringLiteral("fmQS412_cmdPrint") + letter + QStringLiteral("_Click"), e);
    }
    ResetMousePointer();
}

bool MonthlyReport::CutoffAndRanges(QDate &cutoff, DayRanges &ranges)
{
    const QString endText = c.txtEndDate.trimmed();
    // the cursor goes where the missing criterion is to be typed, not to the button
    if (endText.isEmpty()) {
        ctx.Focus(QStringLiteral("txtEndDate"));
        return Refuse(QStringLiteral("請輸入統計截止日期"));
    }
    // The cut-off is converted here, but it is checked only after the ranges are read;
    // CutoffRefusal tells a text that is not a date apart from one that is too early.
    cutoff = CDate(endText).date();
    ranges = DayRanges::FromTexts(c.txtDayRange);
    // Count is zero when no field holds a value above 0, for example when all five are empty.
    if (ranges.Count() == 0) {
        ctx.Focus(QStringLiteral("txtDayRange(0)"));
        return Refuse(QStringLiteral("請輸入回收天數區間"));
    }
    // ranges that overlap count a ticket twice; a cut-off before the months
    // counts negative days
    int field = -1;
    const QString order = RangesRefusal(c.txtDayRange, &field);
    if (!order.isEmpty()) {
        Refuse(order);
        // field is the index RangesRefusal reports, so the cursor lands on the first field out of
        // order, for example txtDayRange(2).
        ctx.Focus(QStringLiteral("txtDayRange(%1)").arg(field));
        return false;
    }
    const QString early = CutoffRefusal(endText, c.txtMonthB);
    if (!early.isEmpty()) {
        Refuse(early);
        ctx.Focus(QStringLiteral("txtEndDate"));
        return false;
    }
    return true;
}

bool MonthlyReport::Refuse(const QString &message)
{
    gMsg = message;
    ShowStatus(gMsg);
    return false;
}

bool MonthlyReport::StartMonth()
{
    monthB = c.txtMonthB.trimmed();
    // With no end month the report covers the start month alone.
    monthE = monthB;
    if (monthB.isEmpty()) {
        ctx.Focus(QStringLiteral("txtMonthB"));
        return Refuse(QStringLiteral("請輸入查詢月份"));
    }
    return true;
}

bool MonthlyReport::MonthRange()
{
    if (!StartMonth())
        return false;
    const QString e = c.txtMonthE.trimmed();
    if (!e.isEmpty())
        monthE = e;
    // The months are compared as text, which orders equal-length YYYYMM values the way their
    // numbers do: "199912" < "200001".
    if (monthE < monthB) {
        ctx.Focus(QStringLiteral("txtMonthE"));
        return Refuse(QStringLiteral("查詢結束月份小於起始月份"));
    }
    return true;
}

void MonthlyReport::Wait()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

QDate MonthlyReport::MonthFirst(const QString &yyyymm)
{
    const QString t = yyyymm.trimmed();
    // Val reads the year from the first four characters and the month from the last two. The size,
    // whole-number and valid-date checks then throw kTypeMismatch on anything else, for example on
    // "20231" (five characters).
    const double year = Val(QStringView(t).left(4)), month = Val(QStringView(t).right(2));
    const QDate d(int(year), int(month), 1);
    if (t.size() != 6 || year != std::floor(year) || month != std::floor(month) || !d.isValid())
        throw QsError(kTypeMismatch, QStringLiteral("型態不符合: ") + t);
    return d;
}

void MonthlyReport::MonthDates()
{
    firstB = MonthFirst(monthB);
    firstE = MonthFirst(monthE);
}

void MonthlyReport::NewPreview(int fgCols)
{
    // Each call replaces the preview; Title, Line and the rows write into it, so this must come
    // first.
    pv = std::make_unique<ReportDocument>(ReportDocument::Frame::Plain);
    pv->ResetPage(fgCols);
}

void MonthlyReport::PageSetup(PrintDocument::Orientation orientation)
{
    PrintDocument &p = vsp();
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.SetOrientation(orientation);
    p.StartDoc();
}

void MonthlyReport::Title(const QString &title)
{
    PrintDocument &p = vsp();
    p.SetFontSize(16);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    p.Paragraph(title);
    pv->AddFGLine(title);
    pv->fvHeader = title;
    // The program id is the program name with the report's letter, as in "<exe>(K)".
    pv->fvProgID = gExeName + QStringLiteral("(") + letter + QStringLiteral(")");
}

QString MonthlyReport::MonthPeriodText() const
{
    auto month = [](const QString &m) { return m.left(4) + QStringLiteral("年") + m.right(2) + QStringLiteral("月"); };
    QString text = QStringLiteral("統計期間:") + month(monthB);
    // A single month prints as "統計期間:YYYY年MM月"; a range appends "-" and the end month.
    if (monthE != monthB)
        text += QStringLiteral("-") + month(monthE);
    return text;
}

void MonthlyReport::PeriodLine(const QString &text, double size)
{
    PrintDocument &p = vsp();
    // Moves down 500 twips before the period text, which is left aligned at the given size.
    SkipDown(500);
    p.SetFontSize(size);
    p.SetTextAlign(PrintDocument::Align::Left);
    Line(text);
}

void MonthlyReport::TableFont(double size)
{
    PrintDocument &p = vsp();
    p.SetFontBold(false);
    p.SetFontSize(size);
    SkipDown(150);
    p.SetTextAlign(PrintDocument::Align::Center);
}

void MonthlyReport::CaptionRow(const QString &format, const QString &row)
{
    vsp().KeepWithNext();
    vsp().Table(format, QString(), row);
    pv->AddFGLine(row);
}

void MonthlyReport::TypeHeading(const QString &type, const QString &format, const QString &caption)
{
    PrintDocument &p = vsp();
    p.SetFontSize(10);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Left);
    p.KeepWithNext();
    // Falls back to the code itself when the type has no name.
    Line(QStringLiteral("票券類型:") + TableCell(TypeName(type)));
    SkipDown(50);
    BlankLine();
    p.SetFontSize(6);
    p.SetFontBold(false);
    p.SetTextAlign(PrintDocument::Align::Center);
    CaptionRow(format, caption);
}

void MonthlyReport::DataRow(const QString &format, const QString &heading, const QString &row)
{
    vsp().Table(format, heading, row, {}, {}, true);
    pv->AddFGLine(row);
}

void MonthlyReport::GroupRow(const QString &format, const QString &heading, const QString &row)
{
    // A group row is kept on the same page as the row after it.
    vsp().KeepWithNext();
    vsp().GroupLabel();
    DataRow(format, heading, row);
}

void MonthlyReport::Line(const QString &text)
{
    vsp().Paragraph(text);
    pv->AddFGLine(text);
}

void MonthlyReport::SkipDown(int twips)
{
    vsp().SetCurrentY(vsp().CurrentY() + twips);
}

void MonthlyReport::BlankLine()
{
    pv->AddFGLine(QString());
}

void MonthlyReport::Finish()
{
    // The criteria line is recorded only when the preview's data has columns.
    if (pv->data.HasColumns())
        pv->data.criteria = RunCriteria(c, ctx);
    pv->ChartPage();
    vsp().EndDoc();
    ResetMousePointer();
    // ShowReport takes the preview over, so another report needs NewPreview again.
    ShowReport(std::move(pv));
}

// ---------------------------------------------------------------- ticket types

int MonthlyReport::TypeCodeCount()
{
    Recordset rs = gCN.OpenRecordset(QStringLiteral("select count(*) as TKCount from xxcode where codetype = 'TKType1' "));
    // No row gives 0.
    return rs.EOF_() ? 0 : int(Val(rs.Text(QStringLiteral("TKCount"))));
}

std::vector<std::pair<QString, QString>> MonthlyReport::TypeCodes()
{
    std::vector<std::pair<QString, QString>> codes;
    gSQL = QStringLiteral("select code ,dscp from xxcode where codetype = 'TKType1' ");
    // The columns follow the code order of this query.
    gSQL += QStringLiteral(" order by code") + gNullsFirst + QStringLiteral(" ");
    for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
        codes.emplace_back(rs.Text(QStringLiteral("code")), rs.Text(QStringLiteral("dscp")));
    return codes;
}

QString MonthlyReport::TypeColumns(FlexGrid &g, int n, std::initializer_list<int> firsts)
{
    QStringList quoted;
    int i = 0;
    for (const auto &[code, dscp] : TypeCodes()) {
        // Only the first n codes are used. Each one fills column first+i for every entry of
        // firsts: with firsts {1, 7} and n 3, the codes land in columns 1-3 and 7-9. The quoted
        // codes are returned joined by commas.
        if (i == n)
            break;
        for (int first : firsts) {
            g.SetTextMatrix(0, first + i, dscp);
            g.SetColData(first + i, code);
        }
        quoted << QuotRead(code);
        ++i;
    }
    return quoted.join(QLatin1Char(','));
}

int MonthlyReport::TypeColumn(const FlexGrid &g, int n, const QString &type, int first)
{
    // Codes are compared trimmed, so a column for "B" matches "B ". The result is -1 when the type
    // is not among the n columns.
    for (int c = first; c < first + n; ++c)
        if (g.ColData(c).toString().trimmed() == type.trimmed())
            return c;
    return -1;
}

QString MonthlyReport::TypeName(const QString &type)
{
    QString name;
    // the lookup trims what it is given; a code read with trailing blanks
    // ("B ") is found among the codes as read
    if (!getCodeDscp(QStringLiteral("TKType1"), type, name))
        for (const auto &[code, dscp] : TypeCodes())
            if (code == type) {
                name = dscp;
                break;
            }
    if (name.isEmpty())
        name = type;
    return name;
}

// ---------------------------------------------------------------- work grids

void MonthlyReport::TotalsGrid(FlexGrid &g, int cols)
{
    // A totals grid has no fixed caption row, whereas WorkGrid keeps row 0 for captions and clears
    // their texts and column data.
    g.SetRows(0);
    g.SetFixedRows(0);
    g.SetFixedCols(0);
    g.SetCols(cols);
}

void MonthlyReport::WorkGrid(FlexGrid &g, int cols)
{
    g.SetRows(1);
    g.SetFixedCols(0);
    g.SetFixedRows(1);
    g.SetCols(cols);
    for (int c = 0; c < cols; ++c) {
        g.SetTextMatrix(0, c, QString());
        g.SetColData(c, {});
    }
}

void MonthlyReport::AppendTotalRow(FlexGrid &g, int firstCol)
{
    // last is the last data row before 合計 is added. When there is none (a work grid holding only
    // its caption row, so last 0 < 1 fixed row), every total is 0.
    const int last = g.Rows() - 1;
    g.AddItem(QStringLiteral("合計"));
    const int total = g.Rows() - 1;
    for (int c = firstCol; c < g.Cols(); ++c)
        g.SetTextMatrix(total, c, NumberText(last >= g.FixedRows() ? g.Sum(c, g.FixedRows(), last) : 0));
}

QString MonthlyReport::CaptionText(const FlexGrid &g)
{
    QStringList cells;
    for (int c = 0; c < g.Cols(); ++c)
        cells << TableCell(g.TextMatrix(0, c));
    // Cells joined by '|' and ended by ';', the separators PageSetup gives the table.
    return cells.join(QLatin1Char('|')) + QLatin1Char(';');
}

QString MonthlyReport::RowText(const FlexGrid &g, int r, const std::function<QString(int, double)> &cellText)
{
    // Column 0 is printed as text; every other cell goes through cellText with its column and
    // numeric value.
    QStringList cells{TableCell(g.TextMatrix(r, 0))};
    for (int c = 1; c < g.Cols(); ++c)
        cells << cellText(c, g.ValueMatrix(r, c));
    return cells.join(QLatin1Char('|')) + QLatin1Char(';');
}

// ---------------------------------------------------------------- cells

QString MonthlyReport::Whole(double v) { return NumberText(std::round(v)); }

// Thousands separators and no decimals: 1234567 gives "1,234,567", while Whole rounds first and
// uses NumberText.
QString MonthlyReport::Amount(double v) { return Format(QVariant(v), QStringLiteral("#,##0")); }

// Handles pending window events so the window stays responsive inside long loops.
void MonthlyReport::PumpEvents() { QApplication::processEvents(); }

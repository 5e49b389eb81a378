/*
 * Shared steps of the period reports. Run builds a PeriodReport for one request and runs the
 * report body under error logging. The body makes a preview with NewPreview or NewFramedPreview,
 * and each printing helper then writes both to the print document and, through pv, to the export
 * lines. A page start (PageSetup, ListPageStart, FramedPageStart or A4Title) opens the document
 * before anything prints, and Finish closes it and hands the preview over, leaving pv empty.
 * DetailCriteria and TypeGroups build SQL from the criteria fields, and TypeGroups prints one
 * group per ticket type with its own total.
 */
#include "reports/period/PeriodShape.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/modal.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/qserror.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QApplication>
#include <QColor>

// Only exceptions derived from std::exception are caught and shown under label; after one of them,
// or after a normal end, the mouse pointer is reset.
void PeriodReport::Run(const ReportCriteria &c, ReportContext &ctx, const QString &label,
                       const std::function<void(PeriodReport &)> &body)
{
    PeriodReport r(c, ctx);
    try {
        body(r);
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
    ResetMousePointer();
}

// Replaces any earlier preview; fgCols is the column count handed to ResetPage.
void PeriodReport::NewPreview(int fgCols)
{
    pv = std::make_unique<ReportDocument>(ReportDocument::Frame::Plain);
    pv->ResetPage(fgCols);
}

void PeriodReport::NewFramedPreview(int fgCols)
{
    pv = std::make_unique<ReportDocument>(ReportDocument::Frame::Framed);
    pv->ResetPage(fgCols);
}

// Only a pair of valid times in the wrong order fails; a missing or invalid end, or a start equal
// to the end, passes. On failure the message stays in gMsg.
bool PeriodReport::PeriodOK(const QDateTime &start, const QDateTime &end)
{
    if (start.isValid() && end.isValid() && start > end) {
        gMsg = QStringLiteral("日期設定錯誤");
        ShowStatus(gMsg);
        return false;
    }
    return true;
}

// Empty fields pass. The first field holding text that is not a date stops the check, shows its
// label with the message and gets the focus. Both ends of a pair share one label.
bool PeriodReport::CriteriaDatesOK()
{
    const std::pair<const char *, const char16_t *> fields[] = {
        {"txtTKDateS", u"發行日:"}, {"txtTKDateSE", u"發行日:"}, {"txtTKValidDate", u"有效期:"}, {"txtTKValidDateE", u"有效期:"}};
    for (const auto &[field, label] : fields) {
        const QString text = FieldText(c, *FindCriteriaField(QLatin1String(field))).trimmed();
        if (!text.isEmpty() && !IsDate(text)) {
            gMsg = QString::fromUtf16(label) + QStringLiteral("日期格式錯誤");
            ShowStatus(gMsg);
            ctx.Focus(QLatin1String(field));
            return false;
        }
    }
    return true;
}

bool PeriodReport::ListPageStart(const QString &title, QChar letter)
{
    PrintDocument &p = vsp();
    // A page wider than 5000 is printed in two columns with margins of 350, and the return value
    // tells the caller which layout was chosen.
    const bool sheet = p.PageWidth() > 5000;
    if (sheet) {
        p.SetColumns(2);
        p.SetMarginLeft(350);
        p.SetMarginRight(350);
    }
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    Title(title);
    // The program id carries the report letter, as gExeName followed by "(L)".
    pv->fvProgID = gExeName + QLatin1Char('(') + letter + QLatin1Char(')');
    return sheet;
}

QString PeriodReport::BillPrinter()
{
    return GetSetting(QStringLiteral("ZQ7"), QStringLiteral("KP"), QStringLiteral("CPrinter"));
}

bool PeriodReport::UseReceiptPrinter()
{
    // the user's own choice of the last time goes before the site's setting:
    // they chose it over that one
    if (pv->UseRememberedPrinter(PaperKind::Receipt))
        return true;
    // The configured printer counts only when it is installed and SetDevice accepts it; otherwise
    // false is returned.
    const QString printer = BillPrinter();
    return pv->IsPrinterInstalled(printer) && vsp().SetDevice(printer);
}

// The receipt printer is tried first and its result ignored; a printer named in the criteria then
// takes over when it is installed.
void PeriodReport::ChoosePrinter()
{
    UseReceiptPrinter();
    const QString printer = c.txtPrinter;
    if (!printer.isEmpty() && pv->IsPrinterInstalled(printer))
        vsp().SetDevice(printer);
}

// Unlike ChoosePrinter, the named printer is set without an installation check, and no receipt
// printer is tried.
void PeriodReport::ChooseUserPrinter()
{
    const QString printer = c.txtPrinter;
    if (!printer.isEmpty())
        vsp().SetDevice(printer);
}

void PeriodReport::Start(bool hourglass)
{
    gMsg = BuildingReport;
    ShowStatus(gMsg);
    if (hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Uses two columns on pages wider than 5000 and a left margin of 300 on paper narrower than 8000;
// unlike ListPageStart it sets no right margin and prints no title.
void PeriodReport::PageSetup()
{
    PrintDocument &p = vsp();
    if (p.PageWidth() > 5000)
        p.SetColumns(2);
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    if (p.PaperWidth() < 8000)
        p.SetMarginLeft(300);
    p.StartDoc();
}

// Leaves the font bold and the text centred for whatever prints next. The title also becomes an
// export line and the page header.
void PeriodReport::Title(const QString &title, double size)
{
    PrintDocument &p = vsp();
    p.SetFontSize(size);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    p.Paragraph(title);
    pv->AddFGLine(title);
    pv->fvHeader = title;
}

// Adds 200 above the line and 500 below it, and sets alignment back to left; the criteria line
// appears only when ::CriteriaLine gives text.
void PeriodReport::PeriodLine(const QString &from, const QString &to, double size, const QStringList &criteria)
{
    PrintDocument &p = vsp();
    p.SetFontSize(size);
    p.SetCurrentY(p.CurrentY() + 200);
    QString line = QStringLiteral("期間: ") + from + QStringLiteral("-") + to;
    p.Paragraph(line);
    pv->AddFGLine(line);
    CriteriaLine(criteria);
    p.SetCurrentY(p.CurrentY() + 500);
    p.SetTextAlign(PrintDocument::Align::Left);
}

// The criteria go to the workbook lines rather than to the FG lines the other helpers use.
void PeriodReport::CriteriaLine(const QStringList &fields)
{
    const QString line = ::CriteriaLine(c, fields);
    if (line.isEmpty())
        return;
    vsp().Paragraph(line);
    pv->AddWorkbookLine(line);
}

void PeriodReport::Line(const QString &text)
{
    vsp().Paragraph(text);
    pv->AddFGLine(text);
}

void PeriodReport::Heading(const QString &text)
{
    vsp().KeepWithNext();
    Line(text);
}

void PeriodReport::Caption(const QString &format, const QString &caption, bool continued,
                           const QColor &headerShade, const QColor &bodyShade)
{
    vsp().KeepWithNext();
    // The caption goes in as the table body with no header, so it reaches the export even on a
    // continued table.
    Table(format, QString(), caption, continued, headerShade, bodyShade);
}

void PeriodReport::GroupHeading(const QString &line, const QString &format, const QString &caption)
{
    vsp().GroupLabel();
    Heading(line);
    vsp().GroupLabel();
    Caption(format, caption);
}

void PeriodReport::Table(const QString &format, const QString &header, const QString &body, bool continued,
                         const QColor &headerShade, const QColor &bodyShade)
{
    vsp().Table(format, header, body, headerShade, bodyShade, continued);
    // A continued table does not add its header to the export again, while a non-empty body always
    // goes there.
    if (!header.isEmpty() && !continued)
        pv->AddFGLine(header);
    if (!body.isEmpty())
        pv->AddFGLine(body);
}

// Unlike Title, the title is only recorded for the export and the page header, not printed as a
// paragraph. The document is left at size 10, bordered on all sides and centred.
void PeriodReport::FramedPageStart(const QString &title, double titleSize, const QString &from, const QString &to,
                                   const QStringList &criteria)
{
    PrintDocument &p = vsp();
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    p.SetFontSize(titleSize);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    pv->AddFGLine(title);
    pv->fvHeader = title;
    p.SetFontSize(12);
    SkipDown(500);
    p.SetFontBold(false);
    p.SetFontSize(8);
    p.SetTextAlign(PrintDocument::Align::Left);
    Line(QStringLiteral("統計期間:") + from + QStringLiteral("-") + to);
    CriteriaLine(criteria);
    p.SetFontSize(10);
    p.Paragraph(QString());
    p.SetTableBorder(PrintDocument::Border::All);
    p.SetTextAlign(PrintDocument::Align::Center);
}

void PeriodReport::SkipDown(int twips)
{
    vsp().SetCurrentY(vsp().CurrentY() + twips);
}

void PeriodReport::Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Starts the document and prints a 16-point bold centred title, leaving size 12 and 500 of space
// below it.
void PeriodReport::A4Title(const QString &title)
{
    PrintDocument &p = vsp();
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    p.SetFontSize(16);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    p.Paragraph(title);
    pv->AddFGLine(title);
    pv->fvHeader = title;
    p.SetFontSize(12);
    SkipDown(500);
}

QString PeriodReport::DetailCriteria(bool withBatch) const
{
    QString sql;
    // Each pair's upper bound applies only together with its lower one, so a last number without a
    // first adds nothing. Every fragment starts with And, so the result must follow an existing
    // where clause.
    if (!c.txtTKNoB.trimmed().isEmpty()) {
        sql += QStringLiteral("   And i.TKNo >=  ") + QuotStr(c.txtTKNoB);
        // the last number counts only together with a first one
        if (!c.txtTKNoE.trimmed().isEmpty())
            sql += QStringLiteral("   And i.TKNo <=  ") + QuotStr(c.txtTKNoE);
    }
    if (!c.txtTKDateS.trimmed().isEmpty()) {
        sql += QStringLiteral("   And i.TKDateS >=  ") + QuotDate(c.txtTKDateS);
        if (!c.txtTKDateSE.trimmed().isEmpty())
            sql += QStringLiteral("   And i.TKDateS <=  ") + QuotDate(c.txtTKDateSE);
    }
    if (!c.txtTKValidDate.trimmed().isEmpty()) {
        sql += QStringLiteral("   And h.TKValidDate >=  ") + QuotDate(c.txtTKValidDate);
        if (!c.txtTKValidDateE.trimmed().isEmpty())
            sql += QStringLiteral("   And h.TKValidDate <=  ") + QuotDate(c.txtTKValidDateE);
    }
    // When withBatch is false, the batch condition is left out.
    if (withBatch && !c.txtTKBatch.trimmed().isEmpty())
        sql += QStringLiteral("   And h.TKBatch = ") + QuotStr(c.txtTKBatch);
    if (!c.txtTKCust.trimmed().isEmpty())
        sql += QStringLiteral("   And h.TKCust = ") + QuotStr(c.txtTKCust);
    if (!c.txtStoreID.trimmed().isEmpty())
        sql += QStringLiteral("   And h.StoreID = ") + QuotStr(c.txtStoreID);
    if (!c.txtUStoreID.trimmed().isEmpty())
        sql += QStringLiteral("   And i.UStoreID = ") + QuotStr(c.txtUStoreID);
    return sql;
}

void PeriodReport::TypeGroups(const QString &where, const QString &columns, const QString &order, const QString &format,
                              const std::function<void(const TypeGroup &)> &heading,
                              const std::function<QString(const Recordset &)> &line)
{
    // a type's heading and 共0筆 print even when the criteria leave out its every ticket
    pv->HeadingEnds();
    const QString batch = c.txtTKBatch.trimmed();
    const QString type = c.txtTKType.trimmed();
    // The first query lists the types of redeemed tickets matching where and the batch and type
    // fields, one row each; a ticket without a matching header gives a null type. gNullsFirst puts
    // that null group first, as the row query does.
    gSQL = QStringLiteral("Select h.TKType , Min(h.TKDscp) As TKDscp ");
    gSQL += QStringLiteral("   From TK_I i left join TK_H h");
    gSQL += QStringLiteral("     on h.TKBatch = i.TKBatch");
    gSQL += QStringLiteral("    and i.TKType = h.TKType");
    gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
    gSQL += where;
    if (!batch.isEmpty())
        gSQL += QStringLiteral("   And h.TKBatch = ") + QuotStr(batch);
    if (!type.isEmpty())
        gSQL += QStringLiteral("   And h.TKType = ") + QuotStr(type);
    gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
    gSQL += QStringLiteral("  Group By h.TKType");
    gSQL += QStringLiteral("  Order By h.TKType") + gNullsFirst;
    std::vector<TypeGroup> groups;
    QStringList literals;
    for (Recordset types = ctx.cn->OpenRecordset(gSQL); !types.EOF_(); types.MoveNext()) {
        const QString t = types.Text(QStringLiteral("TKType"));
        groups.push_back({types.IsNull(QStringLiteral("TKType")), t, types.Cell(QStringLiteral("TKType")),
                          types.Cell(QStringLiteral("TKDscp"))});
        // Only non-null types go into the IN list; a null type gets just its heading and a zero
        // total.
        if (!groups.back().isNull)
            literals << QuotRead(t);
    }
    // The group of tickets without a batch has no type to find its rows by:
    // it prints with none, as it always did.
    Recordset rows;
    if (!literals.isEmpty()) {
        // Duplicate literals are dropped before they form the IN list.
        literals.removeDuplicates();
        // every listed type's tickets, each with its own batch
        gSQL = QStringLiteral("Select h.TKType , ") + columns;
        // This is an inner join, so only tickets with a header are read, unlike the left join
        // above.
        gSQL += QStringLiteral(" From TK_I i join TK_H h");
        gSQL += QStringLiteral(" on h.TKBatch = i.TKBatch");
        gSQL += QStringLiteral("    and i.TKType = h.TKType");
        gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
        gSQL += where;
        gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
        // the period's index finds the rows; the listed types only keep them
        gSQL += QStringLiteral("    And ") + gNoIndex + QStringLiteral("h.TKType In ( ") + literals.join(QStringLiteral(" , ")) +
                QStringLiteral(" )");
        gSQL += DetailCriteria();
        gSQL += QStringLiteral("  Order By h.TKType") + gNullsFirst + QStringLiteral(" , ") + order;
        // read alone, as the rows arrive: the types are in hand already
        rows = ctx.cn->OpenStream(gSQL);
    }
    for (const TypeGroup &g : groups) {
        heading(g);
        // A null group takes no rows. For each other row, the value that line returns is added
        // through Val and counted once.
        long count = 0;
        double sum = 0;
        // The rows come in the groups' order; a group takes those of its own type.
        while (!g.isNull && !rows.EOF_() && rows.Text(QStringLiteral("TKType")) == g.type) {
            sum += Val(line(rows));
            ++count;
            rows.MoveNext();
        }
        // The group's total row continues the table, so no header goes to the export again; 500 of
        // space follows each group.
        Table(format, QString(),
              QStringLiteral("合計") + QStringLiteral("|") + QStringLiteral("共") + QString::number(count) +
                  QStringLiteral("筆|") + NumberText(sum) + QStringLiteral(";"),
              true);
        SkipDown(500);
    }
    // Only a server that sorted the types two ways could leave rows here;
    // a list without them would be wrong, so it is not shown.
    if (!rows.EOF_())
        throw QsError(qserr::Database, QStringLiteral("票券類別排序不一致: ") + rows.Text(QStringLiteral("TKType")));
}

// Run criteria go with the export only when it has columns. pv is moved to ShowReport, so nothing
// may print after this call.
void PeriodReport::Finish()
{
    if (pv->data.HasColumns())
        pv->data.criteria = RunCriteria(c, ctx);
    pv->ChartPage();
    vsp().EndDoc();
    ResetMousePointer();
    ShowReport(std::move(pv));
}

bool StoredDay(const QString &text, int &year, int &month, int &day)
{
    // Only the shape is checked: at least ten characters, slashes at 4 and 7, and digits in the
    // other eight places. For example, "2024/05/07 10:30" gives 2024, 5 and 7.
    if (text.size() < 10 || text[4] != u'/' || text[7] != u'/')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!text[i].isDigit())
            return false;
    auto number = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i)
            v = v * 10 + text[i].digitValue();
        return v;
    };
    year = number(0, 4);
    month = number(5, 2);
    day = number(8, 2);
    return true;
}

QString DayText(const Recordset &row, const QString &field, const QString &picture)
{
    return DayText(row.Text(field), row, field, picture);
}

// A text in that shape is cut to its first ten characters, dropping any time; anything else is
// formatted from the field's value with picture.
QString DayText(const QString &text, const Recordset &row, const QString &field, const QString &picture)
{
    int y, m, d;
    if (StoredDay(text, y, m, d))
        return text.left(10);
    return Format(row.Value(field), picture);
}

QString TableRow(std::initializer_list<QString> cells)
{
    // Reserves one extra character per cell for its separator, counting the cells before TableCell
    // changes them.
    qsizetype size = 0;
    for (const QString &c : cells)
        size += c.size() + 1;
    QString row;
    row.reserve(size);
    for (const QString &c : cells) {
        // Cells are compared by address, so only the first cell goes without a leading bar, even
        // when texts repeat.
        if (&c != cells.begin())
            row += u'|';
        row += TableCell(c);
    }
    row += u';';
    return row;
}

// The ticket record query: the cancellations logged for one ticket and its
// redemption state, in fgList and printed as report G.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/modal.h"
#include "queries/queries.h"
#include "reportoutput/FlexGrid.h"
#include "reports/period/PeriodShape.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "tickets/tickets.h"

namespace {
// A number no ticket row of any type has and no sold batch's range holds is
// no ticket at all: a mistyped number, not a ticket without records.
bool TicketKnown(AdoConnection &cn, const QString &no)
{
    // An exact row in tk_i settles the question without the range lookup.
    Recordset rs = cn.OpenRecordset(QStringLiteral("select count(*) from tk_i where tkno = ") + QuotStr(no));
    if (Val(rs.Text(0)) > 0)
        return true;
    // The range test compares text, so the length condition is what keeps it numeric: 15 lies
    // between 10000 and 20000 as text, but its length 2 rejects those batches.
    rs = cn.OpenRecordset(QStringLiteral("select count(*) from tk_h where tknob <= ") + QuotStr(no) +
                           QStringLiteral(" and tknoe >= ") + QuotStr(no) + QStringLiteral(" and length(tknob) = ") +
                           QString::number(no.size()));
    return Val(rs.Text(0)) > 0;
}

// The name of the type the query is for: the one beside the code, or, where
// no check named a typed code yet, looked up now.
QString QueryTypeName(const ReportCriteria &c)
{
    const QString name = c.txtTKTypeName2.trimmed();
    // An empty name means no check has named the code yet, so it is looked up here; the callers
    // below call this more than once.
    return name.isEmpty() ? TKTypeName(c.txtTKType2) : name;
}
} // namespace

void cmdQueryB_Click(const ReportCriteria &c, ReportContext &ctx)
{
    FlexGrid &g = ctx.fgList;
    try {
        // Six columns, and only the sort key is hidden.
        ResetList(g, QStringLiteral("SortKey|日期|交易類型|工作站/分店|備註|登錄時間"), {0});
        const QString no = c.txtTKNo.trimmed();
        if (no.isEmpty()) {
            gMsg = QStringLiteral("請輸入票券號碼");
            ShowStatus(gMsg);
        } else if (c.txtTKType2.trimmed().isEmpty() || QueryTypeName(c).isEmpty()) {
            gMsg = QStringLiteral("請先指定券別");
            ShowStatus(gMsg);
            ctx.Focus(QStringLiteral("txtTKType2"));
        } else if (QueryTypeName(c) == UnknownTKType) {
            // its name would match no logged cancellation: a mistyped code, not an empty history
            gMsg = UnknownTKType;
            ShowStatus(gMsg);
            ctx.Focus(QStringLiteral("txtTKType2"));
        } else {
            const QString typeName = QueryTypeName(c);
            const QString type = c.txtTKType2.trimmed();
            gSQL = QStringLiteral("Select loginws , logmsg , filedate , RNo from xxaplog ");
            // the number ends the message; what the user typed matches as typed
            gSQL += QStringLiteral(" Where logmsg like ") + QuotStr(QStringLiteral("%") + LikeText(no)) + LikeEscape;
            // The type name is required here, so only that type's cancellations match.
            gSQL += QStringLiteral(" and logmsg like ") + QuotStr(QStringLiteral("%") + LikeText(typeName) + QStringLiteral("%")) + LikeEscape;
            gSQL += QStringLiteral("   and actionid  = '") + TK_CANCEL_ACTION + QStringLiteral("' ");
            gSQL += QStringLiteral(" order by filedate") + gNullsFirst + QStringLiteral(" ");
            Recordset log = ctx.cn->OpenRecordset(gSQL);
            // The tag is set even when nothing matches, because the printed heading reads its
            // number from the criteria, not from the tag.
            g.SetTag(no);
            long count = 0;
            for (; !log.EOF_(); log.MoveNext()) {
                const QString fileDate = log.Text(QStringLiteral("FileDate"));
                const QString day = Format(fileDate, QStringLiteral("YYYY/MM/DD"));
                // The key day_YYYYMMDDHHmmSS orders the cancellations by day, then by time within
                // the day.
                g.AddRow({day + QStringLiteral("_") + Format(fileDate, QStringLiteral("YYYYMMDDHHmmSS")), day,
                          QStringLiteral("取消回收"), log.Text(QStringLiteral("loginws")), QString(),
                          Format(fileDate, QStringLiteral("YYYY/MM/DD HH:mm:SS"))});
                ++count;
            }

            gSQL = QStringLiteral("select * from tk_i ");
            gSQL += QStringLiteral(" where tkno = ") + QuotStr(no);
            // A row counts only when both number and type match, so the same number under another
            // type is not listed.
            gSQL += QStringLiteral("   and tktype = ") + QuotStr(type);
            Recordset ticket = ctx.cn->OpenRecordset(gSQL);
            // Only the first row read is listed: the loop above is not repeated here.
            if (!ticket.EOF_()) {
                // an unredeemed ticket's key is "_000000": after every dated key
                const QString used = ticket.Text(QStringLiteral("TKDateU"));
                // A redeemed ticket's key ends in 000000, so it sorts before any cancellation
                // logged later on the same day.
                g.AddRow({Format(used, QStringLiteral("YYYY/MM/DD")) + QStringLiteral("_") +
                              Format(used, QStringLiteral("YYYYMMDD")) + QStringLiteral("000000"),
                          used, used.isEmpty() ? QStringLiteral("未回收") : QStringLiteral("回收"),
                          ticket.Text(QStringLiteral("UStoreID")), QString(),
                          Format(ticket.Text(QStringLiteral("UpdDate")), QStringLiteral("YYYY/MM/DD HH:mm:SS"))});
                ++count;
            }
            // TicketKnown is asked only when nothing was listed, so that a mistyped number reads
            // as unknown rather than as a ticket with no records.
            gMsg = count == 0 && !TicketKnown(*ctx.cn, no) ? QStringLiteral("查無此票券")
                                                  : QStringLiteral("查詢完成，共") + QString::number(count) + QStringLiteral("筆");
            ShowStatus(gMsg);
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_cmdQueryB_Click"), e);
    }
    // As in the cancelled-redemption query, the list is finished and exported whichever way the
    // query ended.
    FinishList(g);
    using T = DataTable::Type;
    ListData(c, ctx, {T::Date, T::Text, T::Text, T::Text, T::Date});
}

void cmdPrintG_Click(const ReportCriteria &c, ReportContext &ctx)
{
    // The print re-runs the query first, so it matches the database at print time.
    cmdQueryB_Click(c, ctx);
    const FlexGrid &g = ctx.fgList;
    if (g.Rows() < 2) {
        ResetMousePointer();
        return;
    }
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintG_Click"), [&](PeriodReport &r) {
        r.NewPreview(10);
        r.ChoosePrinter();
        r.Start(true);
        r.pv->ResetPage(6);
        PrintDocument &p = r.vsp();
        p.SetFontName(QStringLiteral("細明體"));
        p.SetTableSeparators(QStringLiteral("|;"));
        p.StartDoc();
        r.Title(QStringLiteral("票券記錄-指定票號"), 14);
        r.pv->fvProgID = gExeName + QStringLiteral("(G)");
        r.SkipDown(200);
        p.SetFontSize(12);
        p.SetTextAlign(PrintDocument::Align::Left);
        // The heading shows the code as typed, followed by the name the query used.
        r.Line(QStringLiteral("券別:") + c.txtTKType2 + QStringLiteral("-") + QueryTypeName(c));
        r.Line(QStringLiteral("票號:") + c.txtTKNo);
        r.SkipDown(200);
        p.SetFontSize(10);
        p.SetTextAlign(PrintDocument::Align::Center);

        const QString format = QStringLiteral("<1500|<1200|<2100|<800|<2400;");
        const QString caption = QStringLiteral("日期|交易類型|工作站/分店|備註|登錄時間;");
        const QColor yellow(255, 255, 0);
        r.Table(format, QString(), caption, false, {}, yellow);
        for (int row = 1; row < g.Rows(); ++row) {
            QString line;
            // Here c is the column index: columns 1 to 5 are the visible ones, and the hidden sort
            // key is left out.
            for (int c = 1; c <= 5; ++c)
                line += (c > 1 ? QStringLiteral("|") : QString()) + TableCell(g.TextMatrix(row, c));
            // The caption is passed with each row so it heads the table again wherever the table
            // breaks onto a new page.
            r.Table(format, caption, line + QStringLiteral(";"), true, yellow);
        }
        // The preview keeps the list's data export along with the printed pages.
        r.pv->data = ctx.fgListData;
        r.Finish();
    });
}

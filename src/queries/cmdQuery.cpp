// The cancelled-redemption query: every logged cancellation of one ticket
// number, grouped by ticket type, in fgList and printed as report F.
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

void cmdQuery_Click(const ReportCriteria &c, ReportContext &ctx)
{
    FlexGrid &g = ctx.fgList;
    try {
        // Column 0 is the sort key that FinishList orders the rows by; it and the empty KEY column
        // stay hidden.
        ResetList(g, QStringLiteral("SortKey|券別|日期|工作站|KEY"), {0, 4});
        const QString no = c.txtTKNo.trimmed();
        if (no.isEmpty()) {
            gMsg = QStringLiteral("請輸入票券號碼");
            ShowStatus(gMsg);
        } else if (c.txtTKTypeName2.trimmed() == UnknownTKType) {
            gMsg = UnknownTKType;
            ShowStatus(gMsg);
            ctx.Focus(QStringLiteral("txtTKType2"));
        } else {
            // without a type name every type whose numbers end so is listed
            const QString typeName = c.txtTKTypeName2.trimmed();
            gSQL = QStringLiteral("Select loginws , logmsg , filedate from xxaplog ");
            // the number ends the message; what the user typed matches as typed
            gSQL += QStringLiteral(" Where logmsg like ") + QuotStr(QStringLiteral("%") + LikeText(no)) + LikeEscape;
            // The type name may stand anywhere in the message.
            if (!typeName.isEmpty())
                gSQL += QStringLiteral(" and logmsg like ") + QuotStr(QStringLiteral("%") + LikeText(typeName) + QStringLiteral("%")) + LikeEscape;
            gSQL += QStringLiteral("   and actionid  = '") + TK_CANCEL_ACTION + QStringLiteral("' ");
            // This is only the read order; the order shown comes from the sort-key sort in
            // FinishList.
            gSQL += QStringLiteral(" order by filedate") + gNullsFirst + QStringLiteral(" ");
            Recordset log = ctx.cn->OpenRecordset(gSQL);
            if (log.EOF_()) {
                Tell(QStringLiteral("沒有取消回收的記錄!") + QStringLiteral("\r\n") + QStringLiteral("票號:") + no,
                     QStringLiteral("訊息視窗"));
                // An empty tag means no number was found, and the print heading takes its number
                // from the tag.
                g.SetTag(QString());
            } else {
                g.SetTag(no);
                long count = 0;
                for (; !log.EOF_(); log.MoveNext()) {
                    const QString day = Format(log.Text(QStringLiteral("FileDate")), QStringLiteral("YYYY/MM/DD"));
                    // an unreadable message ends the listing here, reported by the guard
                    const QString type = LogMsgTKType(log.Text(QStringLiteral("LogMsg")));
                    // The key type_day keeps each type's rows together, by day within the type.
                    g.AddRow({type + QStringLiteral("_") + day, type, day, log.Text(QStringLiteral("loginws")), QString()});
                    ++count;
                }
                gMsg = QStringLiteral("查詢完成，共") + QString::number(count) + QStringLiteral("筆");
                ShowStatus(gMsg);
            }
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_cmdQuery_Click"), e);
    }
    // These run after the catch, so the list is sized, sorted and exported even when the query was
    // refused or failed.
    FinishList(g);
    using T = DataTable::Type;
    // One type per visible column: ticket type, date, workstation.
    ListData(c, ctx, {T::Text, T::Date, T::Text});
}

void cmdPrintF_Click(const ReportCriteria &c, ReportContext &ctx)
{
    // The print queries again with the current criteria, so it shows what the database holds now,
    // not what the list showed before.
    cmdQuery_Click(c, ctx);
    const FlexGrid &g = ctx.fgList;
    // Only the heading row is left: nothing was found, so nothing is printed.
    if (g.Rows() < 2) {
        ResetMousePointer();
        return;
    }
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintF_Click"), [&](PeriodReport &r) {
        r.NewPreview(10);
        r.ChoosePrinter();
        r.Start(true);
        // a sheet printer takes two columns; a receipt printer keeps the preview's margins
        r.ListPageStart(QStringLiteral("取消回收明細表-指定票號"), QLatin1Char('F'));
        PrintDocument &p = r.vsp();
        r.SkipDown(200);

        const QString format = QStringLiteral("<1500|<2100;");
        const QString caption = QStringLiteral("日期|工作站;");
        const QColor yellow(255, 255, 0);
        QString group;
        for (int row = 1; row < g.Rows(); ++row) {
            const QString type = g.TextMatrix(row, 1);
            // The sort puts each type's rows together, so a new heading is needed only where the
            // type changes.
            if (row == 1 || type != group) {
                group = type;
                r.SkipDown(250);
                p.SetTextAlign(PrintDocument::Align::Left);
                p.SetFontSize(10);
                r.pv->AddFGLine(QString());
                r.Line(QStringLiteral("票號:") + g.Tag());
                r.Line(QStringLiteral("券別:") + TableCell(type));
                p.SetTextAlign(PrintDocument::Align::Center);
                p.SetFontSize(9);
                r.SkipDown(100);
                r.Table(format, QString(), caption, false, {}, yellow);
            }
            // the caption heads the group again only where it runs onto a new column or page
            r.Table(format, caption,
                    TableCell(g.TextMatrix(row, 2)) + QStringLiteral("|") + TableCell(g.TextMatrix(row, 3)) + QStringLiteral(";"),
                    true, yellow);
        }
        // Back to one column after the list page, which may have set two.
        p.SetColumns(1);
        // The preview keeps the list's data export along with the printed pages.
        r.pv->data = ctx.fgListData;
        r.Finish();
    });
}

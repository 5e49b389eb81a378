// Report B: the receipt printer's list of the tickets redeemed in a period,
// with the criteria it was asked for; no totals.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include "base/modal.h"

void cmdPrint2_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrint2_Click"), [&](PeriodReport &r) {
        r.Hourglass();
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        r.NewPreview(10);
        if (!r.CriteriaDatesOK())
            return;

        // the receipt printer, whatever the page's printer field says
        if (!r.UseReceiptPrinter())
            modal().MsgBox(QStringLiteral("帳單印表機未安裝:") + PeriodReport::BillPrinter(), MsgIcon::Information);

        PrintDocument &p = r.vsp();
        p.SetMarginLeft(300);
        p.SetFontName(QStringLiteral("細明體"));
        p.SetTableSeparators(QStringLiteral("|;"));
        if (p.PaperWidth() < 8000)
            p.SetMarginLeft(250);
        p.StartDoc();

        p.SetFontSize(12);
        p.SetFontBold(true);
        p.SetTextAlign(PrintDocument::Align::Left);
        r.Line(QStringLiteral("客戶銷售回收報表(TM88)"));
        p.SetFontSize(9);
        r.SkipDown(200);
        p.SetFontSize(8);

        // the criteria, printed whether given or not
        r.Line(QStringLiteral("統計區間"));
        const QString criteria[] = {
            QStringLiteral("票券別:") + c.txtTKType,
            QStringLiteral("券  號:") + c.txtTKNoB + QStringLiteral("-") + c.txtTKNoE,
            QStringLiteral("發行日:") + c.txtTKDateS + QStringLiteral("-") + c.txtTKDateSE,
            QStringLiteral("有效期:") + c.txtTKValidDate + QStringLiteral("-") + c.txtTKValidDateE,
            QStringLiteral("批  號:") + c.txtTKBatch,
            QStringLiteral("客  戶:") + c.txtTKCust,
            QStringLiteral("售出單位:") + c.txtStoreID,
        };
        for (const QString &c : criteria) {
            p.Paragraph(QStringLiteral("  ") + c);
            r.pv->AddFGLine(c);
        }

        p.SetFontSize(9);
        p.Paragraph(QString());
        const QString format = QStringLiteral("<850|<1100|<1200|^600;");
        r.Table(format, QString(), QStringLiteral("券別|券號|回收日期|作廢;"));

        auto filled = [](const QString &text) { return !text.trimmed().isEmpty(); };
        // Each ticket meets its own store's batch: joined on type and batch
        // alone, a batch number two stores use would list the ticket twice.
        gSQL = QStringLiteral("Select i.TKType , i.TKNo , i.TKdateU , h.TKValidDate , i.DelMark");
        gSQL += QStringLiteral(" From TK_I i left join TK_H h");
        gSQL += QStringLiteral("   on i.TKType = h.TKType");
        gSQL += QStringLiteral("   And i.TKBatch = h.TKBatch");
        gSQL += QStringLiteral("   And i.StoreID = h.StoreID");
        gSQL += QStringLiteral(" Where 1 = 1 ");
        if (filled(c.txtTKType))
            gSQL += QStringLiteral("   And i.TKType = ") + QuotStr(c.txtTKType);
        gSQL += r.DetailCriteria(true);
        gSQL += QStringLiteral(" And i.TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral(" And i.TKdateU <= ") + QuotDate(dateE);
        // sorted after the period's index found the rows, not read in order from the type index over every ticket
        gSQL += QStringLiteral(" Order By ") + gNoIndex + QStringLiteral("i.TKType") + gNullsFirst + QStringLiteral(" , i.TKNo") +
                gNullsFirst + QStringLiteral("  ");

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("券別"), T::Text}, {QStringLiteral("券號"), T::Text}, {QStringLiteral("回收日期"), T::Date},
                               {QStringLiteral("作廢"), T::Text}});
        // laid out as the rows arrive
        for (Recordset rows = ctx.cn->OpenStream(gSQL); !rows.EOF_(); rows.MoveNext()) {
            // each field read once, for the page and the export alike
            const QString type = rows.Text(QStringLiteral("TKType"));
            const QString no = rows.Text(QStringLiteral("TKNo"));
            const QString day = rows.Text(QStringLiteral("TKDateU"));
            const QString mark = rows.Text(QStringLiteral("DelMark"));
            r.Table(format, QString(), TableRow({type, no, day, mark}));
            r.pv->data.AddRow({type, no, day, mark});
        }
        r.Finish();
    });
}

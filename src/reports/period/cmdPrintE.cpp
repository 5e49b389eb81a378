// Report E: the redemptions the points of sale cancelled in a period, day by day.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include "base/globals.h"
#include "tickets/tickets.h"

void cmdPrintE_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintE_Click"), [&](PeriodReport &r) {
        // an empty or invalid period field ends the report as a failure
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        r.NewPreview(10);
        if (!r.PeriodOK(dateB, dateE))
            return;
        r.ChoosePrinter();
        r.Start(true);

        // a sheet printer takes two columns and the workstation; a receipt printer neither
        const bool wide = r.ListPageStart(QStringLiteral("取消回收明細表-依日期"), QLatin1Char('E'));
        PrintDocument &p = r.vsp();

        const QString from = ShortDate(dateB.date()), to = ShortDate(dateE.date());
        p.SetFontSize(8);
        r.SkipDown(200);
        r.Line(QStringLiteral("期間: ") + from + QStringLiteral("-") + to);
        // the count line prints even without a cancellation
        r.pv->HeadingEnds();
        r.SkipDown(150);

        const QString format = wide ? QStringLiteral("<1300|<2100|<1500;") : QStringLiteral("<1300|<2100;");
        const QString caption = wide ? QStringLiteral("票號|券別|工作站;") : QStringLiteral("票號|券別;");
        const QColor yellow(Qt::yellow);

        gSQL = QStringLiteral("select loginws , logmsg , filedate from xxaplog");
        gSQL += QStringLiteral(" Where filedate >= ") + QuotDate(dateB);
        // the end bound takes in the whole last day
        gSQL += QStringLiteral("   and filedate <= ") + QuotDate(to + QStringLiteral(" 23:59:59"));
        gSQL += QStringLiteral("   and actionid  = '票券取消回收' ");
        gSQL += QStringLiteral(" order by filedate") + gNullsFirst + QStringLiteral(" ");

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("日期"), T::Date}, {QStringLiteral("票號"), T::Text}, {QStringLiteral("券別"), T::Text},
                               {QStringLiteral("工作站"), T::Text}});
        QString lastDay;
        long count = 0;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const QString day = Format(rs.Value(QStringLiteral("filedate")), QStringLiteral("YYYY/MM/DD"));
            const QString workstation = rs.Cell(QStringLiteral("loginws"));
            // an entry that cannot be read stops the report: a list without it would look complete
            QString tkType, tkNo;
            ReadCancelLogMsg(rs.Text(QStringLiteral("logmsg")), tkType, tkNo);

            if (lastDay.isEmpty() || day != lastDay) {
                r.SkipDown(250);
                p.SetTextAlign(PrintDocument::Align::Left);
                p.SetFontSize(10);
                r.pv->AddFGLine(QString());
                r.Heading(QStringLiteral("日期:") + day);
                p.SetTextAlign(PrintDocument::Align::Center);
                p.SetFontSize(9);
                r.SkipDown(100);
                r.Caption(format, caption, true, {}, yellow);
                lastDay = day;
            }
            QString row = TableCell(tkNo) + QStringLiteral("|") + TableCell(tkType);
            if (wide)
                row += QStringLiteral("|") + workstation;
            r.Table(format, caption, row + QStringLiteral(";"), true, yellow, {});
            r.pv->data.AddRow({day, tkNo, tkType, rs.Text(QStringLiteral("loginws"))});
            ++count;
        }
        r.SkipDown(200);
        r.Line(QStringLiteral("共") + QString::number(count) + QStringLiteral("筆"));
        p.SetColumns(1);
        r.Finish();
    });
}

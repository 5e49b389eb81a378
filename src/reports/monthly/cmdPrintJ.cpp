// Report J: one month day by day, the tickets of each type redeemed at one store or at all.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"

// Report J's click handler, run under MonthlyReport::Run.
void cmdPrintJ_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('J'), [&](MonthlyReport &r) {
        // An empty store ID means all stores. It then adds no store condition and prints no store
        // line.
        const QString store = c.txtUStoreID3.trimmed();
        const int n = MonthlyReport::TypeCodeCount();
        // Without type codes there are no type columns, so the report is refused even before the
        // month is checked.
        if (n == 0) {
            r.Refuse(QStringLiteral("未設定票券類別"));
            return;
        }
        // one month: the end month is not read
        if (!r.StartMonth())
            return;
        r.Wait();
        r.MonthDates();
        const QDate first = r.firstB, last = MonthlyReport::MonthLast(first);

        FlexGrid &g = r.fgTemp;
        // Column 0 holds the day, columns 1 to n the types, then the count total and the amount
        // total.
        const int qtyCol = n + 1, amtCol = n + 2;
        MonthlyReport::WorkGrid(g, n + 3);
        g.SetTextMatrix(0, 0, QStringLiteral("日期"));
        MonthlyReport::TypeColumns(g, n);
        g.SetTextMatrix(0, qtyCol, QStringLiteral("張數合計"));
        g.SetTextMatrix(0, amtCol, QStringLiteral("金額合計"));
        // Row 0 is the caption, so the row index equals the day of the month. Row 15 is the 15th,
        // which lets a redemption date address its row directly.
        for (QDate d = first; d <= last; d = d.addDays(1))
            g.AddItem(QString::number(d.day()));

        // the data export is made before the preview exists: its rows wait here
        using T = DataTable::Type;
        DataTable data;
        data.SetColumns({{QStringLiteral("日期"), T::Date}, {QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text},
                         {QStringLiteral("面額"), T::Amount}, {QStringLiteral("張數"), T::Integer}, {QStringLiteral("金額"), T::Amount}});
        // Inside this loop c is the column index and hides the criteria.
        for (int c = 1; c <= n; ++c) {
            const QString type = g.ColData(c).toString();
            if (type.isEmpty())
                continue;
            gSQL = QStringLiteral(" select tkdateu ,tkprice , count(*) as qty from tk_i ");
            gSQL += QStringLiteral(" where tkdateu >= ") + QuotDate(first);
            gSQL += QStringLiteral("   and tkdateu <= ") + QuotDate(last);
            gSQL += QStringLiteral("   and tktype = ") + QuotRead(type);
            if (!store.isEmpty())
                gSQL += QStringLiteral(" and ustoreid = ") + QuotStr(store);
            gSQL += QStringLiteral(" group by tkdateu , tkprice ");
            // Rows are grouped by day and price, so one day can return several rows that add into
            // the same cells. For example, 3 tickets at 500 and 2 at 1000 give a count of 5 and an
            // amount of 3500.
            for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
                const int day = CDate(rs.Value(QStringLiteral("tkdateu"))).date().day();
                const double qty = Val(rs.Text(QStringLiteral("qty")));
                const double price = Val(rs.Text(QStringLiteral("tkprice")));
                g.SetTextMatrix(day, c, NumberText(g.ValueMatrix(day, c) + qty));
                g.SetTextMatrix(day, qtyCol, NumberText(g.ValueMatrix(day, qtyCol) + qty));
                g.SetTextMatrix(day, amtCol, NumberText(g.ValueMatrix(day, amtCol) + price * qty));
                // The export date is rebuilt from the month's first day plus day - 1.
                data.AddRow({first.addDays(day - 1).toString(QStringLiteral("yyyy/MM/dd")), type.trimmed(), g.TextMatrix(0, c),
                             NumberText(price), NumberText(qty), NumberText(price * qty)});
                MonthlyReport::PumpEvents();
            }
        }
        // The 合計 row sums every column from 1 on: the type counts, the count total and the amount
        // total.
        MonthlyReport::AppendTotalRow(g);

        r.NewPreview(n + 3);
        r.pv->data = std::move(data);
        r.pv->data.chart = ChartSpec{ChartSpec::Kind::Line, QStringLiteral("每日回收金額"), QStringLiteral("日期"), QString(),
                                     {QStringLiteral("金額")}, QStringLiteral("回收金額")};
        r.PageSetup(PrintDocument::Orientation::Portrait);
        r.Title(QStringLiteral("分店票券單月回收表"));
        r.PeriodLine(r.MonthPeriodText());
        if (!store.isEmpty())
            r.Line(QStringLiteral("分店別:") + c.txtUStoreID3);
        r.TableFont();

        // The day column is 700 twips. Columns 1 through qtyCol (n + 1 of them) are 1000 twips,
        // and the amount column is 1200, so the format matches the grid's n + 3 columns.
        QString format = QStringLiteral("<700");
        for (int c = 1; c <= qtyCol; ++c)
            format += QStringLiteral("|>1000");
        format += QStringLiteral("|>1200;");
        const QString caption = MonthlyReport::CaptionText(g);
        r.CaptionRow(format, caption);
        // The loop starts at row 1 and ends with the 合計 row. Only the amount column gets thousands
        // separators.
        for (int row = 1; row < g.Rows(); ++row)
            r.DataRow(format, caption, MonthlyReport::RowText(g, row, [&](int c, double v) {
                          return c == amtCol ? MonthlyReport::Amount(v) : MonthlyReport::Whole(v);
                      }));
        r.Finish();
    });
}

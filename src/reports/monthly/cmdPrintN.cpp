// Report N: month by month, the tickets of each type sold at one store or at all.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"

// Prints one row per month with sales of the listed types, either at the given store or, when the
// store field is empty, at every store. Each row holds the per-type counts, a count total and an
// amount total, and a grand total row follows.
void cmdPrintN_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('N'), [&](MonthlyReport &r) {
        const QString store = c.txtUStoreID3.trimmed();
        if (!r.MonthRange())
            return;
        const int n = MonthlyReport::TypeCodeCount();
        if (n == 0) {
            r.Refuse(QStringLiteral("未設定票券類別"));
            return;
        }
        r.MonthDates();

        FlexGrid &g = r.fgTemp;
        // Grid columns are 0 for the month, 1 to n for the types, n + 1 for the count total and n
        // + 2 for the amount total; with n = 4 the totals are columns 5 and 6.
        const int qtyCol = n + 1, amtCol = n + 2;
        MonthlyReport::WorkGrid(g, n + 3);
        g.SetTextMatrix(0, 0, QStringLiteral("日期"));
        const QString codeList = MonthlyReport::TypeColumns(g, n);
        g.SetTextMatrix(0, qtyCol, QStringLiteral("銷售張數合計"));
        g.SetTextMatrix(0, amtCol, QStringLiteral("銷售金額合計"));

        // the data export is made before the preview exists: its rows wait here
        using T = DataTable::Type;
        DataTable data;
        data.SetColumns({{QStringLiteral("月份"), T::Text}, {QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text},
                         {QStringLiteral("銷售張數"), T::Integer}, {QStringLiteral("銷售金額"), T::Amount}});
        // every month's figures in one statement, each month's rows by type
        QString where = QStringLiteral("TKType in (") + codeList + QStringLiteral(")");
        // An empty store field leaves out the store condition, so all stores are counted together.
        if (!store.isEmpty())
            where += QStringLiteral(" and StoreID = ") + QuotStr(store);
        enum { RowType, RowQty, RowAmt };
        const std::vector<std::vector<MonthlyReport::MonthRow>> byMonth =
            r.RowsByMonth(QStringLiteral("TKType , count(*) as SumQty , sum(TKPrice) as sumAmt from TK_I "), QStringLiteral("TKDateS"), where,
                          QStringLiteral("TkType "), QStringLiteral("TKType"));
        size_t m = 0;
        for (QDate first = r.firstB; first <= r.firstE; first = first.addMonths(1), ++m) {
            // A month without rows gets no grid row at all.
            if (byMonth[m].empty())
                continue;
            g.AddItem(MonthlyReport::MonthText(first));
            const int row = g.Rows() - 1;
            for (const MonthlyReport::MonthRow &f : byMonth[m]) {
                const int c = MonthlyReport::TypeColumn(g, n, f.text[RowType]);
                if (c < 0)
                    continue;
                const double qty = Val(f.text[RowQty]);
                // A type's count is set once per month, and the two totals add each type's count
                // and amount.
                g.SetTextMatrix(row, c, NumberText(qty));
                g.SetTextMatrix(row, qtyCol, NumberText(g.ValueMatrix(row, qtyCol) + qty));
                g.SetTextMatrix(row, amtCol, NumberText(g.ValueMatrix(row, amtCol) + Val(f.text[RowAmt])));
                data.AddRow({MonthlyReport::MonthText(first), g.ColData(c).toString().trimmed(), g.TextMatrix(0, c), NumberText(qty),
                             NumberText(Val(f.text[RowAmt]))});
            }
        }
        // The total row covers every month added above.
        MonthlyReport::AppendTotalRow(g);

        // the figures are gathered before the window waits: nothing above lets events in
        r.Wait();
        r.NewPreview(n + 3);
        // The export rows gathered earlier replace the data table that NewPreview has just
        // created.
        r.pv->data = std::move(data);
        r.PageSetup(PrintDocument::Orientation::Portrait);
        r.Title(QStringLiteral("票券銷售統計表-依店別"));
        r.pv->SetNoRowsPeriod(r.MonthPeriodText());
        r.SkipDown(400);
        r.vsp().SetFontBold(false);
        r.vsp().SetFontSize(12);
        r.vsp().SetTextAlign(PrintDocument::Align::Center);
        // The store line prints only when a store was given.
        if (!store.isEmpty()) {
            r.Line(QStringLiteral("分店別:") + store);
            r.SkipDown(150);
        }
        r.vsp().SetFontSize(10);

        // The month column is 900 wide and left-aligned, each type 1000 and both totals 1400,
        // right-aligned; that makes n + 3 columns, matching NewPreview.
        QString format = QStringLiteral("<900");
        for (int c = 1; c <= n; ++c)
            format += QStringLiteral("|>1000");
        format += QStringLiteral("|>1400|>1400;");
        const QString caption = MonthlyReport::CaptionText(g);
        r.CaptionRow(format, caption);
        for (int row = 1; row < g.Rows(); ++row)
            r.DataRow(format, caption, MonthlyReport::RowText(g, row, [&](int c, double v) {
                          // The amount column is formatted as money and every other figure as a
                          // whole number.
                          return c == amtCol ? MonthlyReport::Amount(v) : MonthlyReport::Whole(v);
                      }));
        r.Finish();
    });
}

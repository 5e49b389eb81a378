// Report M: for every month one table of the tickets each selling store sold, by type.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"

// For each month in the range that has sales, prints a table of each selling store's ticket count
// per type and its sales amount, ended by a total row. It exports one row per store and type.
void cmdPrintM_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('M'), [&](MonthlyReport &r) {
        // every selling store counts: the store field is not read
        if (!r.MonthRange())
            return;
        const int n = MonthlyReport::TypeCodeCount();
        if (n == 0) {
            r.Refuse(QStringLiteral("未設定票券類別"));
            return;
        }

        FlexGrid &g = r.fgTemp;
        const int amtCol = n + 1;
        // Grid columns are 0 for the store, 1 to n for the types and n + 1 for the amount; with n
        // = 5 the amount sits in column 6.
        MonthlyReport::WorkGrid(g, n + 2);
        g.SetTextMatrix(0, 0, QStringLiteral("店別"));
        const QString codeList = MonthlyReport::TypeColumns(g, n);
        g.SetTextMatrix(0, amtCol, QStringLiteral("銷售金額合計"));
        // When no type column could be filled, the report stops with no message and no preview.
        if (codeList.isEmpty())
            return;

        r.Wait();
        r.MonthDates();
        // The preview has one column more than the grid, for the date printed before each row.
        r.NewPreview(n + 3);
        r.PageSetup(PrintDocument::Orientation::Portrait);
        // "日期" names only a month's first row: a slice of a wide table needs the store too
        r.vsp().SetRepeatColumns(2);
        r.Title(QStringLiteral("票券銷售統計表-依日期"));
        r.pv->SetNoRowsPeriod(r.MonthPeriodText());
        r.SkipDown(500);
        r.vsp().SetFontBold(false);
        r.vsp().SetFontSize(10);

        QString format = QStringLiteral("<1300|<1300");
        for (int c = 1; c <= n; ++c)
            format += QStringLiteral("|>1000");
        format += QStringLiteral("|>1600;");
        const QString caption = QStringLiteral("日期|") + MonthlyReport::CaptionText(g);

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("月份"), T::Text}, {QStringLiteral("店別"), T::Text}, {QStringLiteral("券別"), T::Text},
                               {QStringLiteral("券別名稱"), T::Text}, {QStringLiteral("張數"), T::Integer}, {QStringLiteral("銷售金額"), T::Amount}});
        r.pv->data.chart = ChartSpec{ChartSpec::Kind::Line, QStringLiteral("每月銷售金額"), QStringLiteral("月份"), QString(),
                                     {QStringLiteral("銷售金額")}, QStringLiteral("銷售金額")};
        // every month's figures in one statement, each month's rows by store and type
        enum { RowStore, RowType, RowQty, RowAmt };
        // byMonth holds one entry per month from firstB to firstE, in that order, so the loop's
        // counter m indexes it.
        const std::vector<std::vector<MonthlyReport::MonthRow>> byMonth =
            r.RowsByMonth(QStringLiteral("StoreID , TKType , count(*) as SumQty , sum(TKPrice) as sumAmt from TK_I "), QStringLiteral("TKDateS"),
                          QStringLiteral("TKType in (") + codeList + QStringLiteral(")"), QStringLiteral("storeid , TkType "),
                          QStringLiteral("StoreID , TKType"));
        bool printed = false;
        size_t m = 0;
        for (QDate first = r.firstB; first <= r.firstE; first = first.addMonths(1), ++m) {
            // The grid is cut back to its caption row before the empty check, so an empty month
            // leaves no rows of the previous one behind.
            g.SetRows(1);
            if (byMonth[m].empty())
                continue;
            for (const MonthlyReport::MonthRow &f : byMonth[m]) {
                const QString &storeID = f.text[RowStore];
                // There is one grid row per store per month; a store met again for another type
                // reuses its row.
                int row = g.FindRow(storeID, 1, 0);
                if (row < 0) {
                    g.AddItem(QString());
                    row = g.Rows() - 1;
                    g.SetTextMatrix(row, 0, storeID);
                }
                // A type without a grid column is skipped, though its store's row may already have
                // been added.
                const int c = MonthlyReport::TypeColumn(g, n, f.text[RowType]);
                if (c < 0)
                    continue;
                // The count is set, not added, since the query gives one row per store and type;
                // the amount adds up across the store's types.
                g.SetTextMatrix(row, c, NumberText(Val(f.text[RowQty])));
                g.SetTextMatrix(row, amtCol, NumberText(g.ValueMatrix(row, amtCol) + Val(f.text[RowAmt])));
                r.pv->data.AddRow({MonthlyReport::MonthText(first), storeID, g.ColData(c).toString().trimmed(), g.TextMatrix(0, c),
                                   NumberText(Val(f.text[RowQty])), NumberText(Val(f.text[RowAmt]))});
            }
            MonthlyReport::AppendTotalRow(g);

            // Each printed month after the first is set apart by a gap; empty months print nothing
            // and add no gap.
            if (printed) {
                r.SkipDown(300);
                r.BlankLine();
            }
            printed = true;
            r.vsp().SetFontSize(12);
            r.vsp().SetFontBold(true);
            r.SkipDown(100);
            r.vsp().SetFontSize(10);
            r.CaptionRow(format, caption);
            for (int row = 1; row < g.Rows(); ++row) {
                // Only the first row of a month's table carries the month text.
                const QString month = row == 1 ? MonthlyReport::MonthText(first) : QString();
                r.DataRow(format, caption, month + QLatin1Char('|') + MonthlyReport::RowText(g, row, [&](int c, double v) {
                              return c == amtCol ? MonthlyReport::Amount(v) : MonthlyReport::Whole(v);
                          }));
            }
        }
        r.Finish();
    });
}

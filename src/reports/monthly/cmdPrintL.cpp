// Report L: where the tickets one store sold in one month came back, per ticket
// type and redeeming store, split into the day ranges of report K; then the
// redeemed amount per redeeming store over all types.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/DayRanges.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"
#include "base/errlog.h"
#include <vector>

namespace {
// fgTotal: one row per redeeming store over all types (the count is kept, not printed).
enum { TotStore, TotCount, TotAmount };
} // namespace

// Refuses to run without a selling store. Otherwise it prints one table per ticket type of that
// store's tickets redeemed by the cut-off, then a closing list of redeemed amounts per redeeming
// store. Each printed store row is also a row of the data export.
void cmdPrintL_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('L'), [&](MonthlyReport &r) {
        const QString seller = c.txtUStoreID3.trimmed();
        if (seller.isEmpty()) {
            r.Refuse(QStringLiteral("請輸入分店別"));
            return;
        }
        // When the start month is not accepted, the focus goes back to its field. CutoffAndRanges
        // then supplies the cut-off date and the day ranges that every count below is split by.
        if (!r.StartMonth()) {
            ctx.Focus(QStringLiteral("txtMonthB"));
            return;
        }
        QDate cutoff;
        DayRanges ranges;
        if (!r.CutoffAndRanges(cutoff, ranges))
            return;
        const int n = ranges.Count();
        // Column 0 holds the redeeming store, columns 1 to n + 1 the n + 1 day ranges, and n + 2
        // the total count; with n = 3 that makes six columns, with the total in column 5.
        const int totalCol = n + 2, cols = n + 3;

        FlexGrid &tot = r.fgTotal;
        MonthlyReport::TotalsGrid(tot, 3);
        FlexGrid &g = r.fgTemp;
        MonthlyReport::WorkGrid(g, cols);
        const QStringList captions =
            QStringList{QStringLiteral("回收店別")} + ranges.Captions() + QStringList{QStringLiteral("合計已回收張數")};
        for (int c = 0; c < cols; ++c)
            g.SetTextMatrix(0, c, captions[c]);

        r.Wait();
        QString format;
        // The store column is left-aligned at 800 and every other column right-aligned at 1100;
        // six columns give "<800|>1100|>1100|>1100|>1100|>1100;".
        for (int c = 0; c < cols; ++c)
            format += (c ? QStringLiteral("|>1100") : QStringLiteral("<800"));
        format += QLatin1Char(';');
        const QString caption = MonthlyReport::CaptionText(g);
        r.NewPreview(cols);
        r.MonthDates();
        r.PageSetup(PrintDocument::Orientation::Portrait);
        r.Title(QStringLiteral("已回收票券來源分析表"));
        r.PeriodLine(QStringLiteral("統計月份:") + r.monthB.left(4) + QStringLiteral("年") + r.monthB.right(2) +
                         QStringLiteral("月"),
                     10);
        r.Line(QStringLiteral("銷售店別:") + c.txtUStoreID3);

        // a row per type and redeeming store, its day ranges side by side as printed
        using T = DataTable::Type;
        // The export repeats month, seller and type on every row, then the printed columns in
        // order (the store as text, the counts as integers) and the amount last.
        std::vector<DataTable::Column> dataColumns = {{QStringLiteral("月份"), T::Text}, {QStringLiteral("銷售店別"), T::Text},
                                                      {QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}};
        for (int c = 0; c < cols; ++c)
            dataColumns.push_back({captions[c], c == 0 ? T::Text : T::Integer});
        dataColumns.push_back({QStringLiteral("回收金額"), T::Amount});
        r.pv->data.SetColumns(std::move(dataColumns));

        PrintDocument &p = r.vsp();
        const QDate first = r.firstB, last = MonthlyReport::MonthLast(first);
        // One window per day range, n + 1 in all, each read back as one InRange column.
        const std::vector<DayRanges::Window> windows = ranges.Windows(first, cutoff);
        // the month's sales of the store
        const QString sold = QStringLiteral(" where tkdateS >= ") + QuotDate(first) + QStringLiteral("   AND tkdateS <= ") +
                             QuotDate(last);
        // Every type's and redeeming store's figures in one statement: the
        // tickets back by the cut-off, their amount, and those back in each day
        // range, each with the conditions it was counted with on its own.
        const QString ofSeller = QStringLiteral("   and storeid = ") + QuotStr(c.txtUStoreID3) +
                               QStringLiteral("   AND UStoreID <> ''") + QStringLiteral("   AND tkdateu <= ") + QuotDate(cutoff);
        // TKCount and sumAmt take only tickets redeemed from the month's first day on, while each
        // InRange column applies its own window; all of them share the seller, non-empty redeeming
        // store and cut-off conditions of ofSeller.
        const QString fromFirst = QStringLiteral("tkdateu >= ") + QuotDate(first);
        gSQL = QStringLiteral("select tktype , Ustoreid ");
        gSQL += QStringLiteral(" , sum(case when ") + fromFirst + QStringLiteral(" then 1 else 0 end) as TKCount ");
        gSQL += QStringLiteral(" , sum(case when ") + fromFirst + QStringLiteral(" then tkprice end) as sumAmt ");
        for (int k = 0; k <= n; ++k)
            gSQL += QStringLiteral(" , sum(case when tkdateu is not null ") + DayRanges::RedeemedIn(windows[size_t(k)], cutoff) +
                    QStringLiteral(" then 1 else 0 end) as InRange%1 ").arg(k);
        gSQL += QStringLiteral(" from tk_I ") + sold + ofSeller;
        // The order by keeps each type's rows together, which the grouping loop below relies on.
        gSQL += QStringLiteral(" group by tktype , Ustoreid order by tktype , Ustoreid ");
        WriteLog(gSQL);
        struct StoreRow {
            QString store;
            double count = 0, amount = 0;
            std::vector<double> inRange;
        };
        std::vector<std::pair<QString, std::vector<StoreRow>>> types;   // in type order
        // Columns are read by position: 0 type, 1 redeeming store, 2 count, 3 amount, then one per
        // day range from 4 on.
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const QString type = rs.Text(0);
            // A new type entry starts whenever the type differs from the last one read, which
            // groups correctly only because the rows arrive sorted by type.
            if (types.empty() || types.back().first != type)
                types.push_back({type, {}});
            StoreRow s;
            s.store = rs.Text(1);
            s.count = Val(rs.Text(2));
            s.amount = Val(rs.Text(3));
            for (int k = 0; k <= n; ++k)
                s.inRange.push_back(Val(rs.Text(4 + k)));
            types.back().second.push_back(std::move(s));
        }
        for (const auto &[type, stores] : types) {
            // Each type's table starts again from the caption row alone.
            g.SetRows(1);
            r.TypeHeading(type, format, caption);
            // one look-up of the name per type, not per store row
            const QString typeName = MonthlyReport::TypeName(type);
            for (const StoreRow &s : stores) {
                const QString &store = s.store;
                // A row whose store text is empty is left out of the table, the export and the
                // totals.
                if (store.isEmpty())
                    continue;
                g.AddItem(QString());
                const int row = g.Rows() - 1;
                g.SetTextMatrix(row, 0, store);
                const double count = s.count, amount = s.amount;
                // The total column shows the tickets back from the first of the month, as counted
                // by TKCount, not the sum of the range columns.
                g.SetTextMatrix(row, totalCol, MonthlyReport::Whole(count));
                for (int k = 0; k <= n; ++k)
                    g.SetTextMatrix(row, 1 + k, MonthlyReport::Whole(s.inRange[size_t(k)]));

                QStringList data{MonthlyReport::MonthText(first), c.txtUStoreID3.trimmed(), type.trimmed(), typeName};
                // Numeric cells go into the export as printed, with the thousands separators
                // removed.
                for (int col = 0; col < cols; ++col)
                    data << (col == 0 ? store : QString(g.TextMatrix(row, col)).remove(QLatin1Char(',')));
                r.pv->data.AddRow(data << NumberText(amount));

                // Totals are kept per redeeming store across all types: the first time a store
                // appears it gets a row, and later rows add to it.
                int t = tot.FindRow(store, 0, TotStore);
                if (t < 0) {
                    tot.AddItem(QString());
                    t = tot.Rows() - 1;
                    tot.SetTextMatrix(t, TotStore, store);
                }
                tot.SetTextMatrix(t, TotAmount, NumberText(tot.ValueMatrix(t, TotAmount) + amount));
                tot.SetTextMatrix(t, TotCount, NumberText(tot.ValueMatrix(t, TotCount) + count));
                MonthlyReport::PumpEvents();
            }
            // The total row is appended before printing, so the loop below prints it as the last
            // row.
            MonthlyReport::AppendTotalRow(g);
            for (int row = 1; row < g.Rows(); ++row)
                r.DataRow(format, QString(), MonthlyReport::RowText(g, row, [](int, double v) { return MonthlyReport::Whole(v); }));
            r.SkipDown(100);
            r.BlankLine();
        }

        // The closing list prints in store order, whatever order the types met the stores in.
        if (tot.Rows() > 0)
            tot.Sort(SortKind::StringAscending, TotStore);
        p.SetTextAlign(PrintDocument::Align::Center);
        r.SkipDown(100);
        r.BlankLine();
        p.SetFontBold(false);
        p.SetFontSize(8);
        const QString totFormat = QStringLiteral("<1200|>1800;");
        const QString totCaption = QStringLiteral("回收店別|回收金額合計;");
        r.CaptionRow(totFormat, totCaption);
        // Only store and amount are printed, the amount with thousands separators and no decimals.
        for (int t = 0; t < tot.Rows(); ++t)
            r.DataRow(totFormat, totCaption,
                      TableCell(tot.TextMatrix(t, TotStore)) + QLatin1Char('|') +
                          Format(QVariant(tot.ValueMatrix(t, TotAmount)), QStringLiteral("#,#0")) + QLatin1Char(';'));
        r.Finish();
    });
}

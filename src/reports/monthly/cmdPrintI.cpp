// Report I: per month, the tickets of each type every store redeemed, with the amounts.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/basADOFG.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"
#include <cmath>

namespace {
// fgStore: one row per store; 0 the store, 1/2 the current type's count and
// amount, 3/4 the month's count and amount over the types so far.
enum { StoreCol, TypeQty, TypeAmt, MonthQty, MonthAmt };

// Accumulated figures are kept whole, the way the month's totals are printed.
void addWhole(FlexGrid &g, int row, int col, double v)
{
    // The cell's current value plus v is rounded to the nearest whole number before it is stored,
    // so a month total stays whole. For example, 3.6 plus 1 is stored as 5.
    g.SetTextMatrix(row, col, NumberText(std::nearbyint(g.ValueMatrix(row, col) + v)));
}
} // namespace

// Report I's click handler. All of its work runs inside MonthlyReport::Run, which reports a
// failure and drops a preview that was never shown.
void cmdPrintI_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('I'), [&](MonthlyReport &r) {
        // five columns, no caption row: every row a store
        FlexGrid &st = r.fgStore;
        // With no rows and no fixed rows, FGLoad fills from row 0, so a store's row index is also
        // its index in every per-store loop below.
        st.SetRows(0);
        st.SetFixedRows(0);
        st.SetFixedCols(0);
        st.SetCols(5);
        // Columns 1 to 4 load as the empty literals of the select. Ordering by zone and then list
        // number, nulls first, sets the left-to-right order of the store columns.
        FGLoad(st, QStringLiteral("select storeID ,'', '' , '', '' from store ") + QStringLiteral(" order by zoneno") + gNullsFirst + QStringLiteral(", listno") + gNullsFirst + QStringLiteral(" "));
        // The stores load and are counted before the range check, so this query runs even when the
        // report is refused.
        const int stores = st.Rows();

        if (!r.MonthRange())
            return;
        r.Wait();
        r.MonthDates();
        // The preview has one label column, one column per store and one total column.
        r.NewPreview(stores + 2);
        r.PageSetup(PrintDocument::Orientation::Landscape);
        r.Title(QStringLiteral("分店票券回收統計表"));
        r.PeriodLine(r.MonthPeriodText());
        r.TableFont();

        // The label column is 900 twips wide and left-aligned, each store column is 1000 twips and
        // right-aligned, and the total column is 1200 twips. With 3 stores this gives
        // "<900|>1000|>1000|>1000|>1200;".
        QString tail, format = QStringLiteral("<900");
        for (int s = 0; s < stores; ++s) {
            tail += QStringLiteral("|") + TableCell(st.TextMatrix(s, StoreCol));
            format += QStringLiteral("|>1000");
        }
        tail += QStringLiteral("|合計;");
        format += QStringLiteral("|>1200;");

        // one printed row: the label, a figure per store, the row's total
        auto row = [&](const QString &label, int col, bool amount, int addTo) {
            // Printing a type row also accumulates the month. When addTo is 0 or more, each
            // store's value is added into that month column, so 2 tickets of one type and 3 of
            // another leave 5 in MonthQty. The month rows pass -1 so they do not add into
            // themselves.
            QString text = TableCell(label);
            double total = 0;
            for (int s = 0; s < stores; ++s) {
                const double v = st.ValueMatrix(s, col);
                if (addTo >= 0)
                    addWhole(st, s, addTo, v);
                total += v;
                text += QStringLiteral("|") + (amount ? MonthlyReport::Amount(v) : MonthlyReport::Whole(v));
            }
            return text + QStringLiteral("|") + (amount ? MonthlyReport::Amount(total) : MonthlyReport::Whole(total)) +
                   QStringLiteral(";");
        };

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("月份"), T::Text}, {QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text},
                               {QStringLiteral("店別"), T::Text}, {QStringLiteral("張數"), T::Integer}, {QStringLiteral("金額"), T::Amount}});
        r.pv->data.chart = ChartSpec{ChartSpec::Kind::SortedBar, QStringLiteral("各分店回收金額"), QStringLiteral("店別"), QString(),
                                     {QStringLiteral("金額")}, QStringLiteral("回收金額")};
        // The loop runs from firstB through firstE inclusive, one month at a time. Each month
        // prints its own caption, with the month text in the label cell.
        for (QDate first = r.firstB; first <= r.firstE; first = first.addMonths(1)) {
            const QDate last = MonthlyReport::MonthLast(first);
            const QString caption = MonthlyReport::MonthText(first) + tail;
            r.CaptionRow(format, caption);
            for (int s = 0; s < stores; ++s) {
                // The month columns only ever grow through addWhole, so they must start empty in
                // each month.
                st.SetTextMatrix(s, MonthQty, QString());
                st.SetTextMatrix(s, MonthAmt, QString());
            }

            // Only types redeemed in this month are read. A month with none prints just its
            // caption and the spacing, with no total rows.
            gSQL = QStringLiteral("select distinct tktype from tk_i ");
            gSQL += QStringLiteral(" where tkdateu >= ") + QuotDate(first);
            gSQL += QStringLiteral("   and tkdateu <= ") + QuotDate(last);
            gSQL += QStringLiteral(" order by tktype") + gNullsFirst + QStringLiteral(" ");
            Recordset types = gCN.OpenRecordset(gSQL);
            if (!types.EOF_()) {
                for (; !types.EOF_(); types.MoveNext()) {
                    const QString type = types.Text(QStringLiteral("tktype"));
                    for (int s = 0; s < stores; ++s) {
                        // The grouped query returns only stores that redeemed this type, so the
                        // other stores must read empty rather than keep the previous type's
                        // figures.
                        st.SetTextMatrix(s, TypeQty, QString());
                        st.SetTextMatrix(s, TypeAmt, QString());
                    }
                    gSQL = QStringLiteral("select UStoreID , sum(tkprice) as amt , count( *) as qty from tk_i ");
                    gSQL += QStringLiteral(" where tkdateu >= ") + QuotDate(first);
                    gSQL += QStringLiteral("   and tkdateu <= ") + QuotDate(last);
                    gSQL += QStringLiteral("   and tktype = ") + QuotRead(type);
                    gSQL += QStringLiteral(" group by UStoreID ");
                    for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
                        const double qty = Val(rs.Text(QStringLiteral("Qty")));
                        const double amt = Val(rs.Text(QStringLiteral("Amt")));
                        // redemptions under a store that is not in the list count nowhere
                        const int s = st.FindRow(rs.Text(QStringLiteral("UStoreID")), 0, StoreCol);
                        if (s >= 0) {
                            st.SetTextMatrix(s, TypeQty, NumberText(qty));
                            st.SetTextMatrix(s, TypeAmt, NumberText(amt));
                            r.pv->data.AddRow({MonthlyReport::MonthText(first), type.trimmed(), MonthlyReport::TypeName(type),
                                               st.TextMatrix(s, StoreCol), NumberText(qty), NumberText(amt)});
                        }
                        MonthlyReport::PumpEvents();
                    }
                    // The count row runs before the amount row because each call to row() adds its
                    // column into a month column. GroupRow keeps the type's two rows together and
                    // repeats the caption on a new page.
                    r.GroupRow(format, caption, row(MonthlyReport::TypeName(type), TypeQty, false, MonthQty));
                    r.DataRow(format, caption, row(QStringLiteral("金額小計"), TypeAmt, true, MonthAmt));
                    r.EndGroup();
                }
                r.DataRow(format, caption, row(QStringLiteral("合計"), MonthQty, false, -1));
                r.DataRow(format, caption, row(QStringLiteral("金額合計"), MonthAmt, true, -1));
            }
            // A 300-twip gap on the page and a blank export line separate one month from the next.
            r.SkipDown(300);
            r.BlankLine();
        }
        r.Finish();
    });
}

// Report P: month by month, the tickets of each type redeemed and sold at one store or at all.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"
#include <QHash>

// For each month of the range, at one store or at all, prints the tickets of each type redeemed
// and those sold side by side, each half with its amount total. Every nonzero type figure is also
// exported.
void cmdPrintP_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('P'), [&](MonthlyReport &r) {
        if (!r.MonthRange())
            return;
        const QString store = c.txtUStoreID3.trimmed();
        const int n = MonthlyReport::TypeCodeCount();
        if (n == 0) {
            r.Refuse(QStringLiteral("未設定票券類別"));
            return;
        }
        r.Wait();
        r.MonthDates();

        // the redemption half: columns 1..n and its amount n + 1; the sales half after it
        FlexGrid &g = r.fgTemp;
        // With n = 4 the columns are 0 for the month, 1 to 4 for redeemed types, 5 for the
        // redeemed amount, 6 to 9 for sold types and 10 for the sold amount: eleven in all.
        const int usedAmt = n + 1, soldAmt = 2 * n + 2;
        MonthlyReport::WorkGrid(g, 2 * n + 3);
        g.SetTextMatrix(0, 0, QStringLiteral("月份"));
        // Type captions and codes are laid out twice, starting at column 1 and at column n + 2.
        MonthlyReport::TypeColumns(g, n, {1, n + 2});
        g.SetTextMatrix(0, usedAmt, QStringLiteral("回收金額合計"));
        g.SetTextMatrix(0, soldAmt, QStringLiteral("銷售金額合計"));
        // Every month gets a row, with or without figures, and its date is kept as row data.
        for (QDate m = r.firstB; m <= r.firstE; m = m.addMonths(1)) {
            g.AddItem(MonthlyReport::MonthText(m));
            g.SetRowData(g.Rows() - 1, m);
        }

        // the data export is made before the preview exists: its rows wait here
        using T = DataTable::Type;
        DataTable data;
        data.SetColumns({{QStringLiteral("月份"), T::Text}, {QStringLiteral("分店別"), T::Text}, {QStringLiteral("類別"), T::Text},
                         {QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}, {QStringLiteral("張數"), T::Integer},
                         {QStringLiteral("金額"), T::Amount}});
        // each half's figures of every month and type in one statement: month -> type -> count and amount
        QString types;
        // The code list comes from the redemption half's columns; a column with no code takes no
        // part.
        for (int t = 1; t <= n; ++t)
            if (!g.ColData(t).toString().isEmpty())
                types += (types.isEmpty() ? QString() : QStringLiteral(" , ")) + QuotRead(g.ColData(t).toString());
        using Figures = std::vector<QHash<QString, QStringList>>;
        // out has one entry per grid row; entry 0 belongs to the caption row and stays empty, so
        // month m lands in entry m + 1. Each map takes a type code to its remaining columns,
        // amount first and count second.
        auto figures = [&](const QString &dateCol, const QString &storeCol) {
            Figures out(size_t(g.Rows()));
            // With no codes there is no query, and every month stays empty.
            if (types.isEmpty())
                return out;
            QString where = QStringLiteral("tktype in (") + types + QStringLiteral(")");
            if (!store.isEmpty())
                where += QStringLiteral(" and ") + storeCol + QStringLiteral(" = ") + QuotStr(store);
            const auto byMonth = r.RowsByMonth(QStringLiteral("tktype , sum(tkprice) as amt , count(*) as qty from tk_i "), dateCol, where,
                                               QStringLiteral("tktype "), QString());
            for (size_t m = 0; m < byMonth.size() && m + 1 < out.size(); ++m)
                for (const MonthlyReport::MonthRow &f : byMonth[m])
                    out[m + 1].insert(f.text[0], f.text.mid(1));
            return out;
        };
        // Redemptions are taken by redemption date and redeeming store, sales by sale date and
        // selling store.
        const Figures used = figures(QStringLiteral("tkdateu"), QStringLiteral("ustoreid")),
                      sold = figures(QStringLiteral("tkdateS"), QStringLiteral("storeid"));
        // one figure: the count into col, the amount added to amtCol; a type
        // of no tickets counts 0 (and its amount nothing), as its sum did alone
        auto figure = [&](int row, int col, int amtCol, const Figures &from) {
            // A type missing from a month reads as an empty amount and a count of 0.
            const QStringList f = from[size_t(row)].value(g.ColData(col).toString(), {QString(), QStringLiteral("0")});
            const QString &amt = f[0], &qtyText = f[1];
            g.SetTextMatrix(row, col, NumberText(Val(qtyText)));
            g.SetTextMatrix(row, amtCol, NumberText(g.ValueMatrix(row, amtCol) + Val(amt)));
            // Only nonzero counts go to the export; the half is told apart by whether the column
            // is at most n.
            if (const double qty = Val(qtyText); qty != 0)
                data.AddRow({g.TextMatrix(row, 0), store, col <= n ? QStringLiteral("回收") : QStringLiteral("銷售"),
                             g.ColData(col).toString().trimmed(), g.TextMatrix(0, col), NumberText(qty), NumberText(Val(amt))});
        };
        for (int row = 1; row < g.Rows(); ++row)
            for (int t = 1; t <= n; ++t) {
                if (g.ColData(t).toString().isEmpty())
                    continue;
                figure(row, t, usedAmt, used);
                // Type t's sales column is n + 1 + t, the same type's place in the second half.
                figure(row, n + 1 + t, soldAmt, sold);
            }
        MonthlyReport::AppendTotalRow(g);

        r.NewPreview(2 * n + 3);
        r.pv->data = std::move(data);
        r.PageSetup(PrintDocument::Orientation::Portrait);
        // With no store, the title is the suffix alone.
        r.Title(store + QStringLiteral("票券統計表"));
        r.PeriodLine(QStringLiteral("統計期間:") + MonthlyReport::MonthText(r.firstB) + QStringLiteral(" - ") +
                     MonthlyReport::MonthText(r.firstE));
        r.TableFont(7);

        // the group captions span the two halves; in the export they stand over each half's first column
        const QString half = QString::number(1100 + 650 * n);
        r.vsp().Table(QStringLiteral("650|^") + half + QStringLiteral("|^") + half + QStringLiteral(";"), QString(),
                      QStringLiteral("|回收票券|銷售票券;"));
        // The export form of the group captions has 2n + 3 cells, all empty except the first cell
        // of each half.
        QStringList group(2 * n + 3);
        group[1] = QStringLiteral("回收票券");
        group[n + 2] = QStringLiteral("銷售票券");
        r.pv->AddFGLine(group.join(QLatin1Char('|')) + QLatin1Char(';'));

        QString format = QStringLiteral("<650");
        for (int c = 1; c <= soldAmt; ++c)
            format += c == usedAmt || c == soldAmt ? QStringLiteral("|>1100") : QStringLiteral("|>650");
        format += QLatin1Char(';');
        const QString caption = MonthlyReport::CaptionText(g);
        r.CaptionRow(format, caption);
        for (int row = 1; row < g.Rows(); ++row)
            r.DataRow(format, caption, MonthlyReport::RowText(g, row, [&](int c, double v) {
                          // Zero amounts print as a dash and zero counts as blank.
                          if (c == usedAmt || c == soldAmt)
                              return v == 0 ? QStringLiteral("-") : MonthlyReport::Amount(v);
                          return v == 0 ? QString() : MonthlyReport::Whole(v);
                      }));
        r.Finish();
    });
}

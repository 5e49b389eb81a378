// Report K: the tickets sold per type, sale month and selling store, how many
// came back by the cut-off date and how soon (in day ranges from the first day
// of the sale month), and how many are still out; then the sold and redeemed
// amounts per sale month and store over all types.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGrid.h"
#include "reports/monthly/DayRanges.h"
#include "reports/monthly/MonthlyShape.h"
#include "reports/monthly/monthlyreports.h"
#include "base/errlog.h"
#include <QHash>
#include <vector>

namespace {
// fgTemp: month, store, days, sold, the n + 1 ranges, redeemed, outstanding.
enum { MonthCol, StoreCol, DaysCol, SoldCol, FirstRangeCol };
// fgTotal: one row per sale month and store over all types.
enum { TotMonth, TotStore, TotSold, TotRedeemed, TotKey };

// One selling store's figures of one type and sale month.
struct StoreMonth {
    QString store;
    double sold = 0, soldAmt = 0, redeemed = 0, redeemedAmt = 0;
    std::vector<double> inRange;   // the n + 1 day ranges
};

// Every type's and store's figures of one sale month, in one statement: the
// tickets sold, those back by the cut-off at a redeeming store, and those back
// in each day range. The conditions are the ones each figure was counted with
// on its own, as sums over the month's tickets; type -> stores in store order.
QHash<QString, std::vector<StoreMonth>> monthFigures(const QDate &first, const QDate &last, const QDate &cutoff,
                                                     const std::vector<DayRanges::Window> &windows)
{
    const QString redeemed = QStringLiteral("tkdateu <= ") + QuotDate(cutoff) + QStringLiteral("   AND tkdateu >= ") +
                             QuotDate(first) + QStringLiteral("   AND UStoreID <> '' ");
    gSQL = QStringLiteral("select tktype , storeid , count(*) as TKCount , sum(tkprice ) as sumAmt ");
    gSQL += QStringLiteral(" , sum(case when ") + redeemed + QStringLiteral(" then 1 else 0 end) as RCount ");
    gSQL += QStringLiteral(" , sum(case when ") + redeemed + QStringLiteral(" then tkprice end) as RAmt ");
    for (size_t k = 0; k < windows.size(); ++k)
        gSQL += QStringLiteral(" , sum(case when tkdateu is not null ") + DayRanges::RedeemedIn(windows[k], cutoff) +
                QStringLiteral("   AND UStoreID <> '' then 1 else 0 end) as InRange%1 ").arg(k);
    gSQL += QStringLiteral(" from tk_I ");
    gSQL += QStringLiteral(" where tkdateS >= ") + QuotDate(first) + QStringLiteral("   AND tkdateS <= ") + QuotDate(last);
    gSQL += QStringLiteral(" group by tktype , storeid order by tktype , storeid ");
    WriteLog(gSQL);
    QHash<QString, std::vector<StoreMonth>> out;
    for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
        StoreMonth m;
        m.store = rs.Text(1);
        m.sold = Val(rs.Text(2));
        m.soldAmt = Val(rs.Text(3));
        m.redeemed = Val(rs.Text(4));
        m.redeemedAmt = Val(rs.Text(5));
        for (size_t k = 0; k < windows.size(); ++k)
            m.inRange.push_back(Val(rs.Text(6 + int(k))));
        out[rs.Text(0)].push_back(std::move(m));
    }
    return out;
}

// The cells of a grid row as one table row; the store codes come from the database.
QString gridRow(const FlexGrid &g, int r)
{
    QStringList cells;
    for (int c = 0; c < g.Cols(); ++c)
        cells << TableCell(g.TextMatrix(r, c));
    return cells.join(QLatin1Char('|')) + QLatin1Char(';');
}
} // namespace

void cmdPrintK_Click(const ReportCriteria &c, ReportContext &ctx)
{
    MonthlyReport::Run(c, ctx, QLatin1Char('K'), [&](MonthlyReport &r) {
        QDate cutoff;
        DayRanges ranges;
        if (!r.CutoffAndRanges(cutoff, ranges))
            return;
        const int n = ranges.Count();
        const int redeemedCol = FirstRangeCol + n + 1, outCol = redeemedCol + 1, cols = n + 7;

        FlexGrid &tot = r.fgTotal;
        MonthlyReport::TotalsGrid(tot, 5);
        FlexGrid &g = r.fgTemp;
        MonthlyReport::WorkGrid(g, cols);
        const QStringList captions = QStringList{QStringLiteral("出售日期"), QStringLiteral("出售店別"),
                                                 QStringLiteral("銷售天數"), QStringLiteral("已售張數")} +
                                     ranges.Captions() +
                                     QStringList{QStringLiteral("已回收張數"), QStringLiteral("未回收張數")};
        for (int c = 0; c < cols; ++c)
            g.SetTextMatrix(0, c, captions[c]);

        if (!r.MonthRange())
            return;
        r.Wait();
        r.MonthDates();

        QString format;
        for (int c = 0; c < cols; ++c)
            format += (c ? QStringLiteral("|") : QString()) + (c <= StoreCol ? QStringLiteral("<800") : QStringLiteral(">1100"));
        format += QLatin1Char(';');
        const QString caption = MonthlyReport::CaptionText(g);
        r.NewPreview(cols);
        r.PageSetup(PrintDocument::Orientation::Landscape);
        r.Title(QStringLiteral("已回收票券統計分析表"));
        r.PeriodLine(r.MonthPeriodText(), 10);

        // a row per type, sale month and store, its day ranges side by side as printed
        using T = DataTable::Type;
        std::vector<DataTable::Column> dataColumns = {{QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}};
        for (int c = 0; c < cols; ++c)
            dataColumns.push_back({captions[c], c <= StoreCol ? T::Text : T::Integer});
        dataColumns.push_back({QStringLiteral("銷售金額"), T::Amount});
        dataColumns.push_back({QStringLiteral("回收金額"), T::Amount});
        r.pv->data.SetColumns(std::move(dataColumns));
        r.pv->data.chart = ChartSpec{ChartSpec::Kind::StackedBar, QStringLiteral("各券別已回收張數 (依銷售天數)"), QStringLiteral("券別"),
                                     QStringLiteral("券別名稱"), ranges.Captions(), QStringLiteral("已回收張數")};

        PrintDocument &p = r.vsp();
        // every month's figures first, then the tables type by type
        std::vector<QHash<QString, std::vector<StoreMonth>>> months;
        for (QDate first = r.firstB; first <= r.firstE; first = first.addMonths(1)) {
            months.push_back(monthFigures(first, MonthlyReport::MonthLast(first), cutoff, ranges.Windows(first, cutoff)));
            MonthlyReport::PumpEvents();
        }
        const QDate p1 = r.firstB, p2 = MonthlyReport::MonthLast(r.firstE);
        gSQL = QStringLiteral("select distinct tktype from tk_I ");
        gSQL += QStringLiteral(" where tkdateS >= ") + QuotDate(p1);
        gSQL += QStringLiteral("   AND tkdateS <= ") + QuotDate(p2);
        gSQL += QStringLiteral(" order by tktype ");
        for (Recordset types = gCN.OpenRecordset(gSQL); !types.EOF_(); types.MoveNext()) {
            const QString type = types.Text(QStringLiteral("tktype"));
            g.SetRows(1);
            r.TypeHeading(type, format, caption);

            size_t m = 0;
            for (QDate first = r.firstB; first <= r.firstE; first = first.addMonths(1), ++m) {
                const QString month = MonthlyReport::MonthText(first);
                for (const StoreMonth &s : months[m].value(type)) {
                    const QString &store = s.store;
                    g.AddItem(QString());
                    const int row = g.Rows() - 1;
                    g.SetTextMatrix(row, MonthCol, month);
                    g.SetTextMatrix(row, StoreCol, store);
                    g.SetTextMatrix(row, DaysCol, MonthlyReport::Whole(double(DayRanges::DaysCounted(first, cutoff))));
                    g.SetTextMatrix(row, SoldCol, MonthlyReport::Whole(s.sold));
                    g.SetTextMatrix(row, redeemedCol, MonthlyReport::Whole(s.redeemed));
                    g.SetTextMatrix(row, outCol, MonthlyReport::Whole(s.sold - s.redeemed));
                    for (int k = 0; k <= n; ++k)
                        g.SetTextMatrix(row, FirstRangeCol + k, MonthlyReport::Whole(s.inRange[size_t(k)]));

                    QStringList data{type.trimmed(), MonthlyReport::TypeName(type)};
                    for (int c = 0; c < cols; ++c)
                        data << (c <= StoreCol ? g.TextMatrix(row, c) : QString(g.TextMatrix(row, c)).remove(QLatin1Char(',')));
                    r.pv->data.AddRow(data << NumberText(s.soldAmt) << NumberText(s.redeemedAmt));

                    const QString key = month + QStringLiteral("_") + store;
                    int t = tot.FindRow(key, 0, TotKey);
                    if (t < 0) {
                        tot.AddItem(QString());
                        t = tot.Rows() - 1;
                        tot.SetTextMatrix(t, TotMonth, month);
                        tot.SetTextMatrix(t, TotStore, store);
                        tot.SetTextMatrix(t, TotKey, key);
                    }
                    tot.SetTextMatrix(t, TotRedeemed, NumberText(tot.ValueMatrix(t, TotRedeemed) + s.redeemedAmt));
                    tot.SetTextMatrix(t, TotSold, NumberText(tot.ValueMatrix(t, TotSold) + s.soldAmt));
                }
            }
            // a sum of store codes or of day counts means nothing: those two cells stay empty
            MonthlyReport::AppendTotalRow(g, SoldCol);
            for (int row = 1; row < g.Rows(); ++row)
                r.DataRow(format, QString(), gridRow(g, row));
            r.SkipDown(100);
            r.BlankLine();
        }

        if (tot.Rows() > 0)
            tot.Sort(SortKind::StringAscending, TotKey);
        p.SetTextAlign(PrintDocument::Align::Center);
        r.SkipDown(100);
        r.BlankLine();
        p.SetFontSize(8);
        p.SetFontBold(false);
        const QString totFormat = QStringLiteral("<900|<900|>1500|>1500;");
        const QString totCaption = QStringLiteral("出售日期|出售店別|銷售金額合計|回收金額合計;");
        r.CaptionRow(totFormat, totCaption);
        for (int t = 0; t < tot.Rows(); ++t)
            r.DataRow(totFormat, totCaption,
                      TableCell(tot.TextMatrix(t, TotMonth)) + QLatin1Char('|') + TableCell(tot.TextMatrix(t, TotStore)) +
                          QLatin1Char('|') + MonthlyReport::Amount(tot.ValueMatrix(t, TotSold)) + QLatin1Char('|') +
                          MonthlyReport::Amount(tot.ValueMatrix(t, TotRedeemed)) + QLatin1Char(';'));
        r.Finish();
    });
}

// Report H: the tickets redeemed in a period, type by type, each with the
// redeeming store and date, in date order; either end of the period may be open.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"

void cmdPrintH_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintH_Click"), [&](PeriodReport &r) {
        // An empty field leaves that end open. A filled one must be a date:
        // as a bound it would otherwise compare with NULL and list nothing.
        QString start = c.textDateB.trimmed();
        QString end = c.textDateE.trimmed();
        QDateTime dateB, dateE;
        if (!start.isEmpty())
            dateB = CDate(start);
        if (!end.isEmpty())
            dateE = CDate(end);
        r.NewPreview(10);
        if (!r.PeriodOK(dateB, dateE) || !r.CriteriaDatesOK())
            return;
        if (!start.isEmpty() && !end.isEmpty()) {
            start = ShortDate(dateB.date());
            end = ShortDate(dateE.date());
        }
        r.ChoosePrinter();
        r.Start();
        r.PageSetup();
        r.Title(QStringLiteral("回收分店期間表(H)"));
        r.PeriodLine(start, end, 8, PeriodReport::DetailFields);

        const QString format = QStringLiteral("<900|^1150|<1350;");
        const QString caption = QStringLiteral("店別|日期|券號;");
        QString where = QStringLiteral("  Where 1 = 1 ");
        if (dateB.isValid())
            where += QStringLiteral("    and TKDateU >= ") + QuotDate(dateB);
        if (dateE.isValid())
            where += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}, {QStringLiteral("店別"), T::Text},
                               {QStringLiteral("日期"), T::Date}, {QStringLiteral("券號"), T::Text}, {QStringLiteral("售價"), T::Amount}});
        PeriodReport::TypeGroup group{};
        QString groupType;
        // a type's tickets by redemption date and number
        r.TypeGroups(
            where, QStringLiteral("TKDateU , UStoreID , i.TKNo , h.TKPrice"),
            QStringLiteral("i.TKDateU ,  i.tkno") + gNullsFirst + QStringLiteral(" "), format,
            [&](const PeriodReport::TypeGroup &g) {
                group = g;
                groupType = g.type.trimmed();
                r.GroupHeading(g.cell + QStringLiteral(" ") + g.dscpCell, format, caption); },
            [&](const Recordset &row) {
                // each field read once, for the page and the export alike
                const QString store = row.Text(QStringLiteral("UStoreID"));
                const QString day = row.Text(QStringLiteral("TKDateU"));
                const QString no = row.Text(QStringLiteral("TKNo"));
                const QString price = row.Text(QStringLiteral("TKPrice"));
                r.Table(format, QString(),
                        TableRow({store, DayText(day, row, QStringLiteral("TKDateU"), QStringLiteral("YYYY/MM/DD")), no}), true);
                r.pv->data.AddRow({groupType, group.dscpCell, store, day, no, price});
                return price;
            });
        r.Finish();
    });
}

// Report A: the tickets redeemed in a period, type by type, with a count and sum per type.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"

// Runs only after the period and criteria dates pass. It prints a page heading, then for each
// ticket type a heading, a caption and its tickets, and it also fills the export table with the
// same values.
void cmdPrint1_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrint1_Click"), [&](PeriodReport &r) {
        // an empty or invalid period field ends the report as a failure
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        r.NewPreview(10);
        // The printer is chosen after these checks, so a rejected period returns before any
        // printer is asked for or any page is started.
        if (!r.PeriodOK(dateB, dateE) || !r.CriteriaDatesOK())
            return;
        r.ChoosePrinter();
        r.Start();
        r.PageSetup();
        r.Title(QStringLiteral("回收期間統計表(A)"));
        r.PeriodLine(ShortDate(dateB.date()), ShortDate(dateE.date()), 9, PeriodReport::DetailFields);

        // Each `|`-separated entry of the format sets one column's width and alignment, matching
        // the three labels of the caption, and `;` ends the row.
        const QString format = QStringLiteral("<1200|>1500|>900;");
        const QString caption = QStringLiteral("客戶別|券號|售價;");
        // Both ends are inclusive, so tickets redeemed on the first and the last day of the period
        // are listed.
        const QString where = QStringLiteral("  Where TKDateU >= ") + QuotDate(dateB) +
                              QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
        using T = DataTable::Type;
        // The export has five columns, two more than the page: the type and its name come first,
        // so each exported row names its group without a heading.
        r.pv->data.SetColumns({{QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}, {QStringLiteral("客戶別"), T::Text},
                               {QStringLiteral("券號"), T::Text}, {QStringLiteral("售價"), T::Amount}});
        // These are shared by the two callbacks: each heading callback stores its group, and every
        // row callback after it reads the last one stored.
        PeriodReport::TypeGroup group{};
        QString groupType;
        // a type's tickets by number
        r.TypeGroups(
            where, QStringLiteral("h.TKCust , i.TKNo , h.TKPrice"),
            QStringLiteral("i.TKNo") + gNullsFirst + QStringLiteral(" , i.TKDateU "), format,
            [&](const PeriodReport::TypeGroup &g) {
                group = g;
                // The type is trimmed for the export column only; the printed heading uses the
                // group's own cells.
                groupType = g.type.trimmed();
                r.Heading(g.cell + QStringLiteral(" ") + g.dscpCell);
                r.Caption(format, caption);
            },
            [&](const Recordset &row) {
                // each field read once, for the page and the export alike
                const QString cust = row.Text(QStringLiteral("TKCust"));
                const QString no = row.Text(QStringLiteral("TKNo"));
                const QString price = row.Text(QStringLiteral("TKPrice"));
                r.Table(format, QString(), TableRow({cust, no, price}), true);
                // The values go in the order set by SetColumns: type, type name, then the three
                // printed values.
                r.pv->data.AddRow({groupType, group.dscpCell, cust, no, price});
                // The price text read above goes back to TypeGroups.
                return price;
            });
        r.Finish();
    });
}

// 報廢統計表: every ticket voided in a period, optionally at one store, with their number.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"

void cmdPrintVoid_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintVoid_Click"), [&](PeriodReport &r) {
        // an empty or invalid period field ends the report as a failure; a
        // reversed period simply finds nothing
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        r.NewFramedPreview(10);
        r.ChooseUserPrinter();
        r.Start(true);

        const QString store = c.txtUStoreID;
        // only the printed columns, all held by the voids' own partial index:
        // the statement reads the period's voids, not its redemptions
        gSQL = QStringLiteral("Select TKNo, TKDateU, UStoreID ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += QStringLiteral("  Where TKDateU >= ") + QuotDate(c.textDateB);
        gSQL += QStringLiteral("    And TKDateU <= ") + QuotDate(c.textDateE);
        gSQL += QStringLiteral("    And DelMark = 'V' ");
        if (!store.trimmed().isEmpty())
            gSQL += QStringLiteral("  And UStoreID = ") + QuotStr(store);
        gSQL += QStringLiteral("  Order By UStoreID") + gNullsFirst + QStringLiteral(", TKDateU, TKNo") + gNullsFirst + QStringLiteral(" ");

        r.FramedPageStart(QStringLiteral("報廢統計表"), 14, ShortDate(dateB.date()), ShortDate(dateE.date()),
                          {QStringLiteral("txtUStoreID")});
        const QString format = QStringLiteral("<1500|<1600|<2000;");
        const QString caption = QStringLiteral("作廢券號|作廢日期|作廢店別;");
        const QColor yellow(Qt::yellow);
        r.Table(format, caption, QString(), false, yellow, {});

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("作廢券號"), T::Text}, {QStringLiteral("作廢日期"), T::Date}, {QStringLiteral("作廢店別"), T::Text}});
        long count = 0;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            ++count;
            r.Table(format, caption,
                    rs.Cell(QStringLiteral("TKNo")) + QStringLiteral("|") + rs.Cell(QStringLiteral("TKDateU")) +
                        QStringLiteral("|") + rs.Cell(QStringLiteral("UStoreID")) + QStringLiteral(";"),
                    true, yellow, {});
            r.pv->data.AddRow({rs.Text(QStringLiteral("TKNo")), rs.Text(QStringLiteral("TKDateU")),
                               rs.Text(QStringLiteral("UStoreID"))});
        }
        r.Table(format, caption,
                QStringLiteral("|") + QStringLiteral("合計張數") + QStringLiteral("|") + QString::number(count) +
                    QStringLiteral(";"),
                true, yellow, {});
        r.Finish();
    });
}

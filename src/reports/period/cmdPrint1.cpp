// Report A: the tickets redeemed in a period, type by type, with a count and sum per type.
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include <QLineEdit>

void cmdPrint1_Click(fmQS412 &form)
{
    PeriodReport::Run(form, QStringLiteral("fmQS412_cmdPrint1_Click"), [&](PeriodReport &r) {
        // an empty or invalid period field ends the report as a failure
        const QDateTime dateB = CDate(form.textDateB->text());
        const QDateTime dateE = CDate(form.textDateE->text());
        r.NewPreview(10);
        if (!r.PeriodOK(dateB, dateE) || !r.CriteriaDatesOK())
            return;
        r.ChoosePrinter();
        r.Start();
        r.PageSetup();
        r.Title(QStringLiteral("回收期間統計表(A)"));
        r.PeriodLine(ShortDate(dateB.date()), ShortDate(dateE.date()), 9);

        const QString format = QStringLiteral("<1200|>1500|>900;");
        const QString caption = QStringLiteral("客戶別|券號|售價;");
        const QString batch = form.txtTKBatch->text().trimmed();
        const QString type = form.txtTKType->text().trimmed();

        // One group per type, even where its batches name it differently: the
        // detail lists the type's tickets whatever their description. A
        // redeemed ticket without a batch forms the empty group, listed first
        // on every server.
        QString types = QStringLiteral("Select h.TKType , Min(h.TKDscp) As TKDscp ");
        types += QStringLiteral("   From TK_I i left join TK_H h");
        types += QStringLiteral("     on h.TKBatch = i.TKBatch");
        types += QStringLiteral("    and i.TKType = h.TKType");
        types += QStringLiteral("    and i.StoreID = h.StoreID");
        types += QStringLiteral("  Where TKDateU >= ") + QuotDate(dateB);
        types += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
        if (!batch.isEmpty())
            types += QStringLiteral("   And h.TKBatch = ") + QuotStr(batch);
        if (!type.isEmpty())
            types += QStringLiteral("   And h.TKType = ") + QuotStr(type);
        types += QStringLiteral("    And i.TKDateU Is Not Null");
        types += QStringLiteral("  Group By h.TKType");
        types += QStringLiteral("  Order By h.TKType") + gNullsFirst;

        // Every listed type's tickets in one statement: the period's
        // redemptions, each with its own batch. Within a type by ticket number.
        auto detail = [&](const QString &typeList) {
            QString sql = QStringLiteral("Select h.TKType , h.TKCust , i.TKNo , h.TKPrice");
            sql += QStringLiteral(" From TK_I i join TK_H h");
            sql += QStringLiteral(" on h.TKBatch = i.TKBatch");
            sql += QStringLiteral("    and i.TKType = h.TKType");
            sql += QStringLiteral("    and i.StoreID = h.StoreID");
            sql += QStringLiteral("  Where TKDateU >= ") + QuotDate(dateB);
            sql += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
            sql += QStringLiteral("    And i.TKDateU Is Not Null");
            sql += QStringLiteral("    And h.TKType In ( ") + typeList + QStringLiteral(" )");
            sql += r.DetailCriteria();
            sql += QStringLiteral("  Order By h.TKType") + gNullsFirst + QStringLiteral(" , i.TKNo") + gNullsFirst +
                   QStringLiteral(" , i.TKDateU ");
            return sql;
        };
        r.TypeGroups(
            types, detail, format,
            [&](const PeriodReport::TypeGroup &g) {
                r.Heading(g.cell + QStringLiteral(" ") + g.dscpCell);
                r.Caption(format, caption);
            },
            [&](const Recordset &row) {
                const QString price = row.Text(QStringLiteral("TKPrice"));
                r.Table(format, QString(),
                        row.Cell(QStringLiteral("TKCust")) + QStringLiteral("|") + row.Cell(QStringLiteral("TKNo")) +
                            QStringLiteral("|") + TableCell(price) + QStringLiteral(";"),
                        true);
                return price;
            });
        r.Finish();
    });
}

// Report H: the tickets redeemed in a period, type by type, each with the
// redeeming store and date, in date order; either end of the period may be open.
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include <QLineEdit>

namespace {
// The day of a redemption from the value's own text ("YYYY/MM/DD" and maybe a
// time): the driver's date value costs a time-zone lookup per row.
QString redemptionDay(const Recordset &row)
{
    const QString text = row.Text(QStringLiteral("TKDateU"));
    bool stored = text.size() >= 10 && text[4] == u'/' && text[7] == u'/';
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        stored = stored && text[i].isDigit();
    if (stored)
        return text.left(10);
    return Format(row.Value(QStringLiteral("TKDateU")), QStringLiteral("YYYY/MM/DD"));
}
} // namespace

void cmdPrintH_Click(fmQS412 &form)
{
    PeriodReport::Run(form, QStringLiteral("fmQS412_cmdPrintH_Click"), [&](PeriodReport &r) {
        // An empty field leaves that end open. A filled one must be a date:
        // as a bound it would otherwise compare with NULL and list nothing.
        QString start = form.textDateB->text().trimmed();
        QString end = form.textDateE->text().trimmed();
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
        r.PeriodLine(start, end, 8);

        const QString format = QStringLiteral("<900|^1150|<1350;");
        const QString caption = QStringLiteral("店別|日期|券號;");
        const QString batch = form.txtTKBatch->text().trimmed();
        const QString type = form.txtTKType->text().trimmed();
        auto periodBounds = [&] {
            QString sql;
            if (dateB.isValid())
                sql += QStringLiteral("    and TKDateU >= ") + QuotDate(dateB);
            if (dateE.isValid())
                sql += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
            return sql;
        };

        // One group per type, even where its batches name it differently: the
        // detail lists the type's tickets whatever their description. A
        // redeemed ticket without a batch forms the empty group, listed first
        // on every server.
        QString types = QStringLiteral("Select h.TKType , Min(h.TKDscp) As TKDscp ");
        types += QStringLiteral("   From TK_I i left join TK_H h");
        types += QStringLiteral("     on h.TKBatch = i.TKBatch");
        types += QStringLiteral("    and i.TKType = h.TKType");
        types += QStringLiteral("    and i.StoreID = h.StoreID");
        types += QStringLiteral("  Where 1 = 1 ");
        types += periodBounds();
        if (!batch.isEmpty())
            types += QStringLiteral("   And h.TKBatch = ") + QuotStr(batch);
        if (!type.isEmpty())
            types += QStringLiteral("   And h.TKType = ") + QuotStr(type);
        types += QStringLiteral("    And i.TKDateU Is Not Null");
        types += QStringLiteral("  Group By h.TKType");
        types += QStringLiteral("  Order By h.TKType") + gNullsFirst;

        // Every listed type's tickets in one statement, each with its own
        // batch; within a type by redemption date and number.
        auto detail = [&](const QString &typeList) {
            QString sql = QStringLiteral("Select h.TKType , TKDateU , UStoreID , i.TKNo , h.TKPrice");
            sql += QStringLiteral(" From TK_I i join TK_H h");
            sql += QStringLiteral(" on h.TKBatch = i.TKBatch");
            sql += QStringLiteral("    and i.TKType = h.TKType");
            sql += QStringLiteral("    and i.StoreID = h.StoreID");
            sql += QStringLiteral("  Where 1 = 1 ");
            sql += periodBounds();
            sql += QStringLiteral("    And i.TKDateU Is Not Null");
            sql += QStringLiteral("    And h.TKType In ( ") + typeList + QStringLiteral(" )");
            sql += r.DetailCriteria();
            sql += QStringLiteral("   order by h.TKType") + gNullsFirst + QStringLiteral(" , i.TKDateU ,  i.tkno") +
                   gNullsFirst + QStringLiteral(" ");
            return sql;
        };
        r.TypeGroups(
            types, detail, format,
            [&](const PeriodReport::TypeGroup &g) { r.GroupHeading(g.cell + QStringLiteral(" ") + g.dscpCell, format, caption); },
            [&](const Recordset &row) {
                r.Table(format, QString(),
                        row.Cell(QStringLiteral("UStoreID")) + QStringLiteral("|") +
                            redemptionDay(row) + QStringLiteral("|") +
                            row.Cell(QStringLiteral("TKNo")) + QStringLiteral(";"),
                        true);
                return row.Text(QStringLiteral("TKPrice"));
            });
        r.Finish();
    });
}

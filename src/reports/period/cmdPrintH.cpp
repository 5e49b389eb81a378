// Report H: the tickets redeemed in a period, type by type, each with the
// redeeming store and date, in date order; either end of the period may be open.
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include <QLineEdit>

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

        gSQL = QStringLiteral("Select h.TKType , h.TKDscp ");
        gSQL += QStringLiteral("   From TK_I i left join TK_H h");
        gSQL += QStringLiteral("     on h.TKBatch = i.TKBatch");
        gSQL += QStringLiteral("    and i.TKType = h.TKType");
        gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
        gSQL += QStringLiteral("  Where 1 = 1 ");
        gSQL += periodBounds();
        if (!batch.isEmpty())
            gSQL += QStringLiteral("   And h.TKBatch = ") + QuotStr(batch);
        if (!type.isEmpty())
            gSQL += QStringLiteral("   And h.TKType = ") + QuotStr(type);
        gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
        gSQL += QStringLiteral("  Group By h.TKType , h.TKDscp");
        gSQL += QStringLiteral("  Order By h.TKType , h.TKDscp");

        for (Recordset types = gCN.OpenRecordset(gSQL); !types.EOF_(); types.MoveNext()) {
            long count = 0;
            double sum = 0;
            const QString tkType = types.Text(QStringLiteral("TKType"));
            r.GroupHeading(types.Cell(QStringLiteral("TKType")) + QStringLiteral(" ") + types.Cell(QStringLiteral("TKDscp")),
                           format, caption);

            gSQL = QStringLiteral("Select TKDateU , UStoreID , i.TKNo , h.TKPrice");
            gSQL += QStringLiteral(" From TK_I i left join TK_H h");
            gSQL += QStringLiteral(" on h.TKBatch = i.TKBatch");
            gSQL += QStringLiteral("    and i.TKType = h.TKType");
            gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
            gSQL += QStringLiteral("  Where 1 = 1 ");
            gSQL += periodBounds();
            gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
            gSQL += QStringLiteral("    And h.TKType = ") + QuotStr(tkType);
            gSQL += r.DetailCriteria();
            gSQL += QStringLiteral("   order by i.TKDateU ,  i.tkno ");

            for (Recordset rows = gCN.OpenRecordset(gSQL); !rows.EOF_(); rows.MoveNext()) {
                r.Table(format, QString(),
                        rows.Cell(QStringLiteral("UStoreID")) + QStringLiteral("|") +
                            Format(rows.Value(QStringLiteral("TKDateU")), QStringLiteral("YYYY/MM/DD")) + QStringLiteral("|") +
                            rows.Cell(QStringLiteral("TKNo")) + QStringLiteral(";"),
                        true);
                ++count;
                sum += Val(rows.Text(QStringLiteral("TKPrice")));
            }
            r.Table(format, QString(),
                    QStringLiteral("合計") + QStringLiteral("|") + QStringLiteral("共") + QString::number(count) +
                        QStringLiteral("筆|") + NumberText(sum) + QStringLiteral(";"),
                    true);
            r.SkipDown(500);
        }
        r.Finish();
    });
}

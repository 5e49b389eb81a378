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

        gSQL = QStringLiteral("Select h.TKType , h.TKDscp ");
        gSQL += QStringLiteral("   From TK_I i left join TK_H h");
        gSQL += QStringLiteral("     on h.TKBatch = i.TKBatch");
        gSQL += QStringLiteral("    and i.TKType = h.TKType");
        gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
        gSQL += QStringLiteral("  Where TKDateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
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
            r.Heading(types.Cell(QStringLiteral("TKType")) + QStringLiteral(" ") + types.Cell(QStringLiteral("TKDscp")));
            r.Caption(format, caption);

            gSQL = QStringLiteral("Select h.TKCust , i.TKNo , h.TKPrice");
            gSQL += QStringLiteral(" From TK_I i left join TK_H h");
            gSQL += QStringLiteral(" on h.TKBatch = i.TKBatch");
            gSQL += QStringLiteral("    and i.TKType = h.TKType");
            gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
            gSQL += QStringLiteral("  Where TKDateU >= ") + QuotDate(dateB);
            gSQL += QStringLiteral("    And TKDateU <= ") + QuotDate(dateE);
            gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
            gSQL += QStringLiteral("    And h.TKType = ") + QuotStr(tkType);
            gSQL += r.DetailCriteria();
            for (Recordset rows = gCN.OpenRecordset(gSQL); !rows.EOF_(); rows.MoveNext()) {
                const QString price = rows.Text(QStringLiteral("TKPrice"));
                r.Table(format, QString(),
                        rows.Cell(QStringLiteral("TKCust")) + QStringLiteral("|") + rows.Cell(QStringLiteral("TKNo")) +
                            QStringLiteral("|") + TableCell(price) + QStringLiteral(";"),
                        true);
                ++count;
                sum += Val(price);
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

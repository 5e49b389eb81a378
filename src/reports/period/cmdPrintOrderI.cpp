// 本店銷售明細表: the tickets this store sold over its counter in a period,
// read from the store's own sales tables (menu items, order lines, bills, invoices).
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/modal.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include "base/globals.h"
#include "base/qserror.h"
#include "tickets/tkschema.h"
#include <QHash>
#include <QSet>

namespace {
// At headquarters the ticket database has no sales tables. The report says
// which one is missing rather than passing on the server's wording.
void RequireSalesTables(AdoConnection &cn)
{
    const QString table = cn.FirstMissingTable({QStringLiteral("MENUITEM"), QStringLiteral("ORDERI"),
                                                 QStringLiteral("OCHECK"), QStringLiteral("INVOICE")});
    if (!table.isEmpty())
        throw QsError(qserr::Database,
                      QStringLiteral("資料庫中沒有銷售資料表 ") + table + QStringLiteral(",無法列印本店銷售明細表"));
}
} // namespace

void cmdPrintOrderI_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintOrderI_Click"), [&](PeriodReport &r) {
        // an empty or invalid period field ends the report as a failure
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        RequireSalesTables(*ctx.cn);

        gSQL = QStringLiteral("select itemname from menuitem ");
        gSQL += QStringLiteral(" where left(ctrlflag ,2) = 'TS' ");
        gSQL += QStringLiteral(" order by typeno") + gNullsFirst + QStringLiteral(" , itemno ");
        QStringList items;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
            items << QuotRead(rs.Text(QStringLiteral("itemname")));
        if (items.isEmpty()) {
            gMsg = QStringLiteral("MENU中無可以銷售的票券");
            ShowStatus(gMsg);
            return;
        }
        const QString itemCondition = QStringLiteral(" where itemname in( ") + items.join(QLatin1Char(',')) + QStringLiteral(")");

        r.NewFramedPreview(10);
        r.ChooseUserPrinter();
        r.Start(true);

        QString lines = itemCondition;
        lines += QStringLiteral(" and orderdate >= ") + QuotDate(dateB);
        lines += QStringLiteral(" and orderdate <= ") + QuotDate(dateE);
        // The bills of the period's ticket lines, for the bill and invoice
        // statements; a line without a bill number looks for the empty one.
        const QString checks = QStringLiteral(" checkno in ( select coalesce(refcheckno , '') from orderi ") + lines +
                               QStringLiteral(" ) ");

        // a line of a voided or unknown bill was never sold
        gSQL = QStringLiteral("select distinct checkno from ocheck ");
        gSQL += QStringLiteral(" where ") + checks;
        gSQL += QStringLiteral(" and delmark <> 'X' ");
        QSet<QString> sold;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
            sold.insert(rs.Text(QStringLiteral("checkno")));

        // a bill's invoice: its first that is not voided
        gSQL = QStringLiteral("Select checkno , invno from invoice ");
        gSQL += QStringLiteral(" where ") + checks;
        gSQL += QStringLiteral(" and delmark <> 'X' ");
        // a bill with two valid invoices prints its first by number, on every server
        gSQL += QStringLiteral(" order by checkno , invno ");
        QHash<QString, QString> invoices;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
        {
            const QString check = rs.Text(QStringLiteral("checkno"));
            if (!invoices.contains(check))
                invoices.insert(check, rs.Cell(QStringLiteral("invno")));
        }

        gSQL = QStringLiteral("select orderdate , itemname , amt , remark , refcheckno from orderi ");
        gSQL += lines;
        gSQL += QStringLiteral(" order by orderdate , refcheckno") + gNullsFirst + QStringLiteral(" , itemname") + gNullsFirst + QStringLiteral(" ");

        r.FramedPageStart(QStringLiteral("本店銷售明細表"), 16, ShortDate(dateB.date()), ShortDate(dateE.date()));
        const QString format = QStringLiteral("<1200|<1600|<3000|>1400|<1500|<1200;");
        const QString caption = QStringLiteral("售出日期|票券名|售出票號|金額|帳單號|發票號;");
        const QColor yellow(Qt::yellow);
        r.Table(format, caption, QString(), false, yellow, {});

        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("售出日期"), T::Date}, {QStringLiteral("票券名"), T::Text}, {QStringLiteral("售出票號"), T::Text},
                               {QStringLiteral("金額"), T::Amount}, {QStringLiteral("帳單號"), T::Text}, {QStringLiteral("發票號"), T::Text}});
        double total = 0;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const double amt = Val(rs.Text(QStringLiteral("amt")));
            const QString check = rs.Text(QStringLiteral("refcheckno"));

            if (!sold.contains(check))
                continue;
            total += amt;
            const QString invNo = invoices.value(check);

            r.Table(format, caption,
                    rs.Cell(QStringLiteral("orderdate")) + QStringLiteral("|") + rs.Cell(QStringLiteral("itemname")) +
                        QStringLiteral("|") + rs.Cell(QStringLiteral("remark")) + QStringLiteral("|") +
                        Format(amt, gAmtFmt) + QStringLiteral("|") + TableCell(check) + QStringLiteral("|") + invNo +
                        QStringLiteral(";"),
                    true, yellow, {});
            r.pv->data.AddRow({rs.Text(QStringLiteral("orderdate")), rs.Text(QStringLiteral("itemname")), rs.Text(QStringLiteral("remark")),
                               NumberText(amt), check, invNo});
        }
        r.Table(format, caption,
                QStringLiteral("合計") + QStringLiteral("|") + QStringLiteral("|") + QStringLiteral("|") +
                    Format(total, gAmtFmt) + QStringLiteral("|") + QStringLiteral("|") + QStringLiteral(";"),
                true, yellow, {});
        r.Finish();
    });
}

// 票券發行明細表 and 票券回收明細表: one store's bills over a period, each with
// its amount from the store's bill table and every ticket number on it. The
// two lists differ only in the ticket columns they read.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/checks/checks.h"
#include "reports/period/PeriodShape.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QHash>
#include <algorithm>

namespace {
struct BillList {
    const char *button;
    const char *label, *title;
    const char *dateCol, *storeCol, *billCol;   // the ticket columns of the bill
};

// The bill table belongs to a store's own sales system; a headquarters ticket
// database has none. Say so rather than pass on the server's wording.
void RequireBillTable(AdoConnection &cn, const QString &title)
{
    if (!cn.FirstMissingTable({QStringLiteral("OCHECK")}).isEmpty())
        throw QsError(qserr::Database, QStringLiteral("資料庫中沒有帳單資料表 OCHECK,無法列印") + title);
}

void PrintBillList(const ReportCriteria &c, ReportContext &ctx, const BillList &list)
{
    PeriodReport::Run(c, ctx, QString::fromLatin1(list.label), [&](PeriodReport &r) {
        const QString dateB = Format(CDate(c.txtCUDateB), QStringLiteral("YYYY/MM/DD"));
        const QString dateE = Format(CDate(c.txtCUDateE), QStringLiteral("YYYY/MM/DD"));
        if (dateE < dateB) {
            gMsg = QStringLiteral("結束日期比開始日期大, 請檢查");
            Tell(gMsg, QStringLiteral("訊息視窗"));
            return;
        }
        const QString store = c.txtUStoreID2.trimmed();
        if (store.isEmpty()) {
            gMsg = QStringLiteral("請指定分店代號");
            Tell(gMsg, QStringLiteral("訊息視窗"));
            return;
        }
        const QString title = QString::fromUtf8(list.title);
        RequireBillTable(*ctx.cn, title);
        ctx.fgCUCaption = FindReportButton(QLatin1String(list.button))->caption;
        r.Hourglass();

        r.NewPreview(20);
        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("分店別"), T::Text}, {QStringLiteral("日期"), T::Date}, {QStringLiteral("帳單號"), T::Text},
                               {QStringLiteral("金額"), T::Amount}, {QStringLiteral("張數"), T::Integer}, {QStringLiteral("票券號"), T::Text}});
        PrintDocument &p = r.vsp();
        p.SetTableSeparators(QStringLiteral("|;"));
        p.SetOrientation(PrintDocument::Orientation::Portrait);
        p.SetMarginLeft(700);
        p.SetMarginTop(700);
        p.SetMarginRight(700);
        p.SetMarginBottom(700);
        p.StartDoc();

        p.SetFontSize(14);
        p.SetTextAlign(PrintDocument::Align::Center);
        r.Line(title);
        r.pv->fvHeader = title;
        r.SkipDown(200);
        p.SetFontSize(10);
        p.SetTextAlign(PrintDocument::Align::Left);
        r.Line(QStringLiteral("統計日期:") + dateB + QStringLiteral(" ～ ") + dateE);
        r.Line(QStringLiteral("分店別:") + TableCell(store));

        // 7000 twips for the ticket numbers overrun an A4 page between these
        // margins by a little, and the table would then be sliced apart from
        // its bills; the numbers wrap in what the page has left instead.
        const int ticketWidth = std::min(7000, p.PageWidth() - p.MarginLeft() - p.MarginRight() - 3 * 1200);
        const QString format = QStringLiteral("^1200|^1200|>1200|<%1;").arg(ticketWidth);
        const QString caption = QStringLiteral("日期|帳單號|金額|票券號;");
        r.SkipDown(200);
        p.SetFontSize(8);
        p.SetTextAlign(PrintDocument::Align::Center);
        r.Table(format, QString(), caption, true);

        const QString dateCol = QString::fromLatin1(list.dateCol), storeCol = QString::fromLatin1(list.storeCol),
                      billCol = QString::fromLatin1(list.billCol);
        QString period = QStringLiteral(" where ") + dateCol + QStringLiteral(" >= ") + QuotDate(dateB);
        period += QStringLiteral("   and ") + dateCol + QStringLiteral(" <= ") + QuotDate(dateE);
        period += QStringLiteral("   and ") + storeCol + QStringLiteral(" = ") + QuotStr(store);
        gSQL = QStringLiteral("select distinct ") + billCol + QStringLiteral(" , ") + dateCol + QStringLiteral(" from tk_I ");
        gSQL += period;
        gSQL += QStringLiteral("   and tkremark <> '' ");
        gSQL += QStringLiteral(" order by ") + billCol + gNullsFirst + QStringLiteral(" , ") + dateCol + QStringLiteral(" ");
        std::vector<std::pair<QString, QString>> bills;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
            bills.emplace_back(rs.Text(billCol), rs.Text(dateCol));

        // A bill's amount is its store's row of the bill table (the first, were
        // there two); a bill read as NULL looks for the empty number.
        gSQL = QStringLiteral("select checkno , checkamt from ocheck ");
        gSQL += QStringLiteral(" where storeid = ") + QuotStr(store);
        gSQL += QStringLiteral("   and checkno in ( select coalesce(") + billCol + QStringLiteral(" , '') from tk_I ") + period +
                QStringLiteral("   and tkremark <> '' ) ");
        QHash<QString, double> amounts;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
        {
            const QString bill = rs.Text(QStringLiteral("checkno"));
            if (!amounts.contains(bill))
                amounts.insert(bill, Val(rs.Text(QStringLiteral("checkamt"))));
        }

        // Every ticket on the period's bills, whatever its issue bill, by
        // number; a bill and its day find their own.
        gSQL = QStringLiteral("select ") + billCol + QStringLiteral(" , ") + dateCol + QStringLiteral(" , TKNo from tk_I ");
        gSQL += period;
        gSQL += QStringLiteral("   and ") + billCol + QStringLiteral(" is not null ");
        gSQL += QStringLiteral(" order by TKNo") + gNullsFirst + QStringLiteral(" ");
        QHash<std::pair<QString, QString>, QStringList> tickets;
        for (Recordset rs = ctx.cn->OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
            tickets[{rs.Text(billCol), rs.Text(dateCol)}] << TableCell(rs.Text(QStringLiteral("TKNo")).trimmed());

        for (const auto &bill : bills) {
            const auto &[number, date] = bill;
            const QString row = TableCell(date) + QStringLiteral("|") + TableCell(number) + QStringLiteral("|") +
                                Format(amounts.value(number, 0), gAmtFmt) + QStringLiteral("|") +
                                tickets.value(bill).join(QLatin1Char(',')) + QStringLiteral(";");
            // the caption heads the table again on every new page
            r.Table(format, caption, row, true);
            const QStringList &numbers = tickets.value(bill);
            r.pv->data.AddRow({store, date, number, NumberText(amounts.value(number, 0)), QString::number(numbers.size()),
                               numbers.join(QLatin1Char(','))});
        }
        r.Finish();
    });
}
} // namespace

void cmdPrintS_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PrintBillList(c, ctx, {"cmdPrintS", "fmQS412_cmdPrintS_Click", "票券發行明細表", "tkdates", "storeid", "tkremark"});
}

void cmdPrintU_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PrintBillList(c, ctx, {"cmdPrintU", "fmQS412_cmdPrintU_Click", "票券回收明細表", "tkdateU", "Ustoreid", "checkno"});
}

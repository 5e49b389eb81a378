// 票券發行明細表 and 票券回收明細表: one store's bills over a period, each with
// its amount from the store's bill table and every ticket number on it. The
// two lists differ only in the ticket columns they read.
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "dialogs/frmSure.h"
#include "mainwindow/fmQS412.h"
#include "reports/checks/checks.h"
#include "reports/period/PeriodShape.h"
#include "startup/globals.h"
#include "startup/qserror.h"
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {
struct BillList {
    QPushButton *button;
    const char *label, *title;
    const char *dateCol, *storeCol, *billCol;   // the ticket columns of the bill
};

// The bill table belongs to a store's own sales system; a headquarters ticket
// database has none. Say so rather than pass on the server's wording.
void RequireBillTable(const QString &title)
{
    if (!gCN.FirstMissingTable({QStringLiteral("OCHECK")}).isEmpty())
        throw QsError(qserr::Database, QStringLiteral("資料庫中沒有帳單資料表 OCHECK,無法列印") + title);
}

void PrintBillList(fmQS412 &form, const BillList &list)
{
    PeriodReport::Run(form, QString::fromLatin1(list.label), [&](PeriodReport &r) {
        const QString dateB = Format(CDate(form.txtCUDateB->text()), QStringLiteral("YYYY/MM/DD"));
        const QString dateE = Format(CDate(form.txtCUDateE->text()), QStringLiteral("YYYY/MM/DD"));
        if (dateE < dateB) {
            gMsg = QStringLiteral("結束日期比開始日期大, 請檢查");
            frmSure::instance().SHOWMSG(gMsg, QStringLiteral("訊息視窗"), QStringLiteral("N"));
            return;
        }
        const QString store = form.txtUStoreID2->text().trimmed();
        if (store.isEmpty()) {
            gMsg = QStringLiteral("請指定分店代號");
            frmSure::instance().SHOWMSG(gMsg, QStringLiteral("訊息視窗"), QStringLiteral("N"));
            return;
        }
        const QString title = QString::fromUtf8(list.title);
        RequireBillTable(title);
        SetPrintFGTag(form, list.button->text());
        r.Hourglass();
        form.setEnabled(false);

        r.NewPreview(20);
        PrintControl &p = r.vsp();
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
        gSQL = QStringLiteral("select distinct ") + billCol + QStringLiteral(" , ") + dateCol + QStringLiteral(" from tk_I ");
        gSQL += QStringLiteral(" where ") + dateCol + QStringLiteral(" >= ") + QuotDate(dateB);
        gSQL += QStringLiteral("   and ") + dateCol + QStringLiteral(" <= ") + QuotDate(dateE);
        gSQL += QStringLiteral("   and ") + storeCol + QStringLiteral(" = ") + QuotStr(store);
        gSQL += QStringLiteral("   and tkremark <> '' ");
        gSQL += QStringLiteral(" order by ") + billCol + gNullsFirst + QStringLiteral(" ");
        // read whole first: the amount and ticket queries run once per bill
        std::vector<std::pair<QString, QString>> bills;
        for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
            bills.emplace_back(rs.Text(billCol), rs.Text(dateCol));

        for (const auto &[bill, date] : bills) {
            gSQL = QStringLiteral("select checkamt from ocheck ");
            gSQL += QStringLiteral(" where checkno = ") + QuotRead(bill);
            gSQL += QStringLiteral("   and storeid = ") + QuotStr(store);
            Recordset amt = gCN.OpenRecordset(gSQL);
            const double amount = amt.EOF_() ? 0 : Val(amt.Text(QStringLiteral("checkamt")));
            amt.Close();

            gSQL = QStringLiteral("select TKNo from tk_I ");
            gSQL += QStringLiteral(" where ") + dateCol + QStringLiteral(" = ") + QuotDate(date);
            gSQL += QStringLiteral("   and ") + storeCol + QStringLiteral(" = ") + QuotStr(store);
            gSQL += QStringLiteral("   and ") + billCol + QStringLiteral(" = ") + QuotRead(bill);
            gSQL += QStringLiteral(" order by TKNo") + gNullsFirst + QStringLiteral(" ");
            QStringList tickets;
            for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext())
                tickets << TableCell(rs.Text(QStringLiteral("TKNo")).trimmed());

            const QString row = TableCell(date) + QStringLiteral("|") + TableCell(bill) + QStringLiteral("|") +
                                Format(amount, gAmtFmt) + QStringLiteral("|") + tickets.join(QLatin1Char(',')) +
                                QStringLiteral(";");
            // the caption heads the table again on every new page
            r.Table(format, caption, row, true);
        }
        r.Finish();
    });
}
} // namespace

void cmdPrintS_Click(fmQS412 &form)
{
    PrintBillList(form, {form.cmdPrintS, "fmQS412_cmdPrintS_Click", "票券發行明細表", "tkdates", "storeid", "tkremark"});
}

void cmdPrintU_Click(fmQS412 &form)
{
    PrintBillList(form, {form.cmdPrintU, "fmQS412_cmdPrintU_Click", "票券回收明細表", "tkdateU", "Ustoreid", "checkno"});
}

// The three redemption analyses of the "分店回收統計" page. Each fills fgCU
// anew, one row per result line; the colours mark what headquarters looks
// for: many tickets on one bill, or tickets of one issue bill coming back together.
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/FlexGrid.h"
#include "reports/checks/checks.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QColor Yellow(255, 255, 0);
const QColor LightGreen(192, 255, 192);
const QColor LightCyan(192, 255, 255);

// A bill of this many tickets or more is marked, whatever minimum count the
// user asked the quantity analysis for.
constexpr int ManyTickets = 5;

// Runs one analysis: the print button takes its caption, the grid starts
// again from its caption row, and a failure leaves the rows added so far.
void RunAnalysis(fmQS412 &form, QPushButton *button, const QString &label, const QString &captions,
                 const std::function<void(FlexGrid &)> &fill)
{
    FlexGrid &g = form.fgCU->grid();
    // a period that ends before it starts would show an empty grid as if no
    // ticket had come back: the analysis stops with the message of the page's reports
    const QDateTime from = ParseDate(form.txtCUDateB->text()), to = ParseDate(form.txtCUDateE->text());
    if (from.isValid() && to.isValid() && from > to) {
        gMsg = QStringLiteral("日期設定錯誤");
        DispElaMsg(form.elaMsg, gMsg);
        return;
    }
    try {
        SetPrintFGTag(form, button->text());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g.SetRedraw(false);
        g.SetRows(1);
        g.SetFormatString(captions);
        for (int c = 0; c < g.Cols(); ++c)
            g.SetColHidden(c, false);
        fill(g);
    } catch (const std::exception &e) {
        // the rows so far and a normal pointer before the error box
        g.SetRedraw(true);
        ResetMousePointer();
        ShowErrLog(label, e);
        return;
    }
    g.SetRedraw(true);
    ResetMousePointer();
}

// The period and the optional store, the conditions all three analyses share.
QString PeriodCondition(fmQS412 &form)
{
    QString sql = QStringLiteral("  Where TKDateU >= ") + QuotDate(form.txtCUDateB->text());
    sql += QStringLiteral("    And TKDateU <= ") + QuotDate(form.txtCUDateE->text());
    if (!form.txtUStoreID2->text().trimmed().isEmpty())
        sql += QStringLiteral("  And UStoreID = ") + QuotStr(form.txtUStoreID2->text());
    return sql;
}

// QuotDate turns text that is no date into NULL, which would compare with
// nothing and show an empty grid as if no ticket had come back.
void RequireDates(fmQS412 &form)
{
    CDate(form.txtCUDateB->text());
    CDate(form.txtCUDateE->text());
}
} // namespace

QString PrintFGTag(const fmQS412 &form) { return form.cmdPrintFG->property("Tag").toString(); }

void SetPrintFGTag(fmQS412 &form, const QString &caption) { form.cmdPrintFG->setProperty("Tag", caption); }

void cmdStoreChk01_Click(fmQS412 &form)
{
    RunAnalysis(form, form.cmdStoreChk01, QStringLiteral("fmQS412_cmdStoreChk01_Click"),
                QStringLiteral(" 分 店| 抵用日期 | 抵用單號 |抵用數量"), [&](FlexGrid &g) {
        RequireDates(form);
        const double minimum = Val(form.txtChkTKCount->text());
        gSQL = QStringLiteral("Select UStoreID, TKDateU, CheckNo, Count(TKNo) as SumQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(form);
        gSQL += QStringLiteral("  Group By UStoreID, TKDateU, CheckNo ");
        if (minimum > 0)
            gSQL += QStringLiteral("  Having Count(TKNo) >= ") + NumberText(minimum);
        gSQL += QStringLiteral("  Order By UStoreID, TKDateU, CheckNo ");
        for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const QString qty = rs.Text(QStringLiteral("SumQty"));
            g.AddRow({rs.Text(QStringLiteral("UStoreID")), rs.Text(QStringLiteral("TKDateU")), rs.Text(QStringLiteral("CheckNo")), qty});
            if (Val(qty) >= ManyTickets)
                g.SetRowBackColor(g.Rows() - 1, Yellow);
        }
    });
}

void cmdStoreChk02_Click(fmQS412 &form)
{
    RunAnalysis(form, form.cmdStoreChk02, QStringLiteral("fmQS412_cmdStoreChk02_Click"),
                QStringLiteral("發出店別| 發出日期 | 發出單號 |抵用店別| 抵用日期 | 抵用單號 |抵用數量"), [&](FlexGrid &g) {
        RequireDates(form);
        gSQL = QStringLiteral("Select StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo, Count(TKNo) as SumQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(form);
        gSQL += QStringLiteral("  Group By StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo");
        gSQL += QStringLiteral("  Order By StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo ");
        static const char *const fields[] = {"StoreID", "TKDateS", "TKRemark", "UStoreID", "TKDateU", "CheckNo", "SumQty"};
        for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            QStringList cells;
            for (const char *f : fields)
                cells << rs.Text(QString::fromLatin1(f));
            g.AddRow(cells);
        }
    });
}

void cmdStoreChk03_Click(fmQS412 &form)
{
    RunAnalysis(form, form.cmdStoreChk03, QStringLiteral("fmQS412_cmdStoreChk03_Click"),
                QStringLiteral("回收日期|回收店別|回收單號|回收數|發出日期|贈券店別|單號|張數"), [&](FlexGrid &g) {
        RequireDates(form);
        // Each bill of the period with its issue bills, in one statement: the
        // bill's own count is the sum of its issue bills' counts. A bill is
        // found by its three fields as stored, so one without a date, store
        // or number (NULL) has no issue bills and shows no row.
        gSQL = QStringLiteral("Select TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark, Count(TKNo) as SumQty, ");
        gSQL += QStringLiteral("       Sum(Count(TKNo)) Over (Partition By TKDateU, UStoreID, CheckNo) as BillQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(form);
        gSQL += QStringLiteral("  And UStoreID Is Not Null And CheckNo Is Not Null");
        gSQL += QStringLiteral("  Group By TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark");
        gSQL += QStringLiteral("  Order By TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark ");
        enum { DateU, Store, Check, DateS, IssueStore, Remark, Qty, BillQty };
        QString bill, previousKey;
        QColor group;
        for (Recordset rs = gCN.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const QString dateU = rs.Text(DateU), store = rs.Text(Store), check = rs.Text(Check);
            const QString dateS = rs.Text(DateS), issueStore = rs.Text(IssueStore);
            // the fields cannot hold the separator: the three texts name one bill
            const QString thisBill = dateU + QChar(0) + store + QChar(0) + check;
            const bool first = thisBill != bill;
            QStringList cells;
            if (first) {
                const QString qty = rs.Text(BillQty);
                cells = QStringList{dateU, store, check, qty};
                group = Val(qty) >= ManyTickets ? LightGreen : LightCyan;
                bill = thisBill;
            } else {
                cells = QStringList{QString(), QString(), QString(), QString()};
            }
            const QString key = dateS + issueStore;
            cells << dateS << issueStore << rs.Text(Remark) << rs.Text(Qty);
            g.AddRow(cells);
            // another issue bill of the same store and day: the tickets were bought together
            if (!first && key == previousKey) {
                g.SetRowBackColor(g.Rows() - 1, group);
                g.SetRowBackColor(g.Rows() - 2, group);
            }
            previousKey = key;
        }
        g.AutoSize(0, g.Cols() - 1);
    });
}

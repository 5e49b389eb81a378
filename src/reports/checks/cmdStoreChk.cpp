// The three redemption analyses of the "分店回收統計" page. Each fills fgCU
// anew, one row per result line; the colours mark what headquarters looks
// for: many tickets on one bill, or tickets of one issue bill coming back together.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/modal.h"
#include "reportoutput/FlexGrid.h"
#include "reports/checks/checks.h"
#include "base/errlog.h"
#include "base/globals.h"
#include <QApplication>

namespace {
const QColor Yellow(255, 255, 0);
const QColor LightGreen(192, 255, 192);
const QColor LightCyan(192, 255, 255);

// A bill of this many tickets or more is marked, whatever minimum count the
// user asked the quantity analysis for.
constexpr int ManyTickets = 5;

// Runs one analysis: the print button takes its caption, the grid starts
// again from its caption row, and a failure leaves the rows added so far.
void FillAnalysis(const ReportCriteria &c, ReportContext &ctx, const char *button, const QString &label, const QString &captions,
                  const std::function<void(FlexGrid &)> &fill)
{
    FlexGrid &g = ctx.fgCU;
    // a period that ends before it starts would show an empty grid as if no
    // ticket had come back: the analysis stops with the message of the page's reports
    const QDateTime from = ParseDate(c.txtCUDateB), to = ParseDate(c.txtCUDateE);
    if (from.isValid() && to.isValid() && from > to) {
        gMsg = QStringLiteral("日期設定錯誤");
        ShowStatus(gMsg);
        return;
    }
    try {
        ctx.fgCUCaption = FindReportButton(QLatin1String(button))->caption;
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

// Runs one analysis; its data export is the grid's rows as they stand when
// it ends, however it ends.
using T = DataTable::Type;
void RunAnalysis(const ReportCriteria &c, ReportContext &ctx, const char *button, const QString &label, const QString &captions,
                 const std::vector<T> &types, const std::function<void(FlexGrid &)> &fill, const std::vector<int> &carried = {},
                 std::optional<ChartSpec> chart = std::nullopt)
{
    FillAnalysis(c, ctx, button, label, captions, fill);
    try {
        ctx.fgCUData = GridData(ctx.fgCU, types, carried);
        ctx.fgCUData.criteria = RunCriteria(c, ctx);
        ctx.fgCUData.chart = std::move(chart);
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
}

// The period and the optional store, the conditions all three analyses share.
QString PeriodCondition(const ReportCriteria &c)
{
    QString sql = QStringLiteral("  Where TKDateU >= ") + QuotDate(c.txtCUDateB);
    sql += QStringLiteral("    And TKDateU <= ") + QuotDate(c.txtCUDateE);
    if (!c.txtUStoreID2.trimmed().isEmpty())
        sql += QStringLiteral("  And UStoreID = ") + QuotStr(c.txtUStoreID2);
    return sql;
}

// QuotDate turns text that is no date into NULL, which would compare with
// nothing and show an empty grid as if no ticket had come back.
void RequireDates(const ReportCriteria &c)
{
    CDate(c.txtCUDateB);
    CDate(c.txtCUDateE);
}
} // namespace

void cmdStoreChk01_Click(const ReportCriteria &c, ReportContext &ctx)
{
    RunAnalysis(c, ctx, "cmdStoreChk01", QStringLiteral("fmQS412_cmdStoreChk01_Click"),
                QStringLiteral(" 分 店| 抵用日期 | 抵用單號 |抵用數量"), {T::Text, T::Date, T::Text, T::Integer}, [&](FlexGrid &g) {
        RequireDates(c);
        const double minimum = Val(c.txtChkTKCount);
        gSQL = QStringLiteral("Select UStoreID, TKDateU, CheckNo, Count(TKNo) as SumQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(c);
        gSQL += QStringLiteral("  Group By UStoreID, TKDateU, CheckNo ");
        if (minimum > 0)
            gSQL += QStringLiteral("  Having Count(TKNo) >= ") + NumberText(minimum);
        gSQL += QStringLiteral("  Order By UStoreID, TKDateU, CheckNo ");
        // each analysis fills its grid as the rows arrive: nothing else is read meanwhile
        for (Recordset rs = ctx.cn->OpenStream(gSQL); !rs.EOF_(); rs.MoveNext()) {
            const QString qty = rs.Text(QStringLiteral("SumQty"));
            g.AddRow({rs.Text(QStringLiteral("UStoreID")), rs.Text(QStringLiteral("TKDateU")), rs.Text(QStringLiteral("CheckNo")), qty});
            if (Val(qty) >= ManyTickets)
                g.SetRowBackColor(g.Rows() - 1, Yellow);
        }
    }, {}, ChartSpec{ChartSpec::Kind::Histogram, QStringLiteral("每張抵用單的抵用數量"), QStringLiteral("抵用數量"), QString(), {},
                     QStringLiteral("抵用單數")});
}

void cmdStoreChk02_Click(const ReportCriteria &c, ReportContext &ctx)
{
    RunAnalysis(c, ctx, "cmdStoreChk02", QStringLiteral("fmQS412_cmdStoreChk02_Click"),
                QStringLiteral("發出店別| 發出日期 | 發出單號 |抵用店別| 抵用日期 | 抵用單號 |抵用數量"),
                {T::Text, T::Date, T::Text, T::Text, T::Date, T::Text, T::Integer}, [&](FlexGrid &g) {
        RequireDates(c);
        gSQL = QStringLiteral("Select StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo, Count(TKNo) as SumQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(c);
        gSQL += QStringLiteral("  Group By StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo");
        gSQL += QStringLiteral("  Order By StoreID, TKDateS, TKRemark, UStoreID, TKDateU, CheckNo ");
        static const char *const fields[] = {"StoreID", "TKDateS", "TKRemark", "UStoreID", "TKDateU", "CheckNo", "SumQty"};
        for (Recordset rs = ctx.cn->OpenStream(gSQL); !rs.EOF_(); rs.MoveNext()) {
            QStringList cells;
            for (const char *f : fields)
                cells << rs.Text(QString::fromLatin1(f));
            g.AddRow(cells);
        }
    });
}

void cmdStoreChk03_Click(const ReportCriteria &c, ReportContext &ctx)
{
    RunAnalysis(c, ctx, "cmdStoreChk03", QStringLiteral("fmQS412_cmdStoreChk03_Click"),
                QStringLiteral("回收日期|回收店別|回收單號|回收數|發出日期|贈券店別|單號|張數"),
                {T::Date, T::Text, T::Text, T::Integer, T::Date, T::Text, T::Text, T::Integer}, [&](FlexGrid &g) {
        RequireDates(c);
        // Each bill of the period with its issue bills, in one statement: the
        // bill's own count is the sum of its issue bills' counts. A bill is
        // found by its three fields as stored, so one without a date, store
        // or number (NULL) has no issue bills and shows no row.
        gSQL = QStringLiteral("Select TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark, Count(TKNo) as SumQty, ");
        gSQL += QStringLiteral("       Sum(Count(TKNo)) Over (Partition By TKDateU, UStoreID, CheckNo) as BillQty ");
        gSQL += QStringLiteral(" From TK_I");
        gSQL += PeriodCondition(c);
        gSQL += QStringLiteral("  And UStoreID Is Not Null And CheckNo Is Not Null");
        gSQL += QStringLiteral("  Group By TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark");
        gSQL += QStringLiteral("  Order By TKDateU, UStoreID, CheckNo, TKDateS, StoreID, TKRemark ");
        enum { DateU, Store, Check, DateS, IssueStore, Remark, Qty, BillQty };
        QString bill, previousKey;
        QColor group;
        for (Recordset rs = ctx.cn->OpenStream(gSQL); !rs.EOF_(); rs.MoveNext()) {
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
    }, {0, 1, 2, 3});   // a bill's own columns, shown on its first row only
}

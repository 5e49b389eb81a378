#include "generation/gendetail.h"
#include "reports/core/buttons.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "generation/fdTK_I.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>

namespace {
// The status panel is repainted at most this often while tickets are written:
// a repaint for every one of a hundred thousand tickets would cost more than
// the inserts themselves, and the eye cannot follow more anyway.
constexpr qint64 RepaintIntervalMs = 50;

// The kind of work that serialises ticket generations.
constexpr int TicketGenerationWork = 1;

void Notice(const QString &text)
{
    gMsg = text;
    Tell(gMsg, QStringLiteral("訊息視窗"));
}

// The batch's tickets are written in one transaction, so that a failure leaves
// none of them behind and the batch can be generated again once it is mended
// (the range check would refuse every later run for a half-written batch).
void NothingWritten(const QString &tkNo)
{
    QString text = QStringLiteral("本批票券明細均未寫入,請排除問題後重新產生");
    if (!tkNo.isEmpty())
        text = QStringLiteral("新增票券失敗:") + tkNo + QStringLiteral("\r\n") + text;
    Notice(text);
}

// Everything between hiding the button and showing it again; inTrans tells
// the caller's guard whether a rollback is owed.
void GenerateBatch(const ReportCriteria &c, ReportContext &ctx, bool &inTrans)
{
    const QString batch = c.textTKBatch.trimmed();
    if (batch.isEmpty()) {
        Notice(QStringLiteral("請輸入銷售批號"));
        return;
    }
    const QString store = c.txtUStoreID4.trimmed();
    if (store.isEmpty()) {
        Notice(QStringLiteral("請指定銷售分店"));
        return;
    }

    gSQL = QStringLiteral("Select * from tk_h ") + QStringLiteral(" where storeid = ") + QuotStr(store) +
           QStringLiteral("   and tkbatch = ") + QuotStr(batch);
    // Every read is closed before a message waits for the user: an open
    // result keeps the store database locked for the point-of-sale programs.
    Recordset rs = ctx.cn->OpenRecordset(gSQL);
    if (rs.EOF_()) {
        rs.Close();
        Notice(QStringLiteral("找不到票券銷售資料"));
        return;
    }
    TK_IRow row;
    row.CSNO = rs.Text(QStringLiteral("CSNO"));
    row.TKBatch = rs.Text(QStringLiteral("TKBatch"));
    row.TKDateS = rs.Text(QStringLiteral("TKDateS"));
    const QString tkNoB = rs.Text(QStringLiteral("TKNoB"));
    const QString tkNoE = rs.Text(QStringLiteral("TKNoE"));
    row.TKType = rs.Text(QStringLiteral("TKType"));
    row.TKPrice = Val(rs.Text(QStringLiteral("TKPrice")));
    row.StoreID = store;
    rs.Close();

    // A ticket number is a prefix and a five-digit serial.
    const QString prefix = tkNoB.size() > 5 ? tkNoB.left(tkNoB.size() - 5) : QString();
    const long long first = static_cast<long long>(Val(tkNoB.right(5)));
    const long long last = static_cast<long long>(Val(tkNoE.right(5)));
    const long long count = std::max(0LL, last - first + 1);
    // asked before the transaction: nothing may wait for the user while it holds the database
    if (!Ask(QStringLiteral("將產生 %1 張票券 (%2 – %3)，確定?").arg(count).arg(tkNoB, tkNoE), QStringLiteral("訊息視窗")))
        return;

    // Two users generating at once must not both find the range free: the
    // check and the inserts run as one transaction that a second generation
    // (of any batch: ranges may overlap) only enters once the first has ended.
    ctx.cn->BeginSerialTrans(TicketGenerationWork);
    inTrans = true;
    gSQL = QStringLiteral("Select * from tk_i ") + QStringLiteral(" where tkno >= ") + QuotStr(tkNoB) +
           QStringLiteral("   and tkno <= ") + QuotStr(tkNoE);
    rs = ctx.cn->OpenRecordset(gSQL);
    const bool generated = !rs.EOF_();
    rs.Close();
    if (generated) {
        // the transaction ends before the message waits for the user
        ctx.cn->RollbackTrans();
        inTrans = false;
        Notice(QStringLiteral("此筆銷售記錄,已有產生明細資料"));
        return;
    }

    QElapsedTimer repainted;
    for (long long serial = first; serial <= last; ++serial) {
        row.TKNo = prefix + Format(serial, QStringLiteral("00000"));
        PendingError failure;
        if (!ADD_TK_I(row, *ctx.cn, &failure)) {
            // the transaction ends before the error box waits for the user
            ctx.cn->RollbackTrans();
            inTrans = false;
            ShowErrLog(QStringLiteral("ADD_TK_I"), failure);
            NothingWritten(row.TKNo);
            return;
        }
        SetStatus(QStringLiteral("新增票券:") + row.TKNo);
        if (!repainted.isValid() || repainted.elapsed() >= RepaintIntervalMs) {
            QApplication::processEvents();
            repainted.start();
        }
    }
    ctx.cn->CommitTrans();
    inTrans = false;

    Notice(QStringLiteral("作業完成, 共產生 %1 張票券").arg(count));
}
} // namespace

void cmdGenDetail_Click(const ReportCriteria &c, ReportContext &ctx)
{
    bool inTrans = false;
    try {
        GenerateBatch(c, ctx, inTrans);
    } catch (const std::exception &e) {
        // rolled back before the error box: the transaction must not hold
        // the store database while the box waits for the user
        if (inTrans) {
            try {
                ctx.cn->RollbackTrans();
            } catch (...) {
                // the rollback's own failure changes nothing for the user: the batch was not committed
            }
        }
        ShowErrLog(QStringLiteral("fmQS412_cmdGenDetail_Click"), e);
        if (inTrans)
            NothingWritten(QString());
    }
    SetStatus(QString());
}

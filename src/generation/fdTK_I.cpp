/*
 * Builds the SQL INSERT for one TK_I row and runs it on the given connection, then reads the new
 * row's number on that same connection through the dialect's gNewRNoSQL. A failure is either
 * handed back through failure or reported at once under "ADD_TK_I".
 */
#include "generation/fdTK_I.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/errlog.h"
#include <QStringBuilder>

namespace {
// One expression, so that the text is sized once and each piece copied once:
// for a batch of a hundred thousand tickets the building shows in the run time.
QString InsertSql(const TK_IRow &row)
{
    const QLatin1StringView sep(", ");
    // Column names and values are listed in the same order, so a column added to one half must go
    // to the same place in the other; FileDate alone takes no value from the row but gNowSQL.
    return QLatin1StringView("INSERT INTO TK_I ( ") % QLatin1StringView(" CSNO , ") % QLatin1StringView(" TKBatch, ") %
           QLatin1StringView(" TKType, ") % QLatin1StringView(" TKNo, ") % QLatin1StringView(" TKPrice, ") %
           QLatin1StringView(" TKDateS, ") % QLatin1StringView(" TKDateU, ") % QLatin1StringView(" TKDateE, ") %
           QLatin1StringView(" CheckNo ,") % QLatin1StringView(" StoreID, ") % QLatin1StringView(" DelMark , ") %
           QLatin1StringView(" UStoreID , ") % QLatin1StringView(" EStoreID , ") % QLatin1StringView(" TKRemark, ") %
           QLatin1StringView(" FileDate ") % QLatin1StringView(" ) VALUES ( ") %
           QuotStr(row.CSNO) % sep % QuotStr(row.TKBatch) % sep % QuotStr(row.TKType) % sep % QuotStr(row.TKNo) % sep %
           NumberText(row.TKPrice) % sep %
           QuotDate(row.TKDateS) % sep % QuotDate(row.TKDateU) % sep % QuotDate(row.TKDateE) % sep %
           QuotStr(row.CheckNo) % sep % QuotStr(row.StoreID) % sep % QuotStr(row.DelMark) % sep %
           QuotStr(row.UStoreID) % sep % QuotStr(row.EStoreID) % sep % QuotStr(row.TKRemark) % sep %
           gNowSQL % QLatin1StringView(") ");
}
} // namespace

bool ADD_TK_I(TK_IRow &row, AdoConnection &cn, PendingError *failure)
{
    try {
        cn.Execute(InsertSql(row));
        // Runs straight after the insert on the same connection, with no other statement between.
        Recordset rs = cn.OpenRecordset(gNewRNoSQL);
        // RNo is changed only once both statements have succeeded; a throw leaves the row's old
        // RNo.
        row.RNo = static_cast<long long>(Val(rs.Text(0)));
        return true;
    } catch (const std::exception &e) {
        // With failure given nothing is shown here, so no error box waits while the caller's
        // transaction is open.
        if (failure)
            *failure = PendingError(e);
        else
            ShowErrLog(QStringLiteral("ADD_TK_I"), e);
        return false;
    }
}

#include "generation/fdTK_I.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "startup/errlog.h"

namespace {
QString InsertSql(const TK_IRow &row)
{
    const QLatin1StringView sep(", ");
    QString sql;
    sql.reserve(400);
    sql += u"INSERT INTO TK_I ( ";
    sql += u" CSNO , ";
    sql += u" TKBatch, ";
    sql += u" TKType, ";
    sql += u" TKNo, ";
    sql += u" TKPrice, ";
    sql += u" TKDateS, ";
    sql += u" TKDateU, ";
    sql += u" TKDateE, ";
    sql += u" CheckNo ,";
    sql += u" StoreID, ";
    sql += u" DelMark , ";
    sql += u" UStoreID , ";
    sql += u" EStoreID , ";
    sql += u" TKRemark, ";
    sql += u" FileDate ";
    sql += u" ) VALUES ( ";
    sql += QuotStr(row.CSNO) + sep;
    sql += QuotStr(row.TKBatch) + sep;
    sql += QuotStr(row.TKType) + sep;
    sql += QuotStr(row.TKNo) + sep;
    sql += NumberText(row.TKPrice) + sep;
    sql += QuotDate(row.TKDateS) + sep;
    sql += QuotDate(row.TKDateU) + sep;
    sql += QuotDate(row.TKDateE) + sep;
    sql += QuotStr(row.CheckNo) + sep;
    sql += QuotStr(row.StoreID) + sep;
    sql += QuotStr(row.DelMark) + sep;
    sql += QuotStr(row.UStoreID) + sep;
    sql += QuotStr(row.EStoreID) + sep;
    sql += QuotStr(row.TKRemark) + sep;
    sql += gNowSQL;
    sql += u") ";
    return sql;
}
} // namespace

bool ADD_TK_I(TK_IRow &row, AdoConnection &cn)
{
    try {
        cn.Execute(InsertSql(row));
        Recordset rs = cn.OpenRecordset(gNewRNoSQL);
        row.RNo = static_cast<long long>(Val(rs.Text(0)));
        return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("ADD_TK_I"), e);
        return false;
    }
}

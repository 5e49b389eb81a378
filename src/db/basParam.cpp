/*
 * Reads and writes rows of the parameter table xxPARAM and looks up descriptions in the code table
 * xxCODE through gCN, building each statement in the shared gSQL with values quoted by QuotStr. On
 * PostgreSQL the parameter id or code type is compared in upper case on both sides; elsewhere it
 * is compared as given. Any exception is caught and logged, and the function then returns false.
 */
#include "db/basParam.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/errlog.h"

bool getParamValue(const QString &id, QString &value)
{
    try {
        gSQL = QStringLiteral("Select * ") + QStringLiteral(" from xxPARAM");
        if (gDBType == QLatin1String("PG_SQL"))
            gSQL += QStringLiteral(" WHERE upper(ParamID) = ") + QuotStr(id.toUpper());
        else
            gSQL += QStringLiteral(" WHERE ParamID = ") + QuotStr(id);
        Recordset rs = gCN.OpenRecordset(gSQL);
        if (rs.EOF_())
            return false;
        value = rs.Text(QStringLiteral("ParamValue"));
        rs.Close();
        // A row whose ParamValue reads as empty counts the same as no row: false.
        return !value.isEmpty();
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("getParamValue"), e);
        return false;
    }
}

bool SetParamValue(const QString &id, const QString &value)
{
    try {
        gSQL = QStringLiteral("Update xxPARAM ") + QStringLiteral(" Set ParamValue = ") + QuotStr(value) +
               QStringLiteral(" , UpdDate = ") + gNowSQL + QStringLiteral(" WHERE ParamID = ") + QuotStr(id);
        // The update is tried first; only when it touches no row is the parameter taken as new and
        // inserted, stamped with FileDate instead of UpdDate.
        if (gCN.Execute(gSQL) > 0)
            return true;
        gSQL = QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) ") + QStringLiteral(" VALUES ( ") +
               QuotStr(id) + QStringLiteral(" , ") + QuotStr(value) + QStringLiteral(" , ") + gNowSQL + QStringLiteral(")");
        return gCN.Execute(gSQL) > 0;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("SetParamValue"), e);
        return false;
    }
}

bool getCodeDscp(const QString &codeType, const QString &code, QString &dscp, QString *remark)
{
    try {
        gSQL = QStringLiteral("Select * ") + QStringLiteral(" from xxCODE ");
        if (gDBType == QLatin1String("PG_SQL"))
            gSQL += QStringLiteral(" WHERE upper(CodeType) = ") + QuotStr(codeType.toUpper());
        else
            gSQL += QStringLiteral(" WHERE CodeType = ") + QuotStr(codeType);
        // Code itself is compared as given on every backend.
        gSQL += QStringLiteral("   AND Code = ") + QuotStr(code);
        Recordset rs = gCN.OpenRecordset(gSQL);
        // No match leaves dscp and remark as the caller passed them.
        if (rs.EOF_())
            return false;
        dscp = rs.Text(QStringLiteral("Dscp"));
        if (remark)
            *remark = rs.Text(QStringLiteral("Remark"));
        return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("getCodeDscp"), e);
        return false;
    }
}

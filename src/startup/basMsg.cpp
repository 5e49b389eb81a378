/*
 * Looks up message texts by id in a message database beside the program and fills in up to three
 * placeholders. InitMsgDB opens the one shared connection at start-up and checks the lookup query
 * against it; IDMSG and LocalMsg both go through LookupMsg, which counts the given arguments and
 * returns the id itself when no row matches. Lookups depend on a successful InitMsgDB; without it
 * they log the failure and return an empty string.
 */
#include "startup/basMsg.h"
#include "db/basADODB.h"
#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/settings.h"

namespace {
// One positional parameter, the message id; the start-up check and every lookup use this same
// text.
const QString MsgCmdSql = QStringLiteral("Select * From Msg Where MsgID = ?");
QString LookupMsg(const QString &label, const QString &id, int given, const QString &p1, const QString &p2, const QString &p3);
}

AdoConnection &gMsgCN()
{
    // A function-local static: created on the first call and shared by start-up and all lookups
    // for the life of the process.
    static AdoConnection cn;
    return cn;
}

bool InitMsgDB()
{
    QString file = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("IDMSG"));
    if (file.isEmpty())
        file = QStringLiteral("IDMSG.MDB");
    // the catalogue of a Windows installation may name a subfolder with backslashes
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString path = AppPath() + QLatin1Char('/') + file;
    if (!FileExists(path)) {
        gMsg = QStringLiteral("Error Open MSGDB") + QStringLiteral(":") + path;
        modal().MsgBox(gMsg, MsgIcon::Information);
        return false;
    }
    try {
        gMsgCN().Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;data source=") + path + QStringLiteral(";"), 5);
        // the prepared command must find its table now, not at the first lookup
        gMsgCN().OpenPrepared(MsgCmdSql, {QString()}).Close();
        return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("InitMsgDB"), e);
        return false;
    }
}

namespace {
QString LookupMsg(const QString &label, const QString &id, int given, const QString &p1, const QString &p2, const QString &p3)
{
    try {
        if (!gMsgCN().IsOpen())
            throw QsError(qserr::ObjectNotSet, QStringLiteral("訊息資料庫未開啟"));
        // Ids longer than 30 characters are cut, so two ids that agree in their first 30
        // characters find the same row.
        Recordset rs = gMsgCN().OpenPrepared(MsgCmdSql, {id.left(30)});
        // An unknown id is shown as the id itself rather than treated as a failure.
        if (rs.EOF_())
            return id;
        QString text = rs.Text(QStringLiteral("MsgText"));
        // Only the first `given` placeholders are filled; with given 1, a "%%2" in the text stays
        // as written.
        if (given >= 1) {
            text.replace(QStringLiteral("%%1"), p1);
            if (given >= 2) {
                text.replace(QStringLiteral("%%2"), p2);
                if (given >= 3)
                    text.replace(QStringLiteral("%%3"), p3);
            }
        }
        return text;
    } catch (const std::exception &e) {
        WriteErrLog(label, e);
        // A failed lookup yields an empty text, unlike an unknown id, which yields the id.
        return {};
    }
}

// a null QString is "not given"; "" (empty but not null) is given
int givenCount(const QString &p1, const QString &p2, const QString &p3)
{
    // Counting stops at the first null argument: with p1 null and p2 "x", the count is 0 and no
    // placeholder is filled.
    if (p1.isNull())
        return 0;
    if (p2.isNull())
        return 1;
    if (p3.isNull())
        return 2;
    return 3;
}
} // namespace

QString IDMSG(const QString &id, const QString &p1, const QString &p2, const QString &p3)
{
    return LookupMsg(QStringLiteral("IDMSG"), id, givenCount(p1, p2, p3), p1, p2, p3);
}

QString LocalMsg(const QString &id, const QString &p1, const QString &p2, const QString &p3)
{
    return LookupMsg(QStringLiteral("LocalMsg"), id, givenCount(p1, p2, p3), p1, p2, p3);
}

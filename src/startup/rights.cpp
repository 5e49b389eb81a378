#include "startup/rights.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "startup/basMsg.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QWidget>

QString NotFromMenuText() { return QStringLiteral("請由選單程式啟動"); }

bool SetRight(const QString &programId, QString &message, QWidget *window)
{
    const QString sys = QStringLiteral("SYS"), id = QStringLiteral("ID");
    try {
        message.clear();
        gIDMenuCntStr = GetSetting(sys, id, QStringLiteral("IDMENUCNTSTR"));
        gGrpID = GetSetting(sys, id, QStringLiteral("GrpID"));
        gUserID = GetSetting(sys, id, QStringLiteral("UserID"));
        // the hand-over serves one start only
        SaveSetting(sys, id, QStringLiteral("IDMENUCNTSTR"), QString());
        SaveSetting(sys, id, QStringLiteral("GrpID"), QString());
        SaveSetting(sys, id, QStringLiteral("UserID"), QString());

        // The menu program writes the rights database's string before every
        // start and this check blanks it: none here means the program was not
        // started from the menu (a second start, or from a shell). That is no
        // fault of the installation, so it is said plainly and not recorded.
        if (gIDMenuCntStr.trimmed().isEmpty()) {
            message = NotFromMenuText();
            return false;
        }

        AdoConnection rights;   // released when the check ends
        if (!ConnectADO(gIDMenuCntStr, rights)) {
            // the rights database's string may carry its password: never shown in clear
            gMsg = IDMSG(QStringLiteral("Connect_IDMENU_Fail")) + QStringLiteral("\r\n") + MaskPassword(gIDMenuCntStr);
            message = gMsg;
            modal().MsgBox(gMsg, MsgIcon::Critical);
            return false;
        }

        Recordset rs = rights.OpenRecordset(QStringLiteral("Select * from ID_User ") + QStringLiteral(" Where UserID = ") + QuotStr(gUserID));
        if (rs.EOF_()) {
            message = LocalMsg(QStringLiteral("ErrorNoUserRec"));
            return false;
        }
        gUserPwd = rs.Text(QStringLiteral("UserPWD"));
        rs.Close();

        rs = rights.OpenRecordset(QStringLiteral("Select * from ID_Right ") + QStringLiteral(" Where GrpID = ") + QuotStr(gGrpID)
                                  + QStringLiteral(" And APID = ") + QuotStr(gAPID)
                                  + QStringLiteral(" And ProgID = ") + QuotStr(programId).toUpper());
        if (rs.EOF_()) {
            message = LocalMsg(QStringLiteral("ErrorNoRightRec"));
            return false;
        }
        if (rs.Text(QStringLiteral("RFlag")) == QLatin1String("N")) {
            message = LocalMsg(QStringLiteral("ErrorNoRunRight"));
            return false;
        }
        gAFlag = rs.Text(QStringLiteral("AFlag"));
        gDFlag = rs.Text(QStringLiteral("DFlag"));
        gUFlag = rs.Text(QStringLiteral("UFlag"));
        const QString qFlag = rs.Text(QStringLiteral("QFlag"));
        gPFlag = rs.Text(QStringLiteral("PFlag"));
        rs.Close();

        if (window) {
            struct Rule { const QString &flag; std::initializer_list<const char *> buttons; };
            const Rule rules[] = {
                {gAFlag, {"cmdAddnew"}},
                {qFlag, {"cmdQuery", "cmdBrowse"}},
                {gUFlag, {"cmdUpdate"}},
                {gDFlag, {"cmdDelete"}},
                {gPFlag, {"cmdPrint"}},
            };
            for (const Rule &r : rules) {
                if (r.flag == QLatin1String("Y"))
                    continue;
                for (const char *name : r.buttons)
                    if (QWidget *b = window->findChild<QWidget *>(QString::fromLatin1(name)))
                        b->hide();
            }
        }
        return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("SetRight"), e);
        return false;
    }
}

/*
 * Reads the store system's start-up values from the parameter table into globals: the business
 * date, the store id and the report logo path, and, with writeBack, the workstation id setting. A
 * usable business date is only reformatted. Otherwise it becomes today, and with writeBack that
 * date is also stored, shown in a message box and logged. Any exception is logged, and the values
 * set before it stay in place.
 */
#include "db/fdZQ7.h"
#include "db/conversions.h"
#include "db/basParam.h"
#include "base/environment.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QDate>

void InitZQ7(bool writeBack)
{
    try {
        // business date: a usable one is kept in one form; anything else is reset to today, once
        if (!getParamValue(QStringLiteral("OPDATE"), gOPDate))
            gOPDate.clear();
        // A usable date is rewritten as YYYY/MM/DD whatever form it was stored in, so every reader
        // of gOPDate sees one layout.
        if (IsDate(gOPDate)) {
            gOPDate = Format(gOPDate, QStringLiteral("YYYY/MM/DD"));
        } else if (!writeBack) {
            gOPDate = Format(QDate::currentDate(), QStringLiteral("YYYY/MM/DD"));
        } else {
            gOPDate = Format(QDate::currentDate(), QStringLiteral("YYYY/MM/DD"));
            // Stored back, so the next start finds a usable date and does not report it again.
            SetParamValue(QStringLiteral("OPDATE"), gOPDate);
            gMsg = QStringLiteral("營業日期設定錯誤") + QStringLiteral("\r\n") + QStringLiteral("重設為: ") + gOPDate;
            modal().MsgBox(gMsg, MsgIcon::Exclamation);
            WriteLog(gMsg);
        }

        // A store without its own StoreID parameter takes gCustName.
        if (!getParamValue(QStringLiteral("StoreID"), gStoreID))
            gStoreID = gCustName;

        // Only an empty POSID setting is filled with WS01; an existing one is kept.
        if (writeBack && GetSetting(QStringLiteral("ZQ7"), QStringLiteral("SYS"), QStringLiteral("POSID")).isEmpty())
            SaveSetting(QStringLiteral("ZQ7"), QStringLiteral("SYS"), QStringLiteral("POSID"), QStringLiteral("WS01"));

        QString logo;
        // Without a LogoFile parameter gLogoFile keeps its value; with one, the name is taken from
        // the DAT folder beside the program's folder.
        if (getParamValue(QStringLiteral("LogoFile"), logo))
            gLogoFile = AppPath() + QStringLiteral("/../DAT/") + logo;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fdZQ7_InitZQ7"), e);
    }
}

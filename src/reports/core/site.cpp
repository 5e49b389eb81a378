#include "reports/core/site.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/qserror.h"
#include "base/settings.h"
#include <QRegularExpression>
#include <QStringList>

namespace {
// Opens gCN on the headquarters ticket database of the server. Its user and
// password come from the settings store (the password scrambled like the store
// database's); a server name that could carry further connection keys is
// refused rather than passed on.
bool OpenHeadquarters(const QString &server)
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    if (!hostName.match(server).hasMatch())
        return false;
    const QString key = QStringLiteral("ZR_MEW"), section = QStringLiteral("ZHQ");
    QString uid = GetSetting(key, section, QStringLiteral("UID"));
    if (uid.isEmpty())
        uid = QStringLiteral("RWXN");
    QString pwd = GetSetting(key, section, QStringLiteral("PWD"));
    pwd = pwd.isEmpty() ? QStringLiteral("7593") : Encrypt(pwd, key);
    for (const QString &v : {uid, pwd})
        if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('}')))
            return false;
    QString cs = QStringLiteral("DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=") + server + QStringLiteral(";PORT=5432;UID=")
               + uid + QStringLiteral(";PWD=") + pwd + QStringLiteral(";");
    gCN.Close();
    return ConnectADO(cs, gCN);
}
} // namespace

QString DataSource()
{
    if (!gCN.IsOpen())
        return {};
    return gCN.backend() == AdoConnection::Backend::PostgreSQL ? gCN.db().hostName() : gCN.db().databaseName();
}

Site OpenSite()
{
    Site site;
    QString server;
    if (!getParamValue(QStringLiteral("TKHost"), server))
        server.clear();
    site.tkHost = server;
    if (gHeadquartersConnected) {
        if (site.tkHost.isEmpty())
            site.tkHost = DataSource();
        site.headquarters = true;
    } else if (!server.isEmpty() && server != QLatin1String("S")) {
        if (!OpenHeadquarters(server)) {
            gMsg = QStringLiteral("無法連線到總部票券資料庫,票券作業不能作業");
            WriteLog(gMsg + QStringLiteral(";") + server);
            Tell(gMsg, QStringLiteral("訊息視窗"));
            EndProgram(1);
        }
        SetDBType(&gCN);
        site.headquarters = true;
    }

    // Headquarters' ticket database has no sales tables: the reports that read
    // them are not offered there, and say why.
    const struct {
        const char *button;
        QStringList tables;
    } needs[] = {
        {"cmdPrintOrderI", {QStringLiteral("MENUITEM"), QStringLiteral("ORDERI"), QStringLiteral("OCHECK"), QStringLiteral("INVOICE")}},
        {"cmdPrintS", {QStringLiteral("OCHECK")}},
        {"cmdPrintU", {QStringLiteral("OCHECK")}},
    };
    for (const auto &n : needs) {
        const QString missing = site.headquarters ? gCN.FirstMissingTable(n.tables) : QString();
        if (!missing.isEmpty())
            site.unavailable.insert(QLatin1String(n.button),
                                    QStringLiteral("總部票券資料庫沒有銷售資料表 ") + missing + QStringLiteral(", 此報表請在分店列印"));
    }
    return site;
}

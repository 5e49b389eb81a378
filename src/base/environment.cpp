/*
 * Finds the program folder, the user and the computer, and from them sets up the globals that
 * start-up relies on. InitGlobal comes first: it makes the program folder current, derives the
 * settings and log paths, trims both logs, and only then calls ReadIdParam. ReadIdParam reads
 * PARAM keys from gIniFile into globals, using defaults for keys that are absent or empty. A
 * std::exception thrown on the way is reported through ShowErrLog rather than passed to the
 * caller.
 */
#include "base/environment.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

QString AppPath()
{
    // The folder is looked up once and kept in gAppPath, so a value set beforehand takes
    // precedence.
    if (gAppPath.isEmpty())
        gAppPath = QCoreApplication::applicationDirPath();
    return gAppPath;
}

QString LoginName()
{
    // the session's user name as the desktop reports it, else the account's name
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        if (const passwd *pw = getpwuid(geteuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    return name.left(255);
}

QString ComputerName()
{
    return QSysInfo::machineHostName().left(255);
}

void ReadIdParam()
{
    auto param = [](const char *key, const QString &def) {
        QString v = ReadIni(gIniFile, QStringLiteral("PARAM"), QString::fromLatin1(key));
        return v.isEmpty() ? def : v;
    };
    gCustName = param("CustName", {});
    gCalendar = param("Calendar", QStringLiteral("YYYY/MM/DD"));
    gDateSep = param("DateSep", QStringLiteral("/"));
    gLogoFile = param("LogoFile", {});
    QString defUser = param("DefUserID", {});
    // A DefUserID in the settings replaces the login name, and the login name is cut to 20
    // characters.
    gUserID = defUser.isEmpty() ? LoginName().left(20) : defUser;
    gComputerName = ComputerName();
    gAmtFmt = param("AmtFmt", QStringLiteral("#,##0"));
    bool ok = false;
    const double lag = param("MaxReplayLag", QStringLiteral("5")).toDouble(&ok);
    // A negative or unreadable MaxReplayLag falls back to 5 minutes; an empty one already reads as
    // the default "5".
    gMaxReplayLagMinutes = ok && lag >= 0 ? lag : 5;
}

void InitGlobal(const QString &fileName, const QString &folder)
{
    try {
        QDir::setCurrent(AppPath());
        QString file = fileName.isEmpty() ? QStringLiteral("IDPARAM.INI") : fileName;
        if (folder.isEmpty()) {
            // Without a folder, DAT and LOG sit beside the program folder: a program in
            // /opt/qs/bin reads /opt/qs/bin/../DAT/IDPARAM.INI.
            QString up = AppPath() + QStringLiteral("/../");
            gIniFile = up + QStringLiteral("DAT/") + file;
            gLogFile = up + QStringLiteral("LOG/") + gExeName + QStringLiteral(".LOG");
            gErrFile = up + QStringLiteral("LOG/") + gExeName + QStringLiteral(".ERR");
        } else {
            gIniFile = folder + QLatin1Char('/') + file;
            gLogFile = folder + QLatin1Char('/') + gExeName + QStringLiteral(".LOG");
            gErrFile = folder + QLatin1Char('/') + gExeName + QStringLiteral(".ERR");
        }
        TrimLogFile(1000);
        TrimErrFile(1000);

        ReadIdParam();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("InitGlobal"), e);
    }
}

bool FileExists(const QString &path)
{
    QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

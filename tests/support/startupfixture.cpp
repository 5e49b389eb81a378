/*
 * Builds the SQLite databases the start-up tests need from SQL scripts in the source tree, and
 * writes the hand-over settings that SetRight reads. SqliteFromScript creates a fresh file, runs
 * the script on it and returns the connection string. MakeCatalogue uses it for the message
 * catalogue in the program folder.
 */
#include "startupfixture.h"
#include "db/basADODB.h"
#include "base/settings.h"
#include <QFile>
#include <QtTest>

void RunSqlScript(AdoConnection &cn, const QString &scriptName)
{
    QFile f(QStringLiteral(QS412_SOURCE_DIR "/scripts/data/") + scriptName);
    if (!f.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(QStringLiteral("missing script ") + f.fileName()));
    QString statement;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Only whole lines starting with "--" are skipped as comments.
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        // A statement ends at a line ending in ";", which is cut off before Execute; text after
        // the last ";" is never run.
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            cn.Execute(statement.trimmed().chopped(1));
            statement.clear();
        }
    }
}

QString SqliteFromScript(const QString &path, const QString &scriptName)
{
    // The old file is removed so the script runs on an empty database.
    QFile::remove(path);
    QFile(path).open(QIODevice::WriteOnly);
    QString cs = QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + path + QStringLiteral(";");
    AdoConnection cn;
    if (!ConnectADO(cs, cn))
        return {};
    RunSqlScript(cn, scriptName);
    return cs;
}

void MakeCatalogue(const QString &binFolder)
{
    SqliteFromScript(binFolder + QStringLiteral("/IDMSG.MDB"), QStringLiteral("idmsg.sql"));
}

void WriteHandover(const QString &userId, const QString &groupId, const QString &rightsCs)
{
    // These are the three SYS/ID keys that tst_rights reads back and expects to find blanked after
    // a start.
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), userId);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("GrpID"), groupId);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), rightsCs);
}

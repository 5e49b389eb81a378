// menu-handover: what the product family's menu program does before it starts
// QS412. It writes into the per-user settings store ($POS_SETTINGS_DIR) the
// site id, the store database's connection string and scrambled password, and
// the one-shot hand-over of user, group and rights database; then it starts
// QS412 unless told not to.
//
// Passwords are taken from the environment, never from the command line, where
// any user of the machine could read them:
//   QS412_STORE_PASSWORD  store database password (ZR_MEW/DBPWD/<apid>)
//   QS412_HQ_PASSWORD     headquarters ticket database password (ZR_MEW/ZHQ/PWD)
#include "db/basADODB.h"
#include "base/settings.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace {
const QString Key = QStringLiteral("ZR_MEW");

int fail(const QString &text)
{
    std::fprintf(stderr, "menu-handover: %s\n", qPrintable(text));
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("menu-handover"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Hands a user over to QS412 the way the menu program does, then starts QS412.\n"
        "Passwords come from the environment: QS412_STORE_PASSWORD, QS412_HQ_PASSWORD."));
    p.addHelpOption();
    QCommandLineOption apid(QStringLiteral("apid"), QStringLiteral("site id (\"ZHQ\" at headquarters)"), QStringLiteral("id"));
    QCommandLineOption store(QStringLiteral("store"), QStringLiteral("store database connection string"), QStringLiteral("cs"));
    QCommandLineOption rights(QStringLiteral("rights"), QStringLiteral("rights database connection string"), QStringLiteral("cs"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("user id"), QStringLiteral("id"));
    QCommandLineOption group(QStringLiteral("group"), QStringLiteral("the user's group id"), QStringLiteral("id"));
    QCommandLineOption hqUid(QStringLiteral("hq-uid"), QStringLiteral("user of the headquarters ticket database"), QStringLiteral("uid"));
    QCommandLineOption program(QStringLiteral("program"), QStringLiteral("QS412 executable (default: beside this tool)"), QStringLiteral("path"));
    QCommandLineOption noStart(QStringLiteral("no-start"), QStringLiteral("only write the hand-over"));
    p.addOptions({apid, store, rights, user, group, hqUid, program, noStart});
    p.process(app);

    for (const QCommandLineOption *o : {&apid, &store, &rights, &user, &group})
        if (!p.isSet(*o))
            return fail(QStringLiteral("--%1 is required (see --help)").arg(o->names().first()));
    const QString site = p.value(apid);
    if (site.isEmpty())
        return fail(QStringLiteral("--apid must not be empty"));

    QString exe;
    if (!p.isSet(noStart)) {
        exe = p.isSet(program) ? p.value(program) : QCoreApplication::applicationDirPath() + QStringLiteral("/QS412");
        if (!QFileInfo(exe).isExecutable())
            return fail(QStringLiteral("no QS412 program at %1 (use --program)").arg(exe));
    }

    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID"), site);
    SaveSetting(Key, QStringLiteral("ADOCntStr"), site, p.value(store));
    SaveSetting(Key, QStringLiteral("DBPWD"), site, Encrypt(qEnvironmentVariable("QS412_STORE_PASSWORD"), Key));
    if (p.isSet(hqUid))
        SaveSetting(Key, QStringLiteral("ZHQ"), QStringLiteral("UID"), p.value(hqUid));
    if (qEnvironmentVariableIsSet("QS412_HQ_PASSWORD"))
        SaveSetting(Key, QStringLiteral("ZHQ"), QStringLiteral("PWD"), Encrypt(qEnvironmentVariable("QS412_HQ_PASSWORD"), Key));
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), p.value(user));
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("GrpID"), p.value(group));
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), p.value(rights));

    if (exe.isEmpty())
        return 0;
    if (!QProcess::startDetached(exe, {}, QFileInfo(exe).absolutePath()))
        return fail(QStringLiteral("could not start %1").arg(exe));
    return 0;
}

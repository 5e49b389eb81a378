/*
 * Lays out the throw-away installation and the one-time program set-up. TempInstall creates bin,
 * DAT, LOG and settings under a temporary root and points the program folder and settings store at
 * them. InitTestProgram registers font substitutions and modal windows before installing the
 * scripted modal seam.
 */
#include "testsupport.h"
#include "dialogs/frmProgress.h"
#include "startup/bmZQ0102.h"
#include "base/fonts.h"
#include "base/globals.h"
#include <QDir>
#include <QFile>

TempInstall::TempInstall(bool initGlobal)
{
    bin = root.path() + QStringLiteral("/bin");
    dat = root.path() + QStringLiteral("/DAT");
    log = root.path() + QStringLiteral("/LOG");
    settings = root.path() + QStringLiteral("/settings");
    for (const QString &d : {bin, dat, log, settings})
        QDir().mkpath(d);
    gAppPath = bin;
    qputenv("POS_SETTINGS_DIR", settings.toUtf8());
    if (initGlobal)
        InitGlobal();
}

void TempInstall::writeIni(const QByteArray &content) const
{
    QFile f(dat + QStringLiteral("/IDPARAM.INI"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty byte array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TempInstall::readLog() const { return ReadFileBytes(log + QStringLiteral("/QS412.LOG")); }
QByteArray TempInstall::readErr() const { return ReadFileBytes(log + QStringLiteral("/QS412.ERR")); }

ScriptedModal &Scripted() { return UseScriptedModal(); }

void InitTestProgram()
{
    RegisterFontSubstitutions();
    RegisterModalWindows();
    UseScriptedModal();
}

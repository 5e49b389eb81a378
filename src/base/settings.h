#pragma once
// The per-user settings store shared with the menu program: one INI file per
// application (SYS.ini, ZR_MEW.ini, ZQ7.ini) in $POS_SETTINGS_DIR, by default
// $XDG_CONFIG_HOME/pos/. Every write is synced at once, since the menu program
// reads the same files.
#include <QByteArray>
#include <QString>

QString SettingsDir();
QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &def = {});
void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value);

// The folder a kind of file was last saved in (kept per user under `key`),
// or the documents folder (else home) when none is kept or it is gone.
QString RememberedFolder(const QString &key);
void RememberFolder(const QString &key, const QString &file);

// IDPARAM.INI-style reading: section and key without regard to case, at most
// 255 characters, "" for a missing file, section or key. Code page 950 or UTF-8.
QString ReadIni(const QString &file, const QString &section, const QString &key);
// The same on the bytes of such a file.
QString ReadIniText(const QByteArray &content, const QString &section, const QString &key);

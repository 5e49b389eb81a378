/*
 * Reads and writes per-user INI settings in one folder, and reads other INI files by hand.
 * GetSetting and SaveSetting share settingsFile and settingsKey, so a value lives under
 * "section/key" in "<app>.ini", and each write is synced before returning. RememberedFolder and
 * RememberFolder keep a last-used folder per key through that same pair.
 */
#include "base/settings.h"
#include "base/codepage.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString SettingsDir()
{
    // The environment variable wins; without it XDG_CONFIG_HOME, else ~/.config, with "/pos"
    // appended.
    QString dir = qEnvironmentVariable("POS_SETTINGS_DIR");
    if (dir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty())
            config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/pos");
    }
    return dir;
}

namespace {
QString settingsFile(const QString &app)
{
    return SettingsDir() + QLatin1Char('/') + app + QStringLiteral(".ini");
}

QString settingsKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &def)
{
    QString path = settingsFile(app);
    // A missing file gives the default at once.
    if (!QFile::exists(path))
        return def;
    QSettings s(path, QSettings::IniFormat);
    QVariant v = s.value(settingsKey(section, key));
    return v.isValid() ? v.toString() : def;
}

void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    // The folder is made first so a fresh user's first write has somewhere to go.
    QDir().mkpath(SettingsDir());
    QSettings s(settingsFile(app), QSettings::IniFormat);
    s.setValue(settingsKey(section, key), value);
    s.sync();
}

QString ReadIni(const QString &file, const QString &section, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ReadIniText(f.readAll(), section, key);
}

QString ReadIniText(const QByteArray &content, const QString &section, const QString &key)
{
    const QStringList lines = FromAnsiOrUtf8(content).split(QLatin1Char('\n'));
    bool inSection = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            int end = line.indexOf(QLatin1Char(']'));
            // Without a closing "]" the rest of the line is taken as the name.
            QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        int eq = line.indexOf(QLatin1Char('='));
        // Lines outside the matching section and lines without "=" are skipped; the first matching
        // key ends the search, even if a later section of the same name repeats it.
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // For "Server = 'host1'" under [db], asking for section DB and key server gives host1.
        QString value = line.mid(eq + 1).trimmed();
        // a value in matching quotes is given without them
        if (value.size() >= 2 && (value.front() == value.back()) &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        // Text after a NUL is dropped before the 255-character cap.
        int nul = value.indexOf(QChar(0));
        if (nul >= 0)
            value.truncate(nul);
        return value.left(255);
    }
    return {};
}

QString RememberedFolder(const QString &key)
{
    const QString saved = GetSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), key);
    // A kept folder that no longer exists falls back to documents, then home.
    if (!saved.isEmpty() && QFileInfo(saved).isDir())
        return saved;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void RememberFolder(const QString &key, const QString &file)
{
    // Only the file's folder is kept, as an absolute path.
    SaveSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), key, QFileInfo(file).absolutePath());
}

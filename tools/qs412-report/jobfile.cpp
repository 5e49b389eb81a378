/*
 * Reads a job file into named sections of key = value entries, each entry and section keeping its
 * line number for error messages. Read refuses anything but a regular file, or one larger than
 * MaxBytes, then hands the bytes to Parse. Parse decodes UTF-8, skips blank and # or ; comment
 * lines, and refuses duplicate section names and a non-repeatable key given twice in one section.
 * On any failure both return nullopt and set *error to the reason.
 */
#include "jobfile.h"
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace job {

std::optional<QList<Section>> Parse(const QByteArray &text, const QStringList &repeatable, QString *error)
{
    // The whole buffer is decoded in one call, so any invalid byte sequence sets hasError and the
    // file is refused outright.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString all = utf8.decode(text);
    if (utf8.hasError()) {
        *error = QStringLiteral("the file is not UTF-8 text");
        return std::nullopt;
    }
    auto fail = [error](int line, const QString &why) {
        *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return std::nullopt;
    };
    QList<Section> sections;
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int n = i + 1;
        QString line = lines[i].trimmed();   // also the \r of a CRLF file
        // trimmed() keeps a UTF-8 byte order mark, so it is dropped here, and only on the first
        // line.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(n, QStringLiteral("a section line ends with ]: ") + line);
            // "[ month ]" gives the name "month"; "[]" gives an empty name and is refused below.
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.isEmpty() || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
                return fail(n, QStringLiteral("a section needs a name between [ and ]: ") + line);
            for (const Section &s : sections)
                if (s.name == name)
                    return fail(n, QStringLiteral("section [%1] is already there (line %2)").arg(name).arg(s.line));
            sections.append({name, n, {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 when there is no '=' and 0 for a line like "= x": both leave no key.
        if (eq <= 0)
            return fail(n, QStringLiteral("neither [section] nor key = value: ") + line);
        const QString key = line.left(eq).trimmed();
        if (sections.isEmpty())
            return fail(n, QStringLiteral("%1 comes before the first [section]").arg(key));
        Section &s = sections.last();
        // Keys in repeatable may come any number of times; any other key only once per section,
        // though other sections may give it again.
        if (!repeatable.contains(key))
            for (const Entry &e : s.entries)
                if (e.key == key)
                    return fail(n, QStringLiteral("%1 is given twice in [%2] (line %3)").arg(key, s.name).arg(e.line));
        // The value is everything after the first '=', so "field = NAME=VALUE" keeps "NAME=VALUE"
        // whole.
        s.entries.append({key, line.mid(eq + 1).trimmed(), n});
    }
    if (sections.isEmpty()) {
        *error = QStringLiteral("no [section] in the file");
        return std::nullopt;
    }
    return sections;
}

std::optional<QList<Section>> Read(const QString &path, const QStringList &repeatable, QString *error)
{
    // A FIFO would wait for a writer and a device never end: only a file is a job.
    const QFileInfo fi(path);
    // A missing path passes this check; the open below then fails with the file's own error.
    if (fi.exists() && !fi.isFile()) {
        *error = path + QStringLiteral(": ") + (fi.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file"));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    // read one byte past the limit, so that a larger file is told from one of the limit's size
    const QByteArray text = f.read(MaxBytes + 1);
    if (text.size() > MaxBytes) {
        *error = path + QStringLiteral(": larger than %1 bytes; a job file is a few lines").arg(MaxBytes);
        return std::nullopt;
    }
    QString why;
    auto sections = Parse(text, repeatable, &why);
    if (!sections)
        *error = path + QStringLiteral(": ") + why;
    return sections;
}

} // namespace job

#pragma once
// Job files: several runs of the batch runner in one, for the reports a
// schedule makes together (the month-end closing). A small INI form, read in
// file order (the sections run in the order they are written, which QSettings
// would not keep):
//
//   # a comment (also ; at the start of a line)
//   [A]                      a section: one run, named in its result line
//   button = cmdPrint1       key = value: the runner's option without its --
//   period = last-month
//   pdf = A-{month}.pdf
//
// The reader knows the form only; which keys a section takes is the runner's
// business (they are its options).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace job {

struct Entry {
    QString key, value;
    int line;
};

struct Section {
    QString name;
    int line;
    QList<Entry> entries;
};

// The sections of a job file's text, in order. Nothing, and *error ("line N:
// why"), for text that is not UTF-8, a line of no known form, a key before the
// first section, a section named twice, a key outside `repeatable` given twice
// in one section, or a file without a section.
std::optional<QList<Section>> Parse(const QByteArray &text, const QStringList &repeatable, QString *error);

// A job file is far below this; anything larger is refused unread.
constexpr qint64 MaxBytes = 1024 * 1024;

// The same for a file; *error then names the file. Only a regular file is
// read (a FIFO, a device or a folder is refused), and none above MaxBytes.
std::optional<QList<Section>> Read(const QString &path, const QStringList &repeatable, QString *error);

} // namespace job

#include "db/sqltrace.h"
#include <QFile>
#include <memory>

void TraceStatement(const QString &sql)
{
    static const QString path = qEnvironmentVariable("QS412_SQL_TRACE");
    if (path.isEmpty())
        return;
    static std::unique_ptr<QFile> file;
    if (!file) {
        file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    if (!file->isOpen())
        return;
    QByteArray rec = sql.trimmed().toUtf8();
    rec += "\n;\n";
    file->write(rec);
    file->flush();
}

#include "batch.h"
#include "stderrlog.h"
#include <cstdio>

namespace runner {

void say(const char *kind, const QString &text)
{
    // one line per message: line breaks inside a message become blanks
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    fprintf(stderrlog::Out(), "%s %s\n", kind, t.trimmed().toUtf8().constData());
    fflush(stderrlog::Out());
}

} // namespace runner

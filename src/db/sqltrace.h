#pragma once
// The statement trace: with QS412_SQL_TRACE naming a file, every SQL text the
// program runs is appended to it, in order, one statement per record ending
// in ";" on its own line, so that psql -f and sqlite3 can replay the same work.
#include <QString>

void TraceStatement(const QString &sql);

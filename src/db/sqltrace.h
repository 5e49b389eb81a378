#pragma once
// The statement trace: with QS412_SQL_TRACE naming a file, every SQL text the
// program runs is appended to it, in order, one statement per record ending
// in ";" on its own line, so that psql -f and sqlite3 can replay the same work.
#include <QString>
#include <QtGlobal>

// The trace file, absolute: a relative QS412_SQL_TRACE is taken from the
// folder the program was started in (start-up changes the current folder).
// "" when tracing is off.
QString StatementTracePath();

// Opens the trace file now, for a check before any work; "" when tracing is
// off or the file is open, otherwise why it cannot be written.
QString OpenStatementTrace();

// Appends one statement. Throws the program's error when the trace file
// cannot be opened or written, or names an open database file (the trace
// would write into the database): the statement is then not run.
void TraceStatement(const QString &sql);

// How many statements the program has run so far, traced or not (so a caller
// can tell whether a handler reached the database at all).
quint64 StatementsRun();

#pragma once
// The runner's stderr carries only its own prefixed lines. Libraries write
// there too, unasked: the PostgreSQL client's notices before the program's
// notice processor is installed (a server's warnings and debug lines during
// the connection's first queries), libxlsxwriter's "[ERROR]" lines. File
// descriptor 2 becomes a pipe whose lines go to the activity log; the
// runner's own lines go to the real stderr through Out().
#include <QString>
#include <cstdio>

namespace stderrlog {

// Once, at the start of main (its reader thread inherits the signal mask).
void Capture();
// Where the runner's own lines go: the real stderr (stderr before Capture).
FILE *Out();
// The activity log, once start-up knows it; lines caught before wait for it.
void SetLog(const QString &path);
// At the end of a run that returns normally: the lines still in the pipe are
// written; those that never found a log go to Out() as "message:" lines.
void Finish();

} // namespace stderrlog

#pragma once
// The press loop: a run's criteria prepared from its period and fields, its
// buttons run one after the other, its files saved, and its exit status.
#include "cmdline.h"

namespace runner {

// What the runs of one invocation share, as one window would: the site, the
// criteria as the window opens (every run starts from them, as the next
// command line would), and the grids with the grid print's heading.
struct Session {
    Site site;
    ReportCriteria opening;
    FlexGrid fgList, fgCU;
    ReportContext ctx{fgList, fgCU, {}, {}};
};

struct Prepared {
    QList<const ReportButton *> pressed;
    QList<QPair<QString, QString>> fields;   // as filled: the period's, then --field
    ReportCriteria criteria;
};

// A run's period and fields on the opening criteria, each checked as its
// field checks it, and its buttons. Whatever is refused is a command-line error.
Prepared prepare(const Session &session, const Request &r);
// Presses a prepared run's buttons and saves its files: its status.
int press(Session &session, const Prepared &p, BatchModal &m);
// A job section's result line: its name, its status and its files.
QString resultLine(const Request &r, const BatchModal &m, int status);

} // namespace runner

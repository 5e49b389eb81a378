#include "press.h"
#include "db/sqltrace.h"
#include "reports/period/periodreports.h"
#include <QElapsedTimer>
#include <algorithm>

namespace runner {

// A run's period and fields on the opening criteria, each checked as its
// field checks it, and its buttons. Whatever is refused is a command-line error.
Prepared prepare(const Session &session, const Request &r)
{
    Prepared p;
    p.criteria = session.opening;
    for (const QString &button : r.buttons) {
        const ReportButton *b = FindReportButton(button);
        if (!b)
            usage(QStringLiteral("no such button: ") + button);
        p.pressed << b;
    }
    if (!unavailable(session.site, *p.pressed.first()).isEmpty())
        usage(QStringLiteral("the button is not available: ") + p.pressed.first()->name);
    if (r.period) {
        auto named = [&r](const QString &field) {
            return std::any_of(r.fields.begin(), r.fields.end(), [&](const auto &f) { return f.first == field; });
        };
        for (const ReportButton *b : p.pressed) {
            const auto own = period::FieldsOf(PageName(b->page), b->name, *r.period);
            if (!own)
                refuse(QStringLiteral("--period: %1 (%2) has no period fields").arg(b->name, PageName(b->page)));
            for (const auto &f : *own)
                if (!p.fields.contains(f) && !named(f.first))   // a --field for the same field wins
                    p.fields.append(f);
        }
    }
    p.fields += r.fields;
    for (const auto &f : p.fields)
        applyField(p.criteria, f.first, f.second);
    // once more with every field filled: some checks weigh a field against
    // another (the day ranges, the cut-off and the start month)
    for (const auto &f : p.fields)
        checkField(p.criteria, f.first);
    return p;
}

// Presses a prepared run's buttons and saves its files: its status.
int press(Session &session, const Prepared &p, BatchModal &m)
{
    // what the window shows beside a field (a unit code nobody knows) is told, the run goes on
    for (const auto &f : p.fields)
        if (const QString notice = FieldNotice(p.criteria, f.first); !notice.isEmpty())
            say("message:", f.first + QStringLiteral("=") + f.second + QStringLiteral(": ") + notice);
    const QList<const ReportButton *> &pressed = p.pressed;
    // QS412_REPORT_TIMING=1: how long each handler took to its preview,
    // grid or bank file, and a grid's export (benchmarks)
    const bool timing = qEnvironmentVariableIntValue("QS412_REPORT_TIMING");
    QElapsedTimer clock;
    auto time = [&](const char *what) {
        if (timing)
            say("timing:", QStringLiteral("%1 after %2 s").arg(QLatin1String(what)).arg(clock.nsecsElapsed() / 1e9, 0, 'f', 3));
    };
    m.onPreview = [&] { time("preview ready"); };
    // the hook names this function's clock: gone with it, also when a button is refused
    struct Unhook {
        BatchModal &m;
        ~Unhook() { m.onPreview = nullptr; }
    } unhook{m};

    // Every button counts: the run's status is the worst of them.
    int exitCode = 0;
    for (int i = 0; i < pressed.size(); ++i) {
        const ReportButton &b = *pressed[i];
        if (!unavailable(session.site, b).isEmpty())
            usage(QStringLiteral("the button is not available: ") + b.name);
        const QString name = b.name;
        m.lastButton = i == pressed.size() - 1;
        m.previewShown = m.exportFailed = false;
        gTaiShinFileWritten = false;
        const int recordsBefore = m.errorRecords;
        const quint64 statementsBefore = StatementsRun();
        clock.start();
        RunButton(b, p.criteria, session.ctx);

        int status = 0;
        switch (kindOf(name)) {
        case ReportOutput: status = m.previewShown ? 0 : 1; break;
        case BankOutput:
            // 0 only when the file was written whole and the summary shown
            status = gTaiShinFileWritten ? 0 : 1;
            if (gTaiShinFileWritten) {
                m.written.insert(m.save);
                time("bank file written");
            }
            break;
        case GridOutput:
            // a grid button that refuses its input (a missing number, a
            // date that is none) stops with its message before any query
            status = StatementsRun() == statementsBefore ? 1 : 0;
            break;
        }
        if (m.exportFailed || m.errorRecords != recordsBefore)
            status = 2;
        // a grid is saved only when its query ran to its end
        if (kindOf(name) == GridOutput && m.lastButton && status == 0) {
            time("grid ready");
            const FlexGrid &grid = isAnalysis(name) ? session.fgCU : session.fgList;
            QString why;
            clock.start();
            if (!m.csv.isEmpty()) {
                if (SaveCSV(VisibleGridRows(grid), m.csv, &why))
                    m.written.insert(m.csv);
                else {
                    m.cannotWrite(m.csv, why);
                    status = 2;
                }
                time("grid exported");
            }
            if (!m.data.isEmpty()) {
                const DataTable &data = isAnalysis(name) ? session.ctx.fgCUData : session.ctx.fgListData;
                if (SaveData(data, m.data, &why))
                    m.written.insert(m.data);
                else {
                    m.cannotWrite(m.data, why);
                    status = 2;
                }
            }
        }
        exitCode = std::max(exitCode, status);
    }

    // ---- every requested file written ----
    for (const OutputOption &o : Outputs) {
        const QString &path = m.*o.path;
        if (path.isEmpty() || m.written.contains(path) || m.failed.contains(path))
            continue;
        say("error:", QStringLiteral("%1 %2 was not written").arg(QLatin1String(o.option), path));
        // a button that stopped already says why (status 1)
        if (exitCode == 0)
            exitCode = 2;
    }
    if (m.errorRecords > 0)
        exitCode = 2;
    return exitCode;
}

// A job section's result line: its name, its status and its files.
QString resultLine(const Request &r, const BatchModal &m, int status)
{
    static const char *const meaning[] = {"done", "stopped", "failed", "refused"};
    QStringList written, missing;
    for (const OutputOption &o : Outputs) {
        const QString &path = m.*o.path;
        if (!path.isEmpty())
            (m.written.contains(path) ? written : missing) << path;
    }
    QString line = QStringLiteral("[%1] %2 %3").arg(r.name).arg(status).arg(QLatin1String(meaning[std::clamp(status, 0, 3)]));
    if (!written.isEmpty())
        line += QStringLiteral("; written: ") + written.join(QStringLiteral(", "));
    if (!missing.isEmpty())
        line += QStringLiteral("; not written: ") + missing.join(QStringLiteral(", "));
    return line;
}
} // namespace runner

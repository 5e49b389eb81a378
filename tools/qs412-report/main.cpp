// qs412-report: presses buttons of the main window without a screen, for
// reports on a schedule and for end-to-end checks. `qs412-report --help`
// lists the options, the buttons it presses and the fields it fills.
//
// The connection string may also come from the environment (QS412_CONNECT):
// a password on the command line is visible to every local user. So may the
// reports' own connection (--connect-reports, QS412_CONNECT_REPORTS): the
// buttons read through it, the tax number is stored through the first.

//
// Buttons are pressed in order, as on one window, but no window is built: each
// button's routine runs on the criteria of the command line, and a report's
// document comes here to be saved. The output files are those of the last
// button (the bank file: of the bank button). Exit status, a promise to the
// scheduler, the worst of every button pressed:
//   0  every requested file was written whole;
//   1  a button stopped with a message (no preview, no grid, no bank file);
//      its files were not touched;
//   2  a failure: an error record was made during the run, a requested file
//      was not written or not whole, the database could not be opened, or
//      the time limit ran out; an `error:` line says which. A file that was
//      not written whole is left as it was;
//   3  the command line was wrong (an unknown option, field or button, a
//      button the runner does not press, a file no pressed button can write,
//      a field value its field refuses); nothing was run and no file written.
//
// A job file (--job) holds several such runs, one per section; they run in
// order on one connection, and the status is the worst of them.
// The command line and job files are in cmdline.*, the batch answers (the
// modal seam, the reports' sink, the status line) in batch.*, the press loop
// in press.*; here the time limit, the signals and the order of a run.
#include "cmdline.h"
#include "press.h"
#include "jobfile.h"
#include "stderrlog.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "db/fdZQ7.h"
#include "db/sqltrace.h"
#include "db/statementstop.h"
#include "base/environment.h"
#include "base/fonts.h"
#include "base/globals.h"
#include "reportoutput/outputfile.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace runner;

namespace {
// ---------------------------------------------------------------- the time limit

// A server that stops answering would hold a scheduled job for ever. The run
// is ended from a thread of its own: whatever the main thread is waiting for.
class Watchdog {
public:
    explicit Watchdog(double seconds) : m_thread([this, seconds] { watch(seconds); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_m);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    void watch(double seconds)
    {
        std::unique_lock<std::mutex> lock(m_m);
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        if (m_cv.wait_for(lock, limit, [this] { return m_done; }))
            return;
        // the statement running now is stopped on the server, not left to run on
        // (a server that does not answer the request does not hold the run)
        progress().Cancel();
        PgStatementStop::WaitForRequests(1000);
        // files not yet complete never reach their targets
        outputfile::AbandonAll();
        say("error:", QStringLiteral("the run took longer than %1 s and was ended").arg(seconds));
        _exit(2);
    }
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

int run(QApplication &app);

// SIGINT and SIGTERM end a run the way its time limit does: the statement is
// stopped on the server, no file reaches its target. A thread of its own
// waits for them, so that nothing but plain calls run in a signal's context;
// the process then ends by the signal, as a killed process does.
// Set once a signal is ending the run: the process ends by it, not by a
// normal return of a run that the cancel happened to end first.
std::atomic<bool> endingBySignal{false};

void stopOnSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // blocked before any other thread starts, so every thread inherits it
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            return;
        endingBySignal = true;
        progress().Cancel();
        PgStatementStop::WaitForRequests(1000);
        outputfile::AbandonAll();
        say("error:", QStringLiteral("the run was stopped (%1)").arg(QLatin1String(sig == SIGINT ? "SIGINT" : "SIGTERM")));
        signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
        _exit(128 + sig);   // not reached
    }).detach();
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0)
        return printf("qs412-report %s\n", QS412_VERSION) < 0;
    stopOnSignals();   // first: every thread started later keeps the signals blocked
    stderrlog::Capture();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    outputfile::IgnoreFileSignals();
    // stderr carries only prefixed lines: Qt's own notes (the screenless
    // platform's window hints, a missing runtime folder) are not for the reader
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            say("error:", msg);
    });
    QApplication app(argc, argv);
    RegisterFontSubstitutions();
    int code;
    try {
        code = run(app);
    } catch (const UsageError &) {
        code = 3;
    }
    while (endingBySignal)
        pause();   // the signal's thread ends the process
    gErrRecordHook = nullptr;
    gDbNotice = nullptr;
    SetReportSink(nullptr);
    RegisterStatusLine(nullptr);
    gReportCN.Close();
    gCN.Close();
    stderrlog::Finish();
    return code;
}

int run(QApplication &app)
{
    // files named on the command line are relative to where it was given;
    // start-up makes the program folder the current folder
    const QString startDir = QDir::currentPath();
    auto absolute = [&startDir](const QString &p) { return p.isEmpty() ? p : QDir::cleanPath(QDir(startDir).absoluteFilePath(p)); };

    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        printHelp();
        return 0;
    }

    // ---- options ----
    QString connect, connectFile, connectReports, connectReportsFile, ini, apid, jobFile;
    std::optional<QDate> todayGiven;
    bool hq = false;
    double timeout = 0;
    Request cli;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                usage(a + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (a == QLatin1String("--connect")) connect = value();
        else if (a == QLatin1String("--connect-file")) connectFile = value();
        else if (a == QLatin1String("--connect-reports")) connectReports = value();
        else if (a == QLatin1String("--connect-reports-file")) connectReportsFile = value();
        else if (a == QLatin1String("--hq")) hq = true;
        else if (a == QLatin1String("--ini")) ini = value();
        else if (a == QLatin1String("--apid")) apid = value();
        else if (a == QLatin1String("--job")) jobFile = value();
        else if (a == QLatin1String("--today")) {
            const QString t = value();
            todayGiven = period::ParseDay(t);
            if (!todayGiven)
                usage(QStringLiteral("--today takes a day as YYYY-MM-DD: ") + t);
        } else if (a == QLatin1String("--timeout")) {
            // a limit beyond what the clock can count would end the run at once
            constexpr double MaxTimeout = 31 * 24 * 3600.0;
            bool ok = false;
            timeout = value().toDouble(&ok);
            if (!ok || !std::isfinite(timeout) || !(timeout > 0) || timeout > MaxTimeout)
                usage(QStringLiteral("--timeout takes a number of seconds above 0, at most %1 (31 days)").arg(MaxTimeout, 0, 'f', 0));
        } else if (!takeRunOption(a, value, cli)) {
            usage(QStringLiteral("unknown option ") + a);
        }
    }

    // the time limit covers everything from here, the job file and the connection included
    std::unique_ptr<Watchdog> watchdog;
    if (timeout > 0)
        watchdog = std::make_unique<Watchdog>(timeout);

    // ---- the runs: the command line's, or the sections of a job file ----
    std::vector<Request> requests;
    if (jobFile.isEmpty()) {
        requests.push_back(std::move(cli));
    } else {
        const BatchModal &b = *cli.batch;
        if (!cli.buttons.isEmpty() || !cli.fields.isEmpty() || !cli.periodName.isEmpty() || !b.answers.isEmpty() || !b.inputs.isEmpty()
            || std::any_of(std::begin(Outputs), std::end(Outputs), [&b](const OutputOption &o) { return !(b.*o.path).isEmpty(); }))
            usage(QStringLiteral("--job: the buttons, fields, periods, files and answers of a job are in its file"));
        QString why;
        const auto sections = job::Read(absolute(jobFile), RepeatableKeys, &why);
        if (!sections)
            usage(QStringLiteral("--job: ") + why);
        // its own sections must not write into it (nor the statement trace)
        outputfile::Protect(absolute(jobFile), QStringLiteral("工作檔"));
        for (const job::Section &s : *sections) {
            Request r;
            r.name = s.name;
            for (const job::Entry &e : s.entries) {
                errorContext = QStringLiteral("%1 line %2: ").arg(jobFile).arg(e.line);
                if (e.key.startsWith(QLatin1Char('-')) || !takeRunOption(QStringLiteral("--") + e.key, [&e] { return e.value; }, r))
                    usage(QStringLiteral("%1 is no key of a section (%2)").arg(e.key, sectionKeys()));
            }
            r.context = QStringLiteral("%1 [%2]: ").arg(jobFile, s.name);
            requests.push_back(std::move(r));
        }
        errorContext.clear();
    }

    // ---- the periods, and the file names they fill ----
    const QDate today = todayGiven ? *todayGiven : QDate::currentDate();
    for (Request &r : requests) {
        errorContext = r.context;
        if (!r.periodName.isEmpty())
            r.period = period::Of(r.periodName, today);
        for (const OutputOption &o : Outputs) {
            QString &path = (*r.batch).*o.path;
            QString why;
            path = absolute(period::FillPlaceholders(path, r.period, &why));
            if (!why.isEmpty())
                refuse(QLatin1String(o.option) + QStringLiteral(": ") + why);
        }
    }
    errorContext.clear();
    if (todayGiven && std::none_of(requests.begin(), requests.end(), [](const Request &r) { return r.period.has_value(); }))
        usage(QStringLiteral("--today is the day --period counts from, and no run has a --period"));

    ini = absolute(ini);
    if (!ini.isEmpty())
        checkIni(ini);
    // a connection string from its option, its file (only its owner may read
    // it) or the environment, in that order
    auto connection = [&absolute](QString &cs, const QString &file, const QString &option, const char *variable) {
        if (!cs.isEmpty() && !file.isEmpty())
            usage(option + QStringLiteral(" and ") + option + QStringLiteral("-file exclude each other"));
        if (!file.isEmpty()) {
            cs = readConnectFile(absolute(file), option + QStringLiteral("-file"));
            outputfile::Protect(absolute(file), QStringLiteral("連線設定檔"));
        }
        if (cs.isEmpty())
            cs = qEnvironmentVariable(variable);
    };
    connection(connect, connectFile, QStringLiteral("--connect"), "QS412_CONNECT");
    connection(connectReports, connectReportsFile, QStringLiteral("--connect-reports"), "QS412_CONNECT_REPORTS");
    if (connect.isEmpty() || requests.front().buttons.isEmpty())
        usage(jobFile.isEmpty() || connect.isEmpty()
                  ? QStringLiteral("--button and a connection (--connect, --connect-file or QS412_CONNECT) are required")
                  : requests.front().context + QStringLiteral("a section needs a button (button = NAME)"));
    for (const Request &r : requests) {
        errorContext = r.context;
        if (r.buttons.isEmpty())
            usage(QStringLiteral("a section needs a button (button = NAME)"));
        for (const QString &button : r.buttons) {
            const QString why = buttonRefusal(button);
            if (!why.isEmpty())
                usage(why);
        }
        // the grid print has nothing to print until an analysis filled the grid
        for (int i = 0; i < r.buttons.size(); ++i)
            if (r.buttons[i] == QLatin1String("cmdPrintFG") && std::none_of(r.buttons.begin(), r.buttons.begin() + i, isAnalysis))
                usage(QStringLiteral("cmdPrintFG prints the grid of an analysis: press cmdStoreChk01, cmdStoreChk02 or cmdStoreChk03 before it"));
        checkOutputsWritable(*r.batch, r.buttons);
    }
    errorContext.clear();

    // ---- output files named twice (also through a link, also by two sections of a job) ----
    QList<QPair<QString, QString>> outputs;   // option, file
    for (const Request &r : requests)
        for (const OutputOption &o : Outputs)
            if (!((*r.batch).*o.path).isEmpty())
                outputs.append({r.name.isEmpty() ? QLatin1String(o.option) : QStringLiteral("[%1] %2").arg(r.name, QLatin1String(o.option + 2)),
                                (*r.batch).*o.path});
    for (int i = 0; i < outputs.size(); ++i)
        for (int j = i + 1; j < outputs.size(); ++j)
            if (outputfile::SameFile(outputs[i].second, outputs[j].second))
                usage(QStringLiteral("%1 and %2 name the same file: %3").arg(outputs[i].first, outputs[j].first, outputs[i].second));

    // ---- the statement trace: a file it can write, and none of the outputs ----
    const QString trace = StatementTracePath();
    if (!trace.isEmpty()) {
        const QString why = OpenStatementTrace();
        if (!why.isEmpty())
            refuse(QStringLiteral("QS412_SQL_TRACE: ") + why);
        for (const auto &out : outputs)
            if (outputfile::SameFile(trace, out.second))
                refuse(QStringLiteral("QS412_SQL_TRACE names the file of %1: %2").arg(out.first, out.second));
    }

    // the modal seam of the run that is pressing its buttons (the first one's during start-up)
    BatchModal *m = requests.front().batch.get();
    SetModal(std::move(requests.front().batch));
    RegisterStatusLine(std::make_unique<BatchStatusLine>());
    auto sink = std::make_unique<BatchSink>();
    BatchSink *reports = sink.get();
    reports->modal = m;
    SetReportSink(std::move(sink));
    gErrRecordHook = [&m](const QString &, const QString &body) { m->Record(body); };
    gDbNotice = [](const QString &notice) { say("message:", notice); };
    // no window: questions and notices come as message boxes, no one watches a progress window

    int exitCode = 1;
    try {
        InitGlobal();
        // Reports K and L write their statements to the activity log; a failed
        // log line is an error record and fails the run. An installation has
        // its LOG folder; a runner started from a build tree gets one here.
        QDir().mkpath(QFileInfo(gLogFile).absolutePath());
        stderrlog::SetLog(gLogFile);
        if (!ini.isEmpty()) {
            gIniFile = ini;
            ReadIdParam();
        }
        gAPID = apid;
        QDir::setCurrent(startDir);   // a database file named relatively
        bool opened = ConnectADO(connect, gCN);   // its error record says why
        QDir::setCurrent(AppPath());
        if (!opened) {
            say("error:", QStringLiteral("cannot open the database: ") + MaskPassword(connect));
            return 2;
        }
        // the trace would write into the database
        for (const QString &db : OpenDatabaseFiles())
            if (!trace.isEmpty() && outputfile::SameFile(trace, db))
                refuse(QStringLiteral("QS412_SQL_TRACE names the open database: ") + db);
        // nor any other file the program never writes (its logs, the journal, the job...)
        if (const QString held = trace.isEmpty() ? QString() : outputfile::HeldFile(trace); !held.isEmpty())
            refuse(QStringLiteral("QS412_SQL_TRACE names a file the program never writes (%1): %2").arg(held, trace));
        SetDBType(&gCN, connect);
        gHeadquartersConnected = hq;
        if (!connectReports.isEmpty()) {
            gReportCN.SetUse(AdoConnection::Use::Reports);
            QDir::setCurrent(startDir);
            opened = ConnectADO(connectReports, gReportCN);
            QDir::setCurrent(AppPath());
            if (!opened) {
                say("error:", QStringLiteral("cannot open the reports database: ") + MaskPassword(connectReports));
                return 2;
            }
            if (gReportCN.backend() != gCN.backend()) {
                say("error:", QStringLiteral("the reports database must be on the same kind of server as --connect: ") +
                                  MaskPassword(connectReports));
                return 2;
            }
        }

        // ---- output files checked before anything runs (the open database is known now) ----
        for (const auto &out : outputs) {
            const QString why = out.second.isEmpty() ? QString() : outputfile::TargetRefusal(out.second);
            // a job is checked whole before its first button: a refusal stops it all, naming the section
            if (!why.isEmpty() && !jobFile.isEmpty())
                refuse(QStringLiteral("%1 %2: cannot write %3: %4").arg(jobFile, out.first, out.second, why));
            if (!why.isEmpty()) {
                m->cannotWrite(out.second, why);
                return 2;
            }
        }

        InitZQ7(false);
        // a scheduled report read on a standby says how old its data is
        if (const std::optional<double> lag = ReplayLagSeconds(ReportConnection(), &gCN))
            say("message:", QStringLiteral("報表讀取備援伺服器, ") + ReplayLagText(*lag));

        // what the window finds as it opens: the site's buttons and the opening criteria
        Session session;
        try {
            session.site = OpenSite();
            session.opening = OpeningCriteria(QDate::currentDate());
        } catch (const std::exception &e) {
            ShowErrLog(QStringLiteral("InitForm"), e);
        }
        // a job is checked whole before its first button: a field it refuses
        // must not stop the month's closing halfway
        if (!jobFile.isEmpty())
            for (const Request &r : requests) {
                errorContext = r.context;
                prepare(session, r);
            }

        exitCode = 0;
        for (size_t k = 0; k < requests.size(); ++k) {
            Request &r = requests[k];
            if (k > 0) {
                m = r.batch.get();
                reports->modal = m;
                SetModal(std::move(r.batch));
            }
            int status;
            try {
                errorContext = r.context;
                status = press(session, prepare(session, r), *m);
            } catch (const UsageError &) {
                // one section's refusal does not stop the job's later sections
                if (jobFile.isEmpty())
                    throw;
                status = 3;
            } catch (const std::exception &e) {
                if (jobFile.isEmpty())
                    throw;
                say("error:", QString::fromUtf8(e.what()));
                status = 2;
            }
            errorContext.clear();
            if (!jobFile.isEmpty())
                say("result:", resultLine(r, *m, status));
            exitCode = std::max(exitCode, status);
        }
    } catch (const ProgramEnd &) {
        exitCode = std::max(exitCode, m->errorRecords > 0 ? 2 : 1);
    } catch (const std::exception &e) {
        say("error:", QString::fromUtf8(e.what()));
        exitCode = 2;
    }
    return exitCode;
}

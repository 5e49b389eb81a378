// qs412-report: presses buttons of the main window without a screen, for
// reports on a schedule and for end-to-end checks. `qs412-report --help`
// lists the options, the buttons it presses and the fields it fills.
//
// The connection string may also come from the environment (QS412_CONNECT):
// a password on the command line is visible to every local user.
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
#include "db/basADODB.h"
#include "db/sqltrace.h"
#include "db/statementstop.h"
#include "db/dbglobals.h"
#include "reportoutput/ReportDocument.h"
#include "reportoutput/export.h"
#include "reportoutput/outputfile.h"
#include "reports/core/buttons.h"
#include "reports/core/site.h"
#include "reports/period/periodreports.h"
#include "base/environment.h"
#include "reportoutput/FlexGrid.h"
#include "base/errlog.h"
#include "db/fdZQ7.h"
#include "base/fonts.h"
#include "base/globals.h"
#include "base/modal.h"
#include "jobfile.h"
#include "period.h"
#include "stderrlog.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
void say(const char *kind, const QString &text)
{
    // one line per message: line breaks inside a message become blanks
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    fprintf(stderrlog::Out(), "%s %s\n", kind, t.trimmed().toUtf8().constData());
    fflush(stderrlog::Out());
}

const char *const UsageText =
    "usage: qs412-report --connect CONNSTR | --connect-file FILE [--hq] [--ini FILE] [--apid ID]\n"
    "                    --button NAME [--button NAME]... [--field NAME=VALUE]...\n"
    "                    [--csv FILE] [--xls FILE] [--xlsx FILE] [--pdf FILE] [--save FILE] [--input TEXT]... [--answer yes|no]...\n"
    "                    [--period NAME] [--today YYYY-MM-DD] [--timeout SECONDS]\n"
    "       qs412-report --connect CONNSTR | --connect-file FILE [--hq] [--ini FILE] [--apid ID]\n"
    "                    --job FILE [--today YYYY-MM-DD] [--timeout SECONDS]\n"
    "       qs412-report --help | --version\n";

// ---------------------------------------------------------------- the command line

// A wrong command line ends the run with status 3, after the windows and the
// connection are closed in order.
struct UsageError {};

// Where in a job file the refused value stands ("" on the command line).
QString errorContext;

[[noreturn]] void refuse(const QString &why)
{
    say("error:", errorContext + why);
    throw UsageError{};
}

[[noreturn]] void usage(const QString &why)
{
    say("error:", errorContext + why);
    fputs(UsageText, stderrlog::Out());
    throw UsageError{};
}

// ---- the buttons it presses ----

// The buttons that fill a grid on screen rather than open a preview: their
// output is the grid as the user sees it.
bool fillsGrid(const QString &button)
{
    static const QStringList grid = {QStringLiteral("cmdQueryB"), QStringLiteral("cmdQuery"), QStringLiteral("cmdStoreChk01"),
                                     QStringLiteral("cmdStoreChk02"), QStringLiteral("cmdStoreChk03")};
    return grid.contains(button);
}

// The buttons a run may press: the reports, the grid queries and the bank
// file. Anything else is refused: the buttons that write to the database, and
// those that only open a picker or step a field (a run sets fields with
// --field). Why a button is refused; "" when it may be pressed.
QString buttonRefusal(const QString &button)
{
    if (button == QLatin1String("cmdGenDetail"))
        return QStringLiteral("the batch runner never writes to the database: ") + button + QStringLiteral(" is refused");
    if (button.startsWith(QLatin1String("cmdPrint")) || fillsGrid(button) || button == QLatin1String("cmd2TaiShinFile"))
        return {};
    return button + QStringLiteral(" is not a report button (it opens a picker, steps a field or writes): "
                                   "set the field with --field NAME=VALUE; --help lists the buttons");
}

enum OutputKind { ReportOutput = 1, GridOutput = 2, BankOutput = 4 };

OutputKind kindOf(const QString &button)
{
    if (button == QLatin1String("cmd2TaiShinFile"))
        return BankOutput;
    return fillsGrid(button) ? GridOutput : ReportOutput;
}

// The grid print prints the grid an analysis filled before it.
bool isAnalysis(const QString &button) { return button.startsWith(QLatin1String("cmdStoreChk")); }

// Where a button is not offered: the special reports away from headquarters,
// the sales lists where the sales tables are missing. "" when it is.
QString unavailable(const Site &site, const ReportButton &b)
{
    if (b.page == CriteriaPage::Monthly && !site.headquarters)
        return QStringLiteral("the page %1 is offered at headquarters only").arg(PageName(b.page));
    return site.unavailable.value(b.name);
}

QString outputsHelp();

void printHelp()
{
    QString out = QString::fromUtf8(UsageText);
    out += QStringLiteral(
        "\n"
        "Presses buttons of the main window without a screen and saves what a user would save.\n"
        "\n"
        "  --connect CONNSTR      the database, as an ADO connection string (shown nowhere: the password is masked)\n"
        "  --connect-file FILE    the connection string from a file only its owner may read (chmod 600)\n"
        "                         (or the environment variable QS412_CONNECT)\n"
        "  --hq                   the connection is the headquarters ticket database\n"
        "  --ini FILE             the settings file (IDPARAM.INI) to read; must exist and be readable\n"
        "  --apid ID              the site id (ZHQ at headquarters)\n"
        "  --button NAME          a button to press; several are pressed in order on one window\n"
        "  --field NAME=VALUE     a field's text, checked as the field checks it when the user leaves it\n"
        "  --csv FILE, --xls FILE the last report's export (the preview's 存檔CSV / 存檔XLS), or a grid button's grid (CSV)\n"
        "  --xlsx FILE            the last report's export as a typed workbook (the preview's 存檔XLSX)\n"
        "  --pdf FILE             the last report's pages as PDF\n"
        "  --save FILE            the answer to a save-file dialog outside the preview (the bank file)\n"
        "  --input TEXT           the next answer to an input box\n"
        "  --answer yes|no        the next answer to a question\n"
        "  --period NAME          the period fields of the buttons' page, counted from today: yesterday,\n"
        "                         this-month, last-month, this-year, last-year, last-12-months (whole months\n"
        "                         and years; a --field for the same field wins)\n"
        "  --today YYYY-MM-DD     the day --period counts from (a rerun)\n"
        "  --job FILE             runs the sections of a job file in order (button, field, period, csv, xls,\n"
        "                         xlsx, pdf, save, input, answer = VALUE); one result: line per section\n"
        "  --timeout SECONDS      end a run that takes longer (status 2, no output file); at most 31 days\n"
        "\n"
        "File names take {from} and {to} (YYYYMMDD of the period's first and last day) and {month}\n"
        "(YYYYMM of its first day), e.g. --pdf 'A-{month}.pdf'; they need --period.\n"
        "\n"
        "A file is written whole or not at all: it is made beside the target and renamed over it when\n"
        "complete (a symbolic link is followed). A device, a FIFO or /dev/stdout is written in place once\n"
        "the content is complete. Refused: a folder, a read-only file or folder, a block device, and the\n"
        "files the program holds open (the database, the logs, the settings file).\n"
        "\n"
        "Exit status (the worst of every button pressed, and of every section of a job):\n"
        "  0  every requested file was written whole\n"
        "  1  a button stopped with a message (no preview, no grid, no bank file); its files were not touched\n"
        "  2  a failure (an error record, a requested file not written or not whole, no database, the time limit);\n"
        "     see the error: lines; a file not written whole is left as it was\n"
        "  3  the command line was wrong (also a file that no pressed button can write); nothing was run\n"
        "\n"
        "Output on stderr, one line each: status: (the status line), message: (boxes, PostgreSQL notices), error:,\n"
        "and result: (a job's section, when it has run).\n");

    out += outputsHelp();

    // the window's own tables of buttons and fields
    out += QStringLiteral("\nButtons:\n");
    for (const ReportButton &b : ReportButtons()) {
        if (!buttonRefusal(b.name).isEmpty())
            continue;
        out += QStringLiteral("  %1 %2 (%3)%4\n")
                   .arg(b.name, -16)
                   .arg(b.Caption(), PageName(b.page), fillsGrid(b.name) ? QStringLiteral(", fills a grid") : QString());
    }
    out += QStringLiteral("\nFields:\n");
    for (const CriteriaField &f : CriteriaFields())
        out += QStringLiteral("  %1 (%2, up to %3 characters%4)\n")
                   .arg(f.name, -16)
                   .arg(PageName(f.page))
                   .arg(f.maxLength)
                   .arg(f.pickerFilled ? QStringLiteral(", filled by a picker: taken as given") : QString());
    fputs(out.toUtf8().constData(), stdout);
    fflush(stdout);
}

// The connection string of a file that only its owner may read: anything
// looser would hand the password to every local user.
QString readConnectFile(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        usage(QStringLiteral("--connect-file: no such file: ") + path);
    if (f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        usage(QStringLiteral("--connect-file: the file must be readable by its owner only (chmod 600): ") + path);
    if (!f.open(QIODevice::ReadOnly))
        usage(QStringLiteral("--connect-file: cannot read ") + path + QStringLiteral(": ") + f.errorString());
    return QString::fromUtf8(f.readAll()).trimmed();
}

void checkIni(const QString &path)
{
    QFileInfo fi(path);
    if (!fi.exists())
        usage(QStringLiteral("--ini: no such file: ") + path);
    QFile f(path);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly))
        usage(QStringLiteral("--ini: cannot read ") + path + (fi.isDir() ? QStringLiteral(": a folder") : QStringLiteral(": ") + f.errorString()));
}

// The check a field makes when the user leaves it, on the run's criteria: a
// refusal is a command-line error; a failure inside the check (a lookup) is
// an error record, as in the window.
void checkField(ReportCriteria &c, const QString &name)
{
    QString refusal;
    try {
        refusal = FieldRefusal(c, name);
    } catch (const std::exception &e) {
        ShowErrLog(name.startsWith(QLatin1String("txtDayRange")) ? QStringLiteral("fmQS412_txtDayRange_Validate")
                                                                 : QStringLiteral("fmQS412_%1_Validate").arg(name),
                   e);
        refusal = QString::fromUtf8(e.what());
    }
    if (!refusal.isEmpty())
        refuse(name + QStringLiteral(": ") + refusal);
}

// A value goes into its field as if typed, and the field checks it the way it
// does when the user leaves it. A read-only field (a picker fills it) takes it
// as given, but no field takes more than it holds.
void applyField(ReportCriteria &c, const QString &name, const QString &value)
{
    const CriteriaField *field = FindCriteriaField(name);
    if (!field)
        usage(QStringLiteral("no such field: ") + name);
    if (value.size() > field->maxLength)
        refuse(QStringLiteral("%1: the value has %2 characters, the field holds at most %3").arg(name).arg(value.size()).arg(field->maxLength));
    field->text(c) = value;
    checkField(c, name);
}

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

// ---------------------------------------------------------------- the modal seam

// Every modal step of a run, answered without a screen.
class BatchModal : public Modal {
public:
    QQueue<bool> answers;   // --answer values, in order
    QQueue<QString> inputs; // --input values, in order
    QString csv, xls, xlsx, pdf, save;
    QSet<QString> written;    // the requested files written whole
    QSet<QString> failed;     // those whose writing failed, already said
    bool lastButton = true;   // only the last button's preview is saved
    bool previewShown = false, exportFailed = false;
    int errorRecords = 0;     // error records during the whole run
    QString lastRecord;       // the last one's body, already on stderr
    std::function<void()> onPreview;

    // Every error record, silent ones included, fails the run.
    void Record(const QString &body)
    {
        ++errorRecords;
        lastRecord = body;
        say("error:", body);
    }

    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &) override
    {
        // the error reporters show the record's body, already said
        if (!(icon == MsgIcon::Exclamation && text == lastRecord))
            say("message:", text);
        if (buttons == MsgButtons::OK)
            return MsgAnswer::OK;
        // a question of yes and no left unanswered is closed, as with Esc:
        // neither answer is taken for granted (the bank file then writes nothing)
        if (buttons == MsgButtons::YesNo && answers.isEmpty()) {
            say("error:", QStringLiteral("no --answer yes|no for this question: it was closed unanswered"));
            return MsgAnswer::Cancel;
        }
        bool yes = !answers.isEmpty() && answers.dequeue();
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return yes ? MsgAnswer::Yes : (buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel);
        case MsgButtons::OKCancel: return yes ? MsgAnswer::OK : MsgAnswer::Cancel;
        case MsgButtons::RetryCancel: return yes ? MsgAnswer::Retry : MsgAnswer::Cancel;
        default: return yes ? MsgAnswer::Retry : MsgAnswer::Abort;
        }
    }
    QString InputBox(const QString &prompt, const QString &, const QString &) override
    {
        say("message:", prompt);
        return inputs.isEmpty() ? QString() : inputs.dequeue();   // no answer: cancelled
    }
    // No routine shows a window of its own here: questions and notices come as
    // message boxes, reports as documents (Report). Anything else is closed.
    void ShowModal(QWidget &window) override
    {
        if (window.isVisible())
            window.close();
    }
    // A finished report: the preview's own save routines write its files, so
    // they hold exactly what a user would save.
    void Report(ReportDocument &doc)
    {
        previewShown = true;
        if (onPreview)
            onPreview();
        if (lastButton)
            saveReport(doc);
    }
    // Inside a preview the file its button is saving; elsewhere --save.
    QString SaveFileName(const QString &, const QString &, const QString &, bool) override
    {
        if (savingPreview)
            return pendingSave;
        if (save.isEmpty())
            say("error:", QStringLiteral("the button asks where to write its file (the bank file): name it with --save FILE"));
        return save;
    }
    bool PrinterDialog(QPrinter &) override { return false; }
    void Beep() override {}

    void cannotWrite(const QString &path, const QString &reason)
    {
        say("error:", QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason);
        exportFailed = true;
        failed.insert(path);
    }

private:
    QString pendingSave;
    bool savingPreview = false;

    void saveReport(ReportDocument &doc)
    {
        using Save = SaveOutcome (*)(const QString &, const ReportRows &, const QString &);
        auto saveWith = [&](Save save, const QString &path, const ReportRows &rows) {
            if (path.isEmpty())
                return;
            if (!doc.Saveable())
                return cannotWrite(path, QStringLiteral("this report cannot be saved as a file"));
            pendingSave = path;
            savingPreview = true;
            const SaveOutcome done = save(doc.WindowName(), rows, doc.fvHeader);
            savingPreview = false;
            pendingSave.clear();
            if (!done.ok)
                cannotWrite(path, done.reason.isEmpty() ? QStringLiteral("not written") : done.reason);
            else
                written.insert(path);
        };
        saveWith(SaveDocCSV, csv, doc.fgList);
        saveWith(SaveDocXLS, xls, doc.fgList);
        saveWith(SaveDocXLSX, xlsx, *doc.WorkbookRows());
        QString why;
        if (!pdf.isEmpty()) {
            if (doc.vsp.SavePdf(pdf, 0, 0, &why))
                written.insert(pdf);
            else
                cannotWrite(pdf, why);
        }
    }
};

// The reports of a run come to the modal seam of the button that made them.
class BatchSink : public ReportSink {
public:
    BatchModal *modal = nullptr;
    void Show(std::unique_ptr<ReportDocument> doc) override
    {
        // a cancelled run shows nothing, as the window's preview would not
        if (modal && !progress().Cancelled())
            modal->Report(*doc);
    }
};

// What the status line says goes to stderr.
class BatchStatusLine : public StatusLine {
public:
    void Show(const QString &text, int) override { Set(text); }
    void Set(const QString &text) override
    {
        m_text = text;
        say("status:", text);
    }
    void Clear() override { m_text.clear(); }
    QString Text() const override { return m_text; }

private:
    QString m_text;
};

// ---------------------------------------------------------------- what each button can write

// What each kind of button can write, by option. The command line is checked
// against it before anything runs, the help lists it, and after the run every
// file named here must have been written. A new format is one more row here
// (and its writer in savePreview).
struct OutputOption {
    const char *option;
    QString BatchModal::*path;
    int kinds;        // the ButtonKinds that write it
    bool anyButton;   // written by any such button of the run, not only by the last
    const char *what;
};
const OutputOption Outputs[] = {
    {"--csv", &BatchModal::csv, ReportOutput | GridOutput, false, "the last button's export (a report) or its grid (a grid button)"},
    {"--xls", &BatchModal::xls, ReportOutput, false, "the last button's export, when it is a report"},
    {"--xlsx", &BatchModal::xlsx, ReportOutput, false, "the last button's typed workbook, when it is a report"},
    {"--pdf", &BatchModal::pdf, ReportOutput, false, "the last button's pages, when it is a report"},
    {"--save", &BatchModal::save, BankOutput, true, "the bank file (cmd2TaiShinFile), wherever it is in the run"},
};

QString outputsHelp()
{
    QString out = QStringLiteral("\nWhat each file option takes (a file no pressed button can write is a command-line error):\n");
    for (const OutputOption &o : Outputs)
        out += QStringLiteral("  %1 %2\n").arg(QLatin1String(o.option), -8).arg(QLatin1String(o.what));
    return out;
}

// Refuses a command line that asks for a file no pressed button can write.
void checkOutputsWritable(const BatchModal &m, const QStringList &buttons)
{
    for (const OutputOption &o : Outputs) {
        if ((m.*o.path).isEmpty())
            continue;
        const bool can = o.anyButton ? std::any_of(buttons.begin(), buttons.end(), [&](const QString &b) { return kindOf(b) & o.kinds; })
                                     : bool(kindOf(buttons.last()) & o.kinds);
        if (!can)
            usage(QStringLiteral("%1: %2 this file; %1 is %3")
                      .arg(QLatin1String(o.option),
                           o.anyButton ? QStringLiteral("no button of this run writes") : buttons.last() + QStringLiteral(" cannot write"),
                           QLatin1String(o.what)));
    }
}

// ---------------------------------------------------------------- one run

// What one run asks for: the command line's buttons, fields and files, or
// those of one section of a job file.
struct Request {
    QString name;       // the job section's name; "" on the command line
    QString context;    // what the error lines of its checks begin with
    QStringList buttons;
    QList<QPair<QString, QString>> fields;   // --field, in order
    QString periodName;
    std::optional<period::Range> period;
    std::unique_ptr<BatchModal> batch = std::make_unique<BatchModal>();
};

// The keys a job section may give more than once, as the options may be.
const QStringList RepeatableKeys = {QStringLiteral("button"), QStringLiteral("field"), QStringLiteral("input"), QStringLiteral("answer")};

// Every key of a job section: the options of one run without their --.
QString sectionKeys()
{
    QStringList keys = {QStringLiteral("button"), QStringLiteral("field"), QStringLiteral("period")};
    for (const OutputOption &o : Outputs)
        keys << QLatin1String(o.option + 2);
    return (keys << QStringLiteral("input") << QStringLiteral("answer")).join(QStringLiteral(", "));
}

// The options of one run: on the command line, and as the keys of a job
// section (without their --). False when `a` is none of them.
bool takeRunOption(const QString &a, const std::function<QString()> &value, Request &r)
{
    BatchModal &b = *r.batch;
    for (const OutputOption &o : Outputs)
        if (a == QLatin1String(o.option)) {
            b.*o.path = value();
            if ((b.*o.path).isEmpty())   // would write nothing and say nothing
                usage(QStringLiteral("%1 needs a file name").arg(QLatin1String(o.option)));
            return true;
        }
    if (a == QLatin1String("--button")) r.buttons << value();
    else if (a == QLatin1String("--input")) b.inputs.enqueue(value());
    else if (a == QLatin1String("--field")) {
        QString f = value();
        int eq = f.indexOf(QLatin1Char('='));
        if (eq <= 0)
            usage(QStringLiteral("--field wants NAME=VALUE: ") + f);
        r.fields.append({f.left(eq), f.mid(eq + 1)});
    } else if (a == QLatin1String("--answer")) {
        QString v = value().toLower();
        if (v != QLatin1String("yes") && v != QLatin1String("no"))
            usage(QStringLiteral("--answer takes yes or no"));
        b.answers.enqueue(v == QLatin1String("yes"));
    } else if (a == QLatin1String("--period")) {
        r.periodName = value();
        if (!period::Names().contains(r.periodName))
            usage(QStringLiteral("--period takes %1: %2").arg(period::Names().join(QStringLiteral(", ")), r.periodName));
    } else {
        return false;
    }
    return true;
}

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
    QString connect, connectFile, ini, apid, jobFile;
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
    if (!connect.isEmpty() && !connectFile.isEmpty())
        usage(QStringLiteral("--connect and --connect-file exclude each other"));
    if (!connectFile.isEmpty()) {
        connect = readConnectFile(absolute(connectFile));
        outputfile::Protect(absolute(connectFile), QStringLiteral("連線設定檔"));
    }
    if (connect.isEmpty())
        connect = qEnvironmentVariable("QS412_CONNECT");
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

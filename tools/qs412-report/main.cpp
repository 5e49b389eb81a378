// qs412-report: presses buttons of the main window without a screen, for
// reports on a schedule and for end-to-end checks. `qs412-report --help`
// lists the options, the buttons it presses and the fields it fills.
//
// The connection string may also come from the environment (QS412_CONNECT):
// a password on the command line is visible to every local user.
//
// Buttons are pressed in order on one window; the output files are those of
// the last (the bank file: of the bank button). Exit status, a promise to the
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
// order on one connection and one window, and the status is the worst of them.
#include "db/basADODB.h"
#include "db/sqltrace.h"
#include "db/dbglobals.h"
#include "dialogs/frmProgress.h"
#include "mainwindow/basVS.h"
#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/PreviewWindow.h"
#include "reportoutput/export.h"
#include "reports/period/periodreports.h"
#include "reportoutput/outputfile.h"
#include "startup/bmZQ0102.h"
#include "startup/errlog.h"
#include "startup/fdZQ7.h"
#include "startup/fonts.h"
#include "startup/globals.h"
#include "startup/modal.h"
#include "jobfile.h"
#include "period.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QSet>
#include <QTabWidget>
#include <algorithm>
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
    fprintf(stderr, "%s %s\n", kind, t.trimmed().toUtf8().constData());
    fflush(stderr);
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
    fputs(UsageText, stderr);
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

enum ButtonKind { ReportButton = 1, GridButton = 2, BankButton = 4 };

ButtonKind kindOf(const QString &button)
{
    if (button == QLatin1String("cmd2TaiShinFile"))
        return BankButton;
    return fillsGrid(button) ? GridButton : ReportButton;
}

// The grid print prints the grid an analysis filled before it.
bool isAnalysis(const QString &button) { return button.startsWith(QLatin1String("cmdStoreChk")); }

QString caption(const QAbstractButton *b) { return b->text().remove(QLatin1Char('&')); }

// The pages' names, for the help text.
QString pageOf(const fmQS412 &form, const QWidget *w)
{
    for (int i = 0; i < form.tabPage->count(); ++i)
        if (form.tabPage->widget(i)->isAncestorOf(w))
            return form.tabPage->tabText(i);
    return {};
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

    fmQS412 form;
    out += QStringLiteral("\nButtons:\n");
    for (QPushButton *b : form.findChildren<QPushButton *>()) {
        // unwired buttons are not available yet
        if (b->objectName().isEmpty() || !buttonRefusal(b->objectName()).isEmpty() || !b->isEnabled())
            continue;
        out += QStringLiteral("  %1 %2 (%3)%4\n")
                   .arg(b->objectName(), -16)
                   .arg(caption(b), pageOf(form, b), fillsGrid(b->objectName()) ? QStringLiteral(", fills a grid") : QString());
    }
    out += QStringLiteral("\nFields:\n");
    for (QLineEdit *e : form.findChildren<QLineEdit *>()) {
        if (e->objectName().isEmpty())
            continue;
        out += QStringLiteral("  %1 (%2, up to %3 characters%4)\n")
                   .arg(e->objectName(), -16)
                   .arg(pageOf(form, e))
                   .arg(e->maxLength())
                   .arg(e->isReadOnly() ? QStringLiteral(", filled by a picker: taken as given") : QString());
    }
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

// A value goes into its field as if typed, and the field checks it the way it
// does when the user leaves it. A read-only field (a picker fills it) takes it
// as given, but no field takes more than it holds.
void applyField(fmQS412 &form, const QString &name, const QString &value)
{
    auto *edit = form.findChild<QLineEdit *>(name);
    if (!edit)
        usage(QStringLiteral("no such field: ") + name);
    if (value.size() > edit->maxLength())
        refuse(QStringLiteral("%1: the value has %2 characters, the field holds at most %3").arg(name).arg(value.size()).arg(edit->maxLength()));
    edit->setText(value);
    const QString refusal = CheckOnLeaving(form, edit);
    if (!refusal.isEmpty())
        refuse(name + QStringLiteral(": ") + refusal);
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
        progress().Cancel();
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
    void ShowModal(QWidget &window) override
    {
        if (auto *pv = qobject_cast<PreviewWindow *>(&window)) {
            previewShown = true;
            if (onPreview)
                onPreview();
            if (lastButton)
                savePreview(*pv);
        } else {
            QVariant t = window.property(ScriptedModal::TextProperty);
            if (t.isValid())
                say("message:", t.toString());
            // a question (OK and Cancel): the next answer; a notice: OK
            auto *cancel = window.findChild<QAbstractButton *>(QStringLiteral("cmdCancel"));
            auto *ok = window.findChild<QAbstractButton *>(QStringLiteral("cmdOK"));
            bool question = cancel && cancel->isVisibleTo(&window);
            bool yes = !question || (!answers.isEmpty() && answers.dequeue());
            if (yes && ok)
                ok->click();
            else if (cancel)
                cancel->click();
        }
        if (window.isVisible())
            window.close();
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

    // The preview's own buttons write the files, so they hold exactly what a user would save.
    void savePreview(PreviewWindow &pv)
    {
        auto saveWith = [&](QPushButton *button, const QString &path) {
            if (path.isEmpty())
                return;
            if (!button->isVisibleTo(&pv))
                return cannotWrite(path, QStringLiteral("this report cannot be saved as a file"));
            pendingSave = path;
            savingPreview = true;
            button->click();
            savingPreview = false;
            pendingSave.clear();
            const SaveOutcome &done = pv.LastSave();
            if (!done.ok)
                cannotWrite(path, done.reason.isEmpty() ? QStringLiteral("not written") : done.reason);
            else
                written.insert(path);
        };
        saveWith(pv.cmdSaveDoc, csv);
        saveWith(pv.cmdSaveXLS, xls);
        saveWith(pv.cmdSaveXLSX, xlsx);
        QString why;
        if (!pdf.isEmpty()) {
            if (pv.vsp.SavePdf(pdf, 0, 0, &why))
                written.insert(pdf);
            else
                cannotWrite(pdf, why);
        }
    }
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
    {"--csv", &BatchModal::csv, ReportButton | GridButton, false, "the last button's export (a report) or its grid (a grid button)"},
    {"--xls", &BatchModal::xls, ReportButton, false, "the last button's export, when it is a report"},
    {"--xlsx", &BatchModal::xlsx, ReportButton, false, "the last button's typed workbook, when it is a report"},
    {"--pdf", &BatchModal::pdf, ReportButton, false, "the last button's pages, when it is a report"},
    {"--save", &BatchModal::save, BankButton, true, "the bank file (cmd2TaiShinFile), wherever it is in the run"},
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

// The named fields' texts as the window opened: every run of a job starts
// from them, as the next command line would.
using FieldTexts = QList<QPair<QLineEdit *, QString>>;
FieldTexts fieldTexts(const fmQS412 &form)
{
    FieldTexts texts;
    for (QLineEdit *e : form.findChildren<QLineEdit *>())
        if (!e->objectName().isEmpty())
            texts.append({e, e->text()});
    return texts;
}

struct Prepared {
    QList<QPushButton *> pressed;
    QList<QPair<QString, QString>> fields;   // as filled: the period's, then --field
};

// Fills a run's period and fields into the window, each checked as its field
// checks it, and finds its buttons. Whatever is refused is a command-line error.
Prepared prepare(fmQS412 &form, const Request &r, const FieldTexts &fresh)
{
    for (const auto &[edit, text] : fresh)
        edit->setText(text);
    Prepared p;
    for (const QString &button : r.buttons) {
        auto *b = form.findChild<QPushButton *>(button);
        if (!b)
            usage(QStringLiteral("no such button: ") + button);
        p.pressed << b;
    }
    // an earlier button may be what makes a later one available, never the first
    if (!p.pressed.first()->isEnabled())
        usage(QStringLiteral("the button is not available: ") + p.pressed.first()->objectName());
    if (r.period) {
        auto named = [&r](const QString &field) {
            return std::any_of(r.fields.begin(), r.fields.end(), [&](const auto &f) { return f.first == field; });
        };
        for (QPushButton *b : p.pressed) {
            const auto own = period::FieldsOf(pageOf(form, b), b->objectName(), *r.period);
            if (!own)
                refuse(QStringLiteral("--period: %1 (%2) has no period fields").arg(b->objectName(), pageOf(form, b)));
            for (const auto &f : *own)
                if (!p.fields.contains(f) && !named(f.first))   // a --field for the same field wins
                    p.fields.append(f);
        }
    }
    p.fields += r.fields;
    for (const auto &f : p.fields)
        applyField(form, f.first, f.second);
    // once more with every field filled: some checks weigh a field against
    // another (the day ranges, the cut-off and the start month)
    for (const auto &f : p.fields)
        if (const QString refusal = CheckOnLeaving(form, form.findChild<QLineEdit *>(f.first)); !refusal.isEmpty())
            refuse(f.first + QStringLiteral(": ") + refusal);
    return p;
}

// Presses a prepared run's buttons and saves its files: its status.
int press(fmQS412 &form, const Prepared &p, BatchModal &m)
{
    // what the window shows beside a field (a unit code nobody knows) is told, the run goes on
    for (const auto &f : p.fields)
        if (const QString notice = FieldNotice(form, form.findChild<QLineEdit *>(f.first)); !notice.isEmpty())
            say("message:", f.first + QStringLiteral("=") + f.second + QStringLiteral(": ") + notice);
    const QList<QPushButton *> &pressed = p.pressed;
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
        QPushButton *b = pressed[i];
        // an earlier button may be what makes a later one available
        if (!b->isEnabled())
            usage(QStringLiteral("the button is not available: ") + b->objectName());
        const QString name = b->objectName();
        m.lastButton = i == pressed.size() - 1;
        m.previewShown = m.exportFailed = false;
        gTaiShinFileWritten = false;
        const int recordsBefore = m.errorRecords;
        const quint64 statementsBefore = StatementsRun();
        clock.start();
        b->click();

        int status = 0;
        switch (kindOf(name)) {
        case ReportButton: status = m.previewShown ? 0 : 1; break;
        case BankButton:
            // 0 only when the file was written whole and the summary shown
            status = gTaiShinFileWritten ? 0 : 1;
            if (gTaiShinFileWritten) {
                m.written.insert(m.save);
                time("bank file written");
            }
            break;
        case GridButton:
            // a grid button that refuses its input (a missing number, a
            // date that is none) stops with its message before any query
            status = StatementsRun() == statementsBefore ? 1 : 0;
            break;
        }
        if (m.exportFailed || m.errorRecords != recordsBefore)
            status = 2;
        // a grid is saved only when its query ran to its end
        if (kindOf(name) == GridButton && m.lastButton && status == 0) {
            time("grid ready");
            const FlexGrid &grid = (isAnalysis(name) ? form.fgCU : form.fgList)->grid();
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
        progress().Cancel();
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
    stopOnSignals();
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
    gErrRecordHook = nullptr;
    gDbNotice = nullptr;
    gCN.Close();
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

    // the time limit covers everything from here, the connection included
    std::unique_ptr<Watchdog> watchdog;
    if (timeout > 0)
        watchdog = std::make_unique<Watchdog>(timeout);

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
    gStatusEcho = [](const QString &t) { say("status:", t); };
    gStatusHoldMs = 0;   // nobody watches the bar
    gErrRecordHook = [&m](const QString &, const QString &body) { m->Record(body); };
    gDbNotice = [](const QString &notice) { say("message:", notice); };
    RegisterModalWindows(false);   // the message dialog; no one watches a progress window

    int exitCode = 1;
    try {
        InitGlobal();
        // Reports K and L write their statements to the activity log; a failed
        // log line is an error record and fails the run. An installation has
        // its LOG folder; a runner started from a build tree gets one here.
        QDir().mkpath(QFileInfo(gLogFile).absolutePath());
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
        SetDBType(&gCN, connect);
        gHeadquartersConnected = hq;

        // ---- output files checked before anything runs (the open database is known now) ----
        for (const auto &out : outputs) {
            const QString why = out.second.isEmpty() ? QString() : outputfile::TargetRefusal(out.second);
            if (!why.isEmpty()) {
                m->cannotWrite(out.second, why);
                return 2;
            }
        }

        InitZQ7(false);

        fmQS412 form;
        form.Form_Load();
        const FieldTexts fresh = fieldTexts(form);
        // a job is checked whole before its first button: a field it refuses
        // must not stop the month's closing halfway
        if (!jobFile.isEmpty())
            for (const Request &r : requests) {
                errorContext = r.context;
                prepare(form, r, fresh);
            }

        exitCode = 0;
        for (size_t k = 0; k < requests.size(); ++k) {
            Request &r = requests[k];
            if (k > 0) {
                m = r.batch.get();
                SetModal(std::move(r.batch));
            }
            int status;
            try {
                errorContext = r.context;
                status = press(form, prepare(form, r, fresh), *m);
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

#include "cmdline.h"
#include "stderrlog.h"
#include "base/globals.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace runner {

const char *const UsageText =
    "usage: qs412-report --connect CONNSTR | --connect-file FILE [--connect-reports CONNSTR | --connect-reports-file FILE]\n"
    "                    [--hq] [--ini FILE] [--apid ID]\n"
    "                    --button NAME [--button NAME]... [--field NAME=VALUE]...\n"
    "                    [--csv FILE] [--xls FILE] [--xlsx FILE] [--data FILE] [--pdf FILE] [--save FILE] [--input TEXT]... [--answer yes|no]...\n"
    "                    [--period NAME] [--today YYYY-MM-DD] [--timeout SECONDS]\n"
    "       qs412-report --connect CONNSTR | --connect-file FILE [--connect-reports CONNSTR | --connect-reports-file FILE]\n"
    "                    [--hq] [--ini FILE] [--apid ID]\n"
    "                    --job FILE [--today YYYY-MM-DD] [--timeout SECONDS]\n"
    "       qs412-report --help | --version\n";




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
        "  --connect-reports CONNSTR, --connect-reports-file FILE\n"
        "                         where the buttons read (a standby, say; or QS412_CONNECT_REPORTS); the tax\n"
        "                         number is stored through --connect. A SERVER= list of hosts lands the first\n"
        "                         on a server that takes writes and prefers a standby for the reports\n"
        "  --hq                   the connection is the headquarters ticket database\n"
        "  --ini FILE             the settings file (IDPARAM.INI) to read; must exist and be readable\n"
        "  --apid ID              the site id (ZHQ at headquarters)\n"
        "  --button NAME          a button to press; several are pressed in order on one window\n"
        "  --field NAME=VALUE     a field's text, checked as the field checks it when the user leaves it\n"
        "  --csv FILE, --xls FILE the last report's export (the preview's 存檔CSV / 存檔XLS), or a grid button's grid (CSV)\n"
        "  --xlsx FILE            the last report's export as a typed workbook (the preview's 存檔XLSX)\n"
        "  --data FILE            the last button's data export, one typed row per record (the preview's\n"
        "                         存檔資料): FILE.csv as UTF-8 text, any other name as a workbook (.xlsx)\n"
        "  --pdf FILE             the last report's pages as PDF\n"
        "  --save FILE            the answer to a save-file dialog outside the preview (the bank file)\n"
        "  --input TEXT           the next answer to an input box\n"
        "  --answer yes|no        the next answer to a question\n"
        "  --period NAME          the period fields of the buttons' page, counted from today: yesterday,\n"
        "                         this-month, last-month, this-year, last-year, last-12-months (whole months\n"
        "                         and years; a --field for the same field wins)\n"
        "  --today YYYY-MM-DD     the day --period counts from (a rerun)\n"
        "  --job FILE             runs the sections of a job file in order (button, field, period, csv, xls,\n"
        "                         xlsx, data, pdf, save, input, answer = VALUE); one result: line per section\n"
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
QString readConnectFile(const QString &path, const QString &option)
{
    QFile f(path);
    if (!f.exists())
        usage(option + QStringLiteral(": no such file: ") + path);
    if (f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        usage(option + QStringLiteral(": the file must be readable by its owner only (chmod 600): ") + path);
    if (!f.open(QIODevice::ReadOnly))
        usage(option + QStringLiteral(": cannot read ") + path + QStringLiteral(": ") + f.errorString());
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
        ShowErrLog(FieldCheckLabel(name), e);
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

QString errorContext;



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

} // namespace runner

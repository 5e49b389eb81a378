#pragma once
// The command line and job files of the runner: its options, the buttons it
// may press, the fields it fills (checked as the window checks them) and the
// files each button can write. Whatever they refuse is a UsageError (exit 3).
#include "batch.h"

namespace runner {

extern const char *const UsageText;
// A wrong command line ends the run with status 3, after the windows and the
// connection are closed in order.
struct UsageError {};

// Where in a job file the refused value stands ("" on the command line).
extern QString errorContext;

[[noreturn]] void refuse(const QString &why);
// refuse() with the usage text after the message.
[[noreturn]] void usage(const QString &why);

// The buttons that fill a grid on screen rather than open a preview: their
// output is the grid as the user sees it.
bool fillsGrid(const QString &button);
// Why a button is refused ("" when it may be pressed): the runner presses
// reports, grid queries and the bank file, never a button that writes to the
// database, opens a picker or steps a field.
QString buttonRefusal(const QString &button);
enum OutputKind { ReportOutput = 1, GridOutput = 2, BankOutput = 4 };
OutputKind kindOf(const QString &button);
// The grid print prints the grid an analysis filled before it.
bool isAnalysis(const QString &button);
// Where a button is not offered ("" when it is).
QString unavailable(const Site &site, const ReportButton &b);

void printHelp();
// The connection string of a file that only its owner may read.
QString readConnectFile(const QString &path, const QString &option);
void checkIni(const QString &path);
// A field's check on the run's criteria; a refusal is a command-line error.
void checkField(ReportCriteria &c, const QString &name);
// A value into its field as if typed, checked as the field checks it.
void applyField(ReportCriteria &c, const QString &name, const QString &value);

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
inline const OutputOption Outputs[] = {
    {"--csv", &BatchModal::csv, ReportOutput | GridOutput, false, "the last button's export (a report) or its grid (a grid button)"},
    {"--xls", &BatchModal::xls, ReportOutput, false, "the last button's export, when it is a report"},
    {"--xlsx", &BatchModal::xlsx, ReportOutput, false, "the last button's typed workbook, when it is a report"},
    {"--data", &BatchModal::data, ReportOutput | GridOutput, false,
     "the last button's data export (a report's or a grid's): .csv UTF-8, any other name .xlsx"},
    {"--pdf", &BatchModal::pdf, ReportOutput, false, "the last button's pages, when it is a report"},
    {"--save", &BatchModal::save, BankOutput, true, "the bank file (cmd2TaiShinFile), wherever it is in the run"},
};
QString outputsHelp();
// Refuses a command line that asks for a file no pressed button can write.
void checkOutputsWritable(const BatchModal &m, const QStringList &buttons);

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
inline const QStringList RepeatableKeys = {QStringLiteral("button"), QStringLiteral("field"), QStringLiteral("input"), QStringLiteral("answer")};
// Every key of a job section: the options of one run without their --.
QString sectionKeys();
// The options of one run: on the command line, and as the keys of a job
// section (without their --). False when `a` is none of them.
bool takeRunOption(const QString &a, const std::function<QString()> &value, Request &r);

} // namespace runner

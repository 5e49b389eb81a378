// qs412-report: presses buttons of the main window without a screen, for
// reports on a schedule and for end-to-end checks.
//
//   qs412-report --connect CONNSTR | --connect-file FILE [--hq] [--ini FILE] [--apid ID]
//                --button NAME [--button NAME]... [--field NAME=VALUE]...
//                [--csv FILE] [--xls FILE] [--pdf FILE] [--save FILE]
//                [--input TEXT]... [--answer yes|no]...
//
// The connection string may also come from the environment (QS412_CONNECT):
// a password on the command line is visible to every local user.
//
// Buttons are pressed in order on one window; the exit status and the output
// files are those of the last. Exit status: 0 a preview was produced (a grid
// button: its handler ran to its end); 1 the handler stopped with a message
// and no preview; 2 a failure was reported with an error record; 3 the command
// line was wrong (unknown option, field or button, or a button that writes).
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "reportoutput/PreviewWindow.h"
#include "reportoutput/export.h"
#include "startup/bmZQ0102.h"
#include "startup/fdZQ7.h"
#include "startup/fonts.h"
#include "startup/globals.h"
#include "startup/modal.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <cstdio>

namespace {
void say(const char *kind, const QString &text)
{
    // one line per message: line breaks inside a message become blanks
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    fprintf(stderr, "%s %s\n", kind, t.trimmed().toUtf8().constData());
    fflush(stderr);
}

// A wrong command line ends the run with status 3, after the windows and the
// connection are closed in order.
struct UsageError {};

[[noreturn]] void usage(const QString &why)
{
    say("error:", why);
    fprintf(stderr, "usage: qs412-report --connect CONNSTR | --connect-file FILE [--hq] [--ini FILE] [--apid ID]\n"
                    "                    --button NAME [--button NAME]... [--field NAME=VALUE]...\n"
                    "                    [--csv FILE] [--xls FILE] [--pdf FILE] [--save FILE] [--input TEXT]... [--answer yes|no]...\n");
    throw UsageError{};
}

// The buttons that write to the database are not for a batch run.
bool writes(const QString &button)
{
    return button == QLatin1String("cmdGenDetail") || button == QLatin1String("cmdSelectStore");
}

// The buttons that fill a grid on screen rather than open a preview: their
// output is the grid as the user sees it.
bool fillsGrid(const QString &button)
{
    static const QStringList grid = {QStringLiteral("cmdQueryB"), QStringLiteral("cmdQuery"), QStringLiteral("cmdStoreChk01"),
                                     QStringLiteral("cmdStoreChk02"), QStringLiteral("cmdStoreChk03")};
    return grid.contains(button);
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

// Every modal step of a run, answered without a screen.
class BatchModal : public Modal {
public:
    QQueue<bool> answers;   // --answer values, in order
    QQueue<QString> inputs; // --input values, in order
    QString csv, xls, pdf, save;
    bool lastButton = true;   // only the last button's preview is saved
    bool previewShown = false, errorRecord = false, exportFailed = false;
    std::function<void()> onPreview;

    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &) override
    {
        // the error reporters show the record's body in an exclamation box
        bool error = icon == MsgIcon::Exclamation && text.startsWith(QStringLiteral("處理程序:"));
        if (error)
            errorRecord = true;
        say(error ? "error:" : "message:", text);
        if (buttons == MsgButtons::OK)
            return MsgAnswer::OK;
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
    QString SaveFileName(const QString &, const QString &, const QString &) override
    {
        return savingPreview ? pendingSave : save;
    }
    bool PrinterDialog(QPrinter &) override { return false; }
    void Beep() override {}

private:
    QString pendingSave;
    bool savingPreview = false;

    // The preview's own buttons write the files, so they hold exactly what a user would save.
    void savePreview(PreviewWindow &pv)
    {
        auto saveWith = [&](QPushButton *button, const QString &path) {
            if (path.isEmpty())
                return;
            if (!button->isVisibleTo(&pv)) {
                say("error:", QStringLiteral("this report cannot be saved as a file: ") + path);
                exportFailed = true;
                return;
            }
            pendingSave = path;
            savingPreview = true;
            button->click();
            savingPreview = false;
            pendingSave.clear();
            if (!QFileInfo::exists(path))
                exportFailed = true;
        };
        saveWith(pv.cmdSaveDoc, csv);
        saveWith(pv.cmdSaveXLS, xls);
        if (!pdf.isEmpty()) {
            try {
                pv.vsp.SavePdf(pdf);
            } catch (const std::exception &e) {
                say("error:", QString::fromUtf8(e.what()));
                exportFailed = true;
            }
        }
    }
};
} // namespace

int run(QApplication &app);

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    gCN.Close();
    return code;
}

int run(QApplication &app)
{
    // files named on the command line are relative to where it was given;
    // start-up makes the program folder the current folder
    const QString startDir = QDir::currentPath();
    auto absolute = [&startDir](const QString &p) { return p.isEmpty() ? p : QDir(startDir).absoluteFilePath(p); };

    QString connect, connectFile, ini, apid;
    QStringList buttons;
    bool hq = false;
    QList<QPair<QString, QString>> fields;
    auto batch = std::make_unique<BatchModal>();
    QStringList args = app.arguments().mid(1);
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
        else if (a == QLatin1String("--save")) batch->save = value();
        else if (a == QLatin1String("--input")) batch->inputs.enqueue(value());
        else if (a == QLatin1String("--ini")) ini = value();
        else if (a == QLatin1String("--apid")) apid = value();
        else if (a == QLatin1String("--button")) buttons << value();
        else if (a == QLatin1String("--csv")) batch->csv = value();
        else if (a == QLatin1String("--xls")) batch->xls = value();
        else if (a == QLatin1String("--pdf")) batch->pdf = value();
        else if (a == QLatin1String("--field")) {
            QString f = value();
            int eq = f.indexOf(QLatin1Char('='));
            if (eq <= 0)
                usage(QStringLiteral("--field wants NAME=VALUE: ") + f);
            fields.append({f.left(eq), f.mid(eq + 1)});
        } else if (a == QLatin1String("--answer")) {
            QString v = value().toLower();
            if (v != QLatin1String("yes") && v != QLatin1String("no"))
                usage(QStringLiteral("--answer takes yes or no"));
            batch->answers.enqueue(v == QLatin1String("yes"));
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(QStringLiteral("help"));
        } else {
            usage(QStringLiteral("unknown option ") + a);
        }
    }
    batch->csv = absolute(batch->csv);
    batch->xls = absolute(batch->xls);
    batch->pdf = absolute(batch->pdf);
    batch->save = absolute(batch->save);
    ini = absolute(ini);
    if (!connect.isEmpty() && !connectFile.isEmpty())
        usage(QStringLiteral("--connect and --connect-file exclude each other"));
    if (!connectFile.isEmpty())
        connect = readConnectFile(absolute(connectFile));
    if (connect.isEmpty())
        connect = qEnvironmentVariable("QS412_CONNECT");
    if (connect.isEmpty() || buttons.isEmpty())
        usage(QStringLiteral("--button and a connection (--connect, --connect-file or QS412_CONNECT) are required"));
    for (const QString &button : buttons)
        if (writes(button))
            usage(QStringLiteral("the batch runner never writes to the database: ") + button + QStringLiteral(" is refused"));

    BatchModal &m = *batch;
    SetModal(std::move(batch));
    gStatusEcho = [](const QString &t) { say("status:", t); };
    gStatusHoldMs = 0;   // nobody watches the bar

    int exitCode = 1;
    try {
        InitGlobal();
        if (!ini.isEmpty()) {
            gIniFile = ini;
            ReadIdParam();
        }
        gAPID = apid;
        QDir::setCurrent(startDir);   // a database file named relatively
        bool opened = ConnectADO(connect, gCN);
        QDir::setCurrent(AppPath());
        if (!opened) {
            say("error:", QStringLiteral("cannot open the database: ") + MaskPassword(connect));
            return 2;
        }
        SetDBType(&gCN, connect);
        gHeadquartersConnected = hq;
        InitZQ7(false);

        fmQS412 form;
        form.Form_Load();
        for (const auto &f : fields) {
            auto *edit = form.findChild<QLineEdit *>(f.first);
            if (!edit)
                usage(QStringLiteral("no such field: ") + f.first);
            edit->setText(f.second);
        }
        QList<QPushButton *> pressed;
        for (const QString &button : buttons) {
            auto *b = form.findChild<QPushButton *>(button);
            if (!b)
                usage(QStringLiteral("no such button: ") + button);
            pressed << b;
        }
        // QS412_REPORT_TIMING=1: how long the handler took to its preview (benchmarks)
        QElapsedTimer clock;
        m.onPreview = [&clock] {
            if (qEnvironmentVariableIntValue("QS412_REPORT_TIMING"))
                say("timing:", QStringLiteral("preview ready after %1 s").arg(clock.nsecsElapsed() / 1e9, 0, 'f', 3));
        };
        for (int i = 0; i < pressed.size(); ++i) {
            QPushButton *b = pressed[i];
            // an earlier button may be what makes a later one available
            if (!b->isEnabled())
                usage(QStringLiteral("the button is not available: ") + b->objectName());
            m.lastButton = i == pressed.size() - 1;
            m.previewShown = m.errorRecord = m.exportFailed = false;
            clock.start();
            b->click();
        }
        const QString last = buttons.last();
        if (fillsGrid(last)) {
            exitCode = m.errorRecord ? 2 : 0;
            const FlexGrid &grid = (last.startsWith(QLatin1String("cmdStoreChk")) ? form.fgCU : form.fgList)->grid();
            if (!m.csv.isEmpty() && !SaveCSV(VisibleGridRows(grid), m.csv)) {
                say("error:", QStringLiteral("cannot write ") + m.csv);
                exitCode = 2;
            }
        } else {
            exitCode = m.previewShown ? (m.exportFailed ? 2 : 0) : (m.errorRecord ? 2 : 1);
        }
    } catch (const ProgramEnd &) {
        exitCode = m.errorRecord ? 2 : 1;
    } catch (const std::exception &e) {
        say("error:", QString::fromUtf8(e.what()));
        exitCode = 2;
    }
    return exitCode;
}

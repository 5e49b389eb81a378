#pragma once
// Every modal step of the program goes through this one seam: message boxes,
// the input box, modal windows (frmSure, pickers, previews), the save-file
// dialog, the printer dialog and the beep. The desktop implementation shows
// real windows; the scripted one (tests, the batch runner) records what would
// have been shown and answers from a queue, so nothing ever blocks.
#include "run/progress.h"
#include <QElapsedTimer>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <variant>

class QWidget;
class QPrinter;

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgAnswer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

class Modal {
public:
    virtual ~Modal() = default;
    // The title defaults to the program's title. A YesNo box closed with Esc
    // or its title-bar box answers Cancel.
    virtual MsgAnswer MsgBox(const QString &text, MsgIcon icon = MsgIcon::None,
                             MsgButtons buttons = MsgButtons::OK, const QString &title = {}) = 0;
    // Returns the typed text, "" when cancelled.
    virtual QString InputBox(const QString &prompt, const QString &title = {}, const QString &def = {}) = 0;
    // Shows the window modally and returns once it is hidden or closed. The
    // window's own buttons decide the answer and hide it.
    virtual void ShowModal(QWidget &window) = 0;
    // Returns the chosen path, "" when cancelled. The filter is the program's
    // "name|pattern|name|pattern|" form. The dialog asks whether to replace a
    // file that exists, unless the caller asks its own question about it
    // (askOverwrite false): one question, never two that contradict each other.
    virtual QString SaveFileName(const QString &title, const QString &filter, const QString &proposed,
                                 bool askOverwrite = true) = 0;
    virtual bool PrinterDialog(QPrinter &printer) = 0;
    virtual void Beep() = 0;
};

// The seam's front: forwards every step to the installed implementation.
// After the user cancelled a run, the run's remaining steps are answered as
// cancelled without showing anything (no preview, no file, no message).
Modal &modal();
// Installs an implementation (tests, the batch runner); returns the previous one.
std::unique_ptr<Modal> SetModal(std::unique_ptr<Modal> m);

// The save dialogs start where the user saved last (kept per user in the
// settings store), the documents folder the first time.
QString SaveDialogFolder();
void RememberSaveFolder(const QString &file);
// The extension a Qt name filter stands for ("csv檔案(*.csv)" -> "csv"), "" for several or any.
QString FilterSuffix(const QString &qtFilter);

class DesktopModal : public Modal {
public:
    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title) override;
    QString InputBox(const QString &prompt, const QString &title, const QString &def) override;
    void ShowModal(QWidget &window) override;
    QString SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite) override;
    bool PrinterDialog(QPrinter &printer) override;
    void Beep() override;
};

// Answers, in order, for the scripted seam. A text answers a message box
// ("OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore"), an input box or a
// save dialog (the text itself), a printer dialog ("OK"/"Cancel"), or a modal
// window (the objectName of the button to click; "close" closes it as the
// title-bar box does). A function receives the modal window and acts on it.
using ScriptedAnswer = std::variant<QString, std::function<void(QWidget &)>>;

struct ShownStep {
    QString kind;       // "msgbox", "inputbox", "window", "savefile", "printer"
    QString title;
    QString text;       // message text, prompt, window text or objectName, proposed file name
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    QString detail;     // the save dialog's filter, the input box's default
    bool asksOverwrite = false;   // a save dialog that asks before replacing a file
};

class ScriptedModal : public Modal {
public:
    QQueue<ScriptedAnswer> answers;
    QList<ShownStep> shown;
    int beeps = 0;
    // Runs inside every modal step, where the user would be looking at it
    // (for checks on what the program holds while a window waits).
    std::function<void(const ShownStep &)> whileShown;
    // What the user sets in a printer dialog answered "OK" (printer, range, copies).
    std::function<void(QPrinter &)> printerChoice;
    // With no answer queued: a message box takes its first button, an input
    // box or save dialog is cancelled, a window is closed, a printer dialog cancelled.
    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title) override;
    QString InputBox(const QString &prompt, const QString &title, const QString &def) override;
    void ShowModal(QWidget &window) override;
    QString SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite) override;
    bool PrinterDialog(QPrinter &printer) override;
    void Beep() override { ++beeps; }

    // Texts of every message shown so far (boxes and the message dialog), for assertions.
    QStringList Messages() const;
    // Hook that lets a window report the text it shows (frmSure its message).
    static inline const char *TextProperty = "modalText";

private:
    // The step just recorded is shown: the next answer, when it is a text ("" none).
    QString textAnswer();
};

// Convenience for tests and the batch runner: installs a ScriptedModal and
// returns it (owned by the seam).
ScriptedModal &UseScriptedModal();

// ---- telling and asking with the program's message dialog ----

// The program's own message dialog (large buttons) registers here, so that
// lower layers can tell the user something without including a window.
// question: OK and Cancel; otherwise a notice with OK only. True for OK.
using MessageDialog = std::function<bool(const QString &text, const QString &title, bool question,
                                         const QString &okCaption, const QString &cancelCaption)>;
void RegisterMessageDialog(MessageDialog dialog);
// A notice with OK only, in the message dialog (a message box without one).
void Tell(const QString &text, const QString &title = QString());
// A question; true when answered with OK.
bool Ask(const QString &text, const QString &title = QString(), const QString &okCaption = QStringLiteral("確定"),
         const QString &cancelCaption = QStringLiteral("取消"));

// ---- the status line ----

// The main window's status line registers here, so that reports and lower
// layers tell short messages without a window; the batch runner registers one
// that writes them to stderr. Without one, the texts are only kept.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    // A message the user should notice (the line flashes and beeps).
    virtual void Show(const QString &text, int beeps) = 0;
    // The line's text alone: how a run ended, what a long task is at.
    virtual void Set(const QString &text) = 0;
    // Emptied at the start of a run, without telling anyone.
    virtual void Clear() = 0;
    virtual QString Text() const = 0;
};
void RegisterStatusLine(std::unique_ptr<StatusLine> line);
void ShowStatus(const QString &text, int beeps = 2);
void SetStatus(const QString &text);
void ClearStatus();
QString StatusText();


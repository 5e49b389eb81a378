/*
 * Routes every message box, input prompt, modal window, save dialog and print dialog through one
 * front object, modal(). The front forwards to a swappable back end: DesktopModal with real Qt
 * dialogs by default, or whatever SetModal installed, such as ScriptedModal. Once progress reports
 * a cancel, the front shows nothing and answers at once. Otherwise it pauses progress while the
 * user is asked and notes the run's latest outcome. Tell and Ask prefer a registered message
 * dialog to a message box, and the status functions go to a registered StatusLine or to one that
 * only keeps the text. ScriptedModal records each step in shown and consumes queued answers in
 * order.
 */
#include "base/modal.h"
#include "base/desktoptexts.h"
#include "base/qserror.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QTreeView>
#include <QWidget>
#include <condition_variable>
#include <exception>
#include <thread>

namespace {
std::unique_ptr<Modal> &current()
{
    // The back end starts as DesktopModal; SetModal swaps it, and the front forwards to whatever
    // is stored here at the time of each call.
    static std::unique_ptr<Modal> m = std::make_unique<DesktopModal>();
    return m;
}

// The save dialog's opening size: room for the places beside the folder's
// files with their size, type and date.
constexpr QSize SaveDialogSize(860, 520);

QString programTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("票券回收統計") : title;
}
} // namespace

namespace {
// A message window reports its text; its question form shows cmdCancel.
bool isQuestionWindow(QWidget &window)
{
    auto *cancel = window.findChild<QAbstractButton *>(QStringLiteral("cmdCancel"));
    // isVisibleTo judges visibility relative to the window itself, so the answer holds even before
    // the window is shown.
    return cancel && cancel->isVisibleTo(&window);
}

QString oneLine(const QString &text)
{
    return text.simplified();
}

// Every modal step passes here: while it waits for the user the progress
// window stays away, after a cancel nothing is shown at all, and what the
// run last told the user is kept for the status line.
class ModalFront : public Modal {
public:
    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title) override
    {
        // After a cancel nothing is shown: an OK box gets OK, YesNo gets No, AbortRetryIgnore gets
        // Abort, and every other set gets Cancel.
        if (progress().Cancelled())
            return buttons == MsgButtons::OK ? MsgAnswer::OK
                 : buttons == MsgButtons::YesNo ? MsgAnswer::No
                 : buttons == MsgButtons::AbortRetryIgnore ? MsgAnswer::Abort : MsgAnswer::Cancel;
        // Only plain OK messages count as the run's outcome; questions are not noted.
        if (buttons == MsgButtons::OK)
            progress().NoteOutcome(oneLine(text));
        // Progress is paused for the lifetime of this scope, so it resumes even if the back end
        // throws.
        Paused p;
        return current()->MsgBox(text, icon, buttons, title);
    }
    QString InputBox(const QString &prompt, const QString &title, const QString &def) override
    {
        if (progress().Cancelled())
            return {};
        Paused p;
        return current()->InputBox(prompt, title, def);
    }
    void ShowModal(QWidget &window) override
    {
        if (progress().Cancelled()) {
            window.hide();
            return;
        }
        // A window with TextProperty is a message window, and its text becomes the outcome unless
        // it asks a question. Any other window notes the page count once pages exist, so 12 pages
        // give "完成 (12 頁)"; with no pages nothing is noted.
        const QVariant text = window.property(ScriptedModal::TextProperty);
        if (text.isValid()) {
            if (!isQuestionWindow(window))
                progress().NoteOutcome(oneLine(text.toString()));
        } else if (progress().Pages() > 0) {
            progress().NoteOutcome(QStringLiteral("完成 (%1 頁)").arg(progress().Pages()));
        }
        Paused p;
        current()->ShowModal(window);
    }
    QString SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite) override
    {
        if (progress().Cancelled())
            return {};
        Paused p;
        return current()->SaveFileName(title, filter, proposed, askOverwrite);
    }
    bool PrinterDialog(QPrinter &printer) override
    {
        if (progress().Cancelled())
            return false;
        Paused p;
        return current()->PrinterDialog(printer);
    }
    void Beep() override
    {
        if (!progress().Cancelled())
            current()->Beep();
    }

private:
    struct Paused {
        Paused() { progress().Pause(); }
        ~Paused() { progress().Resume(); }
    };
};

MessageDialog &messageDialog()
{
    static MessageDialog d;
    return d;
}

} // namespace

Modal &modal()
{
    static ModalFront front;
    return front;
}

void RegisterMessageDialog(MessageDialog dialog) { messageDialog() = std::move(dialog); }

void Tell(const QString &text, const QString &title)
{
    // The registered dialog gets the fixed captions and false for its question flag, and its
    // result is ignored.
    if (messageDialog()) {
        messageDialog()(text, title, false, QStringLiteral("確定"), QStringLiteral("取消"));
        return;
    }
    modal().MsgBox(text, MsgIcon::Information, MsgButtons::OK, title);
}

bool Ask(const QString &text, const QString &title, const QString &okCaption, const QString &cancelCaption)
{
    // The registered dialog's answer is returned as is. Without one, only an OK answer counts as
    // agreement, so Cancel or Esc gives false.
    if (messageDialog())
        return messageDialog()(text, title, true, okCaption, cancelCaption);
    return modal().MsgBox(text, MsgIcon::Question, MsgButtons::OKCancel, title) == MsgAnswer::OK;
}

namespace {
// Without a window the texts are kept, so that a run can still tell how it ended.
class KeptStatusLine : public StatusLine {
public:
    void Show(const QString &text, int) override { m_text = text; }
    void Set(const QString &text) override { m_text = text; }
    void Clear() override { m_text.clear(); }
    QString Text() const override { return m_text; }

private:
    QString m_text;
};

std::unique_ptr<StatusLine> &statusLine()
{
    static std::unique_ptr<StatusLine> line = std::make_unique<KeptStatusLine>();
    return line;
}
} // namespace

void RegisterStatusLine(std::unique_ptr<StatusLine> line)
{
    // A null line restores the text-keeping default, so statusLine() never holds null.
    statusLine() = line ? std::move(line) : std::make_unique<KeptStatusLine>();
}

void ShowStatus(const QString &text, int beeps) { statusLine()->Show(text, beeps); }
void SetStatus(const QString &text) { statusLine()->Set(text); }
void ClearStatus() { statusLine()->Clear(); }
QString StatusText() { return statusLine()->Text(); }

std::unique_ptr<Modal> SetModal(std::unique_ptr<Modal> m)
{
    // The previous back end goes back to the caller, who can reinstall it with another SetModal.
    std::swap(current(), m);
    return m;
}

ScriptedModal &UseScriptedModal()
{
    auto s = std::make_unique<ScriptedModal>();
    ScriptedModal &ref = *s;
    // The returned reference is valid only while this ScriptedModal stays installed; a later
    // SetModal hands it back to its caller, who may destroy it.
    SetModal(std::move(s));
    return ref;
}

// ---- desktop ----

MsgAnswer DesktopModal::MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title)
{
    // Parented to the active window, so the box opens over whichever window is in front.
    QMessageBox box(QApplication::activeWindow());
    box.setFont(MessageFont());
    box.setWindowTitle(programTitle(title));
    box.setText(text);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    // Each Qt button is paired with the answer it maps to, and the first pair also supplies the
    // default button.
    struct B { QMessageBox::StandardButton sb; MsgAnswer a; };
    QList<B> list;
    switch (buttons) {
    case MsgButtons::OK: list = {{QMessageBox::Ok, MsgAnswer::OK}}; break;
    case MsgButtons::OKCancel: list = {{QMessageBox::Ok, MsgAnswer::OK}, {QMessageBox::Cancel, MsgAnswer::Cancel}}; break;
    case MsgButtons::AbortRetryIgnore:
        list = {{QMessageBox::Abort, MsgAnswer::Abort}, {QMessageBox::Retry, MsgAnswer::Retry}, {QMessageBox::Ignore, MsgAnswer::Ignore}};
        break;
    case MsgButtons::YesNoCancel:
        list = {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}, {QMessageBox::Cancel, MsgAnswer::Cancel}};
        break;
    case MsgButtons::YesNo: list = {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}}; break;
    case MsgButtons::RetryCancel: list = {{QMessageBox::Retry, MsgAnswer::Retry}, {QMessageBox::Cancel, MsgAnswer::Cancel}}; break;
    }
    QMessageBox::StandardButtons sbs;
    for (const B &b : list)
        sbs |= b.sb;
    box.setStandardButtons(sbs);
    box.setDefaultButton(list.first().sb);
    // Qt lets Esc and the title-bar box click 否; a question of yes and no
    // closed that way answers neither (the caller may take it as "stop")
    if (buttons == MsgButtons::YesNo) {
        // A hidden button can still act as the escape target: exec then returns
        // QMessageBox::Cancel, which is not in list.
        QAbstractButton *neither = box.addButton(QMessageBox::Cancel);
        neither->hide();
        box.setEscapeButton(neither);
    }
    int r = box.exec();
    for (const B &b : list)
        if (r == b.sb)
            return b.a;
    // closed with Esc or the title-bar box
    if (buttons == MsgButtons::YesNo)
        return MsgAnswer::Cancel;
    // For the other sets, closed without a listed button: a single button gives its own answer, a
    // set containing Cancel gives Cancel, and otherwise the last answer applies, so
    // AbortRetryIgnore gives Ignore.
    return list.size() == 1 ? list.first().a : (sbs & QMessageBox::Cancel ? MsgAnswer::Cancel : list.last().a);
}

QString DesktopModal::InputBox(const QString &prompt, const QString &title, const QString &def)
{
    bool ok = false;
    QString s = QInputDialog::getText(QApplication::activeWindow(), programTitle(title), prompt,
                                      QLineEdit::Normal, def, &ok);
    return ok ? s : QString();
}

void DesktopModal::ShowModal(QWidget &window)
{
    if (auto dlg = qobject_cast<QDialog *>(&window)) {
        dlg->exec();
        return;
    }
    // A plain window: application-modal until it is hidden or destroyed.
    QPointer<QWidget> w(&window);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    QEventLoop loop;
    // WaitForMoreEvents blocks until an event arrives, so the wait does not spin, and the QPointer
    // ends the loop if the window is destroyed.
    while (w && w->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// The program's filters read "name|pattern|name|pattern|"; Qt's dialog wants "name (pattern);;...".
static QString QtFileFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Names and patterns alternate, and the trailing '|' leaves an unpaired empty last part that
    // the loop bound skips: "CSV|*.csv|All|*.*|" gives "CSV (*.csv);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i], pattern = parts[i + 1];
        if (name.isEmpty() && pattern.isEmpty())
            continue;
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");   // every file, dot or not
        QString shown = name.trimmed();
        if (!shown.endsWith(QLatin1Char(')')))
            shown += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << shown;
    }
    return out.join(QStringLiteral(";;"));
}

QString SaveDialogFolder() { return RememberedFolder(QStringLiteral("SaveDir")); }

void RememberSaveFolder(const QString &file) { RememberFolder(QStringLiteral("SaveDir"), file); }

QString FilterSuffix(const QString &qtFilter)
{
    // "csv檔案(*.csv)": one pattern with a plain extension; "所有檔案 (*)" has none
    static const QRegularExpression one(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)\\s*$"));
    const QRegularExpressionMatch m = one.match(qtFilter);
    // A filter with two patterns, such as "(*.csv *.txt)", also yields an empty suffix, so no
    // extension is added for it.
    return m.hasMatch() ? m.captured(1) : QString();
}

QString DesktopModal::SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite)
{
    // SkipEmptyParts drops empty filters, and with none left filters.value(0) is empty, which sets
    // no default suffix.
    const QStringList filters = QtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // a caller that proposes a whole path keeps a folder of its own for that
    // file (the bank file): the dialog starts there and leaves the exports' folder alone
    const bool ownFolder = QDir::isAbsolutePath(proposed);
    QFileDialog dlg(QApplication::activeWindow(), title, ownFolder ? QFileInfo(proposed).absolutePath() : SaveDialogFolder());
    dlg.setObjectName(QStringLiteral("dlgSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
    dlg.setNameFilters(filters);
    // a name typed without extension gets the one of the chosen filter
    dlg.setDefaultSuffix(FilterSuffix(filters.value(0)));
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&dlg](const QString &f) { dlg.setDefaultSuffix(FilterSuffix(f)); });
    dlg.selectFile(ownFolder ? QFileInfo(proposed).fileName() : proposed);
    // Qt's own dialog opens so small that the places, names, sizes and
    // dates in the window's font are cut off: it opens larger, within the
    // screen, and its detail columns fit what they show
    if (const QScreen *screen = dlg.screen())
        dlg.resize(SaveDialogSize.boundedTo(screen->availableGeometry().size() * 9 / 10));
    // When the dialog holds no child with these object names, the column and splitter adjustments
    // are skipped.
    if (auto *details = dlg.findChild<QTreeView *>(QStringLiteral("treeView")))
        for (int c = 1; c < details->header()->count(); ++c)
            details->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The places pane gets a fifth of the width and the file list gets the rest.
    if (auto *split = dlg.findChild<QSplitter *>(QStringLiteral("splitter")))
        split->setSizes({dlg.width() / 5, dlg.width() * 4 / 5});
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    QString chosen = dlg.selectedFiles().constFirst();
    // a native dialog may not apply the default extension itself
    const QString suffix = FilterSuffix(dlg.selectedNameFilter());
    if (!suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + suffix;
    // Only choices made from the exports' folder are remembered, so an absolute proposed path
    // leaves that folder unchanged.
    if (!ownFolder)
        RememberSaveFolder(chosen);
    return chosen;
}

bool DesktopModal::PrinterDialog(QPrinter &printer)
{
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                   | QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintCollateCopies
                   | QAbstractPrintDialog::PrintShowPageSize);
    // the document's pages, which the caller gave as the printer's range
    if (printer.toPage() > 0)
        dlg.setMinMax(1, printer.toPage());
    return dlg.exec() == QDialog::Accepted;
}

void DesktopModal::Beep() { QApplication::beep(); }

// ---- scripted ----

namespace {
MsgAnswer firstAnswer(MsgButtons b)
{
    switch (b) {
    case MsgButtons::OK:
    // The answer a scripted step gives when nothing suitable is queued: the first button of each
    // set.
    case MsgButtons::OKCancel: return MsgAnswer::OK;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNo: return MsgAnswer::Yes;
    case MsgButtons::RetryCancel: return MsgAnswer::Retry;
    }
    return MsgAnswer::OK;
}

MsgAnswer parseAnswer(const QString &s, MsgButtons b)
{
    static const QList<QPair<QString, MsgAnswer>> names = {
        {"OK", MsgAnswer::OK}, {"Cancel", MsgAnswer::Cancel}, {"Abort", MsgAnswer::Abort},
        {"Retry", MsgAnswer::Retry}, {"Ignore", MsgAnswer::Ignore}, {"Yes", MsgAnswer::Yes},
        {"No", MsgAnswer::No}};
    for (const auto &n : names)
        if (s.compare(n.first, Qt::CaseInsensitive) == 0)
            return n.second;
    // Names match case-insensitively and are not checked against the buttons on offer; an unknown
    // name gives the set's first answer.
    return firstAnswer(b);
}
} // namespace

MsgAnswer ScriptedModal::MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title)
{
    // The step is recorded before any answer is chosen, so whileShown sees it exactly as it was
    // shown.
    shown.append({QStringLiteral("msgbox"), programTitle(title), text, icon, buttons, {}});
    if (whileShown)
        whileShown(shown.last());
    // an answer that drives a window is left for the window that comes later
    if (answers.isEmpty() || !std::holds_alternative<QString>(answers.head()))
        return firstAnswer(buttons);
    ScriptedAnswer a = answers.dequeue();
    if (auto s = std::get_if<QString>(&a))
        return parseAnswer(*s, buttons);
    return firstAnswer(buttons);
}

QString ScriptedModal::InputBox(const QString &prompt, const QString &title, const QString &def)
{
    shown.append({QStringLiteral("inputbox"), programTitle(title), prompt, MsgIcon::None, MsgButtons::OK, def});
    return textAnswer();
}

// Shared by InputBox and SaveFileName: whileShown sees the step just recorded, then the next
// queued answer is consumed whatever its kind, and a queued window action yields an empty string.
QString ScriptedModal::textAnswer()
{
    if (whileShown)
        whileShown(shown.last());
    if (answers.isEmpty())
        return {};
    ScriptedAnswer a = answers.dequeue();
    if (auto s = std::get_if<QString>(&a))
        return *s;
    return {};
}

void ScriptedModal::ShowModal(QWidget &window)
{
    // A window is recorded by its TextProperty when it has one and by its object name otherwise;
    // Messages() later lists that text.
    QVariant t = window.property(TextProperty);
    shown.append({QStringLiteral("window"), window.windowTitle(),
                  t.isValid() ? t.toString() : window.objectName(), MsgIcon::None, MsgButtons::OK, {}});
    if (whileShown)
        whileShown(shown.last());
    QPointer<QWidget> w(&window);
    if (!answers.isEmpty()) {
        ScriptedAnswer a = answers.dequeue();
        // A queued function drives the window directly. A string names a button to click, with
        // "close" meaning click nothing, and a name that matches no button is ignored.
        if (auto f = std::get_if<std::function<void(QWidget &)>>(&a)) {
            (*f)(window);
        } else {
            const QString &name = std::get<QString>(a);
            if (name != QLatin1String("close")) {
                if (auto b = window.findChild<QAbstractButton *>(name))
                    b->click();
            }
        }
    }
    // Whatever the answer did, the modal step is over: close what is still open.
    if (w && w->isVisible())
        w->close();
    // A window may refuse close(), so hide() follows and the window is hidden when ShowModal
    // returns.
    if (w && w->isVisible())
        w->hide();
}

QString ScriptedModal::SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite)
{
    shown.append({QStringLiteral("savefile"), title, proposed, MsgIcon::None, MsgButtons::OK, filter, askOverwrite});
    return textAnswer();
}

bool ScriptedModal::PrinterDialog(QPrinter &printer)
{
    shown.append({QStringLiteral("printer"), QString(), QString(), MsgIcon::None, MsgButtons::OK, {}});
    if (whileShown)
        whileShown(shown.last());
    // With no queued answer the print dialog counts as cancelled. Only "OK", in any case, accepts,
    // and only then does printerChoice get the printer to set up.
    if (answers.isEmpty())
        return false;
    ScriptedAnswer a = answers.dequeue();
    if (auto s = std::get_if<QString>(&a)) {
        const bool ok = s->compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
        if (ok && printerChoice)
            printerChoice(printer);
        return ok;
    }
    return false;
}

// Only message boxes and windows are listed, with their recorded text; input, save and printer
// steps are left out.
QStringList ScriptedModal::Messages() const
{
    QStringList out;
    for (const ShownStep &s : shown)
        if (s.kind == QLatin1String("msgbox") || s.kind == QLatin1String("window"))
            out << s.text;
    return out;
}

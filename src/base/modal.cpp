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
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <exception>
#include <thread>

namespace {
std::unique_ptr<Modal> &current()
{
    static std::unique_ptr<Modal> m = std::make_unique<DesktopModal>();
    return m;
}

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
        if (progress().Cancelled())
            return buttons == MsgButtons::OK ? MsgAnswer::OK
                 : buttons == MsgButtons::YesNo ? MsgAnswer::No
                 : buttons == MsgButtons::AbortRetryIgnore ? MsgAnswer::Abort : MsgAnswer::Cancel;
        if (buttons == MsgButtons::OK)
            progress().NoteOutcome(oneLine(text));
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

std::unique_ptr<ProgressView> &progressView()
{
    static std::unique_ptr<ProgressView> v;
    return v;
}

// One thread that runs the blocking statements of a run, one at a time, so
// that the thread of the windows can keep the progress window alive.
class StatementWorker {
public:
    StatementWorker() : m_thread([this] { loop(); }) {}
    ~StatementWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_m);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    // Hands the work over; `waiting` is called on this thread until it is done.
    void Run(const std::function<void()> &work, const std::function<void()> &waiting)
    {
        {
            std::lock_guard<std::mutex> lock(m_m);
            m_work = &work;
            m_error = nullptr;
            m_done = false;
            m_pending = true;
            m_pendingFlag.store(true, std::memory_order_release);
        }
        m_cv.notify_all();
        // Most statements end within microseconds: a short spin spares them the
        // cost of sleeping and waking, which a loop of one statement per row would feel.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (!m_doneFlag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(m_m);
        // The work uses the caller's stack until it is done: nothing may leave
        // this loop before, not even an exception from an event handled here.
        std::exception_ptr waitError;
        while (!m_cv.wait_for(lock, std::chrono::milliseconds(15), [this] { return m_done; })) {
            lock.unlock();
            if (!waitError) {
                try {
                    waiting();
                } catch (...) {
                    waitError = std::current_exception();
                }
            }
            lock.lock();
        }
        m_work = nullptr;
        m_doneFlag.store(false, std::memory_order_relaxed);
        if (m_error)
            std::rethrow_exception(m_error);
        if (waitError)
            std::rethrow_exception(waitError);
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_m);
        for (;;) {
            if (!m_pending && !m_quit) {
                // the next statement of a loop usually follows at once
                lock.unlock();
                const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                while (!m_pendingFlag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil)
                    std::this_thread::yield();
                lock.lock();
            }
            m_cv.wait(lock, [this] { return m_quit || m_pending; });
            if (m_quit)
                return;
            m_pending = false;
            m_pendingFlag.store(false, std::memory_order_relaxed);
            const std::function<void()> *work = m_work;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*work)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_done = true;
            m_doneFlag.store(true, std::memory_order_release);
            m_cv.notify_all();
        }
    }
    std::mutex m_m;
    std::condition_variable m_cv;
    const std::function<void()> *m_work = nullptr;
    bool m_done = true, m_pending = false, m_quit = false;
    std::atomic<bool> m_doneFlag{false}, m_pendingFlag{false};
    std::exception_ptr m_error;
    std::thread m_thread;
};

StatementWorker &statementWorker()
{
    static StatementWorker w;
    return w;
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
    if (messageDialog()) {
        messageDialog()(text, title, false, QStringLiteral("確定"), QStringLiteral("取消"));
        return;
    }
    modal().MsgBox(text, MsgIcon::Information, MsgButtons::OK, title);
}

bool Ask(const QString &text, const QString &title, const QString &okCaption, const QString &cancelCaption)
{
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
    statusLine() = line ? std::move(line) : std::make_unique<KeptStatusLine>();
}

void ShowStatus(const QString &text, int beeps) { statusLine()->Show(text, beeps); }
void SetStatus(const QString &text) { statusLine()->Set(text); }
void ClearStatus() { statusLine()->Clear(); }
QString StatusText() { return statusLine()->Text(); }

void RegisterProgressView(std::unique_ptr<ProgressView> view) { progressView() = std::move(view); }

Progress &progress()
{
    static Progress p;
    return p;
}

void Progress::Begin(const QString &name)
{
    if (m_depth++ > 0)
        return;
    m_name = name;
    m_phase.clear();
    m_outcome.clear();
    m_pages = 0;
    m_pause = 0;
    m_cancelled = false;
    m_clock.start();
    m_showClock.start();
    m_pollClock.start();
}

void Progress::End()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    if (progressView() && progressView()->IsOpen())
        progressView()->Close();
    // the next run, and everything outside runs, starts uncancelled
    m_cancelled = false;
}

void Progress::Phase(const QString &text)
{
    if (m_depth == 0)
        return;
    m_phase = text;
    refreshView(false);
}

void Progress::Cancel()
{
    m_cancelled = true;
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (m_stop)
        m_stop();
}

void Progress::ThrowIfCancelled() const
{
    if (m_cancelled.load())
        throw QsError(qserr::Cancelled, QStringLiteral("已取消"));
}

void Progress::Poll()
{
    if (m_depth == 0)
        return;
    ThrowIfCancelled();
    if (m_pollClock.elapsed() < 50)
        return;
    m_pollClock.restart();
    refreshView(false);
    if (progressView() && progressView()->IsOpen()) {
        QCoreApplication::processEvents();
        ThrowIfCancelled();
    }
}

void Progress::refreshView(bool force)
{
    ProgressView *view = progressView().get();
    if (!view || m_depth == 0 || m_pause > 0 || m_cancelled.load())
        return;
    if (!view->IsOpen()) {
        if (!force && m_showClock.elapsed() < ShowAfterMs)
            return;
        view->Open(m_name);
    }
    view->Update(m_phase, m_clock.elapsed());
}

void Progress::RunBlocking(const std::function<void()> &work, const std::function<void()> &stop, bool onWorker)
{
    ThrowIfCancelled();
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();   // a helper thread's own connection: no window, no cancel
        return;
    }
    if (m_blocking)   // an event handled while a statement runs must not start another on its connection
        throw QsError(qserr::Database, QStringLiteral("資料庫忙碌中, 請稍後再試"));
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = stop;
    }
    m_blocking = true;
    struct Unset {
        Progress &p;
        ~Unset()
        {
            p.m_blocking = false;
            std::lock_guard<std::mutex> lock(p.m_stopMutex);
            p.m_stop = nullptr;
        }
    } unset{*this};
    const bool worker = onWorker && m_depth > 0 && m_pause == 0 && progressView() && QCoreApplication::instance()
                        && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!worker) {
        work();
        return;
    }
    statementWorker().Run(work, [this] {
        refreshView(false);
        // the progress window's 取消 is handled here; the main window's input is not
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
}

bool Progress::Tick()
{
    if (m_cancelled.load())
        return true;
    if (m_depth == 0 || m_pause > 0 || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread() || m_pollClock.elapsed() < 50)
        return false;
    m_pollClock.restart();
    refreshView(false);
    if (progressView() && progressView()->IsOpen())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_cancelled.load();
}

void Progress::Pause()
{
    if (m_depth == 0)
        return;
    if (m_pause++ == 0 && progressView() && progressView()->IsOpen())
        progressView()->Close();
}

void Progress::Resume()
{
    if (m_depth == 0 || m_pause == 0)
        return;
    if (--m_pause == 0)
        m_showClock.restart();
}

void Progress::DocumentPages(int pages)
{
    if (m_depth == 0)
        return;
    m_pages = pages;
    Phase(QStringLiteral("排版 第 %1 頁…").arg(pages));
}

std::unique_ptr<Modal> SetModal(std::unique_ptr<Modal> m)
{
    std::swap(current(), m);
    return m;
}

ScriptedModal &UseScriptedModal()
{
    auto s = std::make_unique<ScriptedModal>();
    ScriptedModal &ref = *s;
    SetModal(std::move(s));
    return ref;
}

// ---- desktop ----

MsgAnswer DesktopModal::MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title)
{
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

QString SaveDialogFolder()
{
    const QString saved = GetSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), QStringLiteral("SaveDir"));
    if (!saved.isEmpty() && QFileInfo(saved).isDir())
        return saved;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void RememberSaveFolder(const QString &file)
{
    SaveSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), QStringLiteral("SaveDir"), QFileInfo(file).absolutePath());
}

QString FilterSuffix(const QString &qtFilter)
{
    // "csv檔案(*.csv)": one pattern with a plain extension; "所有檔案 (*)" has none
    static const QRegularExpression one(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)\\s*$"));
    const QRegularExpressionMatch m = one.match(qtFilter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString DesktopModal::SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite)
{
    const QStringList filters = QtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    QFileDialog dlg(QApplication::activeWindow(), title, SaveDialogFolder());
    dlg.setObjectName(QStringLiteral("dlgSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
    dlg.setNameFilters(filters);
    // a name typed without extension gets the one of the chosen filter
    dlg.setDefaultSuffix(FilterSuffix(filters.value(0)));
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&dlg](const QString &f) { dlg.setDefaultSuffix(FilterSuffix(f)); });
    dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    QString chosen = dlg.selectedFiles().constFirst();
    // a native dialog may not apply the default extension itself
    const QString suffix = FilterSuffix(dlg.selectedNameFilter());
    if (!suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + suffix;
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
    return firstAnswer(b);
}
} // namespace

MsgAnswer ScriptedModal::MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &title)
{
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
    QVariant t = window.property(TextProperty);
    shown.append({QStringLiteral("window"), window.windowTitle(),
                  t.isValid() ? t.toString() : window.objectName(), MsgIcon::None, MsgButtons::OK, {}});
    if (whileShown)
        whileShown(shown.last());
    QPointer<QWidget> w(&window);
    if (!answers.isEmpty()) {
        ScriptedAnswer a = answers.dequeue();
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
    if (w && w->isVisible())
        w->hide();
}

QString ScriptedModal::SaveFileName(const QString &title, const QString &filter, const QString &proposed, bool askOverwrite)
{
    shown.append({QStringLiteral("savefile"), title, proposed, MsgIcon::None, MsgButtons::OK, filter, askOverwrite});
    if (whileShown)
        whileShown(shown.last());
    if (answers.isEmpty())
        return {};
    ScriptedAnswer a = answers.dequeue();
    if (auto s = std::get_if<QString>(&a))
        return *s;
    return {};
}

bool ScriptedModal::PrinterDialog(QPrinter &printer)
{
    shown.append({QStringLiteral("printer"), QString(), QString(), MsgIcon::None, MsgButtons::OK, {}});
    if (whileShown)
        whileShown(shown.last());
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

QStringList ScriptedModal::Messages() const
{
    QStringList out;
    for (const ShownStep &s : shown)
        if (s.kind == QLatin1String("msgbox") || s.kind == QLatin1String("window"))
            out << s.text;
    return out;
}

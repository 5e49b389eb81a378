#include "run/progress.h"
#include "base/qserror.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <thread>

namespace {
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


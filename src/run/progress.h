#pragma once
// The run of one handler, apart from any window: its progress (what it does,
// for how long, the window that shows it), its cancel (from the window's
// button, the runner's time limit or a signal), and the one path every
// blocking statement takes so that a cancel stops it on the server.
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The window that shows a run's progress (name, phase, elapsed time, 取消).
// The desktop's window registers itself; without one, long work shows
// nothing but can still be stopped (the batch runner's time limit).
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void Open(const QString &name) = 0;
    virtual void Update(const QString &phase, qint64 elapsedMs) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};
void RegisterProgressView(std::unique_ptr<ProgressView> view);

// The run of one handler: what it is doing, for how long, and whether the
// user stopped it. Statements run through RunBlocking, so that a statement
// the server holds can be stopped on the server.
class Progress {
public:
    // The window shows once a run has worked this long without asking anything.
    static constexpr int ShowAfterMs = 500;

    // A handler starts (nested runs count as the outer one) and ends.
    void Begin(const QString &name);
    void End();
    bool Active() const { return m_depth > 0; }
    QString Name() const { return m_name; }

    // What the run is doing now ("查詢資料庫…", "排版 第 n 頁…").
    void Phase(const QString &text);
    QString CurrentPhase() const { return m_phase; }
    qint64 Elapsed() const { return m_depth > 0 ? m_clock.elapsed() : 0; }

    // Any thread (the window's button, the runner's time limit or signals):
    // the run is over, and the statement running now is stopped on the server.
    void Cancel();
    bool Cancelled() const { return m_cancelled.load(); }
    // Throws the cancelled outcome (QsError qserr::Cancelled) once cancelled.
    void ThrowIfCancelled() const;
    // Between rows: throws once cancelled, and lets the window react now and then.
    void Poll();

    // Runs one blocking statement. `stop` stops it on the server and may be
    // called from any thread while `work` runs; it is called under a lock
    // that the statement's end also takes (so what it stops is still there),
    // and must return at once: a request that waits for a server goes to a
    // thread of its own. Cancel never waits for the server. With `onWorker`, in a run with
    // a progress window, `work` runs on a worker thread while this thread
    // keeps the window alive; otherwise it runs here (`stop` then serves the
    // runner's time limit and signals, and Tick the window).
    void RunBlocking(const std::function<void()> &work, const std::function<void()> &stop, bool onWorker);
    // Called from inside a statement running on this thread (SQLite's
    // progress callback): the window shows and reacts now and then. True once
    // cancelled, which stops the statement.
    bool Tick();

    // While a modal step of the run waits for the user, the progress window
    // stays hidden and the time to show it starts again afterwards.
    void Pause();
    void Resume();

    // The pages of the last document the run laid out (the print engine reports them).
    void DocumentPages(int pages);
    int Pages() const { return m_pages; }
    // What the user was last told in this run: "完成 (n 頁)" for a preview, or the message.
    void NoteOutcome(const QString &text) { if (m_depth > 0) m_outcome = text; }
    QString Outcome() const { return m_outcome; }

private:
    void refreshView(bool force);
    int m_depth = 0, m_pause = 0, m_pages = 0;
    QString m_name, m_phase, m_outcome;
    QElapsedTimer m_clock, m_showClock, m_pollClock;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_stopMutex;
    std::function<void()> m_stop;
    bool m_blocking = false;
};
Progress &progress();

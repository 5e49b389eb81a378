#include "stderrlog.h"
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace stderrlog {
namespace {
FILE *out = nullptr;
std::mutex m;
QByteArray logPath;         // guarded by m
QList<QByteArray> waiting;  // lines before the log is known; guarded by m
std::thread reader;
std::condition_variable readerEnded;
bool ended = false;         // guarded by m

// Kept short: a library that floods stderr must not fill the memory.
constexpr int MaxWaiting = 1000;

void appendToLog(const QByteArray &path, const QList<QByteArray> &lines)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    for (const QByteArray &line : lines) {
        // one write per line: appends of the program's own log lines stay whole
        const QByteArray text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
                                + " => stderr: " + line + "\r\n";
        if (::write(fd, text.constData(), size_t(text.size())) < 0)
            break;
    }
    ::close(fd);
}

void take(const QByteArray &line)
{
    QByteArray path;
    QList<QByteArray> lines;
    {
        std::lock_guard<std::mutex> lock(m);
        if (logPath.isEmpty()) {
            if (waiting.size() < MaxWaiting)
                waiting << line;
            return;
        }
        path = logPath;
        lines.swap(waiting);
    }
    lines << line;
    appendToLog(path, lines);
}

void readLines(int fd)
{
    QByteArray pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (!line.isEmpty())
                take(line);
        }
    }
    if (!pending.trimmed().isEmpty())
        take(pending.trimmed());
    ::close(fd);
    {
        std::lock_guard<std::mutex> lock(m);
        ended = true;
    }
    readerEnded.notify_all();
}
} // namespace

void Capture()
{
    out = stderr;
    const int real = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    int p[2];
    if (real < 0 || ::pipe2(p, O_CLOEXEC) != 0)
        return;   // everything stays on stderr
    FILE *realFile = ::fdopen(real, "w");
    if (!realFile)
        return;
    fflush(stderr);
    ::dup2(p[1], 2);   // without O_CLOEXEC: a child program's lines are caught too
    ::close(p[1]);
    out = realFile;
    reader = std::thread(readLines, p[0]);
}

FILE *Out() { return out ? out : stderr; }

void SetLog(const QString &path)
{
    QList<QByteArray> lines;
    const QByteArray native = QFile::encodeName(path);
    {
        std::lock_guard<std::mutex> lock(m);
        logPath = native;
        lines.swap(waiting);
    }
    if (!lines.isEmpty())
        appendToLog(native, lines);
}

void Finish()
{
    if (!reader.joinable())
        return;
    fflush(stderr);
    // the pipe's last writer: the reader sees its end
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(devnull, 2);
    ::close(devnull);
    std::unique_lock<std::mutex> lock(m);
    // a program the run started may still hold the pipe: it is not waited for
    if (readerEnded.wait_for(lock, std::chrono::seconds(2), [] { return ended; }))
        reader.join();
    else
        reader.detach();
    for (const QByteArray &line : waiting)
        fprintf(Out(), "message: %s\n", line.constData());
    waiting.clear();
    fflush(Out());
}

} // namespace stderrlog

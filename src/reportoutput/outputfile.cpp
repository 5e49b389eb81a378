#include "reportoutput/outputfile.h"
#include "db/basADODB.h"
#include "db/sqltrace.h"
#include "base/environment.h"
#include "base/globals.h"
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace outputfile {
namespace {

QString SysError(int err) { return QString::fromLocal8Bit(strerror(err)); }

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// ---- the files no output may overwrite ----

struct Held {
    QString path, what;
};

const QString TraceWhat = QStringLiteral("語法追蹤檔");

std::mutex &protectedLock()
{
    static std::mutex m;
    return m;
}

QList<Held> &extraProtected()
{
    static QList<Held> list;
    return list;
}

QList<Held> HeldFiles()
{
    QList<Held> held;
    for (const QString &db : OpenDatabaseFiles())
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            held.append({db + QLatin1String(suffix), QStringLiteral("資料庫檔案")});
    held.append({gErrFile, QStringLiteral("錯誤記錄檔")});
    held.append({gLogFile, QStringLiteral("作業記錄檔")});
    held.append({gIniFile, QStringLiteral("設定檔")});
    held.append({StatementTracePath(), TraceWhat});
    if (!gAppPath.isEmpty())
        held.append({gAppPath + QStringLiteral("/Report.xls"), QStringLiteral("XLS 範本檔")});
    std::lock_guard<std::mutex> lock(protectedLock());
    held += extraProtected();
    return held;
}

// ---- where a target really is ----

struct Resolved {
    enum Kind { Missing, Regular, Directory, Special, Block, Descriptor } kind = Missing;
    QString path;        // symbolic links followed; the folder's real path
    int fd = -1;         // Descriptor: one of the program's own open descriptors
    struct stat st {};
    QString refusal;     // the target cannot be resolved
};

// The real path of `path`'s folder joined with its last name: the last name
// itself is not followed, so that a link can be told from its target.
bool RealFolder(const QString &path, QString &out, QString &refusal)
{
    const QFileInfo fi(path);
    const QString dir = fi.absolutePath();
    char *real = realpath(Native(dir).constData(), nullptr);
    if (!real) {
        refusal = errno == ENOENT || errno == ENOTDIR ? QStringLiteral("資料夾不存在: ") + dir
                                                      : QStringLiteral("無法使用資料夾 ") + dir + QStringLiteral(": ") + SysError(errno);
        return false;
    }
    QString base = QFile::decodeName(real);
    free(real);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    out = base + fi.fileName();
    return true;
}

Resolved Resolve(const QString &target)
{
    Resolved r;
    if (target.isEmpty()) {
        r.refusal = QStringLiteral("沒有檔名");
        return r;
    }
    QString path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (target.endsWith(QLatin1Char('/')) || QFileInfo(path).fileName().isEmpty()) {
        r.kind = Resolved::Directory;
        r.path = path;
        return r;
    }
    // /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor the program
    // already holds: writing through it keeps its offset and append mode.
    static const QRegularExpression ownFd(QStringLiteral("^/proc/(\\d+)(?:/task/\\d+)?/fd/(\\d+)$"));
    for (int hop = 0; hop < 40; ++hop) {
        if (!RealFolder(path, r.path, r.refusal))
            return r;
        const QRegularExpressionMatch m = ownFd.match(r.path);
        if (m.hasMatch() && m.captured(1).toLongLong() == getpid()) {
            r.fd = m.captured(2).toInt();
            if (fstat(r.fd, &r.st) != 0) {
                r.refusal = QStringLiteral("無法使用 ") + target + QStringLiteral(": ") + SysError(errno);
                return r;
            }
            r.kind = S_ISDIR(r.st.st_mode) ? Resolved::Directory : Resolved::Descriptor;
            return r;
        }
        if (lstat(Native(r.path).constData(), &r.st) != 0) {
            if (errno == ENOENT) {
                r.kind = Resolved::Missing;
                return r;
            }
            r.refusal = QStringLiteral("無法使用 ") + r.path + QStringLiteral(": ") + SysError(errno);
            return r;
        }
        if (S_ISLNK(r.st.st_mode)) {
            QByteArray buf(4096, '\0');
            const ssize_t n = readlink(Native(r.path).constData(), buf.data(), size_t(buf.size()));
            if (n < 0) {
                r.refusal = QStringLiteral("無法讀取連結 ") + r.path + QStringLiteral(": ") + SysError(errno);
                return r;
            }
            const QString link = QFile::decodeName(buf.left(n));
            path = QDir::cleanPath(QFileInfo(link).isAbsolute() ? link : QFileInfo(r.path).absolutePath() + QLatin1Char('/') + link);
            continue;
        }
        if (S_ISREG(r.st.st_mode))
            r.kind = Resolved::Regular;
        else if (S_ISDIR(r.st.st_mode))
            r.kind = Resolved::Directory;
        else if (S_ISBLK(r.st.st_mode))
            r.kind = Resolved::Block;
        else
            r.kind = Resolved::Special;
        return r;
    }
    r.refusal = QStringLiteral("符號連結層數過多: ") + target;
    return r;
}

bool Immutable(const QString &path)
{
    const int fd = open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool yes = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    close(fd);
    return yes;
}

// Why the resolved target may not be written; "" when it may.
QString Refusal(const Resolved &r)
{
    if (!r.refusal.isEmpty())
        return r.refusal;
    // the open database, the logs...: compared as files, so that another name
    // of the same file (a link, a relative path) is caught as well
    for (const Held &h : HeldFiles()) {
        if (h.path.isEmpty())
            continue;
        struct stat hs {};
        bool same = false;
        if (r.kind != Resolved::Missing && stat(Native(h.path).constData(), &hs) == 0)
            same = hs.st_dev == r.st.st_dev && hs.st_ino == r.st.st_ino;
        if (!same && r.kind == Resolved::Missing) {
            QString heldPath, ignored;
            same = RealFolder(h.path, heldPath, ignored) && heldPath == r.path;
        }
        if (same)
            return QStringLiteral("這是程式使用中的") + h.what + QStringLiteral("，不可做為輸出檔");
    }
    switch (r.kind) {
    case Resolved::Directory:
        return QStringLiteral("這是資料夾，不是檔案");
    case Resolved::Block:
        return QStringLiteral("不可寫入磁碟裝置");
    case Resolved::Special:
        if (access(Native(r.path).constData(), W_OK) != 0)
            return QStringLiteral("沒有寫入權限: ") + SysError(errno);
        return {};
    case Resolved::Descriptor:
        return {};
    case Resolved::Regular:
        // a file nobody may write is read-only on purpose, also for root
        if ((r.st.st_mode & 0222) == 0)
            return QStringLiteral("檔案唯讀");
        if (Immutable(r.path))
            return QStringLiteral("檔案設為不可更改 (immutable)");
        if (access(Native(r.path).constData(), W_OK) != 0)
            return QStringLiteral("沒有寫入權限: ") + SysError(errno);
        break;
    case Resolved::Missing:
        break;
    }
    // the new file is made beside the target and renamed over it
    const QString dir = QFileInfo(r.path).absolutePath();
    struct stat ds {};
    if (stat(Native(dir).constData(), &ds) != 0)
        return QStringLiteral("資料夾不存在: ") + dir;
    if ((ds.st_mode & 0222) == 0)
        return QStringLiteral("資料夾唯讀: ") + dir;
    if (Immutable(dir))
        return QStringLiteral("資料夾設為不可更改 (immutable): ") + dir;
    if (access(Native(dir).constData(), W_OK) != 0)
        return QStringLiteral("無法寫入資料夾 ") + dir + QStringLiteral(": ") + SysError(errno);
    return {};
}

// ---- staging files alive, for AbandonAll and the signal handlers ----

// A signal handler may touch nothing that a lock or an allocation guards:
// the paths are kept in fixed slots as well, each marked ready once complete.
constexpr int StagingSlots = 64;
enum SlotState { Free, Filling, Ready };
struct StagingSlot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
StagingSlot stagingSlots[StagingSlots];
std::atomic<bool> signalled{false};

void RegisterSlot(const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        return;   // too long to remember: the next run's clean-up finds it
    for (StagingSlot &slot : stagingSlots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling))
            continue;
        memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
        slot.state.store(Ready);
        return;
    }
}

void ForgetSlot(const QByteArray &path)
{
    for (StagingSlot &slot : stagingSlots)
        if (slot.state.load() == Ready && strcmp(slot.path, path.constData()) == 0) {
            slot.state.store(Free);
            return;
        }
}

// When this run started: a staging file older than that, which no process
// holds, was left by a run that was killed.
const struct timespec runStart = [] {
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}();

bool OlderThanRun(const struct stat &st)
{
    return st.st_mtim.tv_sec < runStart.tv_sec || (st.st_mtim.tv_sec == runStart.tv_sec && st.st_mtim.tv_nsec < runStart.tv_nsec);
}

// Removes the staging files in `folder` that killed runs left behind. A live
// writer holds a lock on its staging file, so a file that can be locked here
// belongs to nobody.
void RemoveStaleStaging(const QString &folder)
{
    DIR *dir = opendir(Native(folder).constData());
    if (!dir)
        return;
    const int dfd = dirfd(dir);
    while (const dirent *e = readdir(dir)) {
        const char *name = e->d_name;
        const size_t len = strlen(name);
        if (len < 11 || strncmp(name, ".qs412-", 7) != 0 || strcmp(name + len - 4, ".tmp") != 0)
            continue;
        struct stat st {};
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || !OlderThanRun(st))
            continue;
        const int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat now {};
        // still the same file under that name, and nobody's
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino)
            unlinkat(dfd, name, 0);
        close(fd);
    }
    closedir(dir);
}

std::timed_mutex &commitLock()
{
    static std::timed_mutex m;
    return m;
}
QSet<QByteArray> &liveStaging()
{
    static QSet<QByteArray> set;
    return set;
}
bool abandoned = false;

mode_t Umask()
{
    const mode_t m = umask(0);
    umask(m);
    return m;
}

bool WriteAllFd(int fd, const char *p, qint64 n, int &err)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, size_t(std::min<qint64>(n, 1 << 20)));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

} // namespace

struct OutputFile::Impl {
    QString target;
    Resolved where;
    QByteArray staging;   // path of the staging file
    int fd = -1;          // the staging file, open for writing
    QString reason;
    bool inPlace = false;

    bool fail(const QString &why)
    {
        if (reason.isEmpty())
            reason = why;
        return false;
    }
    void discard()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (!staging.isEmpty()) {
            std::lock_guard<std::timed_mutex> lock(commitLock());
            unlink(staging.constData());
            liveStaging().remove(staging);
            ForgetSlot(staging);
            staging.clear();
        }
    }
};

OutputFile::OutputFile(const QString &target) : d(std::make_unique<Impl>()) { d->target = target; }

OutputFile::~OutputFile() { d->discard(); }

QString OutputFile::Target() const { return d->target; }
QString OutputFile::Reason() const { return d->reason; }
QString OutputFile::StagingPath() const { return QFile::decodeName(d->staging); }

bool OutputFile::Open()
{
    d->where = Resolve(d->target);
    const QString refusal = Refusal(d->where);
    if (!refusal.isEmpty())
        return d->fail(refusal);
    d->inPlace = d->where.kind == Resolved::Special || d->where.kind == Resolved::Descriptor;
    // beside the target, so that the rename stays on one file system; a
    // device's or pipe's content waits in the temporary folder
    const QString folder = d->inPlace ? QDir::tempPath() : QFileInfo(d->where.path).absolutePath();
    QByteArray name = Native(folder + QStringLiteral("/.qs412-XXXXXX.tmp"));
    RemoveStaleStaging(folder);
    std::lock_guard<std::timed_mutex> lock(commitLock());
    if (abandoned || signalled.load())
        return d->fail(QStringLiteral("執行已中止"));
    d->fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (d->fd < 0)
        return d->fail(QStringLiteral("無法建立暫存檔於 ") + folder + QStringLiteral(": ") + SysError(errno));
    // held while it lives: the clean-up of other runs leaves it alone
    flock(d->fd, LOCK_EX | LOCK_NB);
    d->staging = name;
    liveStaging().insert(name);
    RegisterSlot(name);
    return true;
}

bool OutputFile::Write(const QByteArray &bytes)
{
    if (d->fd < 0)
        return d->fail(QStringLiteral("輸出檔未開啟"));
    int err = 0;
    if (!WriteAllFd(d->fd, bytes.constData(), bytes.size(), err))
        return d->fail(QStringLiteral("寫入失敗: ") + SysError(err));
    return true;
}

bool OutputFile::Commit(const std::function<QString(const QString &)> &check)
{
    if (d->fd < 0)
        return d->fail(QStringLiteral("輸出檔未開啟"));
    if (!d->reason.isEmpty())   // an earlier write failed
        return false;
    // on disk first: a full disk may only show itself here
    if (!d->inPlace && fsync(d->fd) != 0)
        return d->fail(QStringLiteral("寫入失敗: ") + SysError(errno));
    if (check) {
        const QString why = check(StagingPath());
        if (!why.isEmpty())
            return d->fail(why);
    }

    if (d->inPlace) {
        int out = d->where.fd;
        if (out < 0) {
            // a FIFO waits here for its reader
            out = open(Native(d->where.path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out < 0)
                return d->fail(QStringLiteral("無法開啟: ") + SysError(errno));
        }
        bool ok = lseek(d->fd, 0, SEEK_SET) == 0;
        int err = ok ? 0 : errno;
        QByteArray buf(1 << 16, '\0');
        while (ok) {
            const ssize_t n = read(d->fd, buf.data(), size_t(buf.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                ok = false;
            }
            if (n <= 0)
                break;
            ok = WriteAllFd(out, buf.constData(), n, err);
        }
        if (out != d->where.fd && close(out) != 0 && ok) {
            err = errno;
            ok = false;
        }
        d->discard();
        return ok || d->fail(QStringLiteral("寫入失敗: ") + SysError(err));
    }

    // the replaced file keeps its permissions (and, where allowed, its owner)
    if (d->where.kind == Resolved::Regular) {
        fchmod(d->fd, d->where.st.st_mode & 07777);
        if (fchown(d->fd, d->where.st.st_uid, d->where.st.st_gid) != 0) {
            // only root may give a file away: the saver owns the new one
        }
    } else {
        fchmod(d->fd, 0666 & ~Umask());
    }
    const int fd = d->fd;
    d->fd = -1;
    if (close(fd) != 0)
        return d->fail(QStringLiteral("寫入失敗: ") + SysError(errno));
    {
        std::lock_guard<std::timed_mutex> lock(commitLock());
        if (abandoned || signalled.load())
            return d->fail(QStringLiteral("執行已中止"));
        if (rename(d->staging.constData(), Native(d->where.path).constData()) != 0)
            return d->fail(QStringLiteral("無法取代原檔案: ") + SysError(errno));
        liveStaging().remove(d->staging);
        ForgetSlot(d->staging);
        d->staging.clear();
    }
    // the rename itself on disk
    const int dir = open(Native(QFileInfo(d->where.path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

QString TargetRefusal(const QString &target) { return Refusal(Resolve(target)); }

QString HeldFile(const QString &path)
{
    const QString trace = StatementTracePath();
    for (const Held &h : HeldFiles())
        if (!h.path.isEmpty() && !(h.path == trace && h.what == TraceWhat) && SameFile(path, h.path))
            return h.what;
    return {};
}

void Protect(const QString &path, const QString &what)
{
    std::lock_guard<std::mutex> lock(protectedLock());
    extraProtected().append({QFileInfo(path).absoluteFilePath(), what});
}

void AbandonAll()
{
    // a rename in progress is let finish; a writer stuck on a pipe holds no lock
    std::unique_lock<std::timed_mutex> lock(commitLock(), std::defer_lock);
    const bool locked = lock.try_lock_for(std::chrono::seconds(5));
    abandoned = true;
    for (const QByteArray &path : liveStaging()) {
        unlink(path.constData());
        ForgetSlot(path);
    }
    liveStaging().clear();
    Q_UNUSED(locked);
}

void RemoveStagingNow() noexcept
{
    signalled.store(true);
    for (StagingSlot &slot : stagingSlots)
        if (slot.state.load() == Ready)
            unlink(slot.path);
}

namespace {
struct sigaction previousInt {}, previousTerm {};

void OnTermination(int sig)
{
    RemoveStagingNow();
    const struct sigaction &before = sig == SIGINT ? previousInt : previousTerm;
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        if (before.sa_flags & SA_SIGINFO)
            before.sa_sigaction(sig, nullptr, nullptr);
        else
            before.sa_handler(sig);
        return;
    }
    // end as the signal would have ended the process
    signal(sig, SIG_DFL);
    raise(sig);
}
} // namespace

void CleanUpOnTermination()
{
    struct sigaction sa {};
    sa.sa_handler = OnTermination;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previousInt);
    sigaction(SIGTERM, &sa, &previousTerm);
}

bool SameFile(const QString &a, const QString &b)
{
    const Resolved ra = Resolve(a), rb = Resolve(b);
    if (!ra.refusal.isEmpty() || !rb.refusal.isEmpty())
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    if (ra.kind == Resolved::Missing || rb.kind == Resolved::Missing)
        return ra.kind == rb.kind && ra.path == rb.path;
    return ra.st.st_dev == rb.st.st_dev && ra.st.st_ino == rb.st.st_ino;
}

FileStamp Stamp(const QString &path)
{
    FileStamp f;
    struct stat st {};
    if (stat(Native(path).constData(), &st) != 0)
        return f;
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

TargetLock::~TargetLock() { Release(); }

void TargetLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);   // drops the lock
    m_fd = -1;
}

TargetLock::Result TargetLock::Acquire(const QString &target, int waitMs, const std::function<void()> &waiting, QString *why)
{
    auto failed = [why](const QString &text) {
        if (why)
            *why = text;
        return Result::Failed;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Resolved r = Resolve(target);
        if (!r.refusal.isEmpty())
            return failed(r.refusal);
        if (r.kind == Resolved::Special || r.kind == Resolved::Descriptor)
            return Result::NotAFile;
        if (r.kind != Resolved::Missing && r.kind != Resolved::Regular)
            return failed(Refusal(r));
        const QByteArray path = Native(r.path);
        m_created = false;
        m_fd = open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_fd >= 0)
            m_created = true;
        else if (errno == EEXIST)
            m_fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return failed(QStringLiteral("無法開啟 ") + r.path + QStringLiteral(": ") + SysError(errno));
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return failed(QStringLiteral("無法鎖定 ") + r.path + QStringLiteral(": ") + SysError(errno));
            if (clock.elapsed() >= waitMs) {
                close(m_fd);
                m_fd = -1;
                return Result::Busy;
            }
            if (waiting)
                waiting();
            QThread::msleep(50);
        }
        // the holder before may have renamed a new file over the one locked
        struct stat held {}, now {};
        if (fstat(m_fd, &held) == 0 && stat(path.constData(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            m_path = r.path;
            return Result::Locked;
        }
        close(m_fd);
        m_fd = -1;
    }
}

void TargetLock::DropCreated()
{
    if (m_fd < 0 || !m_created)
        return;
    struct stat held {}, now {};
    const QByteArray path = Native(m_path);
    if (fstat(m_fd, &held) == 0 && held.st_size == 0 && stat(path.constData(), &now) == 0 && held.st_ino == now.st_ino
        && held.st_dev == now.st_dev)
        unlink(path.constData());
    m_created = false;
}

void IgnoreFileSignals()
{
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace outputfile

#pragma once
// The one way the program writes a file for the user (CSV, XLS, PDF, the bank
// file): the content goes to a staging file first and reaches the target only
// when it is complete and checked, so a failed save leaves the target as it
// was and is reported as a failure.
//
// - A regular file (new or existing) is replaced atomically: the staging file
//   is written beside it and renamed over it. An existing file keeps its
//   permissions. A symbolic link is followed and the file it names replaced.
// - An existing target that is not a regular file (a character device such as
//   /dev/null, a FIFO, /dev/stdout or another descriptor of the program) is
//   written in place, without rename, once the content is complete: pipes and
//   redirections keep working, and a shell's ">>" file keeps what it had.
// - Refused before anything is written: a folder, a block device, a file or
//   folder marked read-only (also for root), a missing folder, and any file
//   the program holds open (its databases, logs, settings file, the sample
//   workbook, and whatever Protect() names).
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace outputfile {

class OutputFile {
public:
    explicit OutputFile(const QString &target);
    ~OutputFile();   // a file not committed is discarded: the target stays as it was
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the target and creates the staging file. False when the target is
    // refused or cannot be written (Reason() says why); nothing was written.
    bool Open();
    // Appends bytes to the staging file; false (and Reason()) on a write error.
    bool Write(const QByteArray &bytes);
    // For writers that need a file name of their own (the PDF printer): they
    // write the whole content to this path, then call Commit.
    QString StagingPath() const;
    // Puts the complete content in place. `check`, when given, looks at the
    // finished staging file and returns why it is not acceptable ("" when it
    // is). False (and Reason()) when anything failed; the target is then
    // untouched (a device or pipe may have received part of the content).
    bool Commit(const std::function<QString(const QString &stagingPath)> &check = {});

    QString Target() const;
    QString Reason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Why `target` would be refused as an output file, "" when it may be written.
// Looks only, creates nothing: for checking every target before a long run.
QString TargetRefusal(const QString &target);

// What `path` is among the files the program holds open and never writes
// ("作業記錄檔", "資料庫檔案"...; a database's journal counts as the database),
// "" when it is none of them. The statement trace is left out: for checking
// the trace itself.
QString HeldFile(const QString &path);

// Names one more file the program must never overwrite (the batch runner's
// connection file, for instance). `what` names it in the refusal.
void Protect(const QString &path, const QString &what);

// Discards every staging file not yet committed and lets no further commit
// happen; for a run that is being ended from another thread (a time limit).
// Waits for a rename in progress to complete.
void AbandonAll();

// The same from a signal handler: removes the staging files not yet
// committed, with async-signal-safe calls only, and lets no commit follow.
void RemoveStagingNow() noexcept;

// SIGINT and SIGTERM remove the staging files first, then do what they did
// before (the handler installed earlier, or end the process).
void CleanUpOnTermination();

// Whether two paths name one file: the same device and inode when it exists
// (so a hard link or a symbolic link is caught), the same real path when not.
bool SameFile(const QString &a, const QString &b);

// What a file was at one moment, to tell whether someone changed it since.
struct FileStamp {
    bool exists = false;
    quint64 dev = 0, ino = 0;
    qint64 size = 0, mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp Stamp(const QString &path);

// An exclusive lock (flock) on the file a target names, for a writer that
// reads the target before replacing it (an append): a second writer waits
// instead of renaming its own copy over the first one's. A missing file is
// created empty so that there is something to lock. The lock is dropped when
// the object goes.
class TargetLock {
public:
    enum class Result { Locked, NotAFile, Busy, Failed };
    TargetLock() = default;
    ~TargetLock();
    TargetLock(const TargetLock &) = delete;
    TargetLock &operator=(const TargetLock &) = delete;

    // Tries for up to waitMs, calling `waiting` between tries (a window stays
    // alive). NotAFile: a device or pipe, which has nothing to lock or read;
    // Busy: another holder kept it; Failed: `why` says.
    Result Acquire(const QString &target, int waitMs, const std::function<void()> &waiting, QString *why);
    // Whether Acquire created the file.
    bool Created() const { return m_created; }
    // Removes the file Acquire created while it is still empty: a transfer
    // that wrote nothing leaves no file behind.
    void DropCreated();
    // Lets the next writer in (before a message that waits for the user).
    void Release();

private:
    int m_fd = -1;
    bool m_created = false;
    QString m_path;
};

// A file-size limit (ulimit -f) makes writes fail with an error instead of
// killing the program, and a closed pipe likewise; called once at start.
void IgnoreFileSignals();

} // namespace outputfile

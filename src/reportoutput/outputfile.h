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

// Names one more file the program must never overwrite (the batch runner's
// connection file, for instance). `what` names it in the refusal.
void Protect(const QString &path, const QString &what);

// Discards every staging file not yet committed and lets no further commit
// happen; for a run that is being ended from another thread (a time limit).
// Waits for a rename in progress to complete.
void AbandonAll();

// A file-size limit (ulimit -f) makes writes fail with an error instead of
// killing the program, and a closed pipe likewise; called once at start.
void IgnoreFileSignals();

} // namespace outputfile

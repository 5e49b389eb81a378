#pragma once
// The error log (QS412.ERR) and the activity log (QS412.LOG). The reporters
// never fail: a missing LOG folder or a locked file only means no record.
#include "base/modal.h"
#include "base/qserror.h"
#include <QString>
#include <functional>

class QDateTime;

// Told of every error record as it is made, silent ones included, with the
// record's body (the text the warning box shows): the batch runner fails a
// run on any of them.
inline std::function<void(const QString &label, const QString &body)> gErrRecordHook;

// The record of one failure, time line included, exactly as written to the file.
QString ErrRecord(const QString &label, const PendingError &err, const QDateTime &when);
void ShowErrLog(const QString &label, const PendingError &err = {});
MsgAnswer ShowErrLogRet(const QString &label, const PendingError &err = {});
void WriteErrLog(const QString &label, const PendingError &err = {});
void WriteLog(const QString &text, const QString &file = {});

// Back to the default arrow, whatever hourglasses a failed or finished procedure left.
void ResetMousePointer();

// Size limits applied at start-up, in kilobytes (100 when not given). The
// activity log's limit also holds while the program runs: WriteLog moves the
// log to its .Bak as soon as a record takes it past the limit.
void TrimLogFile(long limitKB = 100);
void TrimErrFile(long limitKB = 100);

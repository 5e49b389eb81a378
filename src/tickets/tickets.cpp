#include "tickets/tickets.h"
#include "base/qserror.h"
#include <QStringList>

namespace {
// What the product family's readers met when a field was missing or too short.
constexpr long kSubscriptOutOfRange = 9;

QStringList fields(const QString &logMsg) { return logMsg.split(QLatin1Char(':')); }

[[noreturn]] void unreadable(long number, const QString &logMsg)
{
    throw QsError(number, QStringLiteral("無法解讀取消回收記錄: ") + logMsg);
}
} // namespace

QString LogMsgTKType(const QString &logMsg)
{
    const QStringList f = fields(logMsg);
    if (f.size() < 2)
        unreadable(kSubscriptOutOfRange, logMsg);
    if (f[1].size() < 2)
        unreadable(qserr::InvalidCall, logMsg);
    return f[1].left(f[1].size() - 2).trimmed();
}

QString LogMsgTKNo(const QString &logMsg)
{
    const QStringList f = fields(logMsg);
    if (f.size() < 3)
        unreadable(kSubscriptOutOfRange, logMsg);
    return f[2].trimmed();
}

void ReadCancelLogMsg(const QString &logMsg, QString &tkType, QString &tkNo)
{
    // the number first: a message of two fields fails as short, whatever its type field holds
    QString no = LogMsgTKNo(logMsg);
    tkType = LogMsgTKType(logMsg);
    tkNo = no;
}

QString CancelLogMsg(const QString &tkType, const QString &tkNo)
{
    return QStringLiteral("取消回收:") + tkType + QStringLiteral("券號:") + tkNo;
}
